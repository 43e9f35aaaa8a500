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

} // namespace Console

#endif // CONSOLE_H
