#include "exchange.h"
#include "exchangeevents.h"
#include "jsonparser.h"
#include "setting.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

Exchange *&runningExchange()
{
    static Exchange *exchange = nullptr;
    return exchange;
}

// The wait runs the thread's event loop, so the window keeps painting and its
// timers keep running; the window's input lock keeps the operator from
// starting anything else meanwhile. Quitting the application ends the loop
// early, and the exchange with it. A reply that ended as one whole JSON
// document comes with the parser's document in parsed.
bool exchangeOnce(const QByteArray &request, const ExchangeOrigin &origin, QByteArray &reply,
                  QJsonDocument *parsed)
{
    if (Setting::isExchangeRunning()) {
        Setting::instance()->setError(QStringLiteral("Another exchange is running."));
        return false;
    }
    const Exchange::Target target = Exchange::targetFrom(Setting::settings());
    Exchange exchange;
    QEventLoop loop;
    ExchangeRecord record;
    bool ended = false;
    QObject::connect(&exchange, &Exchange::finished, &loop, [&](const ExchangeRecord &finished) {
        record = finished;
        ended = true;
        loop.quit();
    });
    runningExchange() = &exchange;
    emit ExchangeEvents::instance()->exchangeStarted(target.host, target.port);
    exchange.start(target, request, origin);
    if (!ended)
        loop.exec();
    exchange.cancel();
    runningExchange() = nullptr;

    const bool ok = record.outcome == ExchangeRecord::Outcome::Ok;
    if (!ok) {
        Setting::instance()->setError(record.error);
    } else {
        reply = record.received;
        if (parsed)
            *parsed = exchange.replyDocument();
    }
    emit ExchangeEvents::instance()->exchangeFinished(record);
    return ok;
}

ExchangeOrigin originOf(const QString &source)
{
    ExchangeOrigin origin;
    origin.source = source;
    return origin;
}

} // namespace

bool Setting::sendData(const QByteArray &request, QByteArray &reply, const QString &source)
{
    return sendData(request, reply, originOf(source));
}

bool Setting::sendData(const QByteArray &request, QByteArray &reply, const ExchangeOrigin &origin)
{
    return exchangeOnce(request, origin, reply, nullptr);
}

bool Setting::sendJson(const QJsonObject &request, QJsonObject &response, const QString &source)
{
    return sendJson(request, response, originOf(source));
}

// A failed exchange has reported itself; there is no reply to parse.
bool Setting::sendJson(const QJsonObject &request, QJsonObject &response,
                       const ExchangeOrigin &origin)
{
    QByteArray reply;
    QJsonDocument document;
    if (!exchangeOnce(Exchange::requestBytes(request), origin, reply, &document))
        return false;
    if (document.isNull()) {
        QJsonParseError error;
        document = JsonParser::parse(reply, &error);
        if (error.error != QJsonParseError::NoError) {
            log({1,
                 QStringLiteral("Parse json error: %1. \n Error Json: %2")
                     .arg(error.errorString(), QString::fromUtf8(reply.constData()))});
            return false;
        }
    }
    response = document.object();
    return true;
}

void Setting::cancelExchange()
{
    if (runningExchange())
        runningExchange()->cancel();
}

bool Setting::isExchangeRunning()
{
    return runningExchange() != nullptr;
}
