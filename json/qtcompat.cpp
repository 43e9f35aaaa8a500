#include "qtcompat.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <cmath>

namespace {

// A whole number beyond 2^53 as Qt 5 holds and writes it: the nearest double,
// in plain digits, so that the text is the same on Qt 5 and Qt 6.
QJsonValue asQt5Number(const QJsonValue &value)
{
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = asQt5Number(*it);
        return array;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = asQt5Number(it.value());
        return object;
    }
    const double number = value.toDouble();
    constexpr double Exact = 9007199254740992.0;
    constexpr double Int64End = 9223372036854775808.0;
    if (!value.isDouble() || std::abs(number) < Exact || number != std::floor(number))
        return value;
    if (std::abs(number) >= Int64End)
        return QJsonValue(number);
    return QJsonValue(QByteArray::number(number, 'f', QLocale::FloatingPointShortest).toLongLong());
}

} // namespace

QJsonDocument QtCompat::withQt5Numbers(const QJsonDocument &document)
{
    if (!jsonHoldsInt64)
        return document;
    return document.isArray() ? QJsonDocument(asQt5Number(document.array()).toArray())
                              : QJsonDocument(asQt5Number(document.object()).toObject());
}
