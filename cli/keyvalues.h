#ifndef KEYVALUES_H
#define KEYVALUES_H

#include <QMap>
#include <QString>
#include <QStringList>

// KEY=VALUE arguments of the command line, the key up to the first "=".
namespace KeyValues {

// False, with the offending argument in error, when one has no key or no "=".
bool parse(const QStringList &arguments, QMap<QString, QString> *values, QString *error);

} // namespace KeyValues

#endif // KEYVALUES_H
