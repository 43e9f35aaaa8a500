#ifndef CLIRUN_H
#define CLIRUN_H

#include <QString>
#include <QStringList>

// One run of lumora-pos-cli as a CI job makes it: a process of its own,
// judged by its exit code and its output.
struct CliRun
{
    // How this thread waits for the runner: blocked, or with its event loop
    // turning, so that a service living in this thread can answer it.
    enum class Wait { Blocked, Serving };

    // The runner's standard input is closed at once, as in a job without a
    // terminal. A run that does not start, or end within the wait, is killed
    // and keeps the exit code -1, as does a crash.
    static CliRun of(const QStringList &arguments, Wait wait = Wait::Blocked);

    int exitCode = -1;
    QString out;
    QString err;
};

#endif // CLIRUN_H
