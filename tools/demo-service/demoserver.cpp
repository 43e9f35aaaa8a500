#include "demoserver.h"

#include "clientconnection.h"
#include "servicereply.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTcpSocket>
#include <cstdio>

DemoServer::DemoServer(QObject *parent)
    : QTcpServer(parent)
    , m_out(stdout)
{
    // The members' names are Chinese whatever the console's locale.
    m_out.setCodec("UTF-8");
    connect(this, &QTcpServer::newConnection, this, &DemoServer::acceptConnections);
}

void DemoServer::acceptConnections()
{
    while (QTcpSocket *socket = nextPendingConnection()) {
        auto *connection = new ClientConnection(socket, this);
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
}

void DemoServer::answer(ClientConnection *connection, const QByteArray &payload)
{
    if (payload.isEmpty()) {
        refuse(connection, ServiceReply::BadRequest, QStringLiteral("the request is empty"));
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        const QString why = error.error != QJsonParseError::NoError
            ? error.errorString()
            : QStringLiteral("not an object");
        refuse(connection, ServiceReply::BadRequest,
               QStringLiteral("the request is not a JSON object: %1").arg(why));
        return;
    }
    const QJsonObject request = document.object();
    const QJsonObject reply = m_ledger.answer(request);
    connection->reply(reply);
    logExchange(connection, request.value(QStringLiteral("action")).toString(), reply);
}

void DemoServer::refuse(ClientConnection *connection, int code, const QString &message)
{
    const QJsonObject reply = ServiceReply::failure(ServiceReply::Code(code), message);
    connection->reply(reply);
    logExchange(connection, QString(), reply);
}

void DemoServer::logExchange(const ClientConnection *connection, const QString &action,
                             const QJsonObject &reply)
{
    logLine(connection,
            QStringLiteral("%1 -> %2 %3")
                .arg(action.isEmpty() ? QStringLiteral("-") : action)
                .arg(reply.value(QStringLiteral("statusCode")).toInt())
                .arg(reply.value(QStringLiteral("message")).toString()));
}

void DemoServer::logLine(const ClientConnection *connection, const QString &what)
{
    m_out << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) << ' '
          << connection->peer() << ' ' << what << '\n';
    m_out.flush();
}
