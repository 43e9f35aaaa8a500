#ifndef REGISTERSESSION_H
#define REGISTERSESSION_H

#include <QMap>
#include <QString>
#include <QVariant>

// The session variables a freshly opened register publishes.
namespace RegisterSession {

// "trans_id" as the register makes it (operator, store and POS id, then the
// time), followed by suffix, which keeps simulated registers apart; and
// "business_date".
QMap<QString, QVariant> fresh(const QString &suffix = QString());
// Puts --set values into the store's session, each expanded like a template
// line first, so that one may carry a session variable.
void applySets(const QMap<QString, QString> &sets);

} // namespace RegisterSession

#endif // REGISTERSESSION_H
