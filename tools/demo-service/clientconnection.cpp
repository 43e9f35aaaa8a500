/*
 * Takes one client from connected socket to deleted object: arriving bytes go through the frame
 * reader, its verdict leaves as a signal, and reply() writes the answer and starts the close. One
 * timer limits first the request, then the flushing of the reply. Once m_closing is set, further
 * input and further replies are ignored.
 */
#include "clientconnection.h"

#include "servicereply.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpSocket>

namespace {

// What a closing connection may still take to deliver its reply.
const int FlushGraceMs = 1000;
// The socket takes in bounded pieces: a client that goes on pushing bytes
// meets a full TCP window, not a growing buffer here.
const qint64 ReadBufferSize = 64 * 1024;

} // namespace

ClientConnection::ClientConnection(QTcpSocket *socket, int deadlineMs, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_peer(QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()))
    , m_deadlineMs(deadlineMs)
{
    m_socket->setParent(this);
    m_socket->setReadBufferSize(ReadBufferSize);
    connect(m_socket, &QTcpSocket::readyRead, this, &ClientConnection::readRequest);
    connect(m_socket, &QTcpSocket::disconnected, this, &ClientConnection::finish);

    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &ClientConnection::expire);
    m_deadline.start(m_deadlineMs);
}

void ClientConnection::reply(const QJsonObject &reply)
{
    if (m_closing)
        return;
    // Set before disconnectFromHost(), which may end the connection within the call: finish() then
    // sees an answered exchange and does not emit dropped().
    m_closing = true;
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    m_socket->disconnectFromHost();
    // If the socket is already unconnected there is nothing to flush, and the timer is not started
    // again.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_deadline.start(FlushGraceMs);
}

void ClientConnection::readRequest()
{
    if (m_closing)
        return;
    switch (m_reader.feed(m_socket->readAll())) {
    case FrameReader::Incomplete:
        break;
    case FrameReader::Complete:
        emit requestReceived(m_reader.payload());
        break;
    case FrameReader::Malformed:
        emit requestFailed(ServiceReply::BadRequest, m_reader.errorText());
        break;
    case FrameReader::TooLarge:
        emit requestFailed(ServiceReply::TooLarge, m_reader.errorText());
        break;
    }
}

void ClientConnection::expire()
{
    if (m_closing) {
        m_socket->abort();
        finish();
        return;
    }
    emit requestFailed(ServiceReply::Timeout,
                       QStringLiteral("no complete request within %1 ms").arg(m_deadlineMs));
}

void ClientConnection::finish()
{
    m_deadline.stop();
    if (!m_closing) {
        m_closing = true;
        emit dropped();
    }
    // After abort() this can run twice, which changes nothing. Deletion is deferred because the
    // socket, a child of this object, may still be emitting the signal that led here.
    deleteLater();
}
