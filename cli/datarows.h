#ifndef DATAROWS_H
#define DATAROWS_H

#include <QMap>
#include <QString>
#include <QVector>

// A --data file: comma-separated values in UTF-8, a header row naming
// session variables, then one row per register (dealt in turn). Values are
// taken as they stand: no quoting, so none holds a comma.
namespace DataRows {

// False, with a message naming the file and line, for a file without rows,
// a row with another number of values than the header, an empty or
// repeated name, or a byte order mark.
bool read(const QString &path, QVector<QMap<QString, QString>> *rows, QString *error);

} // namespace DataRows

#endif // DATAROWS_H
