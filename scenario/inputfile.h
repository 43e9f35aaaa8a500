#ifndef INPUTFILE_H
#define INPUTFILE_H

#include <QByteArray>
#include <QString>

// The files the runner reads whole (scenarios, --data, reports to merge),
// read with a bound, so that a huge file or an endless device is refused
// before it costs memory.
namespace InputFile {

constexpr qint64 MaxBytes = 16 * 1024 * 1024;

// False, with a message naming the file, when it cannot be read or holds
// more than MaxBytes.
bool read(const QString &path, QByteArray *bytes, QString *error);

} // namespace InputFile

#endif // INPUTFILE_H
