/*
 * Decides, piece by piece, whether a growing reply is one whole JSON document. scan resumes at
 * m_scanned and hands each byte outside a string to step, while skipString jumps over string text.
 * State, depth and string flags persist between calls, so a new reply needs a new scanner. A
 * verdict of Never is final.
 */
#include "documentscanner.h"

#include "jsonparser.h"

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
            // Leaving here skips the loop's ++, which would otherwise pass over the first byte of
            // the next piece.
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

// Most of a reply is the text of its strings, which the parser's string
// search crosses in a few jumps.
void DocumentScanner::skipString(const char *text, int size)
{
    // When the last piece ended in an open backslash, the byte at m_scanned is escaped, and a
    // quote there closes nothing.
    const char *const from = text + m_scanned + (m_escaped ? 1 : 0);
    const char *const closed = JsonParser::stringEnd(from, text + size, &m_escaped);
    if (closed) {
        m_inString = false;
        // One back, since the loop's ++ follows and scanning must resume at closed.
        m_scanned = int(closed - text) - 1;
    } else {
        m_scanned = size;
    }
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
    // Without the cast, a byte such as 0xC3 would be negative where char is signed and count as a
    // control byte.
    if (uchar(c) < 0x20 && !isBlank(c)) {
        m_state = State::Never;
        return;
    }
    // Braces and brackets share one depth: {"a":[1]} goes 1, 2, 1, 0. A mismatch such as [} also
    // reaches 0 and is left for the parser to refuse.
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
