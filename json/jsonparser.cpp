#include "jsonparser.h"

#include "qtcompat.h"

#include <QHash>
#include <QVarLengthArray>
#include <QVector>
#include <algorithm>
#include <cstring>

namespace {

// Qt refuses deeper documents; a scan that went deeper would judge text that
// Qt never reads.
constexpr int NestingLimit = 1024;

struct Span
{
    int start = 0;
    int end = 0;
};

// Qt's parser keeps every code point of a key, a byte order mark too, where
// QString::fromUtf8 drops one that starts the text. The bytes are UTF-8 that
// the scan has checked.
QString decodedUtf8(const char *bytes, int size)
{
    static const char byteOrderMark[] = "\xEF\xBB\xBF";
    QString text;
    while (size >= 3 && memcmp(bytes, byteOrderMark, 3) == 0) {
        text += QChar(0xFEFF);
        bytes += 3;
        size -= 3;
    }
    return text + QString::fromUtf8(bytes, size);
}

// One pass over the text that finds, in every object, the members that a
// later member of the same key replaces. Qt 5.15 loses the memory of such an
// earlier array or object, and past 16 members it keeps an arbitrary one of
// the values, so there the earlier members are blanked out before Qt parses
// the text: Qt never sees a repeated key and the last value wins. The scan
// accepts no more than Qt does; where it is unsure, it stops, and Qt alone
// judges the rest.
class RepeatScan
{
public:
    explicit RepeatScan(const QByteArray &json)
        : m_text(json.constData())
        , m_size(json.size())
    {
        static const char byteOrderMark[] = "\xEF\xBB\xBF";
        if (json.startsWith(byteOrderMark))
            m_at = 3;
        skipBlanks();
        if (peek() == '{' || peek() == '[')
            value(0);
    }

    QVector<Span> replaced() const { return m_replaced; }
    std::optional<QString> firstRepeat() const { return m_firstRepeat; }

private:
    char peek() const { return m_at < m_size ? m_text[m_at] : '\0'; }
    bool atEnd() const { return m_at >= m_size; }

    void skipBlanks()
    {
        while (!atEnd()) {
            const char c = m_text[m_at];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_at;
        }
    }

    bool take(char c)
    {
        if (peek() != c || atEnd())
            return false;
        ++m_at;
        return true;
    }

    bool value(int depth)
    {
        switch (peek()) {
        case '{':
            return depth < NestingLimit && object(depth + 1);
        case '[':
            return depth < NestingLimit && array(depth + 1);
        case '"':
            return string(nullptr);
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number();
        }
    }

    // A member's key as written between its quotes; its text as Qt decodes
    // it is made only when a comparison needs it.
    struct Key
    {
        const char *bytes = nullptr;
        int size = 0;
        bool escaped = false;
        QString text;
        Span member;
        bool replaced = false;

        const QString &decoded()
        {
            if (text.isNull())
                text = decodedUtf8(bytes, size);
            return text;
        }
        // Keys with a NUL byte that Qt takes for one: as long, alike before it.
        QByteArray nulClass() const
        {
            const char *nul = escaped ? nullptr : static_cast<const char *>(memchr(bytes, 0, size));
            return nul ? QByteArray(bytes, int(nul - bytes)) + '\0' + QByteArray::number(size)
                       : QByteArray();
        }
    };

    // Qt keeps a key written without escapes as its UTF-8 bytes and takes two
    // such keys for one when they are as long and agree up to a NUL byte;
    // every other pair of keys it compares as text. Most objects are small,
    // and their keys are compared one by one; a large one is hashed.
    class Members
    {
    public:
        // Remembers the member; gives the spans of the earlier ones it replaces.
        QVector<Span> replace(Key key)
        {
            QVector<Span> replaced;
            if (m_byText.isEmpty() && m_keys.size() < SmallObject) {
                for (Key &earlier : m_keys) {
                    if (!earlier.replaced && same(earlier, key)) {
                        earlier.replaced = true;
                        replaced.append(earlier.member);
                    }
                }
                m_keys.append(key);
                return replaced;
            }
            if (m_byText.isEmpty())
                hashKeys();
            const QByteArray nulClass = key.nulClass();
            dropEarlier(m_byText, key.decoded(), key.member, &replaced);
            if (!nulClass.isNull())
                dropEarlier(m_byNulClass, nulClass, key.member, &replaced);
            return replaced;
        }

    private:
        static constexpr int SmallObject = 16;

        static bool same(Key &a, Key &b)
        {
            if (!a.escaped && !b.escaped) {
                if (a.size != b.size)
                    return false;
                if (memcmp(a.bytes, b.bytes, size_t(a.size)) == 0)
                    return true;
                const QByteArray nulClass = a.nulClass();
                return !nulClass.isNull() && nulClass == b.nulClass();
            }
            return a.decoded() == b.decoded();
        }

        template<typename Map, typename Value>
        static void dropEarlier(Map &map, const Value &value, const Span &member,
                                QVector<Span> *replaced)
        {
            const auto earlier = map.find(value);
            if (earlier != map.end()) {
                replaced->append(*earlier);
                *earlier = member;
            } else {
                map.insert(value, member);
            }
        }

        void hashKeys()
        {
            for (Key &key : m_keys) {
                if (key.replaced)
                    continue;
                m_byText.insert(key.decoded(), key.member);
                const QByteArray nulClass = key.nulClass();
                if (!nulClass.isNull())
                    m_byNulClass.insert(nulClass, key.member);
            }
            m_keys.clear();
        }

        QVarLengthArray<Key, SmallObject> m_keys;
        QHash<QString, Span> m_byText;
        QHash<QByteArray, Span> m_byNulClass;
    };

    bool object(int depth)
    {
        ++m_at;
        skipBlanks();
        if (take('}'))
            return true;
        Members members;
        for (;;) {
            Key key;
            key.member.start = m_at;
            if (peek() != '"' || !string(nullptr))
                return false;
            key.bytes = m_text + key.member.start + 1;
            key.size = m_at - key.member.start - 2;
            key.escaped = memchr(key.bytes, '\\', size_t(key.size)) != nullptr;
            if (key.escaped) {
                m_at = key.member.start;
                string(&key.text);
            }
            skipBlanks();
            if (!take(':'))
                return false;
            skipBlanks();
            if (!value(depth))
                return false;
            skipBlanks();
            const bool last = take('}');
            if (!last && !take(','))
                return false;
            key.member.end = m_at;
            const QVector<Span> replaced = members.replace(key);
            // An earlier member is always followed by its comma, so blanking
            // both leaves the object well formed.
            m_replaced += replaced;
            if (!replaced.isEmpty() && !m_firstRepeat)
                m_firstRepeat = key.decoded();
            if (last)
                return true;
            skipBlanks();
        }
    }

    bool array(int depth)
    {
        ++m_at;
        skipBlanks();
        if (take(']'))
            return true;
        for (;;) {
            if (!value(depth))
                return false;
            skipBlanks();
            if (take(']'))
                return true;
            if (!take(','))
                return false;
            skipBlanks();
        }
    }

    bool word(const char *literal)
    {
        const int size = int(qstrlen(literal));
        if (m_size - m_at < size || qstrncmp(m_text + m_at, literal, uint(size)) != 0)
            return false;
        m_at += size;
        return true;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    void skipDigits()
    {
        while (isDigit(peek()) && !atEnd())
            ++m_at;
    }

    // Qt takes any text of this shape and lets QByteArray::toDouble judge it.
    bool number()
    {
        const int start = m_at;
        take('-');
        const int digitsFrom = m_at;
        if (!take('0'))
            skipDigits();
        const int digits = m_at - digitsFrom;
        bool whole = true;
        if (take('.')) {
            whole = false;
            skipDigits();
        }
        if (take('e') || take('E')) {
            whole = false;
            if (!take('-'))
                take('+');
            skipDigits();
        }
        if (atEnd())
            return false;
        // Whole numbers of up to 15 digits always convert.
        if (whole && digits > 0 && digits <= 15)
            return true;
        bool ok = false;
        QByteArray::fromRawData(m_text + start, m_at - start).toDouble(&ok);
        return ok;
    }

    static int hexValue(char c)
    {
        if (isDigit(c))
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Qt takes any other escaped byte as itself: an ASCII one as its
    // character, a higher one sign-extended, which makes the pair of
    // surrogates that Qt's own arithmetic gives.
    bool escape(QString *decoded)
    {
        if (atEnd())
            return false;
        const char c = m_text[m_at++];
        uint code = uint(int(c));
        switch (c) {
        case 'b':
            code = '\b';
            break;
        case 'f':
            code = '\f';
            break;
        case 'n':
            code = '\n';
            break;
        case 'r':
            code = '\r';
            break;
        case 't':
            code = '\t';
            break;
        case 'u':
            code = 0;
            for (int i = 0; i < 4; ++i, ++m_at) {
                const int digit = atEnd() ? -1 : hexValue(m_text[m_at]);
                if (digit < 0)
                    return false;
                code = code * 16 + uint(digit);
            }
            break;
        default:
            break;
        }
        if (!decoded)
            return true;
        if (QChar::requiresSurrogates(code)) {
            decoded->append(QChar(QChar::highSurrogate(code)));
            decoded->append(QChar(QChar::lowSurrogate(code)));
        } else {
            decoded->append(QChar(ushort(code)));
        }
        return true;
    }

    // Well-formed UTF-8 only: no overlong forms, no surrogates, nothing past U+10FFFF.
    int sequenceLength() const
    {
        const uchar lead = uchar(m_text[m_at]);
        int length = 0;
        uchar low = 0x80;
        uchar high = 0xBF;
        if (lead < 0x80)
            return 1;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return 0;
        }
        if (m_size - m_at < length)
            return 0;
        for (int i = 1; i < length; ++i) {
            const uchar next = uchar(m_text[m_at + i]);
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
                return 0;
        }
        return length;
    }

    // Plain ASCII, most of any text, needs no further look.
    void skipPlainAscii()
    {
        const char *at = m_text + m_at;
        const char *const end = m_text + m_size;
        while (at != end && uchar(*at) < 0x80 && *at != '"' && *at != '\\')
            ++at;
        m_at = int(at - m_text);
    }

    bool string(QString *decoded)
    {
        ++m_at;
        int run = m_at;
        const auto flush = [&]() {
            if (decoded)
                decoded->append(decodedUtf8(m_text + run, m_at - run));
        };
        while (!atEnd()) {
            skipPlainAscii();
            if (atEnd())
                break;
            const char c = m_text[m_at];
            if (c == '"') {
                flush();
                ++m_at;
                return true;
            }
            if (c == '\\') {
                flush();
                ++m_at;
                if (!escape(decoded))
                    return false;
                run = m_at;
                continue;
            }
            const int length = sequenceLength();
            if (length == 0)
                return false;
            m_at += length;
        }
        return false;
    }

    const char *m_text;
    int m_size;
    int m_at = 0;
    QVector<Span> m_replaced;
    std::optional<QString> m_firstRepeat;
};

// Blanks keep the text's length, so every offset Qt reports stays true.
QByteArray blanked(const QByteArray &json, QVector<Span> spans)
{
    if (spans.isEmpty())
        return json;
    std::sort(spans.begin(), spans.end(),
              [](const Span &a, const Span &b) { return a.start < b.start; });
    QByteArray text = json;
    char *data = text.data();
    int done = 0;
    for (const Span &span : spans) {
        if (span.start < done)
            continue;
        std::fill(data + span.start, data + span.end, ' ');
        done = span.end;
    }
    return text;
}

} // namespace

QJsonDocument JsonParser::parse(const QByteArray &json, QJsonParseError *error)
{
    return parse(json, error, nullptr);
}

QJsonDocument JsonParser::parse(const QByteArray &json, QJsonParseError *error,
                                std::optional<QString> *repeatedKey)
{
    if (QtCompat::fromJsonKeepsLastOfRepeatedKey) {
        if (repeatedKey)
            *repeatedKey = RepeatScan(json).firstRepeat();
        return QJsonDocument::fromJson(json, error);
    }
    const RepeatScan scan(json);
    if (repeatedKey)
        *repeatedKey = scan.firstRepeat();
    return QJsonDocument::fromJson(blanked(json, scan.replaced()), error);
}

// The search jumps from quote to quote and from backslash to backslash
// instead of stepping through the text; every byte is searched at most twice.
const char *JsonParser::stringEnd(const char *at, const char *end, bool *openEscape)
{
    if (openEscape)
        *openEscape = false;
    while (at < end) {
        const auto *quote = static_cast<const char *>(memchr(at, '"', size_t(end - at)));
        const char *const stop = quote ? quote : end;
        while (at < stop) {
            const auto *backslash = static_cast<const char *>(memchr(at, '\\', size_t(stop - at)));
            if (!backslash)
                break;
            at = backslash + 2;
        }
        if (at <= stop)
            return quote ? quote + 1 : nullptr;
        // The quote, or the last byte so far, is escaped.
        if (!quote) {
            if (openEscape)
                *openEscape = true;
            return nullptr;
        }
    }
    return nullptr;
}
