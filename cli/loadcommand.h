#ifndef LOADCOMMAND_H
#define LOADCOMMAND_H

#include <QStringList>

class QCommandLineParser;

// load: runs a scenario on many simulated registers at once and reports
// throughput, errors and latency.
class LoadCommand
{
public:
    static int exec(QCommandLineParser &parser, const QStringList &arguments);
};

#endif // LOADCOMMAND_H
