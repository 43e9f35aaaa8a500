#ifndef REQUESTSOURCE_H
#define REQUESTSOURCE_H

#include <QJsonObject>
#include <QString>

struct ExpansionContext;

// Turns a named request file of the configuration directory, or a given
// text, into the JSON object that goes out: read, expand, parse. Failures
// come back as a message instead of going to the register's console.
namespace RequestSource {

// A template name as a payment method names it, or ReqPOS_x / ReqData_x.
bool exists(const QString &name, QString *error);
// The template's text, unexpanded.
bool read(const QString &name, QString *text, QString *error);
bool load(const QString &name, const ExpansionContext &context, QJsonObject *request,
          QString *error);
bool expand(const QString &text, const ExpansionContext &context, QJsonObject *request,
            QString *error);

} // namespace RequestSource

#endif // REQUESTSOURCE_H
