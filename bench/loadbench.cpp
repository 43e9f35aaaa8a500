// pos-load-bench: the runner's load driver against a bare signal-driven
// socket client at the same concurrency, on the same demo service in the
// same run; and `lumora-pos-cli run` for one member query as a whole process.
#include "bareloadclient.h"
#include "loaddriver.h"
#include "replystatus.h"
#include "scenario.h"
#include "setting.h"

#include <QCoreApplication>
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

namespace {

constexpr int Repetitions = 9;
constexpr int Iterations = 40;
constexpr int ProcessPairs = 21;
const QString Query = QStringLiteral("ReqPOS_手机号查会员");

struct Sample
{
    double throughput = 0; // exchanges per second
    double p99Ms = 0;
    qint64 errors = 0;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

quint16 startService(QProcess &service, const QString &log)
{
    service.setStandardOutputFile(log);
    service.start(QStringLiteral(POS_DEMO_SERVICE),
                  {QStringLiteral("--port"), QStringLiteral("0")});
    if (!service.waitForStarted())
        return 0;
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
    file.resize(0);
    return file.write(QJsonDocument(settings).toJson()) > 0;
}

template<typename Runner> Sample timed(Runner &runner, qint64 exchanges)
{
    QEventLoop loop;
    QObject::connect(&runner, &Runner::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    loop.exec();
    Sample sample;
    sample.throughput = exchanges / (clock.nsecsElapsed() / 1e9);
    return sample;
}

Sample runDriver(const Scenario &scenario, int registers)
{
    LoadPlan plan;
    plan.steps = scenario.steps();
    plan.target = Exchange::targetFrom(Setting::settings());
    plan.registers = registers;
    plan.iterations = Iterations;
    LoadDriver driver(plan, {{QStringLiteral("手机号"), QStringLiteral("13800000001")}});
    QEventLoop loop;
    QObject::connect(&driver, &LoadDriver::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    driver.start();
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const LoadReport &report = driver.report();
    return {report.exchanges() / seconds, report.latency().percentile(99) / 1000.0,
            report.errors()};
}

Sample runBare(quint16 port, int clients)
{
    BareLoadClient client(QStringLiteral("127.0.0.1"), port);
    QEventLoop loop;
    QObject::connect(&client, &BareLoadClient::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    client.start(clients, Iterations);
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    return {client.exchanges() / seconds, client.latency().percentile(99) / 1000.0,
            client.errors()};
}

// A whole process, start to exit: its wall time and what it wrote.
struct ProcessRun
{
    double ms = -1; // negative when it did not finish
    int exitCode = -1;
    QByteArray output;
};

ProcessRun runProcess(const QString &program, const QStringList &arguments)
{
    QProcess process;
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
    const QByteArray reply = QByteArray::fromHex(run.output);
    const int start = reply.indexOf('{');
    return run.ms >= 0 && start >= 0
        && ReplyStatus::isSuccess(QJsonDocument::fromJson(reply.mid(start)).object());
}

// A framed member query as packetsender takes it: hex bytes.
QString framedQueryHex()
{
    const QByteArray json = "{\"action\":\"member_query\",\"mobile\":\"13800000001\"}";
    QByteArray framed("YB\0\0\x02\0\0\0", 8);
    for (int shift = 0; shift < 32; shift += 8)
        framed.append(char((json.size() >> shift) & 0xFF));
    return QString::fromLatin1((framed + json).toHex(' '));
}

void printRow(const char *name, const std::vector<double> &values, const char *unit)
{
    std::printf("  %-44s %10.2f %s\n", name, median(values), unit);
}

// The store's first load looks next to this executable and says so on the
// debug channel; that line is noise here.
void dropDebug(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    QTemporaryDir config;
    if (!home.isValid() || !config.isValid())
        return 1;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(dropDebug);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessark"));
    QCoreApplication::setApplicationName(QStringLiteral("VUZadeREV"));
    const int registers = qMax(1, app.arguments().value(1, QStringLiteral("50")).toInt());

    QProcess service;
    const quint16 port = startService(service, home.filePath(QStringLiteral("service.log")));
    if (port == 0 || !writeConfig(config.path(), port)) {
        std::fprintf(stderr, "pos-load-bench: the demo service did not come up\n");
        return 1;
    }
    Setting::loadSettingsFrom(config.path());
    Scenario scenario;
    QString error;
    if (!scenario.load(QStringLiteral(POS_EXAMPLE_DIR "/scenario_member_pay_refund.json"),
                       &error)) {
        std::fprintf(stderr, "pos-load-bench: %s\n", qPrintable(error));
        return 1;
    }

    // Interleaved, so that a machine whose speed drifts treats both alike.
    std::vector<double> driverRate, bareRate, driverP99, bareP99, ratio;
    qint64 errors = 0;
    for (int i = 0; i < Repetitions; ++i) {
        const Sample driver = runDriver(scenario, registers);
        const Sample bare = runBare(port, registers);
        driverRate.push_back(driver.throughput);
        bareRate.push_back(bare.throughput);
        driverP99.push_back(driver.p99Ms);
        bareP99.push_back(bare.p99Ms);
        ratio.push_back(driver.throughput / bare.throughput);
        errors += driver.errors + bare.errors;
        std::fprintf(stderr, "repetition %d: load %.0f/s, bare %.0f/s\n", i + 1, driver.throughput,
                     bare.throughput);
    }

    const QStringList cliArguments {QStringLiteral("run"), QStringLiteral("--config"),
                                    config.path(), QStringLiteral("--input=手机号=13800000001"),
                                    Query};
    const QString packetsender = QStandardPaths::findExecutable(QStringLiteral("packetsender"));
    const QStringList packetsenderArguments {
        QStringLiteral("-q"),   QStringLiteral("-t"),        QStringLiteral("-w"),
        QStringLiteral("2000"), QStringLiteral("127.0.0.1"), QString::number(port),
        framedQueryHex()};
    std::vector<double> cliMs, packetsenderMs, processRatio;
    bool cliFailed = false;
    bool packetsenderFailed = false;
    // The first start of each loads the libraries from disk; it is not counted.
    runProcess(QStringLiteral(POS_CLI), cliArguments);
    if (!packetsender.isEmpty())
        runProcess(packetsender, packetsenderArguments);
    for (int i = 0; i < ProcessPairs && !cliFailed && !packetsenderFailed; ++i) {
        // Alternating which goes first keeps a drifting machine fair to both.
        ProcessRun cli, peer;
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

    std::printf("\nMedians of %d repetitions, %d concurrent registers x %d runs of the example "
                "scenario (3 exchanges each), all from this run; %lld errors.\n\n",
                Repetitions, registers, Iterations, errors);
    printRow("load: throughput", driverRate, "exchanges/s");
    printRow("bare signal-driven QTcpSocket: throughput", bareRate, "exchanges/s");
    const double share = median(ratio);
    std::printf("  %-44s %10.2f x   target at least 0.80x: %s\n", "load against bare", share,
                share >= 0.8 ? "meets" : "MISSES");
    printRow("load: p99 latency", driverP99, "ms");
    printRow("bare: p99 latency", bareP99, "ms");
    std::printf("  %-44s %10.2f ms\n", "added p99 latency", median(driverP99) - median(bareP99));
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
        if (!cliFailed) {
            const double cliShare = median(processRatio);
            std::printf("  %-44s %10.2f x   target at most 1.00x (no slower): %s\n",
                        "lumora-pos-cli run against packetsender", cliShare,
                        cliShare <= 1 ? "meets" : "MISSES");
        }
    }
    service.kill();
    service.waitForFinished();
    return errors == 0 && !cliFailed && !packetsenderFailed ? 0 : 1;
}
