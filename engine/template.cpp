#include "setting.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

namespace {

const QChar Percent = QLatin1Char('%');
const QChar LineBreak = QLatin1Char('\n');
const QString CommentOpen = QStringLiteral("/*");
const QString CommentClose = QStringLiteral("*/");
const QString SettingPrefix = QStringLiteral("SETTING_");
const QString InputPrefix = QStringLiteral("INPUT_");
const QString SessionPrefix = QStringLiteral("SESSION_");
const QString BusinessDate = QStringLiteral("business_date");

// A lazy regular expression for comments silently stops matching once the
// JIT stack runs out on a long comment; a plain scan has no such limit.
QString removeComments(const QString &text)
{
    QString result;
    int from = 0;
    for (;;) {
        const int open = text.indexOf(CommentOpen, from);
        if (open < 0)
            break;
        const int close = text.indexOf(CommentClose, open + CommentOpen.size());
        if (close < 0)
            break;
        result += text.midRef(from, open - from);
        from = close + CommentClose.size();
    }
    if (from == 0)
        return text;
    result += text.midRef(from);
    return result;
}

QString numberText(double number)
{
    return QString::number(number, 'g', 6);
}

void warnUnusable(const QString &key)
{
    Setting::log({2, QStringLiteral("Key: %1 Invalid qvariant type.").arg(key)});
}

QString settingValue(const QString &key)
{
    const QJsonValue value = Setting::findJsonValue(Setting::settings(), key);
    if (value.isDouble())
        return numberText(value.toDouble());
    if (value.isString())
        return value.toString();
    warnUnusable(key);
    return QString();
}

QString sessionValue(const QString &key)
{
    const QVariant value = Setting::session()->value(key);
    switch (value.userType()) {
    case QMetaType::Int:
        return QString::number(value.toInt());
    case QMetaType::Double:
        return numberText(value.toDouble());
    case QMetaType::QString:
        return value.toString();
    default:
        warnUnusable(key);
        return QString();
    }
}

Setting::InputPrompt &inputPrompt()
{
    static Setting::InputPrompt prompt;
    return prompt;
}

QString askOperator(const QString &key)
{
    QString value;
    if (!inputPrompt() || !inputPrompt()(key, &value))
        return QString();
    return value;
}

QString variableValue(const QString &name)
{
    if (name.startsWith(SettingPrefix))
        return settingValue(QString(name).remove(SettingPrefix));
    if (name.startsWith(InputPrefix))
        return askOperator(QString(name).remove(InputPrefix));
    if (name.startsWith(SessionPrefix))
        return sessionValue(QString(name).remove(SessionPrefix));
    if (name == BusinessDate)
        return QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    return QString();
}

// Cheap test that a line can hold a variable at all: two percent signs with
// something between them.
bool mayHoldVariable(const QString &line)
{
    const int first = line.indexOf(Percent);
    return first >= 0 && line.lastIndexOf(Percent) - first >= 2;
}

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
        m_byHash[qHash(text)].append(m_texts.size());
        m_lengthsByPercents[text.count(Percent)].insert(text.size());
        m_texts.append(text);
        m_values.append(value);
    }

    // Applies, in their order, the replacements from index `done` on.
    QString apply(QString line, int done)
    {
        for (;;) {
            const int index = firstOccurring(line, done);
            if (index < 0)
                return line;
            line.replace(m_texts.at(index), m_values.at(index));
            done = index + 1;
        }
    }

private:
    // A whole text starts and ends with a percent sign and holds a known
    // number of them, so only those stretches of the line are looked up.
    int firstOccurring(const QString &line, int done)
    {
        m_percents.clear();
        for (int i = 0; i < line.size(); ++i) {
            if (line.at(i) == Percent)
                m_percents.append(i);
        }
        int first = -1;
        for (auto group = m_lengthsByPercents.cbegin(); group != m_lengthsByPercents.cend();
             ++group) {
            for (int i = 0; i + group.key() <= m_percents.size(); ++i) {
                const int start = m_percents.at(i);
                const int length = m_percents.at(i + group.key() - 1) - start + 1;
                if (group.value().contains(length))
                    first = earliestMatch(line.midRef(start, length), done, first);
            }
        }
        return first;
    }

    int earliestMatch(const QStringRef &candidate, int done, int first) const
    {
        const auto found = m_byHash.constFind(qHash(candidate));
        if (found == m_byHash.cend())
            return first;
        for (int index : found.value()) {
            if (first >= 0 && index >= first)
                break;
            if (index >= done && m_texts.at(index) == candidate)
                return index;
        }
        return first;
    }

    QVector<QString> m_texts;
    QVector<QString> m_values;
    QHash<uint, QVector<int>> m_byHash;
    QHash<int, QSet<int>> m_lengthsByPercents;
    QVector<int> m_percents;
};

class Expansion
{
public:
    explicit Expansion(int size) { m_text.reserve(size); }

    QString text() const { return m_text; }
    void append(const QStringRef &text) { m_text += text; }
    void appendLineBreak() { m_text += LineBreak; }

    // A value with line breaks, put in by a replacement, splits a line; each
    // part then receives the replacements made after the split on its own.
    void expandLine(const QString &line)
    {
        struct Part
        {
            QString text;
            int done;
            bool afterBreak;
        };
        QVector<Part> pending {{line, 0, false}};
        while (!pending.isEmpty()) {
            const Part part = pending.takeLast();
            if (part.afterBreak)
                appendLineBreak();
            const QString image = m_replacements.apply(part.text, part.done);
            if (!image.contains(LineBreak)) {
                expandPiece(image);
                continue;
            }
            const QStringList pieces = image.split(LineBreak);
            for (int i = pieces.size() - 1; i > 0; --i)
                pending.append({pieces.at(i), m_replacements.count(), true});
            expandPiece(pieces.first());
        }
    }

private:
    // The greedy match runs to the last percent sign of the piece, so what
    // follows it holds none and needs no replacement.
    void expandPiece(const QString &piece)
    {
        static const QRegularExpression variable(QStringLiteral("%(.+)%"));
        const QRegularExpressionMatch match
            = mayHoldVariable(piece) ? variable.match(piece) : QRegularExpressionMatch();
        if (!match.hasMatch()) {
            m_text += piece;
            return;
        }
        const QString value = variableValue(match.captured(1));
        m_text += piece.midRef(0, match.capturedStart());
        m_text += value;
        m_text += piece.midRef(match.capturedEnd());
        m_replacements.add(match.captured(0), value);
    }

    QString m_text;
    Replacements m_replacements;
};

} // namespace

void Setting::setInputPrompt(InputPrompt prompt)
{
    inputPrompt() = std::move(prompt);
}

QString Setting::parseTemplate(const QString &text)
{
    const QString source = removeComments(text).trimmed();
    if (source.isEmpty())
        return source;
    Expansion expansion(source.size());
    int from = 0;
    for (;;) {
        const int percent = source.indexOf(Percent, from);
        if (percent < 0) {
            expansion.append(source.midRef(from));
            break;
        }
        const int lineStart = source.lastIndexOf(LineBreak, percent) + 1;
        int lineEnd = source.indexOf(LineBreak, percent);
        if (lineEnd < 0)
            lineEnd = source.size();
        expansion.append(source.midRef(from, lineStart - from));
        expansion.expandLine(source.mid(lineStart, lineEnd - lineStart));
        if (lineEnd == source.size())
            break;
        expansion.appendLineBreak();
        from = lineEnd + 1;
    }
    return expansion.text();
}

QJsonValue Setting::findJsonValue(const QJsonObject &object, const QString &key)
{
    if (object.contains(key))
        return object.value(key);
    for (auto member = object.begin(); member != object.end(); ++member) {
        if (!member.value().isObject())
            continue;
        const QJsonValue found = findJsonValue(member.value().toObject(), key);
        if (!found.isNull())
            return found;
    }
    return QJsonValue();
}
