/*
 * Gives the program one shared text stream each for standard output and standard error, and builds
 * its error messages on the latter. The message functions return the exit code, so that a caller
 * can print and return in one statement.
 */
#include "console.h"

#include "exitcode.h"

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

QTextStream &Console::out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &Console::err()
{
    static QTextStream stream(stderr);
    return stream;
}

bool Console::errIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

int Console::fail(const QString &message, int exitCode)
{
    err() << "lumora-pos-cli: " << message << "\n";
    // The stream buffers its text; without the flush the message could appear late.
    err().flush();
    return exitCode;
}

int Console::usage(const char *command, const QString &message)
{
    err() << "lumora-pos-cli " << command << ": " << message << "\n"
          << "Try 'lumora-pos-cli " << command << " --help'.\n";
    err().flush();
    return ExitCode::Usage;
}
