/*
 * Serializes a JSON object or array through a QJsonDocument whose numbers QtCompat::withQt5Numbers
 * has adjusted, so callers get UTF-8 text decoded into a QString.
 */
#include "jsonutil.h"

#include "qtcompat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString jsonToString(const QJsonValue &value, bool compact)
{
    QJsonDocument document;
    if (value.isArray())
        document.setArray(value.toArray());
    else if (value.isObject())
        document.setObject(value.toObject());
    else
        return QString();
    return QString::fromUtf8(QtCompat::withQt5Numbers(document).toJson(
        compact ? QJsonDocument::Compact : QJsonDocument::Indented));
}
