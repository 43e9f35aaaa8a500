/*
 * Sets up a command's parser and settles whether the command runs at all: help and parse errors
 * both end it, but with different exit codes. The parser and the command name are kept by
 * reference and pointer, so both must outlive the object.
 */
#include "commandline.h"

#include "console.h"
#include "exitcode.h"

#include <QCommandLineParser>

CommandLine::CommandLine(QCommandLineParser &parser, const char *command,
                         const QString &description)
    : m_parser(parser)
    , m_command(command)
{
    parser.setApplicationDescription(description);
    parser.addPositionalArgument(QString::fromLatin1(command), QStringLiteral("The command."));
}

bool CommandLine::parse(const QStringList &arguments, int *exitCode)
{
    // Added here so that help comes after the options the command has added before this call.
    const QCommandLineOption help = m_parser.addHelpOption();
    if (!m_parser.parse(arguments)) {
        *exitCode = usage(m_parser.errorText());
        return false;
    }
    // Qt lists --help-all beside --help; this program has no Qt options to add.
    if (m_parser.isSet(help) || m_parser.isSet(QStringLiteral("help-all"))) {
        Console::out() << m_parser.helpText();
        *exitCode = ExitCode::Passed;
        return false;
    }
    return true;
}

int CommandLine::usage(const QString &message) const
{
    return Console::usage(m_command, message);
}
