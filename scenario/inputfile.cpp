#include "inputfile.h"

#include <QFile>

bool InputFile::read(const QString &path, QByteArray *bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    // A device has no size to ask for, so one byte past the bound tells.
    *bytes = file.read(MaxBytes + 1);
    if (bytes->size() > MaxBytes) {
        bytes->clear();
        *error = QStringLiteral("%1 is larger than %2 MiB, more than this program reads")
                     .arg(path)
                     .arg(MaxBytes / (1024 * 1024));
        return false;
    }
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
