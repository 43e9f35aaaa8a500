#include "documentscanner.h"

#include "jsonparser.h"

#include <cstring>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

DocumentScanner::Verdict DocumentScanner::scan(const QByteArray &bytes)
{
    const char *const text = bytes.constData();
    const int size = bytes.size();
    for (; m_scanned < size && m_state != State::Never; ++m_scanned) {
        if (m_inString) {
            skipString(text, size);
            if (m_scanned == size)
                break;
            continue;
        }
        step(bytes, text[m_scanned]);
    }
    switch (m_state) {
    case State::Closed:
        return Verdict::Whole;
    case State::Never:
        return Verdict::Never;
    default:
        return Verdict::Unfinished;
    }
}

// Most of a reply is the text of its strings, so the scan searches for the
// closing quote and the backslashes before it instead of stepping byte by
// byte; every byte is searched at most twice.
void DocumentScanner::skipString(const char *text, int size)
{
    int at = m_scanned;
    if (m_escaped) {
        m_escaped = false;
        ++at;
    }
    while (at < size) {
        const auto *quote = static_cast<const char *>(memchr(text + at, '"', size_t(size - at)));
        const int end = quote ? int(quote - text) : size;
        while (at < end) {
            const auto *backslash
                = static_cast<const char *>(memchr(text + at, '\\', size_t(end - at)));
            if (!backslash)
                break;
            at = int(backslash - text) + 2;
        }
        if (at <= end) {
            if (quote)
                m_inString = false;
            m_scanned = end;
            return;
        }
        // The quote, or the last byte so far, is escaped.
        if (end == size)
            m_escaped = true;
    }
    m_scanned = size;
}

void DocumentScanner::step(const QByteArray &bytes, char c)
{
    switch (m_state) {
    case State::Before:
        before(c);
        break;
    case State::Inside:
        inside(bytes, c);
        break;
    case State::Closed:
        if (!isBlank(c)) {
            m_state = State::Never;
            m_document = QJsonDocument();
        }
        break;
    case State::Never:
        break;
    }
}

void DocumentScanner::before(char c)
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

// Qt's parser takes any byte inside a string; between tokens, a control
// byte other than a blank ends every chance of a document.
void DocumentScanner::inside(const QByteArray &bytes, char c)
{
    if (uchar(c) < 0x20 && !isBlank(c)) {
        m_state = State::Never;
        return;
    }
    if (c == '"')
        m_inString = true;
    else if (c == '{' || c == '[')
        ++m_depth;
    else if ((c == '}' || c == ']') && --m_depth == 0)
        close(bytes.left(m_scanned + 1));
}

void DocumentScanner::close(const QByteArray &value)
{
    QJsonParseError error;
    const QJsonDocument document = JsonParser::parse(value, &error);
    if (error.error == QJsonParseError::NoError) {
        m_document = document;
        m_state = State::Closed;
    } else {
        m_state = State::Never;
    }
}
