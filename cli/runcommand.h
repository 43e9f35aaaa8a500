#ifndef RUNCOMMAND_H
#define RUNCOMMAND_H

#include <QStringList>

class QCommandLineParser;

// run: sends named requests (or a file's text) one after the other and
// prints each reply.
class RunCommand
{
public:
    static int exec(QCommandLineParser &parser, const QStringList &arguments);
};

#endif // RUNCOMMAND_H
