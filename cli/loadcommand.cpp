#include "loadcommand.h"

#include "commandline.h"
#include "commonoptions.h"
#include "console.h"
#include "exitcode.h"
#include "filesaver.h"
#include "interruptwatch.h"
#include "loaddriver.h"
#include "progressline.h"
#include "scenario.h"
#include "setting.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <cmath>

namespace {

bool readWhole(const QString &text, int lowest, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok && *value >= lowest;
}

bool readNumber(const QString &text, double lowest, double *value)
{
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok && std::isfinite(*value) && *value >= lowest;
}

// Replies that said no are the service's answer; anything else means the
// run could not measure what it was asked to.
int exitCodeOf(const LoadReport &report)
{
    const QMap<QString, qint64> errors = report.errorsByKind();
    if (errors.isEmpty())
        return ExitCode::Passed;
    for (auto error = errors.cbegin(); error != errors.cend(); ++error) {
        if (error.key() != QLatin1String("status") && error.key() != QLatin1String("expect")
            && error.key() != QLatin1String("capture"))
            return ExitCode::Broken;
    }
    return ExitCode::ReplyFailed;
}

struct Options
{
    QCommandLineOption registers {QStringLiteral("registers"),
                                  QStringLiteral("Simulated registers at once."),
                                  QStringLiteral("n")};
    QCommandLineOption iterations {QStringLiteral("iterations"),
                                   QStringLiteral("Runs of the scenario per register."),
                                   QStringLiteral("m")};
    QCommandLineOption duration {QStringLiteral("duration"),
                                 QStringLiteral("Seconds during which runs of the scenario start."),
                                 QStringLiteral("s")};
    QCommandLineOption rate {QStringLiteral("rate"),
                             QStringLiteral("Exchanges per second over all registers (default: "
                                            "as fast as the service answers)."),
                             QStringLiteral("r")};
    QCommandLineOption json {QStringLiteral("json"),
                             QStringLiteral("Write the report, with its latency histograms, to "
                                            "this file."),
                             QStringLiteral("file")};
};

bool readPlan(const QCommandLineParser &parser, const Options &options, LoadPlan *plan,
              QString *error)
{
    if (!readWhole(parser.value(options.registers), 1, &plan->registers)) {
        *error = QStringLiteral("--registers needs a whole number of at least 1");
        return false;
    }
    if (parser.isSet(options.iterations) == parser.isSet(options.duration)) {
        *error = QStringLiteral("give either --iterations or --duration");
        return false;
    }
    if (parser.isSet(options.iterations)
        && !readWhole(parser.value(options.iterations), 1, &plan->iterations)) {
        *error = QStringLiteral("--iterations needs a whole number of at least 1");
        return false;
    }
    if (parser.isSet(options.duration)
        && (!readNumber(parser.value(options.duration), 0, &plan->durationSeconds)
            || plan->durationSeconds <= 0)) {
        *error = QStringLiteral("--duration needs a number of seconds above 0");
        return false;
    }
    if (parser.isSet(options.rate) && !readNumber(parser.value(options.rate), 0, &plan->rate)) {
        *error = QStringLiteral("--rate needs a number of exchanges per second, 0 or more");
        return false;
    }
    return true;
}

} // namespace

int LoadCommand::exec(QCommandLineParser &parser, const QStringList &arguments)
{
    CommandLine line(
        parser, "load",
        QStringLiteral(
            "Runs a scenario on many simulated registers at once, each with its own session and\n"
            "trans_id, and reports exchanges, errors by kind, throughput and latency percentiles\n"
            "per step and overall. Ctrl+C stops it and prints what was measured so far."));
    parser.addPositionalArgument(QStringLiteral("scenario"), QStringLiteral("The scenario file."));
    CommonOptions common(parser);
    const Options options;
    parser.addOptions(
        {options.registers, options.iterations, options.duration, options.rate, options.json});
    int exitCode = ExitCode::Passed;
    if (!line.parse(arguments, &exitCode))
        return exitCode;
    if (parser.positionalArguments().size() != 2)
        return line.usage(QStringLiteral("name one scenario file"));
    LoadPlan plan;
    QString error;
    if (!readPlan(parser, options, &plan, &error))
        return line.usage(error);
    if (!common.apply(&exitCode))
        return exitCode;
    Scenario scenario;
    if (!scenario.load(parser.positionalArguments().at(1), &error)
        || !scenario.requestsExist(&error))
        return Console::fail(error, ExitCode::Broken);
    plan.steps = scenario.steps();
    plan.sets = common.sets();
    plan.target = Exchange::targetFrom(Setting::settings());

    LoadDriver driver(plan, common.inputs());
    ProgressLine progress(driver);
    InterruptWatch interrupt;
    QObject::connect(&interrupt, &InterruptWatch::interrupted, &driver, &LoadDriver::stop);
    QObject::connect(&driver, &LoadDriver::finished, QCoreApplication::instance(),
                     &QCoreApplication::quit);
    if (Console::errIsTerminal())
        progress.start();
    driver.start();
    if (driver.isRunning())
        QCoreApplication::exec();
    progress.finish();

    const LoadReport &report = driver.report();
    report.print(Console::out());
    if (parser.isSet(options.json)
        && FileSaver::save(parser.value(options.json), QJsonDocument(report.toJson()).toJson(),
                           &error)
            != FileSaver::Failure::None)
        return Console::fail(
            QStringLiteral("cannot write %1: %2").arg(parser.value(options.json), error),
            ExitCode::Broken);
    return driver.isStopping() ? int(ExitCode::Interrupted) : exitCodeOf(report);
}
