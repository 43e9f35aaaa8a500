/*
 * Runs the command-line program once and collects its exit code and output, waiting either blocked
 * or inside a local event loop.
 */
#include "clirun.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace {

constexpr int WaitMs = 20000;

bool waitForExit(QProcess &process, CliRun::Wait wait)
{
    if (wait == CliRun::Wait::Blocked)
        return process.waitForFinished(WaitMs);
    QEventLoop loop;
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    QTimer::singleShot(WaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Both the exit and the timer quit the loop, so the process state tells which came first.
    return process.state() == QProcess::NotRunning;
}

} // namespace

CliRun CliRun::of(const QStringList &arguments, Wait wait)
{
    QProcess process;
    process.start(QStringLiteral(POS_CLI), arguments);
    CliRun run;
    if (!process.waitForStarted(WaitMs))
        return run;
    process.closeWriteChannel();
    if (!waitForExit(process, wait)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // The exit code means nothing after a crash, so it is replaced by -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
