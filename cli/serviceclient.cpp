/*
 * Carries one request to the service and its reply back without blocking, driven by socket signals
 * and one timer. start() opens a socket, onConnected() writes, onBytesWritten() turns to reading
 * and onReadyRead() gathers bytes until they parse. m_phase tells which stage is under way, and so
 * which failure is reported and what the shared deadline means. Success, error, timeout and cancel
 * all go through end(), which drops the socket and emits finished().
 */
#include "serviceclient.h"

#include "jsonparser.h"
#include "jsonreader.h"

#include <QDateTime>
#include <QTcpSocket>
#include <limits>

namespace {

constexpr int ConnectTimeoutMs = 3000;
constexpr int WriteTimeoutMs = 30000;
// Once the first bytes are in, a reply that is not yet whole JSON is read on
// until the service falls silent for this long.
constexpr int IdleGapMs = 200;

QByteArray framed(const QByteArray &request)
{
    // The length is given because the zero bytes would otherwise end the literal. Two 32-bit words
    // follow, low byte first, for a header of 12 bytes; a request of 300 bytes makes the last four
    // 2C 01 00 00.
    QByteArray buffer("YB\0\0", 4);
    for (quint32 word : {quint32(2), quint32(request.size())}) {
        for (int shift = 0; shift < 32; shift += 8)
            buffer.append(char((word >> shift) & 0xFF));
    }
    return buffer + request;
}

bool isWholeJson(const QByteArray &bytes)
{
    QJsonParseError error;
    JsonParser::parse(bytes, &error);
    return error.error == QJsonParseError::NoError;
}

} // namespace

ServiceClient::Target ServiceClient::targetFrom(const QJsonObject &settings)
{
    Target target;
    target.host = JsonReader::toString(settings.value(QStringLiteral("ip")));
    const int port = JsonReader::toWholeNumber(settings.value(QStringLiteral("port")));
    // A port outside 1 to 65535, such as 70000, becomes 0 instead of wrapping to another port;
    // start() fails on 0.
    target.port = port > 0 && port <= 65535 ? quint16(port) : 0;
    target.framed = JsonReader::toBoolean(settings.value(QStringLiteral("NeedSocketHeader")));
    const int seconds
        = JsonReader::toWholeNumber(settings.value(QStringLiteral("WaitReadTime")), 120);
    // Multiplied in 64 bits and then capped: 3000000 s would be 3000000000 ms, more than an int
    // holds. Negative seconds count as 0.
    target.replyWaitMs
        = int(qMin<qint64>(qint64(qMax(seconds, 0)) * 1000, std::numeric_limits<int>::max()));
    return target;
}

ServiceClient::ServiceClient(QObject *parent)
    : QObject(parent)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &ServiceClient::onDeadline);
}

void ServiceClient::start(const Target &target, const QByteArray &request, const QString &source)
{
    // An exchange still under way ends here as Cancelled, with its finished() sent before the new
    // record is set up.
    cancel();
    m_target = target;
    m_record = ExchangeRecord();
    m_record.startMs = QDateTime::currentMSecsSinceEpoch();
    m_record.host = target.host;
    m_record.port = target.port;
    m_record.framed = target.framed;
    m_record.source = source;
    m_record.sent = request;
    m_running = true;
    m_clock.start();
    m_phase = Phase::Connecting;
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &ServiceClient::onConnected);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &ServiceClient::onBytesWritten);
    connect(m_socket, &QTcpSocket::readyRead, this, &ServiceClient::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &ServiceClient::onDisconnected);
#if QT_VERSION >= QT_VERSION_CHECK(5, 15, 0)
    connect(m_socket, &QTcpSocket::errorOccurred, this, &ServiceClient::onError);
#else
    connect(m_socket,
            static_cast<void (QAbstractSocket::*)(QAbstractSocket::SocketError)>(
                &QAbstractSocket::error),
            this, &ServiceClient::onError);
#endif
    m_deadline.start(ConnectTimeoutMs);
    // A port no service can have fails like a refused connection: later, so
    // that finished() never comes from inside start().
    if (target.port == 0) {
        QTimer::singleShot(0, m_socket, [this] { failPhase(QStringLiteral("No port")); });
        return;
    }
    m_socket->connectToHost(target.host, target.port);
}

void ServiceClient::cancel()
{
    if (m_running)
        end(ExchangeRecord::Outcome::Cancelled, QStringLiteral("Cancelled."));
}

void ServiceClient::onConnected()
{
    const QByteArray wire = m_target.framed ? framed(m_record.sent) : m_record.sent;
    // With nothing to write, bytesWritten() would never come. A framed request is not empty here,
    // as its header is sent even without a body.
    if (wire.isEmpty()) {
        end(ExchangeRecord::Outcome::WriteFailed,
            QStringLiteral("Write data failed. Nothing to write"));
        return;
    }
    m_phase = Phase::Writing;
    m_deadline.start(WriteTimeoutMs);
    m_socket->write(wire);
}

void ServiceClient::onBytesWritten()
{
    // The signal comes for parts of the request too, and the write deadline is not restarted for
    // them. A reply that came early has already moved the phase to Reading.
    if (m_phase != Phase::Writing || m_socket->bytesToWrite() > 0)
        return;
    m_phase = Phase::Reading;
    if (m_record.received.isEmpty())
        m_deadline.start(m_target.replyWaitMs);
}

void ServiceClient::onReadyRead()
{
    if (!m_running)
        return;
    m_record.received += m_socket->readAll();
    if (isWholeJson(m_record.received)) {
        end(ExchangeRecord::Outcome::Ok);
        return;
    }
    m_phase = Phase::Reading;
    m_deadline.start(qMin(IdleGapMs, qMax(m_target.replyWaitMs, IdleGapMs)));
}

void ServiceClient::onDisconnected()
{
    if (!m_running)
        return;
    m_record.received += m_socket->readAll();
    // A close ends a reply just as whole JSON does, so text that never parses still counts as Ok;
    // judging it is left to the receiver.
    if (!m_record.received.isEmpty())
        end(ExchangeRecord::Outcome::Ok);
    else
        failPhase(QStringLiteral("The remote host closed the connection"));
}

void ServiceClient::onError()
{
    if (!m_running)
        return;
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError && m_phase == Phase::Reading)
        return onDisconnected();
    failPhase(m_socket->errorString());
}

void ServiceClient::onDeadline()
{
    // Silence after some bytes ends the reply; silence before the first one is a failure.
    if (m_phase == Phase::Reading && !m_record.received.isEmpty())
        end(ExchangeRecord::Outcome::Ok);
    else
        failPhase(QStringLiteral("Timed out"));
}

void ServiceClient::failPhase(const QString &why)
{
    switch (m_phase) {
    case Phase::Connecting:
        end(ExchangeRecord::Outcome::ConnectFailed, QStringLiteral("Connect failed."));
        break;
    case Phase::Writing:
        end(ExchangeRecord::Outcome::WriteFailed, QStringLiteral("Write data failed. ") + why);
        break;
    case Phase::Reading:
        end(ExchangeRecord::Outcome::ReadFailed, QStringLiteral("Read data failed. ") + why);
        break;
    }
}

void ServiceClient::end(ExchangeRecord::Outcome outcome, const QString &error)
{
    // Cleared before finished() is emitted, so that a receiver may start() the next exchange from
    // its slot.
    m_running = false;
    m_deadline.stop();
    if (m_socket) {
        // Disconnected first, since abort() can emit signals that would lead back in here;
        // deleteLater() because this can run inside one of the socket's own signals.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_record.outcome = outcome;
    m_record.error = error;
    m_record.durationUs = m_clock.nsecsElapsed() / 1000;
    // The record is m_record itself, which start() resets: a directly connected receiver must take
    // what it needs before it starts another.
    emit finished(m_record);
}
