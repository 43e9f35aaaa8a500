/*
 * Turns the arguments of load into a LoadPlan, runs that plan and judges the result. Option values
 * are checked first and the scenario and data files are read next, so a usage mistake or an
 * unreadable file ends the command before anything is sent. The run belongs to LoadThreads; exec
 * only turns the application's event loop until the run says it has finished. After that the
 * report is printed, held against the thresholds, written as JSON when asked for, and reduced to
 * one exit code.
 */
#include "loadcommand.h"

#include "commandline.h"
#include "commonoptions.h"
#include "console.h"
#include "datarows.h"
#include "exitcode.h"
#include "filesaver.h"
#include "interruptwatch.h"
#include "loadthreads.h"
#include "progressline.h"
#include "scenario.h"
#include "setting.h"
#include "threshold.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <cmath>

namespace {

constexpr int DefaultMaxRegisters = 100;

// toInt gives 0 for text it cannot read, so *value is overwritten even when the result is false. A
// caller has to give up on false; a default put in *value beforehand is gone.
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

// A kind that is not listed here counts as a failure to measure and makes exitCodeOf return
// Broken. A new kind that stands for an answer from the service has to be added.
bool isReplyError(const QString &kind)
{
    return kind == QLatin1String("status") || kind == QLatin1String("expect")
        || kind == QLatin1String("capture");
}

// Replies that said no are the service's answer; anything else means the
// run could not measure what it was asked to. With thresholds, they judge
// the service's answers.
int exitCodeOf(const LoadReport &report, bool thresholdsJudge)
{
    const QMap<QString, qint64> errors = report.errorsByKind();
    bool replyErrors = false;
    // One error of another kind outweighs any number of reply errors: 5000 of "status" and one of
    // "connect" give Broken.
    for (auto error = errors.cbegin(); error != errors.cend(); ++error) {
        if (!isReplyError(error.key()))
            return ExitCode::Broken;
        replyErrors = true;
    }
    // Without thresholds a single reply error fails the command. With them this returns Passed,
    // and exec fails the command only when a threshold was missed.
    return replyErrors && !thresholdsJudge ? int(ExitCode::ReplyFailed) : int(ExitCode::Passed);
}

// The engine says only that connecting failed; one more attempt tells why.
QString connectCause(const Exchange::Target &target)
{
    QTcpSocket socket;
    socket.connectToHost(target.host, target.port);
    // Blocks for up to a second, which is harmless only because exec calls this after the run's
    // event loop has ended.
    if (socket.waitForConnected(1000))
        return QStringLiteral("it accepts connections now, but did not during the run");
    return socket.errorString();
}

// Each option is defined once here, so that the parser which registers it and the functions which
// look it up share the same names.
struct Options
{
    QCommandLineOption registers {QStringLiteral("registers"),
                                  QStringLiteral("Simulated registers at once (the closed model)."),
                                  QStringLiteral("n")};
    QCommandLineOption iterations {QStringLiteral("iterations"),
                                   QStringLiteral("Runs of the scenario per register."),
                                   QStringLiteral("m")};
    QCommandLineOption duration {QStringLiteral("duration"),
                                 QStringLiteral("Seconds during which exchanges start; those under "
                                                "way at the end get the reply wait."),
                                 QStringLiteral("s")};
    QCommandLineOption rate {QStringLiteral("rate"),
                             QStringLiteral("Exchanges per second over all registers at most "
                                            "(default: as fast as the service answers)."),
                             QStringLiteral("r")};
    QCommandLineOption arrivalRate {
        QStringLiteral("arrival-rate"),
        QStringLiteral("The open model: start this many scenario runs per second on a fixed "
                       "schedule; latency counts from when each request was due."),
        QStringLiteral("r")};
    QCommandLineOption maxRegisters {
        QStringLiteral("max-registers"),
        QStringLiteral("With --arrival-rate: registers at most; a run due with none free is "
                       "dropped (default: %1).")
            .arg(DefaultMaxRegisters),
        QStringLiteral("n")};
    QCommandLineOption threads {QStringLiteral("threads"),
                                QStringLiteral("Event loops, each on its own thread with its share "
                                               "of the registers (default: the number of cores, "
                                               "at most the registers)."),
                                QStringLiteral("t")};
    QCommandLineOption threshold {QStringLiteral("threshold"),
                                  QStringLiteral("A pass mark, repeatable: p99<50ms, p50<=5ms, "
                                                 "max<1s, errors<0.1%, rate>=1000/s, or scoped "
                                                 "to a step, pay_balance:p99<80ms."),
                                  QStringLiteral("expr")};
    QCommandLineOption data {QStringLiteral("data"),
                             QStringLiteral("CSV file: a header row of session variables, then "
                                            "one row per register, dealt in turn."),
                             QStringLiteral("file")};
    QCommandLineOption runId {QStringLiteral("run-id"),
                              QStringLiteral("Part of every trans_id, 1 to 16 letters or digits "
                                             "(default: random), so that processes never "
                                             "collide."),
                              QStringLiteral("id")};
    QCommandLineOption json {QStringLiteral("json"),
                             QStringLiteral("Write the report, with its latency histograms, to "
                                            "this file."),
                             QStringLiteral("file")};
};

// Fills in what the options decide; exec adds the steps, sets, rows and target later. The closed
// model needs --registers and either --iterations or --duration; the open model, chosen by
// --arrival-rate, needs --duration and refuses the other two. On false, error holds the message
// and plan may be half filled, so it must not be run.
bool readPlan(const QCommandLineParser &parser, const Options &options, LoadPlan *plan,
              QString *error)
{
    const bool open = parser.isSet(options.arrivalRate);
    if (open) {
        if (parser.isSet(options.registers) || parser.isSet(options.iterations)) {
            *error = QStringLiteral("--arrival-rate takes --duration and --max-registers, not "
                                    "--registers or --iterations");
            return false;
        }
        // A plan says "closed model" with an arrival rate of 0, so 0 has to be refused here
        // although readNumber lets it through.
        if (!readNumber(parser.value(options.arrivalRate), 0, &plan->arrivalRate)
            || plan->arrivalRate <= 0) {
            *error = QStringLiteral("--arrival-rate needs a number of runs per second above 0");
            return false;
        }
        // The open model uses the same field as an upper bound. The default has to be set before
        // the option is read, which then replaces it.
        plan->registers = DefaultMaxRegisters;
        if (parser.isSet(options.maxRegisters)
            && !readWhole(parser.value(options.maxRegisters), 1, &plan->registers)) {
            *error = QStringLiteral("--max-registers needs a whole number of at least 1");
            return false;
        }
    } else if (parser.isSet(options.maxRegisters)) {
        *error = QStringLiteral("--max-registers bounds --arrival-rate; give --registers instead");
        return false;
    } else if (!readWhole(parser.value(options.registers), 1, &plan->registers)) {
        *error = QStringLiteral("--registers needs a whole number of at least 1");
        // Leaving out --registers ends here too: its value is then an empty string, which toInt
        // does not accept.
        return false;
    }
    // The two sides are equal when both options are given and when neither is, and both cases are
    // mistakes in the closed model. The open model has its own rule below.
    if (parser.isSet(options.iterations) == parser.isSet(options.duration) && !open) {
        *error = QStringLiteral("give either --iterations or --duration");
        return false;
    }
    if (open && !parser.isSet(options.duration)) {
        *error = QStringLiteral("--arrival-rate needs --duration");
        return false;
    }
    if (parser.isSet(options.iterations)
        && !readWhole(parser.value(options.iterations), 1, &plan->iterations)) {
        *error = QStringLiteral("--iterations needs a whole number of at least 1");
        return false;
    }
    // The upper limit keeps the end of the run exact: LoadDriver turns seconds into microseconds
    // in a double, and 1e9 s become 1e15, which is still below 2^53.
    if (parser.isSet(options.duration)
        && (!readNumber(parser.value(options.duration), 0, &plan->durationSeconds)
            || plan->durationSeconds <= 0 || plan->durationSeconds > 1e9)) {
        *error = QStringLiteral("--duration needs a number of seconds above 0");
        return false;
    }
    // A rate of 0 is valid and means the same as leaving the option out: no pace at all.
    if (parser.isSet(options.rate) && !readNumber(parser.value(options.rate), 0, &plan->rate)) {
        *error = QStringLiteral("--rate needs a number of exchanges per second, 0 or more");
        return false;
    }
    plan->runId = parser.value(options.runId);
    // A number below 0x1000000 (16777216) has at most five digits in base 36, as 36^5 is 60466176.
    // Shorter ones are padded on the left, so 35 becomes "0000Z" and random ids all have the same
    // length.
    if (!parser.isSet(options.runId))
        plan->runId = QString::number(QRandomGenerator::system()->bounded(0x1000000), 36)
                          .toUpper()
                          .rightJustified(5, QLatin1Char('0'));
    static const QRegularExpression idForm(QStringLiteral("^[A-Za-z0-9]{1,16}$"));
    // An id given as an empty string is refused here, since only a missing --run-id gets a random
    // one.
    if (!idForm.match(plan->runId).hasMatch()) {
        *error = QStringLiteral("--run-id needs 1 to 16 letters or digits");
        return false;
    }
    return true;
}

// Needs the final number of registers, since a thread without a register would have nothing to do.
// On 8 cores 3 registers get 3 threads, and --threads 16 with 10 registers is lowered to 10
// without a message.
bool readThreads(const QCommandLineParser &parser, const Options &options, int registers,
                 int *threads, QString *error)
{
    *threads = qMax(1, QThread::idealThreadCount());
    if (parser.isSet(options.threads) && !readWhole(parser.value(options.threads), 1, threads)) {
        *error = QStringLiteral("--threads needs a whole number of at least 1");
        return false;
    }
    *threads = qMin(*threads, registers);
    return true;
}

} // namespace

// Starts the application's event loop itself and returns when the run is over, so it has to be
// called while that loop is not yet running.
int LoadCommand::exec(QCommandLineParser &parser, const QStringList &arguments)
{
    CommandLine line(
        parser, "load",
        QStringLiteral(
            "Runs a scenario on many simulated registers at once, each with its own session and\n"
            "trans_id, and reports exchanges, errors by kind, throughput and latency percentiles\n"
            "with their phases per step and overall. Ctrl+C or SIGTERM stops it and prints what\n"
            "was measured so far."));
    parser.addPositionalArgument(QStringLiteral("scenario"), QStringLiteral("The scenario file."));
    CommonOptions common(parser);
    const Options options;
    parser.addOptions({options.registers, options.iterations, options.duration, options.rate,
                       options.arrivalRate, options.maxRegisters, options.threads,
                       options.threshold, options.data, options.runId, options.json});
    int exitCode = ExitCode::Passed;
    if (!line.parse(arguments, &exitCode))
        return exitCode;
    // The command's own name is the first positional argument, so two of them mean exactly one
    // scenario file, at index 1.
    if (parser.positionalArguments().size() != 2)
        return line.usage(QStringLiteral("name one scenario file"));
    LoadPlan plan;
    QString error;
    int threads = 1;
    // The order matters: readThreads takes plan.registers, which is set only once readPlan has
    // succeeded.
    if (!readPlan(parser, options, &plan, &error)
        || !readThreads(parser, options, plan.registers, &threads, &error))
        return line.usage(error);
    QVector<Threshold> thresholds;
    for (const QString &expression : parser.values(options.threshold)) {
        Threshold threshold;
        if (!Threshold::parse(expression, &threshold, &error))
            return line.usage(error);
        thresholds.append(threshold);
    }
    if (!common.apply(&exitCode))
        return exitCode;
    Scenario scenario;
    if (!scenario.load(parser.positionalArguments().at(1), &error)
        || !scenario.requestsExist(&error))
        return Console::fail(error, ExitCode::Broken);
    QStringList sends;
    for (const ScenarioStep &step : scenario.steps())
        sends << step.name();
    // A threshold may be scoped to a step, and whether that step exists can only be told now that
    // the scenario is loaded. Its syntax was checked above, before any file was opened.
    for (const Threshold &threshold : thresholds) {
        if (!threshold.fitsSteps(sends, &error))
            return line.usage(error);
    }
    if (parser.isSet(options.data)
        && !DataRows::read(parser.value(options.data), &plan.rows, &error))
        return Console::fail(error, ExitCode::Broken);
    plan.steps = scenario.steps();
    plan.sets = common.sets();
    plan.target = Exchange::targetFrom(Setting::settings());

    // The plan has to be complete by now, because LoadThreads gets it in its constructor. Locals
    // are destroyed in reverse order, so run outlives the progress line built on it.
    LoadThreads run(plan, threads, common.inputs());
    ProgressLine progress(run);
    InterruptWatch interrupt;
    // An interrupt only asks the run to stop. The loop still ends through finished, so what was
    // measured so far takes the same way through the report below.
    QObject::connect(&interrupt, &InterruptWatch::interrupted, &run, &LoadThreads::stop);
    QObject::connect(&run, &LoadThreads::finished, QCoreApplication::instance(),
                     &QCoreApplication::quit);
    progress.start(Console::errIsTerminal());
    run.start();
    QCoreApplication::exec();
    progress.finish();

    LoadReport report = run.report();
    report.setScenario(scenario.name());
    report.setService(QStringLiteral("%1:%2").arg(plan.target.host).arg(plan.target.port));
    // Tried only when the run had connect errors, since the extra attempt can take a second.
    if (report.errorsByKind().contains(QStringLiteral("connect")))
        report.setConnectCause(connectCause(plan.target));
    report.print(Console::out());
    bool thresholdsPass = true;
    QJsonArray verdicts;
    for (const Threshold &threshold : thresholds) {
        double actual = 0;
        // passes() stands first so that it is called for each threshold; the other way round, &&
        // would skip it once one had failed.
        thresholdsPass = threshold.passes(report, &actual) && thresholdsPass;
        Console::out() << threshold.describe(report) << "\n";
        verdicts.append(threshold.toJson(report));
    }
    Console::out().flush();
    QJsonObject json = report.toJson();
    if (!thresholds.isEmpty())
        json.insert(QStringLiteral("thresholds"), verdicts);
    // By now the report has been printed, so a file that cannot be written loses no figures on the
    // console. The failure still decides the exit code, even over an interrupt.
    if (parser.isSet(options.json)
        && FileSaver::save(parser.value(options.json), QJsonDocument(json).toJson(), &error)
            != FileSaver::Failure::None)
        return Console::fail(
            QStringLiteral("cannot write %1: %2").arg(parser.value(options.json), error),
            ExitCode::Broken);
    // An interrupted run covers only part of the plan, so the interrupt's code goes before errors
    // and thresholds.
    if (interrupt.wasInterrupted())
        return interrupt.exitCode();
    const int replies = exitCodeOf(report, !thresholds.isEmpty());
    // A missed threshold only turns Passed into ReplyFailed. A run that is Broken stays Broken,
    // however its thresholds turned out.
    return replies == ExitCode::Passed && !thresholdsPass ? int(ExitCode::ReplyFailed) : replies;
}
