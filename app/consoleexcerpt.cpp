#include "consoleexcerpt.h"

#include "jsonutil.h"

#include <QJsonArray>
#include <QTextBoundaryFinder>
#include <QVariant>

namespace {

// Room left below WholeChars for the note and the line break before it.
constexpr int NoteRoom = 128;
constexpr int ShownChars = ConsoleExcerpt::WholeChars - NoteRoom;

qint64 utf8Size(QStringView text)
{
    qint64 size = 0;
    for (int i = 0; i < text.size(); ++i) {
        const ushort unit = text.at(i).unicode();
        if (unit < 0x80)
            size += 1;
        else if (unit < 0x800)
            size += 2;
        else if (QChar::isHighSurrogate(unit) && i + 1 < text.size()
                 && text.at(i + 1).isLowSurrogate()) {
            size += 4;
            ++i;
        } else
            size += 3;
    }
    return size;
}

// A cut never splits a surrogate pair.
int backOffPair(const QString &text, int at)
{
    return at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate() ? at - 1 : at;
}

// Where the console stops showing text: past ShownChars once the text is
// longer than WholeChars, or UnbrokenChars into a run without a line break
// opportunity (by the layout's own rules). Only what could be shown is scanned.
int cutPosition(const QString &text)
{
    const int whole = text.size() <= ConsoleExcerpt::WholeChars ? text.size() : ShownChars;
    if (whole <= ConsoleExcerpt::UnbrokenChars)
        return whole;
    const int scanned = qMin(text.size(), whole + 1);
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text.constData(), scanned);
    int previous = 0;
    for (int next = breaks.toNextBoundary(); next >= 0 && previous < whole;
         next = breaks.toNextBoundary()) {
        // A segment ends with its break: the line break that follows a cut
        // run counts as the run's last character.
        if (next - previous > ConsoleExcerpt::UnbrokenChars)
            return qMin(whole, previous + ConsoleExcerpt::UnbrokenChars - 1);
        previous = next;
    }
    return whole;
}

// The bytes QJsonDocument::toJson writes for a string between its quotes.
qint64 escapedSize(const QString &text)
{
    qint64 size = 0;
    const int length = text.size();
    for (int i = 0; i < length; ++i) {
        const ushort unit = text.at(i).unicode();
        if (unit < 0x80) {
            if (unit == 0x22 || unit == 0x5c || unit == 0x08 || unit == 0x0c || unit == 0x0a
                || unit == 0x0d || unit == 0x09)
                size += 2;
            else
                size += unit < 0x20 ? 6 : 1;
        } else if (unit < 0x800) {
            size += 2;
        } else if (!QChar::isSurrogate(unit)) {
            size += 3;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < length
                   && text.at(i + 1).isLowSurrogate()) {
            size += 4;
            ++i;
        } else {
            size += 6; // a lone surrogate is written as \uXXXX
        }
    }
    return size;
}

qint64 numberSize(const QJsonValue &value)
{
    const QVariant number = value.toVariant();
    if (number.userType() == QMetaType::LongLong)
        return QByteArray::number(number.toLongLong()).size();
    const double d = value.toDouble();
    return qIsFinite(d) ? QByteArray::number(d, 'g', QLocale::FloatingPointShortest).size() : 4;
}

// The bytes of a value in QJsonDocument's indented form, starting on a line
// indented by indent steps of four blanks.
qint64 indentedSize(const QJsonValue &value, int indent)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
    case QJsonValue::Bool:
        return value.toBool() ? 4 : value.isBool() ? 5 : 4;
    case QJsonValue::Double:
        return numberSize(value);
    case QJsonValue::String:
        return escapedSize(value.toString()) + 2;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        qint64 size = 2 + 4 * indent + 1;
        for (const QJsonValue &element : array)
            size += 4 * (indent + 1) + indentedSize(element, indent + 1) + 2;
        return array.isEmpty() ? size : size - 1;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        qint64 size = 2 + 4 * indent + 1;
        for (auto it = object.begin(); it != object.end(); ++it)
            size += 4 * (indent + 1) + escapedSize(it.key()) + 4
                + indentedSize(it.value(), indent + 1) + 2;
        return object.isEmpty() ? size : size - 1;
    }
    }
    return 0;
}

// A copy of value whose indented form begins as value's does for at least
// its first limit characters, and is not much longer. at counts, from below,
// the characters written before the value.
QJsonValue beginning(const QJsonValue &value, int indent, qint64 &at, qint64 limit)
{
    switch (value.type()) {
    case QJsonValue::String: {
        const QString text = value.toString();
        at += text.size() + 2;
        return text.size() > limit ? QJsonValue(text.left(int(limit))) : value;
    }
    case QJsonValue::Array: {
        QJsonArray kept;
        at += 2;
        for (const QJsonValue &element : value.toArray()) {
            if (at > limit)
                break;
            at += 4 * (indent + 1) + (kept.isEmpty() ? 0 : 2);
            kept.append(beginning(element, indent + 1, at, limit));
        }
        return kept;
    }
    case QJsonValue::Object: {
        QJsonObject kept;
        at += 2;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (at > limit)
                break;
            at += 4 * (indent + 1) + it.key().size() + 4 + (kept.isEmpty() ? 0 : 2);
            kept.insert(it.key(), beginning(it.value(), indent + 1, at, limit));
        }
        return kept;
    }
    default:
        at += 1;
        return value;
    }
}

} // namespace

QString ConsoleExcerpt::of(const QString &text)
{
    return cut(text, 0);
}

QString ConsoleExcerpt::ofUtf8(const QString &heading, const QByteArray &bytes)
{
    // Three bytes a character at most, a surrogate pair taking four for two.
    int take = int(qMin<qint64>(bytes.size(), qint64(WholeChars) * 3));
    // Back to the start of a character: continuation bytes are 10xxxxxx.
    while (take < bytes.size() && take > 0 && (uchar(bytes.at(take)) & 0xc0) == 0x80)
        --take;
    return cut(heading + QString::fromUtf8(bytes.constData(), take), bytes.size() - take);
}

QString ConsoleExcerpt::ofIndented(const QString &heading, const QJsonObject &object)
{
    // The document's form ends with a line break.
    const qint64 size = indentedSize(object, 0) + 1;
    if (utf8Size(heading) + size <= WholeChars)
        return heading + jsonToString(object, false);
    qint64 at = 0;
    const QJsonValue kept = beginning(object, 0, at, WholeChars);
    const QString candidate = heading + jsonToString(kept, false).left(WholeChars);
    return cut(candidate, utf8Size(heading) + size - utf8Size(candidate));
}

QString ConsoleExcerpt::note(qint64 omittedBytes)
{
    return tr("…… 另有 %1 字节未在控制台显示，完整内容在 历史 中").arg(omittedBytes);
}

QString ConsoleExcerpt::cut(const QString &candidate, qint64 bytesBeyond)
{
    const int at = backOffPair(candidate, cutPosition(candidate));
    if (at == candidate.size() && bytesBeyond == 0)
        return candidate;
    const qint64 omitted = utf8Size(QStringView(candidate).mid(at)) + bytesBeyond;
    return candidate.left(at) + QLatin1Char('\n') + note(omitted);
}
