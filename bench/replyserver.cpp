/*
 * Runs a loopback TCP server in its own thread and answers with fixed bytes. start() launches the
 * thread, whose started signal runs listen(); from then on accept() and receive() run on that
 * thread's event loop, one buffer per connection. The caller's thread sees only the port, the two
 * start flags and the last request, all guarded by m_mutex.
 */
#include "replyserver.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <memory>

namespace {

constexpr int HeaderSize = 12;
constexpr int StartWaitMs = 5000;

} // namespace

ReplyServer::ReplyServer(const QByteArray &reply)
    : m_reply(reply)
{ }

ReplyServer::~ReplyServer()
{
    // The thread uses this object's members, so it must have ended before they are destroyed.
    m_thread.quit();
    m_thread.wait();
}

QByteArray ReplyServer::jsonReply(int size)
{
    QJsonObject reply {{QStringLiteral("statusCode"), 100},
                       {QStringLiteral("status_code"), 100},
                       {QStringLiteral("message"), QStringLiteral("ok")},
                       {QStringLiteral("yb_id"), QStringLiteral("M0001")},
                       {QStringLiteral("yb_open_id"), QStringLiteral("OPEN-M0001")},
                       {QStringLiteral("yb_transId"), QStringLiteral("YB20240105090703")},
                       {QStringLiteral("paid_total_amount"), 2850},
                       {QStringLiteral("note"), QString()}};
    // Measured with an empty note; each "x" then adds one byte. If the bare object took 180 bytes,
    // a size of 200 would add 20. A size below the bare length gives the bare object.
    const int bare = QJsonDocument(reply).toJson(QJsonDocument::Compact).size();
    reply.insert(QStringLiteral("note"), QString(qMax(0, size - bare), QLatin1Char('x')));
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// The server object is made inside the thread so that its sockets live there.
bool ReplyServer::start()
{
    // Without a context object the lambda runs in the thread that emits the signal, and started is
    // emitted by the new thread.
    QObject::connect(&m_thread, &QThread::started, [this] { listen(); });
    m_thread.start();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < StartWaitMs) {
        {
            // Held only for the look at the flags, so that listen() can take the mutex while this
            // thread sleeps.
            QMutexLocker lock(&m_mutex);
            if (m_ready)
                return m_listening;
        }
        QThread::msleep(1);
    }
    return false;
}

quint16 ReplyServer::port() const
{
    QMutexLocker lock(&m_mutex);
    return m_port;
}

QByteArray ReplyServer::lastRequest() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastRequest;
}

void ReplyServer::listen()
{
    m_server = new QTcpServer;
    // Qt still carries out deferred deletes for a thread that has just finished, so the server is
    // destroyed there, along with the sockets it owns.
    QObject::connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
    QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] { accept(); });
    // Port 0 lets the system choose a free port, which port() then reports.
    const bool listening = m_server->listen(QHostAddress::LocalHost, 0);
    QMutexLocker lock(&m_mutex);
    m_listening = listening;
    m_port = m_server->serverPort();
    m_ready = true;
}

void ReplyServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // The lambda shares ownership of the buffer, which therefore lasts as long as the socket's
        // connection to it.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [this, socket, buffer] { receive(socket, *buffer); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void ReplyServer::receive(QTcpSocket *socket, QByteArray &buffer)
{
    buffer += socket->readAll();
    if (!isComplete(buffer))
        return;
    socket->write(m_reply);
    socket->flush();
    QMutexLocker lock(&m_mutex);
    m_lastRequest = buffer;
    // The next request on the same connection starts from an empty buffer.
    buffer.clear();
}

bool ReplyServer::isComplete(const QByteArray &request)
{
    // The explicit length keeps the two zero bytes, where a plain C string would end.
    const QByteArray magic("YB\0\0", 4);
    // Fewer than four bytes that match so far, such as "YB", may still grow into a header.
    if (request.size() < magic.size() && magic.startsWith(request))
        return false;
    if (!request.startsWith(magic))
        return !request.isEmpty();
    if (request.size() < HeaderSize)
        return false;
    // The length counts the bytes after the header: a length of 100 is satisfied at 112 bytes in
    // all.
    const quint32 length = qFromLittleEndian<quint32>(request.constData() + 8);
    return quint32(request.size() - HeaderSize) >= length;
}
