#ifndef CONSOLE_H
#define CONSOLE_H

#include <QTextStream>

// The runner's standard output and error, and whether a person watches them.
namespace Console {

QTextStream &out();
QTextStream &err();
// True when standard error is a terminal, where a progress line may be
// rewritten in place.
bool errIsTerminal();
// Prints "lumora-pos-cli: message" on standard error and gives back exitCode.
int fail(const QString &message, int exitCode);
// Prints "lumora-pos-cli COMMAND: message" and where to find the command's
// options on standard error, and gives back the usage exit code.
int usage(const char *command, const QString &message);

} // namespace Console

#endif // CONSOLE_H
