#ifndef DOCUMENTSCANNER_H
#define DOCUMENTSCANNER_H

#include <QByteArray>
#include <QJsonDocument>

// Tells whether the bytes of a reply so far are one whole JSON document, may
// still become one, or never can. It follows the nesting of the top-level
// object or array over the new bytes only and asks the parser once, when that
// value closes, so a big reply in many pieces costs one pass.
class DocumentScanner
{
public:
    enum class Verdict { Unfinished, Whole, Never };

    // Give the reply so far, each time with the earlier bytes in front.
    Verdict scan(const QByteArray &bytes);
    // The parser's document once the verdict is Whole, so that the reply
    // need not be parsed a second time; null before.
    const QJsonDocument &document() const { return m_document; }

private:
    enum class State { Before, Inside, Closed, Never };

    void step(const QByteArray &bytes, char c);
    void skipString(const char *text, int size);
    void before(char c);
    void inside(const QByteArray &bytes, char c);
    void close(const QByteArray &value);

    QJsonDocument m_document;
    State m_state = State::Before;
    int m_scanned = 0;
    int m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false;
};

#endif // DOCUMENTSCANNER_H
