/*
 * Sends named request templates and makes transaction ids. A send loads the template, logs it,
 * hands it to Setting for the exchange and logs the reply; a new id is kept in the window and put
 * into the session.
 */
#include "consoleexcerpt.h"
#include "exchangeorigin.h"
#include "jsonreader.h"
#include "jsonutil.h"
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QDateTime>
#include <QDebug>

void MainWindow::sendRequest(const QString &name, QJsonObject &response, const QString &source)
{
    // A template that failed to load has reported itself; its empty object is sent all the same.
    ExchangeOrigin origin;
    origin.source = source.isEmpty() ? name : source;
    origin.templateName = name;
    const QJsonObject request = Setting::loadRequest(name, &origin.trace);
    appendLog(QStringLiteral("Send Data: \n") + jsonToString(request, false), 4);
    if (Setting::sendJson(request, response, origin))
        appendLog(ConsoleExcerpt::ofIndented(QStringLiteral("Recv Data: \n"), response), 4);
    else
        qDebug() << Setting::lastError();
}

void MainWindow::newTransId()
{
    const QJsonObject &settings = Setting::settings();
    // The parts are joined without separators and the time counts whole seconds, so two calls
    // within one second give the same id. All four values go in with one arg() call, so a percent
    // sign in a setting is not taken for a placeholder.
    transId = QStringLiteral("%1%2%3%4")
                  .arg(JsonReader::toString(settings.value(QStringLiteral("operator_id"))),
                       JsonReader::toString(settings.value(QStringLiteral("store_id"))),
                       JsonReader::toString(settings.value(QStringLiteral("pos_id"))),
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")));
    Setting::session()->insert(QStringLiteral("trans_id"), transId);
    Setting::notifySessionChanged();
}

void MainWindow::on_btn_resetTransId_clicked()
{
    newTransId();
}
