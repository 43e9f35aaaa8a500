/*
 * Finds the end of one request in bytes that arrive in pieces of any size. The first byte picks
 * the format for good: 'Y' leads to the framed reader, which waits for the announced length,
 * anything else to the raw scan, which tracks brackets and strings. Both end through complete() or
 * fail(), which fix the status, so later calls to feed() return it and ignore their bytes.
 */
#include "framereader.h"

#include <QtEndian>

namespace {

const char Magic[] = {'Y', 'B', '\0', '\0'};
const int MagicSize = 4;
const quint32 HeaderWord = 2;

quint32 littleEndianAt(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(bytes.constData() + offset));
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

FrameReader::Status FrameReader::feed(const QByteArray &bytes)
{
    if (m_status != Incomplete)
        return m_status;
    if (m_buffer.isEmpty() && !bytes.isEmpty())
        m_hasHeader = bytes.at(0) == Magic[0];
    m_buffer.append(bytes);
    if (m_buffer.isEmpty())
        return m_status;
    return m_hasHeader ? readFramed() : readRaw();
}

FrameReader::Status FrameReader::readFramed()
{
    // Compares as much of the magic as has arrived, so "YX" fails at two bytes instead of waiting
    // for twelve.
    const int magicSeen = qMin(m_buffer.size(), MagicSize);
    if (m_buffer.left(magicSeen) != QByteArray(Magic, magicSeen))
        return fail(Malformed,
                    QStringLiteral("bad header: it must start with \"YB\" and two zero bytes"));
    if (m_buffer.size() < HeaderSize)
        return m_status;
    if (littleEndianAt(m_buffer, 4) != HeaderWord)
        return fail(Malformed, QStringLiteral("bad header: the word after the magic must be 2"));
    const quint32 length = littleEndianAt(m_buffer, 8);
    // Comes before the wait and the cast to int, so an oversized request fails on its header
    // alone.
    if (length > quint32(MaxRequestSize))
        return fail(TooLarge,
                    QStringLiteral("request of %1 bytes is over the limit of %2 bytes")
                        .arg(length)
                        .arg(MaxRequestSize));
    // A length of 5 completes at 17 bytes; bytes after the payload are dropped.
    if (quint32(m_buffer.size() - HeaderSize) < length)
        return m_status;
    return complete(m_buffer.mid(HeaderSize, int(length)));
}

FrameReader::Status FrameReader::readRaw()
{
    const int end = qMin(m_buffer.size(), int(MaxRequestSize));
    for (; m_scanned < end; ++m_scanned) {
        const char c = m_buffer.at(m_scanned);
        // Brackets inside strings do not count: in {"a":"}"} the brace at index 6 is skipped and
        // the one at 8 ends the object, giving 9 bytes.
        if (m_inString) {
            if (m_escaped)
                m_escaped = false;
            else if (c == '\\')
                m_escaped = true;
            else if (c == '"')
                m_inString = false;
        } else if (m_depth == 0 && isBlank(c)) {
            continue;
        } else if (m_depth == 0 && c != '{') {
            return fail(Malformed, QStringLiteral("not a JSON object"));
        } else if (c == '"') {
            m_inString = true;
        } else if (c == '{' || c == '[') {
            ++m_depth;
        } else if ((c == '}' || c == ']') && --m_depth == 0) {
            return complete(m_buffer.left(m_scanned + 1));
        }
    }
    // Reached only when no object ended within the limit: exactly 1048576 unfinished bytes still
    // wait, one more fails.
    if (m_buffer.size() > MaxRequestSize)
        return fail(TooLarge,
                    QStringLiteral("request is over the limit of %1 bytes").arg(MaxRequestSize));
    return m_status;
}

FrameReader::Status FrameReader::complete(const QByteArray &payload)
{
    m_payload = payload;
    m_buffer.clear();
    m_status = Complete;
    return m_status;
}

FrameReader::Status FrameReader::fail(Status status, const QString &text)
{
    m_errorText = text;
    m_buffer.clear();
    m_status = status;
    return m_status;
}
