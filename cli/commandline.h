#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <QString>
#include <QStringList>

class QCommandLineParser;

// The opening that every command shares: its description and its own name
// as the first positional argument, --help after the command's options,
// and the refusal of a command line it cannot run.
class CommandLine
{
public:
    CommandLine(QCommandLineParser &parser, const char *command, const QString &description);

    // Adds --help, parses, and prints the help when asked. False when the
    // command ends here, with exitCode holding what it returns.
    bool parse(const QStringList &arguments, int *exitCode);
    // Says why the command line is refused and where to find the command's
    // options, and gives back the usage exit code.
    int usage(const QString &message) const;

private:
    QCommandLineParser &m_parser;
    const char *m_command;
};

#endif // COMMANDLINE_H
