#ifndef MERGECOMMAND_H
#define MERGECOMMAND_H

#include <QStringList>

class QCommandLineParser;

// merge: adds load reports made on several machines into one.
class MergeCommand
{
public:
    static int exec(QCommandLineParser &parser, const QStringList &arguments);
};

#endif // MERGECOMMAND_H
