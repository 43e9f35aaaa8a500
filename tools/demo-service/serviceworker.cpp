/*
 * Turns each descriptor into a socket and a ClientConnection, whose signals lead to answer() for a
 * whole request and to refuse() for a failed one. Both send a reply and then log it in one line.
 * The cached time text has no lock, so everything here has to run on the worker's own thread.
 */
#include "serviceworker.h"

#include "clientconnection.h"
#include "jsonparser.h"
#include "ledger.h"
#include "servicelog.h"
#include "servicereply.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTcpSocket>

ServiceWorker::ServiceWorker(Ledger *ledger, ServiceLog *log, int deadlineMs, QObject *parent)
    : QObject(parent)
    , m_ledger(ledger)
    , m_log(log)
    , m_deadlineMs(deadlineMs)
{ }

void ServiceWorker::serve(qintptr descriptor)
{
    auto *socket = new QTcpSocket;
    // A descriptor the socket cannot adopt never gets a ClientConnection, so the signal is sent by
    // hand; a receiver that counts open connections would otherwise wait for one that never
    // closes.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        emit connectionClosed();
        return;
    }
    auto *connection = new ClientConnection(socket, m_deadlineMs, this);
    // Tied to the object's destruction, so it comes however the connection ended: answered,
    // refused or dropped.
    connect(connection, &QObject::destroyed, this, &ServiceWorker::connectionClosed);
    connect(connection, &ClientConnection::requestReceived, this,
            [this, connection](const QByteArray &payload) { answer(connection, payload); });
    connect(connection, &ClientConnection::requestFailed, this,
            [this, connection](int code, const QString &message) {
                refuse(connection, code, message);
            });
    connect(connection, &ClientConnection::dropped, this, [this, connection]() {
        logLine(connection, QStringLiteral("closed by the client before a whole request"));
    });
}

void ServiceWorker::answer(ClientConnection *connection, const QByteArray &payload)
{
    // An empty payload gets a message of its own instead of a parser error.
    if (payload.isEmpty()) {
        refuse(connection, ServiceReply::BadRequest, QStringLiteral("the request is empty"));
        return;
    }
    QJsonParseError error;
    std::optional<QString> repeatedKey;
    const QJsonDocument document = JsonParser::parse(payload, &error, &repeatedKey);
    // Valid JSON is not enough: "[1]" parses without an error but is refused as "not an object".
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        const QString why = error.error != QJsonParseError::NoError
            ? error.errorString()
            : QStringLiteral("not an object");
        refuse(connection, ServiceReply::BadRequest,
               QStringLiteral("the request is not a JSON object: %1").arg(why));
        return;
    }
    // Which of the two values the client meant is anyone's guess.
    if (repeatedKey) {
        refuse(connection, ServiceReply::BadRequest,
               QStringLiteral("the request repeats the key \"%1\"").arg(*repeatedKey));
        return;
    }
    const QJsonObject request = document.object();
    const QJsonObject reply = m_ledger->answer(request);
    // The connection is used again for the log line, so it has to outlive the call to reply().
    connection->reply(reply);
    logExchange(connection, request.value(QStringLiteral("action")).toString(), reply);
}

void ServiceWorker::refuse(ClientConnection *connection, int code, const QString &message)
{
    // The code arrives as a plain int through the signal, hence the cast back to the enum.
    const QJsonObject reply = ServiceReply::failure(ServiceReply::Code(code), message);
    connection->reply(reply);
    logExchange(connection, QString(), reply);
}

// An exchange without a known action shows "-" in its place, as in "- -> 400 the request is
// empty". That covers refused requests and those whose "action" is missing or not a string.
void ServiceWorker::logExchange(const ClientConnection *connection, const QString &action,
                                const QJsonObject &reply)
{
    logLine(connection,
            QStringLiteral("%1 -> %2 %3")
                .arg(action.isEmpty() ? QStringLiteral("-") : action)
                .arg(reply.value(QStringLiteral("statusCode")).toInt())
                .arg(reply.value(QStringLiteral("message")).toString()));
}

void ServiceWorker::logLine(const ClientConnection *connection, const QString &what)
{
    // UTF-8 whatever the console's locale: the members' names are Chinese.
    m_log->write((timestamp() + QLatin1Char(' ') + connection->peer() + QLatin1Char(' ') + what
                  + QLatin1Char('\n'))
                     .toUtf8());
}

// Only the milliseconds are worked out on each call. For 1700000000007 the second is 1700000000
// and the rest is 7, padded to "007". The initial m_second of -1 makes the first call fill the
// cache.
QString ServiceWorker::timestamp()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now / 1000 != m_second) {
        m_second = now / 1000;
        m_secondText = QDateTime::fromMSecsSinceEpoch(m_second * 1000)
                           .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss."));
    }
    return m_secondText + QString::number(now % 1000).rightJustified(3, QLatin1Char('0'));
}
