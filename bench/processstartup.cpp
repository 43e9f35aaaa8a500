/*
 * Launches two programs as child processes, turns each launch into one time in seconds, and
 * condenses the times into medians. Both children get the same environment, rooted in a temporary
 * home, so the settings in the user's own home do not shape the result. A launch without a line of
 * output comes back as a negative time, which ends the whole measurement with an error and leaves
 * the medians at -1.
 */
#include "processstartup.h"

#include "benchsupport.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <vector>

namespace {

constexpr int StartWaitMs = 20000;

// Seconds from starting the program to its line on standard output; negative
// when it never came.
double timeStart(const QString &program, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const BenchSupport::Clock::time_point start = BenchSupport::Clock::now();
    process.start(program, QStringList());
    // Keeps waiting after a partial line. It gives up when no new output arrives for StartWaitMs
    // or the program ends, so the limit applies to each wait and not to the whole start.
    while (!process.canReadLine() && process.waitForReadyRead(StartWaitMs)) { }
    // Read before the wait for exit, so that shutting down is not part of the time.
    const double seconds = BenchSupport::secondsSince(start);
    const bool reported = process.canReadLine();
    if (!process.waitForFinished(StartWaitMs))
        process.kill();
    // Collects the child after a kill; after a normal exit it returns at once.
    process.waitForFinished();
    return reported ? seconds : -1;
}

} // namespace

ProcessStartup measureProcessStartup(const std::string &platform, int pairs)
{
    ProcessStartup result;
    result.platform = platform;
    QTemporaryDir home;
    if (!home.isValid()) {
        result.error = "no temporary home";
        return result;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromStdString(platform));
    environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));

    const QString programs[]
        = {QStringLiteral(POS_STARTUP_REGISTER), QStringLiteral(POS_STARTUP_BARE)};
    std::vector<double> registerTimes, bareTimes, ratios;
    // The first start of each loads the libraries from disk; it is not counted.
    timeStart(programs[0], environment);
    timeStart(programs[1], environment);
    for (int pair = 0; pair < pairs; ++pair) {
        // Alternating which goes first keeps a drifting machine fair to both.
        const bool registerFirst = pair % 2 == 0;
        double times[2];
        // Slot 0 holds the register's time and slot 1 the bare window's, whichever ran first: pair
        // 1 fills times[1], then times[0].
        times[registerFirst ? 0 : 1] = timeStart(programs[registerFirst ? 0 : 1], environment);
        times[registerFirst ? 1 : 0] = timeStart(programs[registerFirst ? 1 : 0], environment);
        if (times[0] < 0 || times[1] < 0) {
            result.error = "a program never reported its first paint";
            return result;
        }
        registerTimes.push_back(times[0]);
        bareTimes.push_back(times[1]);
        ratios.push_back(times[0] / times[1]);
    }
    result.pairs = pairs;
    result.registerSeconds = BenchSupport::median(registerTimes);
    result.bareSeconds = BenchSupport::median(bareTimes);
    // The median of the pairs' own ratios, not the ratio of the two medians. Pairs 2/1, 3/1 and
    // 4/4 give 2 here, while the medians 3 and 1 would give 3.
    result.medianRatio = BenchSupport::median(ratios);
    return result;
}
