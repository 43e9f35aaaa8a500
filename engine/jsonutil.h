#ifndef JSONUTIL_H
#define JSONUTIL_H

#include <QJsonValue>
#include <QString>

// The JSON text of an object or array, compact for the wire or indented for
// the console; any other value gives the empty text.
QString jsonToString(const QJsonValue &value, bool compact);

#endif // JSONUTIL_H
