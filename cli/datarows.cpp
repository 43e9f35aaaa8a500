/*
 * Reads a whole file into memory and turns it into one name-to-value map per line after the
 * header. The checks run from the file as a whole to the header and then to each row, and the
 * first failure ends the reading with a message. The caller's rows are replaced only once
 * everything has passed.
 */
#include "datarows.h"

#include "inputfile.h"

#include <QSet>
#include <QStringList>

bool DataRows::read(const QString &path, QVector<QMap<QString, QString>> *rows, QString *error)
{
    QByteArray bytes;
    if (!InputFile::read(path, &bytes, error))
        return false;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        *error = QStringLiteral("%1 starts with a byte order mark, which would become part of the "
                                "first name: save it as UTF-8 without one")
                     .arg(path);
        return false;
    }
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // Lets files with CRLF line ends read the same as those with LF; otherwise the last value of
    // each row would keep the "\r".
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    // Only empty lines at the end are dropped. One in the middle counts as a row with a single
    // empty value, which fits a header of one name and is refused under a longer one.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty()) {
        *error
            = QStringLiteral("%1 is empty: it needs a header row and at least one row").arg(path);
        return false;
    }
    const QStringList names = lines.first().split(QLatin1Char(','));
    QSet<QString> seen;
    for (const QString &name : names) {
        // Compared without surrounding spaces, so "a" and " a" are the same name.
        if (name.trimmed().isEmpty() || seen.contains(name.trimmed())) {
            *error = QStringLiteral("%1 line 1: '%2' is %3")
                         .arg(path, name,
                              name.trimmed().isEmpty() ? QStringLiteral("an empty name")
                                                       : QStringLiteral("named twice"));
            return false;
        }
        seen.insert(name.trimmed());
    }
    QVector<QMap<QString, QString>> read;
    for (int i = 1; i < lines.size(); ++i) {
        // Empty parts are kept: "x,,y" is three values.
        const QStringList values = lines.at(i).split(QLatin1Char(','));
        if (values.size() != names.size()) {
            *error = QStringLiteral("%1 line %2: %3 values where the header names %4")
                         .arg(path)
                         .arg(i + 1)
                         .arg(values.size())
                         .arg(names.size());
            return false;
        }
        QMap<QString, QString> row;
        // Names are trimmed as in the check above, but values keep their spaces.
        for (int column = 0; column < names.size(); ++column)
            row.insert(names.at(column).trimmed(), values.at(column));
        read.append(row);
    }
    if (read.isEmpty()) {
        *error = QStringLiteral("%1 has a header row and no rows").arg(path);
        return false;
    }
    *rows = read;
    return true;
}
