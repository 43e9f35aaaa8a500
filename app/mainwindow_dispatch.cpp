#include "mainwindow.h"

void MainWindow::sendRequest(const QString &name, QJsonObject &response)
{
    Q_UNUSED(name)
    Q_UNUSED(response)
}

void MainWindow::newTransId()
{
}

void MainWindow::on_btn_resetTransId_clicked()
{
    newTransId();
}
