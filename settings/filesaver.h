#ifndef FILESAVER_H
#define FILESAVER_H

#include <QByteArray>
#include <QString>

// The one way the project writes a file: through a temporary file that takes
// the old one's place only once every byte has reached the disk, so a failed
// save leaves the previous content whole.
namespace FileSaver {

enum class Failure { None, Open, Write };

// On failure, error (when given) receives the file system's message.
Failure save(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace FileSaver

#endif // FILESAVER_H
