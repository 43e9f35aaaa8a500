#include "mainwindow.h"

void MainWindow::initReqPosBtns()
{
}

void MainWindow::initReqDataBtns()
{
}

void MainWindow::onBtnReqPosSelected()
{
}

void MainWindow::onBtnReqDataSelected()
{
}

void MainWindow::onBtnReqDataDisSelected()
{
}

void MainWindow::on_btn_send_raw_clicked()
{
}

void MainWindow::on_btn_save_req_clicked()
{
}
