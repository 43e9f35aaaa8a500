/*
 * Tests a request name for path separators, NUL and the dot names.
 */
#include "setting.h"

bool Setting::isSafeRequestName(const QString &name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QChar(0)) && name != QLatin1String(".") && name != QLatin1String("..");
}
