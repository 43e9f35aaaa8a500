#include "filesaver.h"

#include <QSaveFile>

namespace {

// A short write reports no error of its own (a full disk, a size limit): the
// next write of the rest does.
bool writeWhole(QSaveFile &file, const QByteArray &bytes)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 step = file.write(bytes.constData() + written, bytes.size() - written);
        if (step <= 0)
            return false;
        written += step;
    }
    return true;
}

FileSaver::Failure fail(FileSaver::Failure failure, const QSaveFile &file, QString *error)
{
    if (error)
        *error = file.errorString();
    return failure;
}

} // namespace

FileSaver::Failure FileSaver::save(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(Failure::Open, file, error);
    // QSaveFile::commit() in Qt 5.15 and in Qt 6.4 reports success when its
    // buffered bytes could not be flushed (a full disk), and then replaces the
    // old file with a short one; flushing first surfaces that failure while
    // the old file is still in place.
    if (!writeWhole(file, bytes) || !file.flush())
        return fail(Failure::Write, file, error);
    if (!file.commit())
        return fail(Failure::Write, file, error);
    return Failure::None;
}
