#ifndef REPLYPATH_H
#define REPLYPATH_H

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

// Reply members named by dotted path ("member.balance", "items.0.id": a
// number steps into a list), compared with expected values and turned into
// session variables.
namespace ReplyPath {

// Undefined when the path leads nowhere.
QJsonValue find(const QJsonObject &reply, const QString &path);
// Numbers compare by value, everything else as JSON.
bool matches(const QJsonValue &actual, const QJsonValue &expected);
// A command-line value: JSON when it reads as a JSON value (100, true,
// "text"), otherwise the text itself.
QJsonValue fromText(const QString &text);
// The value as a template inserts it: strings and numbers as they are,
// objects and lists as compact JSON text.
QVariant toSessionValue(const QJsonValue &value);
QString describe(const QJsonValue &value);

} // namespace ReplyPath

#endif // REPLYPATH_H
