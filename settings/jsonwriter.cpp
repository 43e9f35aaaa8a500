/*
 * Writes JSON objects and arrays as compact UTF-8 text. Each compact call makes a Writer, which
 * walks the tree by recursion: object and array write the punctuation, and value picks the method
 * for each member. All of them append to one buffer through room, which makes space, and m_used,
 * which marks the end of what is written.
 */
#include "jsonwriter.h"

#include <QJsonDocument>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Up to here every whole number is exact, and Qt writes it as plain digits.
constexpr double ExactWholeLimit = 9007199254740992.0;
// A request fits, so its text is rarely moved while it grows.
constexpr int FirstCapacity = 512;

// The text grows through a cursor in a buffer that is made room in ahead,
// never a byte at a time.
class Writer
{
public:
    QByteArray take()
    {
        // Cuts off the spare room behind the text. The writer is spent afterwards, as m_used is
        // not set back.
        m_text.resize(m_used);
        return std::move(m_text);
    }

    void object(const QJsonObject &object)
    {
        put('{');
        bool first = true;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!first)
                put(',');
            first = false;
            string(it.key());
            put(':');
            value(it.value());
        }
        put('}');
    }

    void array(const QJsonArray &array)
    {
        put('[');
        bool first = true;
        for (const QJsonValue &element : array) {
            if (!first)
                put(',');
            first = false;
            value(element);
        }
        put(']');
    }

private:
    // Gives the place to write at with at least that many bytes free, but does not move the
    // cursor; the caller adds what it wrote to m_used. With 500 of 512 bytes used, room(24) grows
    // the buffer to 1024. Growing may move it, so a pointer from an earlier call must not be used
    // after another.
    char *room(int bytes)
    {
        if (m_used + bytes > m_text.size())
            m_text.resize(qMax(qMax(2 * m_text.size(), FirstCapacity), m_used + bytes));
        return m_text.data() + m_used;
    }

    void put(char c)
    {
        *room(1) = c;
        ++m_used;
    }

    // The bytes must not lie in m_text itself, which room may move.
    void put(const char *bytes, int size)
    {
        memcpy(room(size), bytes, size_t(size));
        m_used += size;
    }

    void value(const QJsonValue &value)
    {
        switch (value.type()) {
        case QJsonValue::Bool:
            if (value.toBool())
                put("true", 4);
            else
                put("false", 5);
            break;
        case QJsonValue::Double:
            number(value);
            break;
        case QJsonValue::String:
            string(value.toString());
            break;
        case QJsonValue::Array:
            array(value.toArray());
            break;
        case QJsonValue::Object:
            object(value.toObject());
            break;
        // JSON has no undefined, so it is written as null to keep the text valid.
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            put("null", 4);
            break;
        }
    }

    // Any other number is rare in a request, and its notation is Qt's own.
    void number(const QJsonValue &value)
    {
        const double d = value.toDouble();
        // 12.0 is written as 12, and negative zero as 0. Fractions, larger values, infinities and
        // NaN take the path below.
        if (std::trunc(d) == d && std::abs(d) < ExactWholeLimit) {
            // The longest case is a sign and 16 digits, so 24 bytes are enough; to_chars adds no
            // terminating zero.
            char *const out = room(24);
            m_used += int(std::to_chars(out, out + 24, qint64(d)).ptr - out);
            return;
        }
        // A QJsonDocument holds only an array or an object, so the number is wrapped in an array:
        // 1.5 comes back as [1.5], and the copy leaves out the two brackets.
        const QByteArray wrapped = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
        put(wrapped.constData() + 1, wrapped.size() - 2);
    }

    // UTF-8 with Qt's escapes: the short ones, \u00XX for other control
    // characters, and \uXXXX for a surrogate without its other half.
    void string(const QString &text)
    {
        // Six bytes a character at most, and the two quotes.
        char *const start = room(6 * text.size() + 2);
        char *out = start;
        *out++ = '"';
        const ushort *in = text.utf16();
        const ushort *const end = in + text.size();
        while (in != end) {
            const ushort u = *in++;
            if (u < 0x80) {
                out = ascii(out, char(u));
            } else if (u < 0x800) {
                *out++ = char(0xC0 | (u >> 6));
                *out++ = char(0x80 | (u & 0x3F));
            } else if (QChar::isHighSurrogate(u) && in != end && QChar::isLowSurrogate(*in)) {
                // The pair D83D DE00 joins to U+1F600 and is written as F0 9F 98 80. The second
                // unit is consumed here, so the loop does not meet it again.
                const uint code = QChar::surrogateToUcs4(u, *in++);
                *out++ = char(0xF0 | (code >> 18));
                *out++ = char(0x80 | ((code >> 12) & 0x3F));
                *out++ = char(0x80 | ((code >> 6) & 0x3F));
                *out++ = char(0x80 | (code & 0x3F));
            } else if (QChar::isSurrogate(u)) {
                out = unicodeEscape(out, u);
            } else {
                *out++ = char(0xE0 | (u >> 12));
                *out++ = char(0x80 | ((u >> 6) & 0x3F));
                *out++ = char(0x80 | (u & 0x3F));
            }
        }
        *out++ = '"';
        // The cursor moves only now, by what was really written; the rest of the reserved room
        // stays free for what follows.
        m_used += int(out - start);
    }

    static char *ascii(char *out, char c)
    {
        switch (c) {
        case '"':
        case '\\':
            *out++ = '\\';
            *out++ = c;
            return out;
        case '\b':
            return escape(out, 'b');
        case '\f':
            return escape(out, 'f');
        case '\n':
            return escape(out, 'n');
        case '\r':
            return escape(out, 'r');
        case '\t':
            return escape(out, 't');
        default:
            if (uchar(c) < 0x20)
                return unicodeEscape(out, ushort(c));
            *out++ = c;
            return out;
        }
    }

    static char *escape(char *out, char letter)
    {
        *out++ = '\\';
        *out++ = letter;
        return out;
    }

    static char *unicodeEscape(char *out, ushort u)
    {
        static const char hex[] = "0123456789abcdef";
        *out++ = '\\';
        *out++ = 'u';
        // Takes the four hex digits from the highest down, so leading zeros are kept.
        for (int shift = 12; shift >= 0; shift -= 4)
            *out++ = hex[(u >> shift) & 0xF];
        return out;
    }

    // Its size is the room made so far, not the length of the text, until take() trims it.
    QByteArray m_text;
    int m_used = 0;
};

} // namespace

QByteArray JsonWriter::compact(const QJsonObject &object)
{
    Writer writer;
    writer.object(object);
    return writer.take();
}

QByteArray JsonWriter::compact(const QJsonArray &array)
{
    Writer writer;
    writer.array(array);
    return writer.take();
}
