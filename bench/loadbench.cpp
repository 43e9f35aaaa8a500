// pos-load-bench: the runner's load threads against a bare epoll client at
// the same concurrency, both on a reply server that is not the limit, in
// alternating rounds of one run; the reported latency against a server that
// answers after a fixed delay; and `lumora-pos-cli run` for one member query
// as a whole process.
#include "cpuclock.h"
#include "loadthreads.h"
#include "replystatus.h"
#include "scenario.h"
#include "setting.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

#ifdef POS_EPOLL_REPLY_SERVER
#include "epollloadclient.h"
#endif

namespace {

// Odd, so the median is the time of one real run, the 11th of 21 in order.
constexpr int ProcessPairs = 21;
const QString Query = QStringLiteral("ReqPOS_手机号查会员");

// Sorts its own copy, so the caller's values keep their order. An even count takes the upper of
// the two middle values, 3 for {1, 2, 3, 4}, and no values give -1.
double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Returns the port the service chose, or 0 when it did not start or named none within about five
// seconds (250 looks, 20 ms apart). Port 0 on its command line asks the system for a free one, and
// the log is the only place to learn which.
quint16 startService(QProcess &service, const QString &log)
{
    service.setStandardOutputFile(log);
    service.start(QStringLiteral(POS_DEMO_SERVICE),
                  {QStringLiteral("--port"), QStringLiteral("0")});
    if (!service.waitForStarted())
        return 0;
    // The line end is part of the pattern, so a port that is only half written to the log is not
    // taken for the whole number.
    const QRegularExpression listening(QStringLiteral(":(\\d+)\\n"));
    for (int i = 0; i < 250; ++i) {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly)) {
            const QRegularExpressionMatch match
                = listening.match(QString::fromUtf8(file.readAll()));
            if (match.hasMatch())
                return quint16(match.captured(1).toUInt());
        }
        QThread::msleep(20);
    }
    return 0;
}

// Copies the example configuration into dir and points its settings at port. QFile::copy does not
// overwrite, so dir must not hold files of those names yet.
bool writeConfig(const QString &dir, quint16 port)
{
    const QDir example(QStringLiteral(POS_EXAMPLE_DIR));
    for (const QString &name : example.entryList(QDir::Files)) {
        if (!QFile::copy(example.filePath(name), QDir(dir).filePath(name)))
            return false;
    }
    QFile file(QDir(dir).filePath(QStringLiteral("settings.json")));
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QJsonObject settings = QJsonDocument::fromJson(file.readAll()).object();
    settings.insert(QStringLiteral("port"), port);
    // Also moves the position back to the start; without it the new text would follow the old one.
    file.resize(0);
    return file.write(QJsonDocument(settings).toJson()) > 0;
}

#ifdef POS_EPOLL_REPLY_SERVER

// Counted rounds only; the loop in loadRows runs one more to warm up.
constexpr int Rounds = 9;
constexpr int Registers = 50;
constexpr int ThroughputThreads = 4;
constexpr int DelayUs = 5000;

// One side's run of a row: throughput over the wall time, processor time of
// the whole process per exchange, and latency.
struct Sample
{
    double throughput = 0; // exchanges per second
    double cpuUs = 0; // per exchange
    double p50Ms = 0;
    double p99Ms = 0;
    qint64 errors = 0;
    bool saturated = false; // the runner's own verdict on itself
};

// One reply that passes every step of the example scenario: the member the
// query expects, the payment the refund takes its id from, and the refund.
const char Reply[]
    = "{\"message\":\"ok\",\"statusCode\":100,\"member\":{\"balance\":50000,\"name\":"
      "\"ZHANG San\",\"points\":1200,\"yb_id\":\"YB10001\",\"yb_open_id\":\"OPEN-YB10001\"},"
      "\"payment\":{\"paid_total_amount\":150,\"pay_type\":\"balance\",\"yb_transId\":"
      "\"YB202412250100000001\"},\"refund\":{\"refund_amount\":150,\"refundable_amount\":0}}";

// The runner's three requests as it writes them (compact, keys in order),
// with a trans_id of its length.
std::vector<std::string> scenarioRequests()
{
    // Taken anew for each epoll run, before its clock starts.
    const std::string date
        = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString();
    // 12 + 8 + 17 = 37 characters. The pay and the refund of every chain carry this same id, which
    // does no harm because the reply server reads nothing of a request but its length.
    const std::string transId = "OP01S0001P01" + date + "090000BENCHR10N10";
    return {
        "{\"action\":\"member_query\",\"business_date\":\"" + date
            + "\",\"mobile\":\"13800000001\",\"pos_id\":\"P01\",\"store_id\":\"S0001\"}",
        "{\"action\":\"pay\",\"business_date\":\"" + date
            + "\",\"operator_id\":\"OP01\",\"order_amount\":150,\"paid_amount\":0,\"pay_ids\":"
              "[],\"pay_type\":\"balance\",\"pos_id\":\"P01\",\"products\":[{\"consume_num\":1,"
              "\"pid\":\"1008\",\"price\":150}],\"store_id\":\"S0001\",\"trans_id\":\""
            + transId + "\",\"undis_amount\":0,\"yb_id\":\"YB10001\"}",
        "{\"action\":\"refund\",\"business_date\":\"" + date
            + "\",\"operator_id\":\"OP01\",\"pay_id\":\"2\",\"pay_ids\":[{\"pay_amount\":150,"
              "\"pay_id\":\"2\",\"pay_str\":\"\xe4\xbc\x9a\xe5\x91\x98\xe4\xbd\x99\xe9\xa2\x9d\","
              "\"pay_transId\":\""
            + EpollLoadClient::PayTransIdMark
            + "\"}],\"pos_id\":\"P01\",\"refund_amount\":150,\"store_id\":\"S0001\","
              "\"trans_id\":\""
            + transId + "\"}"};
}

// A reply server of its own process, so that its processor time is not this
// one's; the port comes from its first line.
quint16 startReplyServer(QProcess &server, int threads, int delayUs)
{
    // Returns 0 on failure, as startService does. The reply travels as a command line argument, so
    // it cannot hold a zero byte.
    server.start(QStringLiteral(POS_EPOLL_REPLY_SERVER),
                 {QString::number(threads), QString::number(delayUs), QString::fromUtf8(Reply)});
    if (!server.waitForStarted())
        return 0;
    // Waits for a whole line, not just for some bytes. It ends without one when the server exits
    // or stays silent for five seconds, and the empty line then turns into port 0.
    while (!server.canReadLine() && server.waitForReadyRead(5000)) { }
    const QByteArray line = server.readLine().trimmed();
    return quint16(line.mid(line.lastIndexOf(':') + 1).toUInt());
}

// Runs the plan on the runner's own threads while this thread waits in an event loop, and turns
// the report into a Sample. Everything from start() to the finished signal counts as the run's
// time, the starting of the threads included.
Sample runLoad(const Scenario &scenario, quint16 port, int iterations, int threads)
{
    LoadPlan plan;
    plan.steps = scenario.steps();
    plan.target = Exchange::targetFrom(Setting::settings());
    // The loaded settings point at the demo service; only host and port are replaced, so the rest
    // of the target stays as configured.
    plan.target.host = QStringLiteral("127.0.0.1");
    plan.target.port = port;
    plan.registers = Registers;
    plan.iterations = iterations;
    plan.runId = QStringLiteral("BENCH");
    LoadThreads run(plan, threads, {{QStringLiteral("手机号"), QStringLiteral("13800000001")}});
    QEventLoop loop;
    // Connected before start(), because this signal is the only thing that ends loop.exec() below.
    QObject::connect(&run, &LoadThreads::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    const double cpu = CpuClock::processSeconds();
    run.start();
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const LoadReport &report = run.report();
    const LatencyHistogram latency = report.latency();
    // The values follow the order of Sample's fields, so a field added or moved there must be
    // moved here and in runEpoll. 0.9 s of processor time over 6000 exchanges gives 150 us each;
    // the lower bound of 1 avoids a division by zero when nothing was exchanged. Latencies come in
    // microseconds and are stored in milliseconds.
    return {report.exchanges() / seconds,
            (CpuClock::processSeconds() - cpu) * 1e6 / qMax<qint64>(report.exchanges(), 1),
            latency.percentile(50) / 1000.0,
            latency.percentile(99) / 1000.0,
            report.errors(),
            !report.saturation().isEmpty()};
}

// The counterpart of runLoad, with the same clocks and units, so that the two samples can be
// divided by each other. client.run() blocks until it has its result, so no event loop is needed.
Sample runEpoll(quint16 port, int iterations, int threads)
{
    // Built before the clock starts, so that preparing and framing the requests is not timed.
    const EpollLoadClient client(port, scenarioRequests());
    QElapsedTimer clock;
    clock.start();
    const double cpu = CpuClock::processSeconds();
    const EpollLoadClient::Result result = client.run(Registers, iterations, threads);
    const double seconds = clock.nsecsElapsed() / 1e9;
    return {result.exchanges / seconds,
            (CpuClock::processSeconds() - cpu) * 1e6 / std::max(result.exchanges, 1LL),
            result.percentileUs(50) / 1000.0,
            result.percentileUs(99) / 1000.0,
            result.errors,
            false};
}

// Both sides of a row, the first of the pair alternating by round.
struct Pair
{
    Sample load;
    Sample epoll;
};

// Calls each side exactly once. Even rounds run load first and odd ones epoll first, so of the
// counted rounds 1 to 9 epoll leads in five and load in four.
template<typename Load, typename Epoll> Pair inTurn(int round, Load load, Epoll epoll)
{
    Pair pair;
    if (round % 2 == 0)
        pair.load = load();
    pair.epoll = epoll();
    if (round % 2 == 1)
        pair.load = load();
    return pair;
}

#endif

// A whole process, start to exit: its wall time and what it wrote.
struct ProcessRun
{
    double ms = -1; // negative when it did not finish
    int exitCode = -1;
    QByteArray output;
};

// Blocks until the program exits, at most ten seconds. A program that cannot be started ends in
// the same branch as one that hangs, with ms still at -1, so callers test ms before they use the
// rest.
ProcessRun runProcess(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Only standard output is kept, so that messages do not mix with the hex that
    // packetsenderAnswered decodes.
    process.setStandardErrorFile(QProcess::nullDevice());
    ProcessRun run;
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.ms = clock.nsecsElapsed() / 1e6;
    // A crash counts as -1, whatever code the system gave with it, so it cannot pass for a clean
    // exit.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardOutput();
    return run;
}

// The runner's exit code is its own judgement of the reply.
bool cliAnswered(const ProcessRun &run)
{
    return run.ms >= 0 && run.exitCode == 0;
}

// packetsender exits non-zero even when the reply came, so what it printed
// (the reply as hex bytes) is judged instead, as the runner judges a reply.
bool packetsenderAnswered(const ProcessRun &run)
{
    // fromHex skips characters that are not hex digits, so the blanks and line ends between the
    // bytes do no harm.
    const QByteArray reply = QByteArray::fromHex(run.output);
    // Whatever comes before the first brace is left out, as the JSON parser would refuse it.
    const int start = reply.indexOf('{');
    return run.ms >= 0 && start >= 0
        && ReplyStatus::isSuccess(QJsonDocument::fromJson(reply.mid(start)).object());
}

// A framed member query as packetsender takes it: hex bytes.
QString framedQueryHex()
{
    const QByteArray json = "{\"action\":\"member_query\",\"mobile\":\"13800000001\"}";
    // The length is given because the text holds zero bytes, at the first of which it would
    // otherwise end.
    QByteArray framed("YB\0\0\x02\0\0\0", 8);
    // Appends the length with its lowest byte first: the 48 bytes of this query become 30 00 00
    // 00.
    for (int shift = 0; shift < 32; shift += 8)
        framed.append(char((json.size() >> shift) & 0xFF));
    return QString::fromLatin1((framed + json).toHex(' '));
}

// Prints the median of the values, so a row without any shows -1.00.
void printRow(const char *name, const std::vector<double> &values, const char *unit)
{
    std::printf("  %-44s %10.2f %s\n", name, median(values), unit);
}

// The store's first load looks next to this executable and says so on the
// debug channel; that line is noise here.
void dropDebug(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Everything but debug goes to standard error, which keeps the table on standard output free
    // of messages.
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// The load rows; false when an exchange failed.
bool loadRows(const Scenario &scenario)
{
#ifdef POS_EPOLL_REPLY_SERVER
    // Declared here so that every way out of the function ends them: the destructor of a running
    // QProcess kills it.
    QProcess one, several, delayed;
    const quint16 onePort = startReplyServer(one, 1, 0);
    const quint16 severalPort = startReplyServer(several, ThroughputThreads, 0);
    const quint16 delayedPort = startReplyServer(delayed, ThroughputThreads, DelayUs);
    if (onePort == 0 || severalPort == 0 || delayedPort == 0) {
        std::fprintf(stderr, "pos-load-bench: the reply servers did not come up\n");
        return false;
    }
    std::vector<double> loadRate, epollRate, shareOne, loadRateSeveral, epollRateSeveral, scaling,
        loadCpu, epollCpu, loadP99, epollP99, delayedLoadP50, delayedEpollP50, truth, delayedOneP50;
    qint64 errors = 0;
    int saturatedOne = 0;
    int saturatedDelayed = 0;
    int saturatedDelayedOne = 0;
    // Round 0 warms everything up and is not counted.
    for (int round = 0; round <= Rounds; ++round) {
        // On the epoll side a counted round is 50 chains × 40 iterations × 3 exchanges = 6000
        // exchanges, and the warm-up 750.
        const int iterations = round == 0 ? 5 : 40;
        const Pair single = inTurn(
            round, [&] { return runLoad(scenario, onePort, iterations, 1); },
            [&] { return runEpoll(onePort, iterations, 1); });
        // Three times the work on four times the threads: with perfect scaling this takes three
        // quarters of the single thread's time, where the same work would take only one quarter.
        const Pair wide = inTurn(
            round,
            [&] { return runLoad(scenario, severalPort, 3 * iterations, ThroughputThreads); },
            [&] { return runEpoll(severalPort, 3 * iterations, ThroughputThreads); });
        // The wire's figure: the epoll client is far from its limit here.
        const Pair late = inTurn(
            round,
            [&] { return runLoad(scenario, delayedPort, iterations / 2, ThroughputThreads); },
            [&] { return runEpoll(delayedPort, iterations / 2, ThroughputThreads); });
        // The runner alone, with one thread for all registers. It has no epoll partner, so its
        // latency is printed but enters no ratio.
        const Sample lateOne = runLoad(scenario, delayedPort, iterations / 2, 1);
        // Added up before the warm-up round is left out, so an exchange that fails there fails the
        // whole run too.
        errors += single.load.errors + single.epoll.errors + wide.load.errors + wide.epoll.errors
            + late.load.errors + late.epoll.errors + lateOne.errors;
        if (round == 0)
            continue;
        loadRate.push_back(single.load.throughput);
        epollRate.push_back(single.epoll.throughput);
        // Divided within the round, and the median taken of the ratios. When the machine slows to
        // half, 900 against 1000 becomes 450 against 500, and both rounds still give 0.90.
        shareOne.push_back(single.load.throughput / single.epoll.throughput);
        loadRateSeveral.push_back(wide.load.throughput);
        epollRateSeveral.push_back(wide.epoll.throughput);
        // Both figures come from the same round, for the same reason as shareOne.
        scaling.push_back(wide.load.throughput / single.load.throughput);
        loadCpu.push_back(single.load.cpuUs);
        epollCpu.push_back(single.epoll.cpuUs);
        loadP99.push_back(single.load.p99Ms);
        epollP99.push_back(single.epoll.p99Ms);
        delayedLoadP50.push_back(late.load.p50Ms);
        delayedEpollP50.push_back(late.epoll.p50Ms);
        // Above 1 when the runner reports more latency than the epoll client saw on the same
        // server.
        truth.push_back(late.load.p50Ms / late.epoll.p50Ms);
        delayedOneP50.push_back(lateOne.p50Ms);
        // A bool adds 0 or 1, so this counts the rounds in which the runner called itself
        // saturated.
        saturatedOne += single.load.saturated;
        saturatedDelayed += late.load.saturated;
        saturatedDelayedOne += lateOne.saturated;
        std::fprintf(stderr,
                     "round %d: 1 thread load %.0f/s, epoll %.0f/s; %d threads load %.0f/s, "
                     "epoll %.0f/s; delayed p50 load %.2f ms, epoll %.2f ms\n",
                     round, single.load.throughput, single.epoll.throughput, ThroughputThreads,
                     wide.load.throughput, wide.epoll.throughput, late.load.p50Ms,
                     late.epoll.p50Ms);
    }
    // The servers loop for ever and have no way to be asked to stop.
    for (QProcess *server : {&one, &several, &delayed}) {
        server->kill();
        server->waitForFinished();
    }

    std::printf("\nMedians of %d rounds, each side of a row in turn, %d concurrent registers "
                "(or epoll chains) running the example scenario (3 exchanges each, a connection "
                "each) against pos-epoll-reply-server with one serving thread per client thread; "
                "%lld errors.\n\n",
                Rounds, Registers, errors);
    printRow("load, 1 thread: throughput", loadRate, "exchanges/s");
    printRow("epoll client, 1 thread: throughput", epollRate, "exchanges/s");
    const double share = median(shareOne);
    std::printf("  %-44s %10.2f x   target at least 0.90x: %s\n", "load against epoll, 1 thread",
                share, share >= 0.9 ? "meets" : "MISSES");
    printRow("load: CPU per exchange, 1 thread", loadCpu, "us");
    printRow("epoll client: CPU per exchange, 1 thread", epollCpu, "us");
    printRow("load: p99 latency, 1 thread", loadP99, "ms");
    printRow("epoll client: p99 latency, 1 thread", epollP99, "ms");
    std::printf("  %-44s %10d of %d rounds\n", "load, 1 thread: told SATURATED", saturatedOne,
                Rounds);
    const QByteArray threads = QByteArray::number(ThroughputThreads);
    // The joined name is a temporary that lives until printRow returns, so printRow must not keep
    // the pointer.
    printRow(("load, " + threads + " threads: throughput").constData(), loadRateSeveral,
             "exchanges/s");
    printRow(("epoll client, " + threads + " threads: throughput").constData(), epollRateSeveral,
             "exchanges/s");
    const double scale = median(scaling);
    std::printf("  %-44s %10.2f x   target at least 3.00x: %s\n",
                ("load, " + threads + " threads against 1 thread").constData(), scale,
                scale >= 3 ? "meets" : "MISSES");
    std::printf("\nLatency truth: %d registers against a server that replies %.0f ms after each "
                "request, %d threads on both sides unless told:\n\n",
                Registers, DelayUs / 1000.0, ThroughputThreads);
    printRow("epoll client: p50 (delay and bare round trip)", delayedEpollP50, "ms");
    printRow("load: reported p50", delayedLoadP50, "ms");
    // 5.20 ms against 5.00 ms gives 1.04 and meets the target; 5.60 ms gives 1.12 and misses it.
    const double truthShare = median(truth);
    std::printf("  %-44s %10.2f x   target at most 1.10x: %s\n", "load's p50 against epoll's",
                truthShare, truthShare <= 1.1 ? "meets" : "MISSES");
    std::printf("  %-44s %10d of %d rounds\n", "load: told SATURATED", saturatedDelayed, Rounds);
    printRow("load, 1 thread: reported p50", delayedOneP50, "ms");
    std::printf("  %-44s %10d of %d rounds\n", "load, 1 thread: told SATURATED",
                saturatedDelayedOne, Rounds);
    // Targets that are missed are only printed. The result, and with it the exit code, depends on
    // failed exchanges alone.
    return errors == 0;
#else
    Q_UNUSED(scenario)
    std::printf("\nThe load rows need the epoll baseline, which is Linux only.\n");
    // Not a failure, so that the process rows alone decide the exit code on other systems.
    return true;
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    // Both directories are declared before the service, so they are removed only after its process
    // has ended.
    QTemporaryDir home;
    QTemporaryDir config;
    if (!home.isValid() || !config.isValid())
        return 1;
    // Set before the application object and the first use of settings, so that nothing touches the
    // user's own configuration. The processes started later inherit both variables.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(dropDebug);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessark"));
    QCoreApplication::setApplicationName(QStringLiteral("VUZadeREV"));

    QProcess service;
    const quint16 port = startService(service, home.filePath(QStringLiteral("service.log")));
    if (port == 0 || !writeConfig(config.path(), port)) {
        std::fprintf(stderr, "pos-load-bench: the demo service did not come up\n");
        return 1;
    }
    // Has to come before loadRows, since runLoad takes its target from these settings.
    Setting::loadSettingsFrom(config.path());
    Scenario scenario;
    QString error;
    if (!scenario.load(QStringLiteral(POS_EXAMPLE_DIR "/scenario_member_pay_refund.json"),
                       &error)) {
        std::fprintf(stderr, "pos-load-bench: %s\n", qPrintable(error));
        return 1;
    }
    // Kept for the exit code; the process rows run even when a load row failed.
    const bool loadPassed = loadRows(scenario);

    // The CLI finds the demo service through the port that writeConfig put into this directory.
    const QStringList cliArguments {QStringLiteral("run"), QStringLiteral("--config"),
                                    config.path(), QStringLiteral("--input=手机号=13800000001"),
                                    Query};
    const QString packetsender = QStandardPaths::findExecutable(QStringLiteral("packetsender"));
    const QStringList packetsenderArguments {
        QStringLiteral("-q"),   QStringLiteral("-t"),        QStringLiteral("-w"),
        QStringLiteral("2000"), QStringLiteral("127.0.0.1"), QString::number(port),
        framedQueryHex()};
    // The ratios are kept per pair, as in the load rows, so drift between pairs cancels out.
    std::vector<double> cliMs, packetsenderMs, processRatio;
    bool cliFailed = false;
    bool packetsenderFailed = false;
    // The first start of each loads the libraries from disk; it is not counted.
    runProcess(QStringLiteral(POS_CLI), cliArguments);
    if (!packetsender.isEmpty())
        runProcess(packetsender, packetsenderArguments);
    // Stops at the first failure. The time of that run is already in its list, but the table then
    // prints a failure in place of the median.
    for (int i = 0; i < ProcessPairs && !cliFailed && !packetsenderFailed; ++i) {
        // Alternating which goes first keeps a drifting machine fair to both.
        ProcessRun cli, peer;
        // Over 21 pairs the CLI goes first in 11 and second in 10.
        if (i % 2 == 0)
            cli = runProcess(QStringLiteral(POS_CLI), cliArguments);
        if (!packetsender.isEmpty())
            peer = runProcess(packetsender, packetsenderArguments);
        if (i % 2 == 1)
            cli = runProcess(QStringLiteral(POS_CLI), cliArguments);
        cliFailed = !cliAnswered(cli);
        cliMs.push_back(cli.ms);
        if (packetsender.isEmpty())
            continue;
        packetsenderFailed = !packetsenderAnswered(peer);
        packetsenderMs.push_back(peer.ms);
        processRatio.push_back(cli.ms / peer.ms);
    }

    std::printf("\nOne framed member query as a whole process, median of %d pairs in turn:\n\n",
                ProcessPairs);
    if (cliFailed)
        std::printf("  %-44s %13s\n", "lumora-pos-cli run", "failed");
    else
        printRow("lumora-pos-cli run", cliMs, "ms");
    if (packetsender.isEmpty()) {
        std::printf("  %-44s %13s\n", "packetsender", "not installed");
    } else if (packetsenderFailed) {
        std::printf("  %-44s %13s\n", "packetsender", "printed no reply");
    } else {
        printRow("packetsender", packetsenderMs, "ms");
        // A ratio needs both sides, so it is left out when the CLI failed.
        if (!cliFailed) {
            const double cliShare = median(processRatio);
            std::printf("  %-44s %10.2f x   target at most 1.00x (no slower): %s\n",
                        "lumora-pos-cli run against packetsender", cliShare,
                        cliShare <= 1 ? "meets" : "MISSES");
        }
    }
    service.kill();
    service.waitForFinished();
    // A packetsender that is not installed does not count as a failure, and neither does a missed
    // target.
    return loadPassed && !cliFailed && !packetsenderFailed ? 0 : 1;
}
