/*
 * Splits command-line arguments into a key/value map, stopping at the first malformed one.
 */
#include "keyvalues.h"

bool KeyValues::parse(const QStringList &arguments, QMap<QString, QString> *values, QString *error)
{
    for (const QString &argument : arguments) {
        const int equals = argument.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            *error = QStringLiteral("'%1' is not KEY=VALUE").arg(argument);
            return false;
        }
        // "a=b=c" gives key "a" and value "b=c"; a repeated key keeps its last value.
        values->insert(argument.left(equals), argument.mid(equals + 1));
    }
    return true;
}
