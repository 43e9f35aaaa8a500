#include "mainwindow.h"

void MainWindow::initProductWidgets()
{
}

void MainWindow::initPayWidgets()
{
}

int MainWindow::inputAmount(int amount, bool isPay)
{
    Q_UNUSED(amount)
    Q_UNUSED(isPay)
    return -1;
}

void MainWindow::updateAmounts()
{
}

void MainWindow::onProductSelectedChanged()
{
}

void MainWindow::onPaySelected()
{
}

void MainWindow::onPayDisSelected()
{
}

void MainWindow::on_btn_reset_clicked()
{
}
