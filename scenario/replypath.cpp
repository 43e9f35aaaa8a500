/*
 * Finds a value in a reply by its path, compares it with an expected one, and converts values
 * between command-line text, JSON, session variables and message text. A missing member stays
 * Undefined throughout, distinct from a member that is null.
 */
#include "replypath.h"

#include "jsonparser.h"
#include "jsonutil.h"

#include <QJsonArray>
#include <QStringList>
#include <cmath>
#include <limits>

QJsonValue ReplyPath::find(const QJsonObject &reply, const QString &path)
{
    QJsonValue value = reply;
    for (const QString &part : path.split(QLatin1Char('.'))) {
        if (value.isObject()) {
            // In an object a part is always a member name, even when it is a number; only a list
            // takes it as an index. For items.0.id, items and id are looked up by name and 0 by
            // position.
            const QJsonObject object = value.toObject();
            const auto member = object.constFind(part);
            if (member == object.constEnd())
                return QJsonValue(QJsonValue::Undefined);
            value = member.value();
            continue;
        }
        bool isIndex = false;
        const int index = part.toInt(&isIndex);
        if (value.isArray() && isIndex && index >= 0 && index < value.toArray().size())
            value = value.toArray().at(index);
        else
            return QJsonValue(QJsonValue::Undefined);
    }
    return value;
}

bool ReplyPath::matches(const QJsonValue &actual, const QJsonValue &expected)
{
    if (actual.isDouble() && expected.isDouble())
        return actual.toDouble() == expected.toDouble();
    return actual == expected;
}

QJsonValue ReplyPath::fromText(const QString &text)
{
    QJsonParseError error;
    // A JSON document holds only an object or a list at its top, so the text is parsed inside a
    // list: 100 becomes [100].
    const QJsonDocument document
        = JsonParser::parse(QStringLiteral("[%1]").arg(text).toUtf8(), &error);
    // The text 1,2 parses as two elements and therefore stays text.
    if (error.error == QJsonParseError::NoError && document.array().size() == 1)
        return document.array().at(0);
    return text;
}

QVariant ReplyPath::toSessionValue(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // A whole number within int becomes an int, 100.0 giving 100; 2.5 and 3000000000 stay
        // doubles.
        const bool whole = std::floor(number) == number && number >= std::numeric_limits<int>::min()
            && number <= std::numeric_limits<int>::max();
        return whole ? QVariant(int(number)) : QVariant(number);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isObject() || value.isArray())
        return jsonToString(value, true);
    return QVariant();
}

QString ReplyPath::describe(const QJsonValue &value)
{
    if (value.isUndefined())
        return QStringLiteral("nothing");
    if (value.isObject() || value.isArray())
        return jsonToString(value, true);
    // A one-element list gives the compact text of a lone value.
    const QString list = jsonToString(QJsonArray {value}, true);
    // Cuts off the brackets, [100] giving 100. A string keeps its quotes, so a message shows "100"
    // and 100 as different.
    return list.mid(1, list.size() - 2);
}
