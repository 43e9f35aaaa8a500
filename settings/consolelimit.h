#ifndef CONSOLELIMIT_H
#define CONSOLELIMIT_H

#include <QJsonObject>
#include <QString>

// How many entries the log console keeps ("Log": {"ConsoleLimit": n}); 0,
// the default, keeps every entry. A value that is not a whole number above
// zero reads as 0.
class ConsoleLimit
{
public:
    static const QString Key;

    static int read(const QJsonObject &settings);
    // Whether the file holds a value that read() does not take as it stands.
    static bool isUnusable(const QJsonObject &settings);
    // Into "Log", keeping its other keys; no key is added for 0 where none was.
    static void write(QJsonObject *settings, int limit);
};

#endif // CONSOLELIMIT_H
