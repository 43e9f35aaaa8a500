#include "templateexpansion.h"

#include "expansioncontext.h"
#include "setting.h"

#include <QBitArray>
#include <QHash>
#include <QSet>
#include <QVector>

namespace {

const QChar Percent = QLatin1Char('%');
const QChar LineBreak = QLatin1Char('\n');
const QString SettingPrefix = QStringLiteral("SETTING_");
const QString InputPrefix = QStringLiteral("INPUT_");
const QString SessionPrefix = QStringLiteral("SESSION_");
const QString BusinessDate = QStringLiteral("business_date");

// The two-character marker starting at or after from, or -1.
int indexOfPair(const QString &text, QChar first, QChar second, int from)
{
    for (int at = text.indexOf(first, from); at >= 0 && at + 1 < text.size();
         at = text.indexOf(first, at + 1)) {
        if (text.at(at + 1) == second)
            return at;
    }
    return -1;
}

// A lazy regular expression for comments silently stops matching once the
// JIT stack runs out on a long comment; a plain scan has no such limit.
QString removeComments(const QString &text)
{
    QString result;
    int from = 0;
    for (;;) {
        const int open = indexOfPair(text, QLatin1Char('/'), QLatin1Char('*'), from);
        if (open < 0)
            break;
        const int close = indexOfPair(text, QLatin1Char('*'), QLatin1Char('/'), open + 2);
        if (close < 0)
            break;
        result += QStringView(text).mid(from, open - from);
        from = close + 2;
    }
    if (from == 0)
        return text;
    result += QStringView(text).mid(from);
    return result;
}

QString numberText(double number)
{
    return QString::number(number, 'g', 6);
}

void warnUnusable(const QString &key, const ExpansionContext &context)
{
    if (context.warn)
        context.warn(QStringLiteral("Key: %1 Invalid qvariant type.").arg(key));
}

QString settingValue(const QString &key, const ExpansionContext &context)
{
    const QJsonValue value
        = context.settings ? Setting::findJsonValue(*context.settings, key) : QJsonValue();
    if (value.isDouble())
        return numberText(value.toDouble());
    if (value.isString())
        return value.toString();
    warnUnusable(key, context);
    return QString();
}

QString sessionValue(const QString &key, const ExpansionContext &context)
{
    const QVariant value = context.session ? context.session->value(key) : QVariant();
    QJsonValue traced;
    QString text;
    switch (value.userType()) {
    case QMetaType::Int:
        traced = value.toInt();
        text = QString::number(value.toInt());
        break;
    case QMetaType::Double:
        traced = value.toDouble();
        text = numberText(value.toDouble());
        break;
    case QMetaType::QString:
        traced = value.toString();
        text = value.toString();
        break;
    default:
        warnUnusable(key, context);
        return QString();
    }
    if (context.trace)
        context.trace->session.insert(key, traced);
    return text;
}

QString askOperator(const QString &key, const ExpansionContext &context)
{
    QString value;
    if (!context.prompt || !context.prompt(key, &value))
        return QString();
    if (context.trace)
        context.trace->inputs.insert(key, value);
    return value;
}

// The key of a name that starts with prefix: the name with every occurrence
// of the prefix removed.
QString keyOf(const QString &name, const QString &prefix)
{
    QString key = name.mid(prefix.size());
    if (key.contains(prefix))
        key.remove(prefix);
    return key;
}

QString variableValue(const QString &name, const ExpansionContext &context)
{
    if (name.startsWith(SettingPrefix))
        return settingValue(keyOf(name, SettingPrefix), context);
    if (name.startsWith(InputPrefix))
        return askOperator(keyOf(name, InputPrefix), context);
    if (name.startsWith(SessionPrefix))
        return sessionValue(keyOf(name, SessionPrefix), context);
    if (name == BusinessDate)
        return context.clock ? context.clock().date : QString();
    return QString();
}

// Text on its way through expansion, with the characters that values put in
// marked: a percent sign among them is never taken for one of a variable, so
// a value is never searched again and expansion always ends.
struct Line
{
    QString text;
    QBitArray inserted; // empty while nothing was inserted

    bool isVariablePercent(int i) const
    {
        return text.at(i) == Percent && (inserted.isEmpty() || !inserted.testBit(i));
    }

    void append(const Line &from, int start, int length)
    {
        const int at = text.size();
        text += QStringView(from.text).mid(start, length);
        if (from.inserted.isEmpty() && inserted.isEmpty())
            return;
        inserted.resize(text.size());
        for (int i = 0; i < length && !from.inserted.isEmpty(); ++i)
            inserted.setBit(at + i, from.inserted.testBit(start + i));
    }

    void appendValue(const QString &value)
    {
        const int at = text.size();
        text += value;
        if (!value.contains(Percent) && inserted.isEmpty())
            return;
        inserted.resize(text.size());
        inserted.fill(true, at, text.size());
    }

    Line mid(int start, int length) const
    {
        Line part;
        part.append(*this, start, length);
        return part;
    }
};

// Every expanded variable's whole text ("%name%") with its value, in the
// order of expansion. Each one stands for all later occurrences of its text:
// instead of rewriting the rest of the template at every variable, a line is
// given the replacements made before it when expansion reaches it, which
// yields the same text in time linear in the template's size.
class Replacements
{
public:
    int count() const { return m_texts.size(); }

    void add(const QString &text, const QString &value)
    {
        m_byHash.insert(qHash(text), m_texts.size());
        m_lengthsByPercents[text.count(Percent)].insert(text.size());
        m_texts.append(text);
        m_values.append(value);
    }

    // Applies, in their order, the replacements from index `done` on.
    Line apply(Line line, int done)
    {
        for (;;) {
            const int index = firstOccurring(line, done);
            if (index < 0)
                return line;
            line = replaced(line, m_texts.at(index), m_values.at(index));
            done = index + 1;
        }
    }

private:
    // An occurrence begins and ends with a variable's percent signs.
    static bool isOccurrence(const Line &line, int start, int length)
    {
        return line.isVariablePercent(start) && line.isVariablePercent(start + length - 1);
    }

    static Line replaced(const Line &line, const QString &text, const QString &value)
    {
        Line result;
        int from = 0;
        for (int at = line.text.indexOf(text); at >= 0; at = line.text.indexOf(text, at)) {
            if (!isOccurrence(line, at, text.size())) {
                ++at;
                continue;
            }
            result.append(line, from, at - from);
            result.appendValue(value);
            from = at = at + text.size();
        }
        result.append(line, from, line.text.size() - from);
        return result;
    }

    // A whole text starts and ends with a percent sign and holds a known
    // number of them, so only those stretches of the line are looked up.
    int firstOccurring(const Line &line, int done)
    {
        m_percents.clear();
        for (int i = 0; i < line.text.size(); ++i) {
            if (line.text.at(i) == Percent)
                m_percents.append(i);
        }
        int first = -1;
        for (auto group = m_lengthsByPercents.cbegin(); group != m_lengthsByPercents.cend();
             ++group) {
            for (int i = 0; i + group.key() <= m_percents.size(); ++i) {
                const int start = m_percents.at(i);
                const int length = m_percents.at(i + group.key() - 1) - start + 1;
                if (group.value().contains(length) && isOccurrence(line, start, length))
                    first = earliestMatch(QStringView(line.text).mid(start, length), done, first);
            }
        }
        return first;
    }

    int earliestMatch(QStringView candidate, int done, int first) const
    {
        const size_t hash = qHash(candidate);
        for (auto found = m_byHash.constFind(hash); found != m_byHash.cend() && found.key() == hash;
             ++found) {
            const int index = found.value();
            if (index >= done && (first < 0 || index < first) && m_texts.at(index) == candidate)
                first = index;
        }
        return first;
    }

    QVector<QString> m_texts;
    QVector<QString> m_values;
    QMultiHash<size_t, int> m_byHash;
    QHash<int, QSet<int>> m_lengthsByPercents;
    QVector<int> m_percents;
};

class Expansion
{
public:
    Expansion(int size, const ExpansionContext &context)
        : m_context(context)
    {
        m_text.reserve(size);
    }

    QString text() const { return m_text; }
    void append(QStringView text) { m_text += text; }
    void appendLineBreak() { m_text += LineBreak; }

    // A value with line breaks, put in by a replacement, splits a line; each
    // part then receives the replacements made after the split on its own.
    void expandLine(const QString &text)
    {
        QVector<Part> pending;
        expandImage(m_replacements.apply(Line {text, QBitArray()}, 0), &pending);
        while (!pending.isEmpty()) {
            const Part part = pending.takeLast();
            appendLineBreak();
            expandImage(m_replacements.apply(part.line, part.done), &pending);
        }
    }

private:
    struct Part
    {
        Line line;
        int done;
    };

    // Expands the piece before the image's first line break and leaves the
    // pieces behind its line breaks, last first, for their turn.
    void expandImage(const Line &image, QVector<Part> *pending)
    {
        int lineBreak = image.text.indexOf(LineBreak);
        if (lineBreak < 0) {
            expandPiece(image);
            return;
        }
        QVector<int> breaks;
        for (; lineBreak >= 0; lineBreak = image.text.indexOf(LineBreak, lineBreak + 1))
            breaks.append(lineBreak);
        breaks.append(image.text.size());
        for (int i = breaks.size() - 1; i > 0; --i) {
            const int start = breaks.at(i - 1) + 1;
            pending->append({image.mid(start, breaks.at(i) - start), m_replacements.count()});
        }
        expandPiece(image.mid(0, breaks.first()));
    }

    // The variable runs from the first to the last variable percent sign of
    // the piece, with something between them; what follows holds none.
    void expandPiece(const Line &piece)
    {
        int first = -1;
        int last = -1;
        for (int i = 0; i < piece.text.size(); ++i) {
            if (!piece.isVariablePercent(i))
                continue;
            if (first < 0)
                first = i;
            last = i;
        }
        if (first < 0 || last - first < 2) {
            m_text += piece.text;
            return;
        }
        const QString whole = piece.text.mid(first, last - first + 1);
        const QString value = resolved(whole);
        m_text += QStringView(piece.text).mid(0, first);
        m_text += value;
        m_text += QStringView(piece.text).mid(last + 1);
        m_replacements.add(whole, value);
    }

    // Each distinct variable is looked up once, so an operator is asked once
    // however often its text comes back.
    QString resolved(const QString &whole)
    {
        const auto known = m_values.constFind(whole);
        if (known != m_values.cend())
            return known.value();
        const QString value = variableValue(whole.mid(1, whole.size() - 2), m_context);
        m_values.insert(whole, value);
        return value;
    }

    const ExpansionContext &m_context;
    QString m_text;
    Replacements m_replacements;
    QHash<QString, QString> m_values;
};

} // namespace

QString TemplateExpansion::expand(const QString &text, const ExpansionContext &context)
{
    const QString source = removeComments(text).trimmed();
    if (source.isEmpty())
        return source;
    Expansion expansion(source.size(), context);
    int from = 0;
    for (;;) {
        const int percent = source.indexOf(Percent, from);
        if (percent < 0) {
            expansion.append(QStringView(source).mid(from));
            break;
        }
        const int lineStart = source.lastIndexOf(LineBreak, percent) + 1;
        int lineEnd = source.indexOf(LineBreak, percent);
        if (lineEnd < 0)
            lineEnd = source.size();
        expansion.append(QStringView(source).mid(from, lineStart - from));
        expansion.expandLine(source.mid(lineStart, lineEnd - lineStart));
        if (lineEnd == source.size())
            break;
        expansion.appendLineBreak();
        from = lineEnd + 1;
    }
    return expansion.text();
}
