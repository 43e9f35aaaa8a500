#include "exchange.h"

#include "jsonreader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTextCodec>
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
constexpr int Utf8Mib = 106;

void appendLittleEndian(QByteArray &buffer, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        buffer.append(char((value >> shift) & 0xFF));
}

QByteArray withHeader(const QByteArray &request)
{
    QByteArray buffer;
    buffer.reserve(12 + request.size());
    buffer.append("YB\0\0", 4);
    appendLittleEndian(buffer, HeaderWord);
    appendLittleEndian(buffer, quint32(request.size()));
    buffer.append(request);
    return buffer;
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

// The text is UTF-8, so a UTF-8 locale takes it as it is, without the
// round trip through UTF-16.
QByteArray Exchange::requestBytes(const QJsonObject &request)
{
    const QByteArray utf8 = QJsonDocument(request).toJson(QJsonDocument::Compact);
    const QTextCodec *locale = QTextCodec::codecForLocale();
    if (locale && locale->mibEnum() == Utf8Mib)
        return utf8;
    return QString::fromUtf8(utf8).toLocal8Bit();
}

Exchange::Exchange(QObject *parent)
    : QObject(parent)
{
    static const int recordType = qRegisterMetaType<ExchangeRecord>();
    Q_UNUSED(recordType)
}

// The socket has no parent, which spares every exchange the child events;
// once the exchange has ended, it is disconnected already.
Exchange::~Exchange()
{
    if (m_socket && m_phase != Phase::Idle)
        m_socket->disconnect(this);
    delete m_socket;
}

void Exchange::start(const Target &target, const QByteArray &request, const QString &source)
{
    const auto given = [&request] {
        return request;
    };
    start(target, given, source);
}

void Exchange::start(const Target &target, const std::function<QByteArray()> &makeRequest,
                     const QString &source)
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
    m_record.source = source;
    m_scanner = DocumentScanner();
    m_clock.start();
    m_starting = true;
    m_requestMade = false;
    enter(Phase::Connecting, ConnectTimeoutMs);
    if (target.port == 0) {
        m_record.sent = makeRequest();
        finish(ExchangeRecord::Outcome::ConnectFailed, QStringLiteral("Connect failed."));
    } else {
        m_socket = new QTcpSocket;
        // Direct, as Qt's default application proxy has it; saying so spares
        // every connection the proxy lookup.
        m_socket->setProxy(QNetworkProxy::NoProxy);
        connect(m_socket, &QTcpSocket::connected, this, &Exchange::onConnected);
        connect(m_socket, &QTcpSocket::bytesWritten, this, &Exchange::onBytesWritten);
        connect(m_socket, &QTcpSocket::readyRead, this, &Exchange::onReadyRead);
#if QT_VERSION >= QT_VERSION_CHECK(5, 15, 0)
        connect(m_socket, &QTcpSocket::errorOccurred, this, &Exchange::onSocketError);
#else
        connect(m_socket,
                static_cast<void (QAbstractSocket::*)(QAbstractSocket::SocketError)>(
                    &QAbstractSocket::error),
                this, &Exchange::onSocketError);
#endif
        m_socket->connectToHost(target.host, target.port, QIODevice::ReadWrite,
                                QAbstractSocket::AnyIPProtocol);
        // The connection may have been settled already, either way.
        (m_pending ? m_pending->sent : m_record.sent) = makeRequest();
        m_requestMade = true;
        if (m_phase == Phase::Writing)
            writeRequest();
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

// A request the kernel takes at once never needs the write deadline.
void Exchange::onConnected()
{
    m_phase = Phase::Writing;
    if (m_requestMade)
        writeRequest();
    if (m_phase == Phase::Writing)
        m_deadline.start(WriteTimeoutMs, this);
}

void Exchange::writeRequest()
{
    const QByteArray buffer = m_target.framed ? withHeader(m_record.sent) : m_record.sent;
    // Nothing to write is a failed write, as a wait on an empty buffer is.
    if (buffer.isEmpty()) {
        finish(ExchangeRecord::Outcome::WriteFailed,
               QStringLiteral("Write data failed. ") + m_socket->errorString());
        return;
    }
    m_socket->write(buffer);
    // What the kernel takes now need not wait for the next pass of the loop.
    m_socket->flush();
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
    switch (m_phase) {
    case Phase::Idle:
        return;
    case Phase::Connecting:
        finish(ExchangeRecord::Outcome::ConnectFailed, QStringLiteral("Connect failed."));
        return;
    case Phase::Writing:
        if (m_socket->bytesToWrite() > 0) {
            finish(ExchangeRecord::Outcome::WriteFailed,
                   QStringLiteral("Write data failed. ") + m_socket->errorString());
            return;
        }
        break;
    case Phase::AwaitingReply:
    case Phase::Reading:
        break;
    }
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
    switch (m_phase) {
    case Phase::Idle:
        return;
    case Phase::Connecting:
        finish(ExchangeRecord::Outcome::ConnectFailed, QStringLiteral("Connect failed."));
        return;
    case Phase::Writing:
        finish(ExchangeRecord::Outcome::WriteFailed,
               QStringLiteral("Write data failed. ") + timedOut());
        return;
    case Phase::AwaitingReply:
        finish(ExchangeRecord::Outcome::ReadFailed,
               QStringLiteral("Read data failed. ") + timedOut());
        return;
    case Phase::Reading:
        break;
    }
    // Only a reply that could still become one JSON document is cut short here.
    if (m_scanner.scan(m_record.received) == DocumentScanner::Verdict::Never)
        finish(ExchangeRecord::Outcome::Ok);
    else
        finish(ExchangeRecord::Outcome::ReadFailed,
               QStringLiteral("Read data failed. Reply incomplete."));
}

// What the socket holds, in a buffer of its size: readAll() would make one of
// the socket's whole chunk size for a reply of a few hundred bytes.
void Exchange::takeBytes()
{
    const qint64 available = m_socket->bytesAvailable();
    if (m_record.received.size() + available > MaxReplyBytes) {
        m_record.received = QByteArray();
        finish(ExchangeRecord::Outcome::TooLarge,
               QStringLiteral("Read data failed. Reply larger than 64 MiB."));
        return;
    }
    m_record.received += m_socket->read(available);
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
    m_pending = std::move(m_record);
    m_record = ExchangeRecord();
    // Whoever called start() has had no chance yet to wait for the end.
    if (m_starting)
        QMetaObject::invokeMethod(this, "emitPending", Qt::QueuedConnection);
    else
        emitPending();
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
