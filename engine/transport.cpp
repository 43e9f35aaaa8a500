#include "jsonparser.h"
#include "jsonreader.h"
#include "jsonutil.h"
#include "setting.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTcpSocket>
#include <limits>

namespace {

constexpr int ConnectTimeoutMs = 3000;
constexpr int WriteTimeoutMs = 30000;
constexpr int DefaultWaitReadSeconds = 120;
// TCP keeps no message boundaries: a reply that is not yet one whole JSON
// document is read on until the service falls silent for this long.
constexpr int IdleGapMs = 200;
constexpr quint32 HeaderWord = 2;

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

// Seconds times 1000 would wrap past the largest int, and a negative wait
// means "forever" to the socket.
int replyWaitMs(const QJsonObject &config)
{
    const int seconds = JsonReader::toWholeNumber(config.value(QStringLiteral("WaitReadTime")),
                                                  DefaultWaitReadSeconds);
    const qint64 ms = qint64(qMax(seconds, 0)) * 1000;
    return int(qMin<qint64>(ms, std::numeric_limits<int>::max()));
}

// Tells whether the bytes so far are one whole JSON document. It follows the
// nesting of the top-level object or array over the new bytes only and asks
// the parser once, when that value closes, so a big reply in many pieces
// costs one pass.
class DocumentScanner
{
public:
    bool isWhole(const QByteArray &bytes)
    {
        for (; m_scanned < bytes.size() && m_state != State::Never; ++m_scanned)
            step(bytes, bytes.at(m_scanned));
        return m_state == State::Closed;
    }

private:
    enum class State { Before, Inside, Closed, Never };

    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    void step(const QByteArray &bytes, char c)
    {
        switch (m_state) {
        case State::Before:
            before(c);
            break;
        case State::Inside:
            inside(bytes, c);
            break;
        case State::Closed:
            if (!isBlank(c))
                m_state = State::Never;
            break;
        case State::Never:
            break;
        }
    }

    void before(char c)
    {
        static const char byteOrderMark[] = "\xEF\xBB\xBF";
        if (isBlank(c) || (m_scanned < 3 && c == byteOrderMark[m_scanned]))
            return;
        if (c == '{' || c == '[') {
            m_depth = 1;
            m_state = State::Inside;
            return;
        }
        m_state = State::Never;
    }

    void inside(const QByteArray &bytes, char c)
    {
        if (m_inString) {
            if (m_escaped)
                m_escaped = false;
            else if (c == '\\')
                m_escaped = true;
            else if (c == '"')
                m_inString = false;
            return;
        }
        if (c == '"')
            m_inString = true;
        else if (c == '{' || c == '[')
            ++m_depth;
        else if ((c == '}' || c == ']') && --m_depth == 0)
            m_state = parses(bytes.left(m_scanned + 1)) ? State::Closed : State::Never;
    }

    static bool parses(const QByteArray &bytes)
    {
        QJsonParseError error;
        QJsonDocument::fromJson(bytes, &error);
        return error.error == QJsonParseError::NoError;
    }

    State m_state = State::Before;
    int m_scanned = 0;
    int m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false;
};

bool connectTo(QTcpSocket &socket, const QJsonObject &config)
{
    const QString host = JsonReader::toString(config.value(QStringLiteral("ip")));
    const int port = JsonReader::toWholeNumber(config.value(QStringLiteral("port")));
    // A port beyond 16 bits would be cut down to some other port.
    if (port < 1 || port > 65535)
        return false;
    socket.connectToHost(host, quint16(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    return socket.waitForConnected(ConnectTimeoutMs);
}

// Waiting on an empty buffer fails at once, so an empty request fails here.
bool writeAll(QTcpSocket &socket, const QByteArray &buffer)
{
    socket.write(buffer);
    QElapsedTimer clock;
    clock.start();
    do {
        const qint64 left = WriteTimeoutMs - clock.elapsed();
        if (left <= 0 || !socket.waitForBytesWritten(int(left)))
            return false;
    } while (socket.bytesToWrite() > 0);
    return true;
}

// The first data may already have come in while the request was written.
bool readReply(QTcpSocket &socket, int waitMs, QByteArray &reply)
{
    if (socket.bytesAvailable() <= 0 && !socket.waitForReadyRead(waitMs))
        return false;
    QElapsedTimer sinceFirstData;
    sinceFirstData.start();
    const qint64 limit = qMax(waitMs, IdleGapMs);
    DocumentScanner scanner;
    QByteArray bytes = socket.readAll();
    while (!scanner.isWhole(bytes) && socket.state() == QAbstractSocket::ConnectedState) {
        const qint64 left = limit - sinceFirstData.elapsed();
        if (left <= 0 || !socket.waitForReadyRead(int(qMin<qint64>(IdleGapMs, left))))
            break;
        bytes += socket.readAll();
    }
    bytes += socket.readAll();
    reply = bytes;
    return true;
}

} // namespace

// Stand-in record of the exchange for the history until the signal-driven
// exchange replaces this function: the outcome follows the failing phase.
namespace {

bool exchange(const QByteArray &request, QByteArray &reply, ExchangeRecord &record)
{
    const QJsonObject config = Setting::settings();
    QTcpSocket socket;
    record.host = JsonReader::toString(config.value(QStringLiteral("ip")));
    record.port = quint16(JsonReader::toWholeNumber(config.value(QStringLiteral("port"))));
    record.framed = JsonReader::toBoolean(config.value(QStringLiteral("NeedSocketHeader")));
    record.sent = request;
    if (!connectTo(socket, config)) {
        record.outcome = ExchangeRecord::Outcome::ConnectFailed;
        record.error = QStringLiteral("Connect failed.");
        return false;
    }
    if (!writeAll(socket, record.framed ? withHeader(request) : request)) {
        record.outcome = ExchangeRecord::Outcome::WriteFailed;
        record.error = QStringLiteral("Write data failed. ") + socket.errorString();
        return false;
    }
    if (!readReply(socket, replyWaitMs(config), reply)) {
        record.outcome = ExchangeRecord::Outcome::ReadFailed;
        record.error = QStringLiteral("Read data failed. ") + socket.errorString();
        return false;
    }
    record.received = reply;
    return true;
}

} // namespace

bool Setting::sendData(const QByteArray &request, QByteArray &reply)
{
    ExchangeRecord record;
    record.startMs = QDateTime::currentMSecsSinceEpoch();
    QElapsedTimer clock;
    clock.start();
    const bool ok = exchange(request, reply, record);
    record.durationUs = clock.nsecsElapsed() / 1000;
    if (!ok)
        instance()->setError(record.error);
    emit instance()->exchangeFinished(record);
    return ok;
}

// A failed exchange leaves the reply empty, which then fails to parse too:
// the operator sees both the transport error and the parse error.
bool Setting::sendJson(const QJsonObject &request, QJsonObject &response)
{
    QByteArray reply;
    sendData(jsonToString(request, true).toLocal8Bit(), reply);
    QJsonParseError error;
    const QJsonDocument document = JsonParser::parse(reply, &error);
    if (error.error != QJsonParseError::NoError) {
        log({1,
             QStringLiteral("Parse json error: %1. \n Error Json: %2")
                 .arg(error.errorString(), QString::fromUtf8(reply.constData()))});
        return false;
    }
    response = document.object();
    return true;
}
