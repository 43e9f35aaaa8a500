#ifndef FIELDMARK_H
#define FIELDMARK_H

#include <QJsonValue>
#include <QString>

class QWidget;

// Marks an input field whose value in settings.json the register cannot use:
// the field shows what the register reads instead, tinted, with the reason
// as its tool tip.
namespace FieldMark {

void set(QWidget *field, const QString &reason);
void clear(QWidget *field);
bool isSet(const QWidget *field);
// A JSON value as the file spells it, for telling the user what was there.
QString spelling(const QJsonValue &value);

} // namespace FieldMark

#endif // FIELDMARK_H
