#include "exchange.h"

#include "jsonreader.h"
#include "qtcompat.h"
#include "replystatus.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimerEvent>
#include <limits>

namespace {

constexpr int ConnectTimeoutMs = 3000;
constexpr int WriteTimeoutMs = 30000;
constexpr int DefaultWaitReadSeconds = 120;
// A reply that can never be one JSON document ends when the service falls
// silent for this long.
constexpr int IdleGapMs = 200;
constexpr int MaxReplyBytes = 64 << 20;
constexpr quint32 HeaderWord = 2;

void appendLittleEndian(QByteArray &buffer, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        buffer.append(char((value >> shift) & 0xFF));
}

// Seconds times 1000 would wrap past the largest int.
int replyWaitMs(const QJsonObject &settings)
{
    const int seconds = JsonReader::toWholeNumber(settings.value(QStringLiteral("WaitReadTime")),
                                                  DefaultWaitReadSeconds);
    const qint64 ms = qint64(qMax(seconds, 0)) * 1000;
    return int(qMin<qint64>(ms, std::numeric_limits<int>::max()));
}

// The deadlines are our own timers, so the socket never reports the timeout
// itself; this is the text it gives for one, in Qt's own translation.
QString timedOut()
{
    return QCoreApplication::translate("QNativeSocketEngine", "Network operation timed out");
}

} // namespace

QByteArray Exchange::withHeader(const QByteArray &request)
{
    QByteArray buffer;
    buffer.reserve(HeaderSize + request.size());
    buffer.append("YB\0\0", 4);
    appendLittleEndian(buffer, HeaderWord);
    appendLittleEndian(buffer, quint32(request.size()));
    buffer.append(request);
    return buffer;
}

Exchange::Target Exchange::targetFrom(const QJsonObject &settings)
{
    Target target;
    target.host = JsonReader::toString(settings.value(QStringLiteral("ip")));
    const int port = JsonReader::toWholeNumber(settings.value(QStringLiteral("port")));
    // A port beyond 16 bits would be cut down to some other port.
    target.port = port >= 1 && port <= 65535 ? quint16(port) : 0;
    target.framed = JsonReader::toBoolean(settings.value(QStringLiteral("NeedSocketHeader")));
    target.replyWaitMs = replyWaitMs(settings);
    return target;
}

QByteArray Exchange::requestBytes(const QJsonObject &request)
{
    return QString::fromUtf8(
               QtCompat::withQt5Numbers(QJsonDocument(request)).toJson(QJsonDocument::Compact))
        .toLocal8Bit();
}

Exchange::Exchange(QObject *parent)
    : QObject(parent)
{
    static const int recordType = qRegisterMetaType<ExchangeRecord>();
    Q_UNUSED(recordType)
}

void Exchange::start(const Target &target, const QByteArray &request, const QString &source)
{
    ExchangeOrigin origin;
    origin.source = source;
    start(target, request, origin);
}

void Exchange::start(const Target &target, const QByteArray &request, const ExchangeOrigin &origin)
{
    cancel();
    if (m_socket) {
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_target = target;
    m_record = ExchangeRecord();
    m_record.startMs = QDateTime::currentMSecsSinceEpoch();
    m_record.host = target.host;
    m_record.port = target.port;
    m_record.framed = target.framed;
    m_record.source = origin.source;
    m_record.templateName = origin.templateName;
    m_record.inputs = origin.trace.inputs;
    m_record.session = origin.trace.session;
    m_record.sent = request;
    m_scanner = DocumentScanner();
    m_clock.start();
    m_starting = true;
    enter(Phase::Connecting, ConnectTimeoutMs);
    if (target.port == 0) {
        finish(ExchangeRecord::Outcome::ConnectFailed, QStringLiteral("Connect failed."));
    } else {
        m_socket = new QTcpSocket(this);
        // Qt follows the system's proxy settings (http_proxy, all_proxy) by
        // default; the service is always reached directly.
        m_socket->setProxy(QNetworkProxy::NoProxy);
        connect(m_socket, &QTcpSocket::connected, this, &Exchange::onConnected);
        connect(m_socket, &QTcpSocket::bytesWritten, this, &Exchange::onBytesWritten);
        connect(m_socket, &QTcpSocket::readyRead, this, &Exchange::onReadyRead);
        connect(m_socket, &QTcpSocket::errorOccurred, this, &Exchange::onSocketError);
        m_socket->connectToHost(target.host, target.port);
    }
    m_starting = false;
}

// An end already decided but not yet told is told now, as it was.
void Exchange::cancel()
{
    if (m_pending)
        emitPending();
    else if (m_phase != Phase::Idle)
        finish(ExchangeRecord::Outcome::Cancelled, QStringLiteral("Exchange cancelled."));
}

void Exchange::onConnected()
{
    m_record.connectUs = m_clock.nsecsElapsed() / 1000;
    enter(Phase::Writing, WriteTimeoutMs);
    writeRequest();
}

void Exchange::writeRequest()
{
    const QByteArray buffer = m_target.framed ? withHeader(m_record.sent) : m_record.sent;
    // Nothing to write is a failed write, as a wait on an empty buffer is.
    if (buffer.isEmpty())
        endedBeforeReply(m_socket->errorString());
    else
        m_socket->write(buffer);
}

void Exchange::onBytesWritten()
{
    if (m_phase == Phase::Writing && m_socket->bytesToWrite() == 0)
        awaitReply();
}

// The first data may already have come in while the request was written.
void Exchange::awaitReply()
{
    enter(Phase::AwaitingReply, m_target.replyWaitMs);
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
}

// The reply wait starts again at the first byte, unless the reply is whole
// with it.
void Exchange::onReadyRead()
{
    const bool firstBytes = m_phase == Phase::AwaitingReply;
    if (firstBytes)
        m_phase = Phase::Reading;
    if (m_phase != Phase::Reading)
        return;
    takeBytes();
    if (m_phase == Phase::Idle)
        return;
    const DocumentScanner::Verdict verdict = m_scanner.scan(m_record.received);
    if (firstBytes && verdict != DocumentScanner::Verdict::Whole)
        m_deadline.start(qMax(m_target.replyWaitMs, IdleGapMs), this);
    switch (verdict) {
    case DocumentScanner::Verdict::Whole:
        finish(ExchangeRecord::Outcome::Ok);
        break;
    case DocumentScanner::Verdict::Never:
        m_idleGap.start(IdleGapMs, this);
        break;
    case DocumentScanner::Verdict::Unfinished:
        m_idleGap.stop();
        break;
    }
}

// A service that hangs up after its reply ends the reply, whole or not.
void Exchange::onSocketError()
{
    // With all of the request gone, only the reply is left to fail.
    if (m_phase == Phase::Writing && m_socket->bytesToWrite() == 0)
        m_phase = Phase::AwaitingReply;
    if (endedBeforeReply(m_socket->errorString()))
        return;
    takeBytes();
    if (m_phase == Phase::Idle)
        return;
    if (m_record.received.isEmpty())
        finish(ExchangeRecord::Outcome::ReadFailed,
               QStringLiteral("Read data failed. ") + m_socket->errorString());
    else
        finish(ExchangeRecord::Outcome::Ok);
}

void Exchange::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_deadline.timerId()) {
        m_deadline.stop();
        onDeadline();
    } else if (event->timerId() == m_idleGap.timerId()) {
        m_idleGap.stop();
        finish(ExchangeRecord::Outcome::Ok);
    } else {
        QObject::timerEvent(event);
    }
}

void Exchange::onDeadline()
{
    if (endedBeforeReply(timedOut()))
        return;
    if (m_phase == Phase::AwaitingReply) {
        finish(ExchangeRecord::Outcome::ReadFailed,
               QStringLiteral("Read data failed. ") + timedOut());
        return;
    }
    // Only a reply that could still become one JSON document is cut short here.
    if (m_scanner.scan(m_record.received) == DocumentScanner::Verdict::Never)
        finish(ExchangeRecord::Outcome::Ok);
    else
        finish(ExchangeRecord::Outcome::ReadFailed,
               QStringLiteral("Read data failed. Reply incomplete."));
}

// Connecting and writing fail alike on a socket error and on their deadline;
// why says what stopped the write. Tells whether the exchange is over.
bool Exchange::endedBeforeReply(const QString &why)
{
    switch (m_phase) {
    case Phase::Idle:
        return true;
    case Phase::Connecting:
        finish(ExchangeRecord::Outcome::ConnectFailed, QStringLiteral("Connect failed."));
        return true;
    case Phase::Writing:
        finish(ExchangeRecord::Outcome::WriteFailed, QStringLiteral("Write data failed. ") + why);
        return true;
    case Phase::AwaitingReply:
    case Phase::Reading:
        break;
    }
    return false;
}

void Exchange::takeBytes()
{
    if (m_record.received.size() + m_socket->bytesAvailable() > MaxReplyBytes) {
        m_record.received = QByteArray();
        finish(ExchangeRecord::Outcome::TooLarge,
               QStringLiteral("Read data failed. Reply larger than 64 MiB."));
        return;
    }
    const QByteArray bytes = m_socket->readAll();
    if (!bytes.isEmpty() && m_record.firstByteUs < 0)
        m_record.firstByteUs = m_clock.nsecsElapsed() / 1000;
    m_record.received += bytes;
}

void Exchange::finish(ExchangeRecord::Outcome outcome, const QString &error)
{
    m_deadline.stop();
    m_idleGap.stop();
    dropSocket();
    m_phase = Phase::Idle;
    m_record.outcome = outcome;
    m_record.error = error;
    m_record.durationUs = m_clock.nsecsElapsed() / 1000;
    if (outcome == ExchangeRecord::Outcome::Ok)
        judgeReply();
    m_pending = std::move(m_record);
    m_record = ExchangeRecord();
    // Whoever called start() has had no chance yet to wait for the end.
    if (m_starting)
        QMetaObject::invokeMethod(this, "emitPending", Qt::QueuedConnection);
    else
        emitPending();
}

// The bytes that came with the service's close have not been scanned yet;
// the scanner goes over those alone.
void Exchange::judgeReply()
{
    m_scanner.scan(m_record.received);
    const QJsonDocument &document = m_scanner.document();
    if (!document.isObject()) {
        m_record.verdict = ExchangeRecord::Verdict::Unreadable;
        return;
    }
    const QJsonObject reply = document.object();
    m_record.verdict = ReplyStatus::isSuccess(reply) ? ExchangeRecord::Verdict::Accepted
                                                     : ExchangeRecord::Verdict::Refused;
    m_record.statusCode = ReplyStatus::statusCode(reply);
}

void Exchange::emitPending()
{
    if (!m_pending)
        return;
    const ExchangeRecord record = std::move(*m_pending);
    m_pending.reset();
    emit finished(record);
}

void Exchange::dropSocket()
{
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
}

void Exchange::enter(Phase phase, int deadlineMs)
{
    m_phase = phase;
    m_deadline.start(deadlineMs, this);
}
