#include "demoserver.h"

#include "clientconnection.h"
#include "jsonparser.h"
#include "servicereply.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTcpSocket>
#include <cstdio>
#include <limits>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

// What accepting may be paused for after an accept error.
const int ResumeDelayMs = 100;

// Descriptors the process needs besides its connections: standard streams,
// the listening socket, the event loop's own.
const int ReservedDescriptors = 32;

// Connections beyond this would fail to be accepted for want of a
// descriptor, and Qt would retry at once, forever, at full CPU.
int descriptorBudget()
{
#ifdef Q_OS_UNIX
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && limit.rlim_cur < rlim_t(std::numeric_limits<int>::max()))
        return qMax(1, int(limit.rlim_cur) - ReservedDescriptors);
#endif
    return std::numeric_limits<int>::max();
}

} // namespace

DemoServer::DemoServer(QObject *parent)
    : QTcpServer(parent)
    , m_out(stdout)
{
    // The members' names are Chinese whatever the console's locale.
    m_out.setCodec("UTF-8");
    setMaxPendingConnections(1);
    connect(this, &QTcpServer::newConnection, this, &DemoServer::acceptConnections);
    connect(this, &QTcpServer::acceptError, this, &DemoServer::pauseAfterError);
    m_resume.setSingleShot(true);
    m_resume.setInterval(ResumeDelayMs);
    connect(&m_resume, &QTimer::timeout, this, &QTcpServer::resumeAccepting);
}

int DemoServer::descriptorLimit()
{
    static const int limit = descriptorBudget();
    return limit;
}

void DemoServer::pauseAfterError()
{
    pauseAccepting();
    m_resume.start();
}

void DemoServer::connectionClosed()
{
    --m_open;
    if (m_resume.isActive()) {
        m_resume.stop();
        resumeAccepting();
    }
    acceptConnections();
}

// With one connection left pending, Qt stops accepting until it is taken:
// beyond the descriptors the process may open, clients wait in the
// system's queue, in their order, for a connection to close.
void DemoServer::acceptConnections()
{
    while (m_open < descriptorLimit() && hasPendingConnections()) {
        QTcpSocket *socket = nextPendingConnection();
        if (m_open >= m_maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_open;
        auto *connection = new ClientConnection(socket, m_deadlineMs, this);
        connect(connection, &QObject::destroyed, this, &DemoServer::connectionClosed);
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
    std::optional<QString> repeatedKey;
    const QJsonDocument document = JsonParser::parse(payload, &error, &repeatedKey);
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
