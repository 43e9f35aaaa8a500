/*
 * Checks a value's JSON type before using it, so that "5" is no number and 1 is no true. A value
 * of the wrong type gives the fallback, false, or an empty object or list.
 */
#include "jsonreader.h"

#include <cmath>
#include <limits>

namespace JsonReader {

QString toString(const QJsonValue &value, const QString &fallback)
{
    return value.isString() ? value.toString() : fallback;
}

int toWholeNumber(const QJsonValue &value, int fallback)
{
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // The range is tested before the cast, which is undefined for a double outside int: 2.5 and
    // 3000000000 give the fallback.
    if (std::trunc(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(number);
}

bool isWholeNumber(const QJsonValue &value)
{
    // Only a usable value reads the same whatever the fallback.
    return toWholeNumber(value, 0) == toWholeNumber(value, 1);
}

bool toBoolean(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

QJsonObject toObject(const QJsonValue &value)
{
    return value.toObject();
}

QJsonArray toArray(const QJsonValue &value)
{
    return value.toArray();
}

} // namespace JsonReader
