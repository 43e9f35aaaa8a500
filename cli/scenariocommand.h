#ifndef SCENARIOCOMMAND_H
#define SCENARIOCOMMAND_H

#include <QStringList>

class QCommandLineParser;

// scenario: runs the steps of a scenario file in order, one line per step,
// and on request writes a JUnit report.
class ScenarioCommand
{
public:
    static int exec(QCommandLineParser &parser, const QStringList &arguments);
};

#endif // SCENARIOCOMMAND_H
