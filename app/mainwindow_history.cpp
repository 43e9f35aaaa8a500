#include "highlighter.h"
#include "historywindow.h"
#include "mainwindow.h"
#include "ui_mainwindow.h"
#include "windowplacement.h"

#include <QDebug>

// The window is made on first use and kept, so that its filters survive closing it.
void MainWindow::on_action_history_triggered()
{
    if (!historyWindow) {
        historyWindow = new HistoryWindow(history, this);
        historyWindow->decorateDetail([](QTextDocument *document) { new Highlighter(document); });
        connect(historyWindow, &HistoryWindow::resendRequested, this,
                &MainWindow::resendFromHistory);
        connect(historyWindow, &HistoryWindow::loadRequested, this, &MainWindow::loadFromHistory);
    }
    WindowPlacement::placeOver(historyWindow, this);
    historyWindow->show();
    historyWindow->raise();
    historyWindow->activateWindow();
}

// The same bytes as a new exchange, logged like a raw send.
void MainWindow::resendFromHistory(const QByteArray &request, const QString &source)
{
    appendLog(QStringLiteral("Send Data: \n") + QString::fromUtf8(request), 4);
    QByteArray reply;
    if (Setting::sendData(request, reply, source))
        appendLog(QStringLiteral("Recv Data: \n") + QString::fromUtf8(reply), 4);
    else
        qDebug() << Setting::lastError();
}

void MainWindow::loadFromHistory(const QString &text)
{
    ui->textEdit_raw->setPlainText(text);
    ui->tabWidget->setCurrentWidget(ui->tab_raw);
    activateWindow();
}
