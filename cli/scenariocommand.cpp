/*
 * Plays a scenario file step by step through one StepRunner and collects the results for the
 * console and, on request, a JUnit file. exec() refuses bad usage, then bad options, then a bad
 * scenario, before it opens the session. After the first step that does not pass, the remaining
 * ones are only listed as skipped, so the report still names them. The exit code is that of the
 * last step run, unless the report cannot be written.
 */
#include "scenariocommand.h"

#include "commandline.h"
#include "commonoptions.h"
#include "console.h"
#include "exitcode.h"
#include "filesaver.h"
#include "junitreport.h"
#include "registersession.h"
#include "scenario.h"
#include "setting.h"
#include "steprunner.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QFileInfo>

namespace {

QString outcomeText(const StepResult &result)
{
    switch (result.outcome) {
    case StepResult::Outcome::Passed:
        return QStringLiteral("passed");
    case StepResult::Outcome::Failed:
        return QStringLiteral("FAILED");
    case StepResult::Outcome::Broken:
        break;
    }
    return QStringLiteral("ERROR");
}

// Columns are padded, not cut: a name longer than 24 characters moves the rest of its line to the
// right. A duration of 12345 us prints as 12.3 ms.
void printStep(int number, const QString &name, const StepResult &result)
{
    Console::out() << QStringLiteral("%1 %2 %3 %4 ms")
                          .arg(number, 3)
                          .arg(name, -24)
                          .arg(outcomeText(result), -7)
                          .arg(result.durationUs / 1000.0, 0, 'f', 1)
                   << "\n";
    if (!result.passed())
        Console::out() << "    " << result.message << "\n";
    // Flushed per step, so that a long run shows each result as it comes.
    Console::out().flush();
}

} // namespace

int ScenarioCommand::exec(QCommandLineParser &parser, const QStringList &arguments)
{
    CommandLine line(
        parser, "scenario",
        QStringLiteral("Runs a scenario file: a JSON list of steps\n"
                       "  {\"send\": NAME, \"input\": {...}, \"set\": {...}, \"expect\": "
                       "{...}, \"capture\": {...}}\n"
                       "(\"raw\": TEXT instead of \"send\" sends the text as it stands; "
                       "\"comment\" is for the reader)\n"
                       "one after the other in one session, stopping at the first that does not "
                       "pass."));
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The scenario file."));
    CommonOptions common(parser);
    const QCommandLineOption junit(QStringLiteral("junit"),
                                   QStringLiteral("Write a JUnit XML report to this file."),
                                   QStringLiteral("file"));
    parser.addOption(junit);
    int exitCode = ExitCode::Passed;
    if (!line.parse(arguments, &exitCode))
        return exitCode;
    // The command word counts as the first argument, the file as the second.
    if (parser.positionalArguments().size() != 2)
        return line.usage(QStringLiteral("name one scenario file"));

    if (!common.apply(&exitCode))
        return exitCode;
    QString error;
    Scenario scenario;
    if (!scenario.load(parser.positionalArguments().at(1), &error)
        || !scenario.requestsExist(&error)) {
        // CI reads the JUnit file; one that is missing looks like a run that never happened.
        if (parser.isSet(junit)) {
            // Named after the file, since a scenario that did not load may have no name of its
            // own; orders.v2.json gives orders.v2.
            JUnitReport refused(QFileInfo(parser.positionalArguments().at(1)).completeBaseName());
            StepResult result;
            result.kind = QStringLiteral("scenario");
            result.message = error;
            result.startedMs = QDateTime::currentMSecsSinceEpoch();
            refused.add(QStringLiteral("the scenario file"), result);
            QString saveError;
            // A report that cannot be saved is told as well, but the command still ends with the
            // scenario's own error.
            if (FileSaver::save(parser.value(junit), refused.toXml(), &saveError)
                != FileSaver::Failure::None)
                Console::fail(
                    QStringLiteral("cannot write %1: %2").arg(parser.value(junit), saveError),
                    ExitCode::Broken);
        }
        return Console::fail(error, ExitCode::Broken);
    }

    RegisterSession session(Setting::settings(), common.inputs());
    session.open(common.sets());
    StepRunner runner(session);
    JUnitReport report(scenario.name());
    const QString path = parser.positionalArguments().at(1);
    for (int i = 0; i < scenario.steps().size(); ++i) {
        const ScenarioStep &step = scenario.steps().at(i);
        // Steps count from 0 in the list and from 1 for the reader.
        const QString name = step.numberedName(i + 1);
        // exitCode doubles as the stop mark: it holds the last result, and once that is not Passed
        // the loop only adds skipped entries.
        if (exitCode != ExitCode::Passed) {
            report.addSkipped(name);
            continue;
        }
        const StepResult result = runner.run(step, Scenario::sourceOf(path, i + 1));
        printStep(i + 1, step.name(), result);
        report.add(name, result);
        exitCode = result.exitCode();
    }
    // A report that cannot be written turns even a passed run into Broken, so that whoever waits
    // for the file learns of it.
    if (parser.isSet(junit)
        && FileSaver::save(parser.value(junit), report.toXml(), &error) != FileSaver::Failure::None)
        return Console::fail(QStringLiteral("cannot write %1: %2").arg(parser.value(junit), error),
                             ExitCode::Broken);
    return exitCode;
}
