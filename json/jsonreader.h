#ifndef JSONREADER_H
#define JSONREADER_H

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Typed reads of JSON values with the settings file's fallbacks: a value of
// another JSON type (or an absent one) reads as the fallback.
namespace JsonReader {

QString toString(const QJsonValue &value, const QString &fallback = QString());
// A number with no fractional part that fits an int; anything else is the fallback.
int toWholeNumber(const QJsonValue &value, int fallback = 0);
// Whether toWholeNumber reads the value itself rather than its fallback.
bool isWholeNumber(const QJsonValue &value);
bool toBoolean(const QJsonValue &value);
QJsonObject toObject(const QJsonValue &value);
QJsonArray toArray(const QJsonValue &value);

} // namespace JsonReader

#endif // JSONREADER_H
