#ifndef JSONWRITER_H
#define JSONWRITER_H

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

// Compact JSON text, as QJsonDocument::toJson(QJsonDocument::Compact) of Qt
// 5.15 writes it, byte for byte. Every request the register sends is written
// so; this writes straight into one buffer, where Qt makes a buffer for every
// string and formats every whole number as a double.
namespace JsonWriter {

QByteArray compact(const QJsonObject &object);
QByteArray compact(const QJsonArray &array);

} // namespace JsonWriter

#endif // JSONWRITER_H
