/*
 * Runs the CLI as a child process and checks its exit code, its output and the report and JUnit
 * files it writes; some tests call the classes behind it directly in this process. initTestCase()
 * starts one demo service and prepares config directories that point at it, at a refused port, at
 * a silent service and at one that nothing may call. The tests share these and the files in
 * m_files, so the ledger checks count on earlier tests having refunded what they paid. Tests of
 * timing or of the bytes sent bring a service of their own.
 */
#include "clirun.h"
#include "demoserviceprocess.h"
#include "exchange.h"
#include "fakeservice.h"
#include "latencyhistogram.h"
#include "loadreport.h"
#include "loadthreads.h"
#include "refusedport.h"
#include "registersession.h"
#include "replypath.h"
#include "scenario.h"
#include "setting.h"
#include "tempconfig.h"
#include "testmain.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QXmlStreamReader>
#include <memory>

#ifdef Q_OS_UNIX
#include <signal.h>
#endif

namespace {

constexpr int WaitMs = 20000;

// A service in this thread that answers every whole request with reply
// after delayMs and hangs up; stallMs blocks the thread, and so the whole
// service, once, on the first request. Each request is kept in requests.
void serveReplies(QTcpServer &server, int delayMs, int stallMs = 0,
                  QList<QByteArray> *requests = nullptr)
{
    const QByteArray reply = "{\"statusCode\": 100}";
    // The lambdas hold copies of their captures, so a plain bool would be a separate flag per
    // connection and each connection would stall. The shared pointer makes it one flag for the
    // whole service.
    const auto stalled = std::make_shared<bool>(false);
    QObject::connect(
        &server, &QTcpServer::newConnection, &server,
        [&server, delayMs, stallMs, requests, reply, stalled] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                // A request may arrive in pieces, so each connection collects its own bytes here.
                // The buffer is freed when the socket is destroyed, which deleteLater brings about
                // after the disconnect; it must live as long as the readyRead lambda that writes
                // to it.
                auto *buffer = new QByteArray;
                QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [socket, buffer, delayMs, stallMs, requests, reply, stalled] {
                                     *buffer += socket->readAll();
                                     // The request counts as whole once its last non-blank byte is
                                     // a closing brace. That works with or without a header in
                                     // front, and until then the bytes just stay in the buffer.
                                     if (!buffer->trimmed().endsWith('}'))
                                         return;
                                     if (requests)
                                         requests->append(*buffer);
                                     if (stallMs && !*stalled) {
                                         *stalled = true;
                                         // Sleeping instead of using a timer is the point: the
                                         // event loop stands still, so no other connection is
                                         // accepted or answered either. The flag is set before, so
                                         // this happens to one request only.
                                         QThread::msleep(stallMs);
                                     }
                                     // The timer has the socket as its context, so a client that
                                     // hangs up early takes the pending reply with it and the
                                     // lambda never touches a deleted socket. Timers run side by
                                     // side: with a delay of 20 ms, fifty waiting requests are all
                                     // answered after about 20 ms, not one after another.
                                     QTimer::singleShot(delayMs, socket, [socket, reply] {
                                         socket->write(reply);
                                         socket->disconnectFromHost();
                                     });
                                 });
            }
        });
}

// Gives an empty object when the file is missing, is not JSON or holds no object, and values read
// from that are 0, false or empty. A test that expects such a value therefore also checks one that
// must not be, such as the number of exchanges.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

// lumora-pos-cli as a CI job runs it: a process against the demo service,
// judged by its exit code, its output and the files it writes.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order they stand here, with initTestCase() first and each
    // _data() slot before its test. Moving one can change what the shared demo service holds when
    // another runs.
    void initTestCase();
    void cleanupTestCase();

    void exitCodes_data();
    void exitCodes();
    void replyPathFinds_data();
    void replyPathFinds();
    void malformedScenarioSendsNothing_data();
    void malformedScenarioSendsNothing();
    void rawStepSendsItsBytes_data();
    void rawStepSendsItsBytes();
    void statusExpectationJudges_data();
    void statusExpectationJudges();
    void captureCarriesToNextName();
    void junitReport_data();
    void junitReport();
    void histogramsAddUpToOneRun();
    void registerSessionsKeepApart();
    void mergedReportsEqualOneReport();
    void mergeRefusesOtherVersions_data();
    void mergeRefusesOtherVersions();
    // Has to come before interruptedLoadReports(): runs stopped half way can leave payments open
    // on the same demo service, and the balances checked here are the ones it started with.
    void loadKeepsLedgerConsistent();
    void interruptedLoadReports_data();
    void interruptedLoadReports();
    void latencyMatchesTheServiceDelay();
    void arrivalRateSeesAStall();
    void durationBoundsTheRun_data();
    void durationBoundsTheRun();
    void thresholdsGateTheExit_data();
    void thresholdsGateTheExit();
    void threadSharesAddUpToTheWhole();
    void mergeRefusesForgedNumbers_data();
    void mergeRefusesForgedNumbers();
    void mergeReadsVersionOne();
    void dataRowsAndRunIdReachTheRequests();
    void refusedScenarioWritesJUnit();
    void arrivalsBeyondTheBoundAreDropped();
    void saturationIsTold_data();
    void saturationIsTold();

private:
    // A copy of the example pointed at port, with a short reply wait.
    bool prepareConfig(TempConfig &config, quint16 port);
    QString dir(const QString &which) const;
    QString scenarioFile(const QString &name, const QByteArray &json);
    int balanceOf(const QString &mobile);
    // A report as a load run writes it, with one step of the given counts.
    QJsonObject sampleReport(qint64 exchanges, qint64 errors);

    DemoServiceProcess m_service;
    TempConfig m_demo;
    RefusedPort m_refused;
    TempConfig m_down;
    TempConfig m_silent;
    TempConfig m_fake;
    TempConfig m_files;
    FakeService m_silentService;
    FakeService m_untouched; // its script is empty: nothing may call it
};

bool TestCli::prepareConfig(TempConfig &config, quint16 port)
{
    return config.copyExample(port, {{QStringLiteral("WaitReadTime"), 1}});
}

// Turns the config column of exitCodes_data() into a directory. Any name but down, silent and fake
// gives the demo config.
QString TestCli::dir(const QString &which) const
{
    if (which == QLatin1String("down"))
        return m_down.path();
    if (which == QLatin1String("silent"))
        return m_silent.path();
    if (which == QLatin1String("fake"))
        return m_fake.path();
    return m_demo.path();
}

// Writes over a file of the same name, so the rows of a test can reuse one name. If the write
// fails, the path is empty rather than that of an older file.
QString TestCli::scenarioFile(const QString &name, const QByteArray &json)
{
    return m_files.writeFile(name, json) ? m_files.filePath(name) : QString();
}

// Asks the service through the CLI itself, so the balance is what a register would be told. It
// gives -1 when the run fails or the reply has no balance, which keeps a failure apart from the
// real balance of 0 that loadKeepsLedgerConsistent() expects for one member.
int TestCli::balanceOf(const QString &mobile)
{
    const CliRun run
        = CliRun::of({QStringLiteral("run"), QStringLiteral("--compact"),
                      QStringLiteral("--config"), m_demo.path(), QStringLiteral("--input"),
                      QStringLiteral("手机号=") + mobile, QStringLiteral("ReqPOS_手机号查会员")});
    if (run.exitCode != 0)
        return -1;
    return QJsonDocument::fromJson(run.out.toUtf8())
        .object()
        .value(QStringLiteral("member"))
        .toObject()
        .value(QStringLiteral("balance"))
        .toInt(-1);
}

void TestCli::initTestCase()
{
    // The service writes a line per exchange; a pipe that nobody reads while a
    // load runs would fill up and stall it, so its output goes to a file.
    m_service.setLogFile(m_files.filePath(QStringLiteral("service.log")));
    QVERIFY(m_service.start());
    QVERIFY(prepareConfig(m_demo, m_service.port()));
    QVERIFY(prepareConfig(m_down, m_refused.port()));
    for (int i = 0; i < 4; ++i)
        m_silentService.holdOpen();
    QVERIFY(prepareConfig(m_silent, m_silentService.port()));
    QVERIFY(prepareConfig(m_fake, m_untouched.port()));
    // A refund of whatever the last payment captured, one variable a line.
    QVERIFY(m_demo.writeFile(QStringLiteral("refund_captured.json"),
                             "{\"action\": \"refund\", \"pay_id\": \"2\",\n"
                             " \"pay_ids\": [{\"pay_id\": \"2\",\n"
                             "   \"pay_transId\": \"%SESSION_pay_transId%\"}],\n"
                             " \"refund_amount\": %SESSION_refund_amount%}"));
    // Serves two tests: as the raw request file of exitCodes(), and as JSON that is not a load
    // report for the merge.
    QVERIFY(m_files.writeFile(QStringLiteral("query.txt"),
                              "{\"action\": \"member_query\", \"mobile\": \"%INPUT_手机号%\"}"));
    // The format name is right, so only the version can be the reason for the refusal.
    QVERIFY(m_files.writeFile(QStringLiteral("other-version.json"),
                              "{\"format\": \"lumora-pos-load-report\", \"version\": 3}"));
    QVERIFY(m_files.writeFile(QStringLiteral("ragged.csv"), "a,b\n1,2\n3\n"));
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // the letter a would be read as part of the escape before it. The three bytes are the UTF-8
    // byte order mark.
    QVERIFY(m_files.writeFile(QStringLiteral("bom.csv"),
                              "\xEF\xBB\xBF"
                              "a\n1\n"));
    QVERIFY(m_files.writeFile(QStringLiteral("header.csv"), "a\n"));
    // One step and so one exchange per scenario run, which lets the load tests read the number of
    // runs from the number of exchanges.
    QVERIFY(m_files.writeFile(QStringLiteral("query-scenario.json"),
                              "[{\"send\": \"ReqPOS_手机号查会员\", "
                              "\"input\": {\"手机号\": \"13800000001\"}}]"));
}

void TestCli::cleanupTestCase()
{
    // Stopped here because members are destroyed in reverse order: m_files, where the service
    // keeps its log, goes before m_service.
    m_service.stop();
}

void TestCli::replyPathFinds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("expected");

    // Undefined stands for not found; it differs from a JSON null, which a reply could really
    // hold.
    const QJsonValue nothing(QJsonValue::Undefined);
    QTest::newRow("member") << QStringLiteral("statusCode") << QJsonValue(100);
    QTest::newRow("nested") << QStringLiteral("payment.yb_transId") << QJsonValue("T1");
    QTest::newRow("index") << QStringLiteral("pay_ids.1.pay_id") << QJsonValue("2");
    // Digits are an index only on an array, counted from 0; on an object the same text is a
    // member's name.
    QTest::newRow("digits name a member") << QStringLiteral("byNumber.7") << QJsonValue(true);
    QTest::newRow("missing member") << QStringLiteral("payment.none") << nothing;
    QTest::newRow("index past the end") << QStringLiteral("pay_ids.2") << nothing;
    QTest::newRow("negative index") << QStringLiteral("pay_ids.-1") << nothing;
    QTest::newRow("name on an array") << QStringLiteral("pay_ids.first") << nothing;
    QTest::newRow("below a plain value") << QStringLiteral("statusCode.x") << nothing;
}

void TestCli::replyPathFinds()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, expected);
    const QJsonObject reply
        = QJsonDocument::fromJson("{\"statusCode\":100,\"payment\":{\"yb_transId\":\"T1\"},"
                                  "\"pay_ids\":[{\"pay_id\":\"1\"},{\"pay_id\":\"2\"}],"
                                  "\"byNumber\":{\"7\":true}}")
              .object();
    QCOMPARE(ReplyPath::find(reply, path), expected);
}

// Rows for the ways a run can end. 0 means that all went as expected, 1 that a reply came and was
// judged wrong, 2 that something the run needs could not be read, built, connected to or received,
// and 64 that the command line itself was wrong. The last column is a part of the output, empty
// where only the code counts. The ports can be used here because initTestCase() has already run.
void TestCli::exitCodes_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QString query = QStringLiteral("ReqPOS_手机号查会员");
    const QString zhang = QStringLiteral("--input=手机号=13800000001");
    const QString example = QStringLiteral(POS_EXAMPLE_DIR "/scenario_member_pay_refund.json");
    QTest::newRow("reply says 100") << "demo" << QStringList {"run", zhang, query} << 0 << "";
    QTest::newRow("expectation met")
        << "demo" << QStringList {"run", zhang, "--expect", "member.name=张三", query} << 0 << "";
    QTest::newRow("expectation not met")
        << "demo" << QStringList {"run", zhang, "--expect", "member.points=1", query} << 1
        << "expected member.points = 1, got 20000";
    QTest::newRow("unknown member")
        << "demo" << QStringList {"run", "--input", "手机号=13900000000", query} << 1
        << "status 404";
    QTest::newRow("raw file") << "demo"
                              << QStringList {"run", zhang, "--raw", m_files.filePath("query.txt")}
                              << 0 << "";
    QTest::newRow("example scenario") << "demo" << QStringList {"scenario", example} << 0 << "";
    QTest::newRow("unknown template") << "demo" << QStringList {"run", "ReqPOS_nothing"} << 2
                                      << "unknown template 'ReqPOS_nothing'";
    QTest::newRow("missing input")
        << "demo" << QStringList {"run", query} << 2 << "no value for INPUT_手机号";
    QTest::newRow("service down") << "down" << QStringList {"run", zhang, query} << 2
                                  << "Connect failed.";
    QTest::newRow("service silent")
        << "silent" << QStringList {"run", zhang, query} << 2 << "Read data failed.";
    // Three registers with two iterations make 6 runs of a scenario of three steps. 6 connect
    // errors and not 18 mean that each run ends at its first failed step.
    QTest::newRow("load against a service that is down")
        << "down" << QStringList {"load", "--registers", "3", "--iterations", "2", example} << 2
        << "connect 6";
    QTest::newRow("no command") << "demo" << QStringList {} << 64 << "no command";
    QTest::newRow("unknown command")
        << "demo" << QStringList {"fly"} << 64 << "unknown command 'fly'";
    QTest::newRow("nothing to run") << "demo" << QStringList {"run"} << 64 << "name the requests";
    QTest::newRow("set without =")
        << "demo" << QStringList {"run", "--set", "x", query} << 64 << "'x' is not KEY=VALUE";
    QTest::newRow("unknown option")
        << "demo" << QStringList {"run", "--bogus", query} << 64 << "bogus";
    QTest::newRow("no such config")
        << "" << QStringList {"run", "--config", "/nonexistent/dir", query} << 64
        << "no such directory";
    QTest::newRow("zero registers")
        << "demo" << QStringList {"load", "--registers", "0", "--iterations", "1", example} << 64
        << "--registers";
    QTest::newRow("negative rate")
        << "demo"
        << QStringList {"load", "--registers", "2", "--iterations", "1", "--rate", "-5", example}
        << 64 << "--rate";
    QTest::newRow("iterations and duration")
        << "demo"
        << QStringList {"load", "--registers", "2", "--iterations", "1", "--duration", "1", example}
        << 64 << "either --iterations or --duration";
    QTest::newRow("merge nothing") << "demo" << QStringList {"merge"} << 64 << "name the reports";
    QTest::newRow("load names the address it could not reach")
        << "down" << QStringList {"load", "--registers", "1", "--iterations", "1", example} << 2
        << QStringLiteral("could not connect to 127.0.0.1:%1: ").arg(m_refused.port());
    // The config points at the refused port, so exit code 0 shows that --service took its place.
    QTest::newRow("service from the command line")
        << "down"
        << QStringList {"run", zhang, "--service",
                        QStringLiteral("127.0.0.1:%1").arg(m_service.port()), query}
        << 0 << "";
    QTest::newRow("service without a port")
        << "demo" << QStringList {"run", zhang, "--service", "127.0.0.1", query} << 64
        << "--service 127.0.0.1: give HOST:PORT";
    QTest::newRow("options before the command")
        << "demo" << QStringList {zhang, "--expect", "member.name=张三", "run", query} << 0 << "";
    QTest::newRow("version") << "demo" << QStringList {"--version"} << 0 << "lumora-pos-cli ";
    QTest::newRow("help-all") << "demo" << QStringList {"load", "--help-all"} << 0
                              << "--arrival-rate";
    QTest::newRow("zero threads") << "demo"
                                  << QStringList {"load", "--registers", "2", "--iterations",
                                                  "1",    "--threads",   "0", example}
                                  << 64 << "--threads needs";
    QTest::newRow("arrival rate with registers")
        << "demo" << QStringList {"load", "--registers", "2", "--arrival-rate",
                                  "5",    "--duration",  "1", example}
        << 64 << "--arrival-rate takes --duration and --max-registers";
    QTest::newRow("arrival rate without duration")
        << "demo" << QStringList {"load", "--arrival-rate", "5", example} << 64
        << "--arrival-rate needs --duration";
    const QStringList loadData {"load", "--registers", "2", "--iterations", "1", "--data"};
    // The data rows run on the fake config: the file has to be refused before any request goes
    // out, and the connection count of that service is checked in later tests.
    QTest::newRow("data with a ragged row")
        << "fake" << QStringList(loadData) + QStringList {m_files.filePath("ragged.csv"), example}
        << 2 << "ragged.csv line 3: 1 values where the header names 2";
    QTest::newRow("data with a byte order mark")
        << "fake" << QStringList(loadData) + QStringList {m_files.filePath("bom.csv"), example} << 2
        << "byte order mark";
    QTest::newRow("data without rows")
        << "fake" << QStringList(loadData) + QStringList {m_files.filePath("header.csv"), example}
        << 2 << "header.csv has a header row and no rows";
    // The example is no load report at all, yet the complaint is about the repeated name, with
    // code 64 and not 2, so the names are compared before the contents are judged.
    QTest::newRow("merge of the same file twice")
        << "demo" << QStringList {"merge", example, example} << 64 << "given twice";
#ifdef Q_OS_UNIX
    // /dev/zero never ends, so the reader has to stop at its limit instead of reading to the end
    // of the file.
    QTest::newRow("endless scenario")
        << "fake" << QStringList {"load", "--registers", "1", "--iterations", "1", "/dev/zero"} << 2
        << "/dev/zero is larger than 16 MiB";
#endif
}

void TestCli::exitCodes()
{
    QFETCH(QString, config);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    // --config is added at the end so that the command stays where the row put it. Rows without
    // arguments or with an empty config are left as they are, and merge gets none, as it works on
    // report files alone.
    if (!config.isEmpty() && !arguments.isEmpty() && arguments.first() != QLatin1String("merge"))
        arguments << QStringLiteral("--config") << dir(config);
    const CliRun run = CliRun::of(arguments);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.err + run.out));
    // An empty message is found in any output, so rows without one are judged by the exit code
    // alone. Both streams are searched, so the rows need not say where a message goes.
    QVERIFY2((run.err + run.out).contains(message), qPrintable(run.err + run.out));
}

void TestCli::malformedScenarioSendsNothing_data()
{
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<QString>("message");

    // A valid step that comes first in the rows that name step 2. It would reach the service if
    // the CLI sent steps as it read them instead of checking the whole scenario first.
    const QByteArray first = "{\"send\": \"ReqPOS_刷新会员\"}, ";
    QTest::newRow("unknown field")
        << "[" + first + "{\"send\": \"pay_balance\", \"expext\": {}}]"
        << "step 2: \"expext\" is not a field of a step (send, raw, comment, input, set, expect, "
           "capture)";
    QTest::newRow("input not an object")
        << "[" + first + "{\"send\": \"pay_balance\", \"input\": [1]}]"
        << "step 2: \"input\"";
    QTest::newRow("set holding an object")
        << "[" + first + "{\"send\": \"pay_balance\", \"set\": {\"a\": {}}}]"
        << "step 2: \"set\"";
    QTest::newRow("send not a string") << "[" + first + "{\"send\": 7}]"
                                       << "step 2: \"send\"";
    QTest::newRow("unknown template") << "[" + first + "{\"send\": \"pay_nothing\"}]"
                                      << "step 2: \"send\": unknown template";
    QTest::newRow("a step that is no object") << "[" + first + "3]"
                                              << "step 2: a step must be";
    QTest::newRow("not a list") << QByteArray("{\"send\": \"pay_balance\"}")
                                << "a non-empty JSON list";
    QTest::newRow("not JSON") << QByteArray("[{\"send\": ") << "not JSON";
    QTest::newRow("send and raw") << "[" + first + "{\"send\": \"pay_balance\", \"raw\": \"{}\"}]"
                                  << "step 2: \"raw\" cannot go with \"send\"";
    QTest::newRow("neither send nor raw") << "[" + first + "{\"comment\": \"pay\"}]"
                                          << "step 2: \"send\" or \"raw\" must be given";
    QTest::newRow("raw empty") << "[" + first + "{\"raw\": \"\"}]"
                               << "step 2: \"raw\" must be a non-empty string";
    QTest::newRow("raw not a string") << "[" + first + "{\"raw\": {\"action\": \"pay\"}}]"
                                      << "step 2: \"raw\" must be a non-empty string";
    QTest::newRow("comment not a string on send")
        << "[" + first + "{\"send\": \"pay_balance\", \"comment\": 5}]"
        << "step 2: \"comment\" must be a string";
    QTest::newRow("comment not a string on raw")
        << "[" + first + "{\"raw\": \"{}\", \"comment\": [\"a\"]}]"
        << "step 2: \"comment\" must be a string";
    // A JSON object holds one value per key, so after an ordinary parse one of the two would be
    // gone without notice; the repetition has to be found in the text.
    QTest::newRow("repeated key") << "[" + first
            + "{\"send\": \"pay_balance\", \"expect\": {\"a\": 1, \"a\": 2}}]"
                                  << "step 2: the key \"a\" is given twice";
}

void TestCli::malformedScenarioSendsNothing()
{
    QFETCH(QByteArray, scenario);
    QFETCH(QString, message);

    const QString file = scenarioFile(QStringLiteral("malformed.json"), scenario);
    // Both commands have to refuse the scenario alike. load is given registers and iterations as
    // well, so that the scenario is the one thing wrong with the call.
    for (const QString &command : {QStringLiteral("scenario"), QStringLiteral("load")}) {
        QStringList arguments {command, QStringLiteral("--config"), m_fake.path(), file};
        if (command == QLatin1String("load"))
            arguments << QStringLiteral("--registers=2") << QStringLiteral("--iterations=1");
        const CliRun run = CliRun::of(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
    }
    QCOMPARE(m_untouched.connectionCount(), 0);
}

// A raw step's text goes out as its UTF-8 bytes: no variable expanded, no
// comment removed, nothing trimmed, behind the header only where the
// settings frame requests.
void TestCli::rawStepSendsItsBytes_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("framed");

    for (const QString &command : {QStringLiteral("scenario"), QStringLiteral("load")}) {
        QTest::addRow("%s, framed", qPrintable(command)) << command << true;
        QTest::addRow("%s, unframed", qPrintable(command)) << command << false;
    }
}

void TestCli::rawStepSendsItsBytes()
{
    QFETCH(QString, command);
    QFETCH(bool, framed);

    FakeService service;
    service.answer(R"({"statusCode": 100})");
    TempConfig config;
    QVERIFY(config.copyExample(
        service.port(),
        {{QStringLiteral("WaitReadTime"), 1}, {QStringLiteral("NeedSocketHeader"), framed}}));
    // Each of these would change if the text were treated as a template: the blank in front, the
    // comment, the two variables and the newline at the end. The step even sets x, so %SESSION_x%
    // would have a value to take.
    const QString raw = QStringLiteral(" {\"action\": \"member_query\", /* 会员 */\n"
                                       "  \"mobile\": \"%SESSION_x%\", \"pos_id\": "
                                       "\"%SETTING_pos_id%\"}\n");
    const QJsonArray steps {QJsonObject {
        {QStringLiteral("raw"), raw},
        {QStringLiteral("comment"), QStringLiteral("sent as it stands")},
        {QStringLiteral("set"), QJsonObject {{QStringLiteral("x"), QStringLiteral("13800000001")}}},
    }};
    const QString file = scenarioFile(QStringLiteral("raw.json"), QJsonDocument(steps).toJson());

    QStringList arguments {command, QStringLiteral("--config"), config.path(), file};
    if (command == QLatin1String("load"))
        arguments << QStringLiteral("--registers=1") << QStringLiteral("--iterations=1");
    const CliRun run = CliRun::of(arguments);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
    QVERIFY2(run.out.contains(QLatin1String("1 raw")), qPrintable(run.out));
    QCOMPARE(service.requests().size(), 1);
    QCOMPARE(service.requests().at(0), framed ? Exchange::withHeader(raw.toUtf8()) : raw.toUtf8());
}

// A step that expects a status code of its own is judged by it, so a
// refusal can pass; what it keeps of the reply is kept all the same.
void TestCli::statusExpectationJudges_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QJsonObject>("expect");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // A refusal that still carries a yb_id, so the test can check that values are kept from a
    // reply whose status is not 100.
    const QByteArray refused = R"({"statusCode": 300, "msg": "refused", "yb_id": "YB9"})";
    QTest::newRow("refusal expected")
        << refused << QJsonObject {{"statusCode", 300}} << 0 << QString();
    QTest::newRow("refusal not expected") << refused << QJsonObject() << 1 << "status 300, not 100";
    // Expecting some other member does not lift the rule that the status must be 100; only an
    // expectation on the status itself does.
    QTest::newRow("another member expected only")
        << refused << QJsonObject {{"msg", "refused"}} << 1 << "status 300, not 100";
    QTest::newRow("another status expected") << refused << QJsonObject {{"statusCode", 100}} << 1
                                             << "expected statusCode = 100, got 300";
    // Both spellings of the status member count, in the reply and in the expectation.
    QTest::newRow("status_code expected") << QByteArray(R"({"status_code": 300, "yb_id": "YB9"})")
                                          << QJsonObject {{"status_code", 300}} << 0 << QString();
    QTest::newRow("success expected") << QByteArray(R"({"statusCode": 100, "yb_id": "YB9"})")
                                      << QJsonObject {{"statusCode", 100}} << 0 << QString();
}

void TestCli::statusExpectationJudges()
{
    QFETCH(QByteArray, reply);
    QFETCH(QJsonObject, expect);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    FakeService service;
    service.answer(reply).answer(R"({"statusCode": 100})");
    TempConfig config;
    QVERIFY(prepareConfig(config, service.port()));
    QVERIFY(config.writeFile(QStringLiteral("pay_small.json"),
                             R"({"action": "pay", "order_amount": 100})"));
    // Sends back what the session holds: kept was named in the step's capture, yb_id was taken
    // from the reply without being named.
    QVERIFY(config.writeFile(QStringLiteral("echo_kept.json"),
                             "{\"kept\": \"%SESSION_kept%\",\n"
                             " \"member\": \"%SESSION_yb_id%\"}"));
    QJsonObject pay {{QStringLiteral("send"), QStringLiteral("pay_small")},
                     {QStringLiteral("capture"),
                      QJsonObject {{QStringLiteral("kept"), QStringLiteral("yb_id")}}}};
    // Without an expect field the step falls under the plain rule of status 100; the row with an
    // empty object tests that.
    if (!expect.isEmpty())
        pay.insert(QStringLiteral("expect"), expect);
    const QJsonArray steps {pay,
                            QJsonObject {{QStringLiteral("send"), QStringLiteral("echo_kept")}}};
    const QString file = scenarioFile(QStringLiteral("status.json"), QJsonDocument(steps).toJson());

    const CliRun run
        = CliRun::of({QStringLiteral("scenario"), QStringLiteral("--config"), config.path(), file});
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.err + run.out));
    QVERIFY2(run.out.contains(message), qPrintable(run.out));
    // A failed step ends the scenario, so the second request must not have been sent and there is
    // no echo to look at.
    if (exitCode != 0) {
        QCOMPARE(service.requests().size(), 1);
        return;
    }
    QCOMPARE(service.requests().size(), 2);
    // The example frames its requests.
    const QJsonObject echoed
        = QJsonDocument::fromJson(service.requests().at(1).mid(Exchange::HeaderSize)).object();
    QCOMPARE(echoed.value(QStringLiteral("kept")).toString(), QStringLiteral("YB9"));
    QCOMPARE(echoed.value(QStringLiteral("member")).toString(), QStringLiteral("YB9"));
}

// What a pay reply holds reaches the refund after it through --capture,
// and the member id through the reply alone, as the register keeps it.
void TestCli::captureCarriesToNextName()
{
    // Three requests in one run share a session: the query brings the member, pay_balance pays
    // 100, and refund_captured is built from the two captured values. The order of the names is
    // the order of sending, so each can use what the ones before it left.
    const CliRun run = CliRun::of(
        {QStringLiteral("run"), QStringLiteral("--compact"), QStringLiteral("--config"),
         m_demo.path(), QStringLiteral("--input=手机号=13800000002"),
         QStringLiteral("--set=order_amount=100"), QStringLiteral("--set=paid_amount=0"),
         QStringLiteral("--set=undis_amount=0"), QStringLiteral("--set=products=[]"),
         QStringLiteral("--set=pay_ids=[]"),
         QStringLiteral("--capture=pay_transId=payment.yb_transId"),
         QStringLiteral("--capture=refund_amount=payment.paid_total_amount"),
         QStringLiteral("ReqPOS_手机号查会员"), QStringLiteral("pay_balance"),
         QStringLiteral("refund_captured")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
    const QStringList replies = run.out.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(replies.size(), 3);
    const QJsonObject pay = QJsonDocument::fromJson(replies.at(1).toUtf8()).object();
    // No argument names the member id; the pay reply shows that it came from the query's reply.
    QCOMPARE(pay.value(QStringLiteral("yb_id")).toString(), QStringLiteral("YB10002"));
    const QJsonObject refund = QJsonDocument::fromJson(replies.at(2).toUtf8())
                                   .object()
                                   .value(QStringLiteral("refund"))
                                   .toObject();
    QCOMPARE(refund.value(QStringLiteral("refund_amount")).toInt(), 100);
    QCOMPARE(refund.value(QStringLiteral("yb_transId")),
             pay.value(QStringLiteral("payment")).toObject().value(QStringLiteral("yb_transId")));
    // 100 paid and 100 refunded leave the member at the 1000 it started with, which
    // loadKeepsLedgerConsistent() counts on later.
    QCOMPARE(balanceOf(QStringLiteral("13800000002")), 1000);
}

void TestCli::junitReport_data()
{
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("cases"); // per step: passed, failure, error or skipped

    // The failing rows are made from the example by replacing a piece of its text. If the piece
    // were not there, replace() would change nothing, all steps would pass and the row would fail,
    // so such a row cannot pass by accident.
    QFile example(QStringLiteral(POS_EXAMPLE_DIR "/scenario_member_pay_refund.json"));
    QVERIFY(example.open(QIODevice::ReadOnly));
    const QByteArray json = example.readAll();
    QTest::newRow("all pass") << json << 0 << QStringList {"passed", "passed", "passed"};
    QByteArray wrongMember = json;
    wrongMember.replace("\"member.yb_id\": \"YB10001\"", "\"member.yb_id\": \"YB99999\"");
    QTest::newRow("first fails, rest skipped")
        << wrongMember << 1 << QStringList {"failure", "skipped", "skipped"};
    // Without its input the first request cannot be built: that is an error with code 2, while a
    // reply judged wrong, as in the row above, is a failure with code 1.
    QByteArray missingInput = json;
    missingInput.replace("\"input\": {\"手机号\": \"13800000001\"},", "");
    QTest::newRow("first cannot be made")
        << missingInput << 2 << QStringList {"error", "skipped", "skipped"};
}

void TestCli::junitReport()
{
    QFETCH(QByteArray, scenario);
    QFETCH(int, exitCode);
    QFETCH(QStringList, cases);

    // The name matters: the suite is named after the file without its extension, as checked below.
    const QString file = scenarioFile(QStringLiteral("member_pay_refund.json"), scenario);
    const QString junit = m_files.filePath(QStringLiteral("junit.xml"));
    QFile::remove(junit);
    const CliRun run = CliRun::of({QStringLiteral("scenario"), QStringLiteral("--config"),
                                   m_demo.path(), QStringLiteral("--junit"), junit, file});
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.err + run.out));

    QFile xml(junit);
    QVERIFY(xml.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&xml);
    // seen, names and timestamps grow together, one entry per testcase, so an index stands for the
    // same step in each of them.
    QStringList seen;
    QStringList names;
    QList<QDateTime> timestamps;
    QList<int> withExchange; // the cases with a request and reply
    QXmlStreamAttributes suite;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("testsuite")) {
            suite = reader.attributes();
        } else if (reader.name() == QLatin1String("testcase")) {
            names << reader.attributes().value(QStringLiteral("name")).toString();
            QVERIFY(reader.attributes().hasAttribute(QStringLiteral("time")));
            timestamps << QDateTime::fromString(
                reader.attributes().value(QStringLiteral("timestamp")).toString(), Qt::ISODate);
            // A case without a child that says otherwise has passed, so this is where it starts; a
            // failure, error or skipped element inside the case replaces it below.
            seen << QStringLiteral("passed");
        } else if (reader.name() == QLatin1String("system-out")) {
            const QString text = reader.readElementText();
            QVERIFY2(text.startsWith(QStringLiteral("request:\n{"))
                         && text.contains(QStringLiteral("\nreply:\n{")),
                     qPrintable(text));
            // The index of the case that is open now, as the element belongs to the testcase read
            // last.
            withExchange << seen.size() - 1;
        } else if (reader.name() == QLatin1String("failure")
                   || reader.name() == QLatin1String("error")
                   || reader.name() == QLatin1String("skipped")) {
            seen.last() = reader.name().toString();
            if (reader.name() != QLatin1String("skipped"))
                QVERIFY(!reader.attributes().value(QStringLiteral("message")).isEmpty());
        }
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(seen, cases);
    QCOMPARE(names, (QStringList {"1 ReqPOS_手机号查会员", "2 pay_balance", "3 refund_balance"}));
    // What ran has its time and its exchange; what was skipped neither.
    for (int i = 0; i < cases.size(); ++i) {
        const bool ran = cases.at(i) != QLatin1String("skipped");
        QCOMPARE(timestamps.at(i).isValid(), ran);
        // Ten minutes allow for a slow machine and still catch a stamp in the wrong time zone,
        // which would usually be off by more.
        if (ran)
            QVERIFY(qAbs(timestamps.at(i).secsTo(QDateTime::currentDateTimeUtc())) < 600);
        // An error case ran but made no request, so it has a time and no exchange: with error,
        // skipped, skipped one timestamp is valid and withExchange is empty.
        QCOMPARE(withExchange.contains(i), ran && cases.at(i) != QLatin1String("error"));
    }
    QCOMPARE(suite.value(QStringLiteral("name")).toString(), QStringLiteral("member_pay_refund"));
    QCOMPARE(suite.value(QStringLiteral("tests")).toInt(), 3);
    QCOMPARE(suite.value(QStringLiteral("failures")).toInt(),
             cases.count(QStringLiteral("failure")));
    QCOMPARE(suite.value(QStringLiteral("errors")).toInt(), cases.count(QStringLiteral("error")));
    QCOMPARE(suite.value(QStringLiteral("skipped")).toInt(),
             cases.count(QStringLiteral("skipped")));
}

// Two runs' histograms added up are the histogram of one run of both, to
// the count in every bucket, so every percentile read from it is exact.
void TestCli::histogramsAddUpToOneRun()
{
    QRandomGenerator random(19);
    LatencyHistogram first;
    LatencyHistogram second;
    LatencyHistogram both;
    for (int i = 0; i < 20000; ++i) {
        // Fast and slow runs, so that their percentiles differ widely.
        const qint64 fast = random.bounded(50, 5000);
        const qint64 slow = random.bounded(2000, 3000000);
        first.record(fast);
        second.record(slow);
        both.record(fast);
        both.record(slow);
    }
    LatencyHistogram merged = first;
    merged.add(second);
    QVERIFY(merged == both);
    // Equal buckets must give equal percentiles. The check after the loop shows what averaging
    // would do: medians of about 2.5 ms and 1.5 s average to some 750 ms, while the true median of
    // both runs lies near 5 ms, where the fast values end.
    for (double percent : {50.0, 90.0, 99.0, 99.9})
        QCOMPARE(merged.percentile(percent), both.percentile(percent));
    // An average of the two runs' medians would be far from the true one.
    QVERIFY(qAbs((first.percentile(50) + second.percentile(50)) / 2 - both.percentile(50))
            > 100000);

    LatencyHistogram readBack;
    QVERIFY(LatencyHistogram::fromJson(both.toJson(), &readBack));
    QVERIFY(readBack == both);
    // Every bucket's upper edge is within about 3 % of the values it holds.
    for (qint64 us : {qint64(0), qint64(63), qint64(64), qint64(1000), qint64(123456789)}) {
        // The bound allows 1/32 and one more: for 1000 µs the upper edge may lie between 1000 and
        // 1000 + 31 + 1 = 1032, for 0 at 0 or 1.
        const qint64 edge = LatencyHistogram::bucketUpperEdge(LatencyHistogram::bucketOf(us));
        QVERIFY(edge >= us && edge <= us + us / 32 + 1);
    }
}

// Each register expands with its own session, its own answers and the
// settings it was given, and leaves the store's session and prompt alone.
void TestCli::registerSessionsKeepApart()
{
    const QJsonObject settings {{QStringLiteral("operator_id"), QStringLiteral("op")},
                                {QStringLiteral("store_id"), QStringLiteral("st")},
                                {QStringLiteral("pos_id"), QStringLiteral("p")},
                                {QStringLiteral("ip"), QStringLiteral("10.9.9.9")}};
    // Kept as a copy, since Setting::settings() gives access to the one object shared by the
    // process and the next line replaces it.
    const QJsonObject storeSettings = Setting::settings();
    Setting::settings() = QJsonObject {{QStringLiteral("ip"), QStringLiteral("10.0.0.1")}};
    *Setting::session() = {{QStringLiteral("k"), QStringLiteral("global")}};
    const QMap<QString, QVariant> globalSession = *Setting::session();
    QStringList globallyAsked;
    // This prompt only notes who asks. A register that fell back on it for the missing input would
    // leave a key in globallyAsked, which must end up empty.
    Setting::setInputPrompt([&globallyAsked](const QString &key, QString *) {
        globallyAsked << key;
        return false;
    });
    // A failed QCOMPARE returns from the function at once, so a guard puts the settings and the
    // prompt back; otherwise the tests after it would run with the ones set here.
    const auto restore = qScopeGuard([&storeSettings] {
        Setting::settings() = storeSettings;
        OperatorPrompt::install();
    });

    RegisterSession first(settings, {{QStringLiteral("code"), QStringLiteral("111")}});
    RegisterSession second(settings, {{QStringLiteral("code"), QStringLiteral("222")}});
    // The value is itself a variable. It has to be expanded with the register's own input, so that
    // k is 111 in the first session and 222 in the second.
    const QMap<QString, QString> sets {{QStringLiteral("k"), QStringLiteral("%INPUT_code%")}};
    first.open(sets, QStringLiteral("R1N1"));
    second.open(sets, QStringLiteral("R2N1"));
    second.values().insert(QStringLiteral("only"), QStringLiteral("second"));

    const QString text
        = QStringLiteral("%SESSION_k%\n%SETTING_ip%\n%SESSION_only%\n%INPUT_missing%");
    QCOMPARE(first.expand(text), QStringLiteral("111\n10.9.9.9\n\n"));
    QCOMPARE(second.expand(text), QStringLiteral("222\n10.9.9.9\nsecond\n"));
    // An input without a value expands to nothing but is remembered. takeMissing() hands the names
    // over and clears them, hence the empty list on the second call.
    QCOMPARE(first.inputs().takeMissing(), QStringList {QStringLiteral("missing")});
    QCOMPARE(second.inputs().takeMissing(), QStringList {QStringLiteral("missing")});
    QCOMPARE(first.inputs().takeMissing(), QStringList());

    // The id starts with operator, store and pos id, here op, st and p, and ends with the text
    // given to open(), so two registers differ in their ids even when the 14 digits between are
    // the same.
    const QRegularExpression transId(QStringLiteral("^opstp\\d{14}R(\\d)N1$"));
    QCOMPARE(transId.match(first.values().value(QStringLiteral("trans_id")).toString()).captured(1),
             QStringLiteral("1"));
    QCOMPARE(
        transId.match(second.values().value(QStringLiteral("trans_id")).toString()).captured(1),
        QStringLiteral("2"));
    QCOMPARE(*Setting::session(), globalSession);
    QCOMPARE(globallyAsked, QStringList());
}

void TestCli::mergedReportsEqualOneReport()
{
    const QString scenario = QStringLiteral(POS_EXAMPLE_DIR "/scenario_member_pay_refund.json");
    QStringList reports;
    // Two runs of different size, so a merge that took one run twice or averaged the two would not
    // give the expected sums.
    for (const QString &registers : {QStringLiteral("3"), QStringLiteral("7")}) {
        reports << m_files.filePath(QStringLiteral("run-%1.json").arg(registers));
        const CliRun run = CliRun::of({QStringLiteral("load"), QStringLiteral("--config"),
                                       m_demo.path(), QStringLiteral("--registers"), registers,
                                       QStringLiteral("--iterations=4"), QStringLiteral("--json"),
                                       reports.last(), scenario});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
    }
    const QString merged = m_files.filePath(QStringLiteral("merged.json"));
    const CliRun run = CliRun::of(
        {QStringLiteral("merge"), QStringLiteral("--json"), merged, reports.at(0), reports.at(1)});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(!run.err.contains(QStringLiteral("warning")), qPrintable(run.err));

    const QJsonObject a = readJson(reports.at(0));
    const QJsonObject b = readJson(reports.at(1));
    const QJsonObject m = readJson(merged);
    // Registers times iterations times the three steps of the scenario: 36 and 84, together 120.
    QCOMPARE(m.value(QStringLiteral("exchanges")).toInt(), 3 * 4 * 3 + 7 * 4 * 3);
    QCOMPARE(m.value(QStringLiteral("registers")).toInt(), 10);
    QCOMPARE(m.value(QStringLiteral("runs")).toInt(), 2);
    LatencyHistogram one;
    LatencyHistogram two;
    LatencyHistogram sum;
    QVERIFY(LatencyHistogram::fromJson(a.value(QStringLiteral("latency")).toObject(), &one));
    QVERIFY(LatencyHistogram::fromJson(b.value(QStringLiteral("latency")).toObject(), &two));
    QVERIFY(LatencyHistogram::fromJson(m.value(QStringLiteral("latency")).toObject(), &sum));
    one.add(two);
    QVERIFY(sum == one);
    QCOMPARE(sum.count(), qint64(120));
    const QJsonArray steps = m.value(QStringLiteral("steps")).toArray();
    QCOMPARE(steps.size(), 3);
    for (int i = 0; i < steps.size(); ++i) {
        LatencyHistogram stepA;
        LatencyHistogram stepB;
        LatencyHistogram stepSum;
        // Picks the histogram of step i; steps are matched by position, which works because both
        // runs had the same scenario.
        const auto histogramOf = [i](const QJsonObject &report) {
            return report.value(QStringLiteral("steps"))
                .toArray()
                .at(i)
                .toObject()
                .value(QStringLiteral("latency"))
                .toObject();
        };
        QVERIFY(LatencyHistogram::fromJson(histogramOf(a), &stepA));
        QVERIFY(LatencyHistogram::fromJson(histogramOf(b), &stepB));
        QVERIFY(LatencyHistogram::fromJson(histogramOf(m), &stepSum));
        stepA.add(stepB);
        QVERIFY(stepSum == stepA);
    }
    // The printed p99 is read from the sum.
    const QString p99 = QString::number(one.percentile(99) / 1000.0, 'f', 2);
    // The fifth value after the word overall is the p99, printed in milliseconds with two
    // decimals, while the histogram counts in microseconds. value() gives an empty string when
    // there are fewer, so a changed table fails the comparison.
    const QString overall = run.out.section(QStringLiteral("overall"), 1).simplified();
    QCOMPARE(overall.split(QLatin1Char(' ')).value(4), p99);

    // The order of the reports does not matter.
    const QString again = m_files.filePath(QStringLiteral("again.json"));
    QCOMPARE(CliRun::of({QStringLiteral("merge"), QStringLiteral("--json"), again, reports.at(1),
                         reports.at(0)})
                 .exitCode,
             0);
    QCOMPARE(readJson(again).value(QStringLiteral("latency")), m.value(QStringLiteral("latency")));
}

void TestCli::mergeRefusesOtherVersions_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");

    QTest::newRow("other version")
        << m_files.filePath(QStringLiteral("other-version.json")) << "a report of version 3";
    QTest::newRow("not a report") << m_files.filePath(QStringLiteral("query.txt"))
                                  << "not a load report";
    QTest::newRow("not JSON") << m_files.filePath(QStringLiteral("service.log")) << "is not JSON";
    QTest::newRow("missing") << m_files.filePath(QStringLiteral("nothing.json")) << "cannot read";
}

void TestCli::mergeRefusesOtherVersions()
{
    QFETCH(QString, file);
    QFETCH(QString, message);

    const QString merged = m_files.filePath(QStringLiteral("refused.json"));
    const CliRun run
        = CliRun::of({QStringLiteral("merge"), QStringLiteral("--json"), merged, file});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(!QFile::exists(merged));
}

// Every payment of the run is refunded in the same scenario, so the books
// must come out where they started.
void TestCli::loadKeepsLedgerConsistent()
{
    const QString report = m_files.filePath(QStringLiteral("ledger.json"));
    // 50 registers with 20 iterations make 1000 runs of three steps against one ledger, so a
    // payment that was lost or refunded twice under load would show in a balance.
    const CliRun run
        = CliRun::of({QStringLiteral("load"), QStringLiteral("--config"), m_demo.path(),
                      QStringLiteral("--registers=50"), QStringLiteral("--iterations=20"),
                      QStringLiteral("--json"), report,
                      QStringLiteral(POS_EXAMPLE_DIR "/scenario_member_pay_refund.json")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
    const QJsonObject json = readJson(report);
    QCOMPARE(json.value(QStringLiteral("exchanges")).toInt(), 50 * 20 * 3);
    QCOMPARE(json.value(QStringLiteral("errors")).toObject(), QJsonObject());
    QCOMPARE(
        json.value(QStringLiteral("latency")).toObject().value(QStringLiteral("count")).toInt(),
        3000);
    QCOMPARE(balanceOf(QStringLiteral("13800000001")), 50000);
    QCOMPARE(balanceOf(QStringLiteral("13800000002")), 1000);
    QCOMPARE(balanceOf(QStringLiteral("13800000003")), 0);
}

void TestCli::interruptedLoadReports_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("twice");
    QTest::addColumn<int>("exitCode");

#ifdef Q_OS_UNIX
    // A run ended by a signal gives 128 plus the signal's number: 130 for SIGINT, which is 2, and
    // 143 for SIGTERM, which is 15.
    QTest::newRow("Ctrl+C") << int(SIGINT) << false << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << false << 143;
    // The second signal may arrive while the first is being dealt with, and must neither cut the
    // report short nor change the exit code.
    QTest::newRow("SIGTERM twice") << int(SIGTERM) << true << 143;
#endif
}

void TestCli::interruptedLoadReports()
{
#ifdef Q_OS_UNIX
    QFETCH(int, signalNumber);
    QFETCH(bool, twice);
    QFETCH(int, exitCode);

    const QString report = m_files.filePath(QStringLiteral("interrupted.json"));
    QFile::remove(report);
    QProcess process;
    // Started by hand, as the test needs the process id while the run is still going; CliRun::of()
    // hands back a finished run.
    process.start(QStringLiteral(POS_CLI),
                  {QStringLiteral("load"), QStringLiteral("--config"), m_demo.path(),
                   QStringLiteral("--registers=5"), QStringLiteral("--duration=30"),
                   QStringLiteral("--rate=200"), QStringLiteral("--json"), report,
                   QStringLiteral(POS_EXAMPLE_DIR "/scenario_member_pay_refund.json")});
    QVERIFY(process.waitForStarted(WaitMs));
    // Meant to let some exchanges be done, which the count below asks for, and far from the 30 s
    // the run would last.
    QTest::qWait(700);
    QCOMPARE(::kill(pid_t(process.processId()), signalNumber), 0);
    if (twice) {
        QTest::qWait(10);
        ::kill(pid_t(process.processId()), signalNumber);
    }
    // WaitMs is 20 s, less than what is left of the 30 s run, so a process that ignored the signal
    // would fail here.
    QVERIFY(process.waitForFinished(WaitMs));
    // A process that a signal kills outright ends as CrashExit; a normal exit shows that the CLI
    // caught it and finished on its own.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("(interrupted)")), qPrintable(out));
    const QJsonObject json = readJson(report);
    QVERIFY(json.value(QStringLiteral("interrupted")).toBool());
    QVERIFY(json.value(QStringLiteral("exchanges")).toInt() > 0);
    // Stopped runs leave their payments open; a new order refunds nothing of them.
    QCOMPARE(json.value(QStringLiteral("errors")).toObject(), QJsonObject());
#else
    QSKIP("Ctrl+C and SIGTERM are sent with a POSIX signal here");
#endif
}

// The runner reports the service's time, not its own queueing: against a
// fixed delay the median lies just above it.
void TestCli::latencyMatchesTheServiceDelay()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    serveReplies(server, 20);
    const QString report = m_files.filePath(QStringLiteral("delay.json"));
    // --service takes the place of the demo service's address, the rest of the config stays. The
    // server answers from this thread's event loop, which has to keep running while the process
    // does.
    const CliRun run = CliRun::of({QStringLiteral("load"), QStringLiteral("--config"),
                                   m_demo.path(), QStringLiteral("--service"),
                                   QStringLiteral("127.0.0.1:%1").arg(server.serverPort()),
                                   QStringLiteral("--registers=50"), QStringLiteral("--duration=1"),
                                   QStringLiteral("--threads=2"), QStringLiteral("--json"), report,
                                   m_files.filePath(QStringLiteral("query-scenario.json"))},
                                  CliRun::Wait::Serving);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
    const QJsonObject latency = readJson(report).value(QStringLiteral("latency")).toObject();
    // At 20 ms each, one register can do about 50 exchanges in the second and 50 registers some
    // 2500; 100 is a low bar that only makes sure the median rests on enough values.
    QVERIFY(latency.value(QStringLiteral("count")).toInt() > 100);
    const double p50 = latency.value(QStringLiteral("p50")).toDouble();
    // In microseconds: no less than the 20 ms the service waits, and at most 10 ms on top for all
    // the rest.
    QVERIFY2(p50 >= 20000 && p50 <= 30000, qPrintable(QString::number(p50)));
    // Connecting is part of it and comes first.
    const QJsonObject connect = readJson(report).value(QStringLiteral("connect")).toObject();
    // Each exchange opens a connection of its own, so both histograms have the same count.
    QCOMPARE(connect.value(QStringLiteral("count")), latency.value(QStringLiteral("count")));
    QVERIFY(connect.value(QStringLiteral("p50")).toDouble() < p50);
}

// A service that stops for a second holds up every request due meanwhile;
// on a schedule each of them counts the wait.
void TestCli::arrivalRateSeesAStall()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    serveReplies(server, 0, 1000);
    TempConfig patient;
    // The stall of one second must not run into the reply wait, or the held-up requests would
    // count as errors; so the wait is longer than the one in the shared configs.
    QVERIFY(patient.copyExample(server.serverPort(), {{QStringLiteral("WaitReadTime"), 5}}));
    const QString report = m_files.filePath(QStringLiteral("stall.json"));
    // 50 arrivals a second for 2 s are 100 slots, and 200 registers are enough for all of them, so
    // none is dropped. The one due 0.2 s into the stall waits about 0.8 s, and some 25 fall into
    // its first half and wait over 0.5 s, so the p99 has to reach 500000 µs. Measured from the
    // late sending instead of from the slot, that wait would be hidden.
    const CliRun run
        = CliRun::of({QStringLiteral("load"), QStringLiteral("--config"), patient.path(),
                      QStringLiteral("--arrival-rate=50"), QStringLiteral("--duration=2"),
                      QStringLiteral("--max-registers=200"), QStringLiteral("--json"), report,
                      m_files.filePath(QStringLiteral("query-scenario.json"))},
                     CliRun::Wait::Serving);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
    const QJsonObject json = readJson(report);
    QCOMPARE(json.value(QStringLiteral("dropped")).toInt(), 0);
    const QJsonObject latency = json.value(QStringLiteral("latency")).toObject();
    QVERIFY(latency.value(QStringLiteral("count")).toInt() >= 80);
    QVERIFY2(latency.value(QStringLiteral("p99")).toDouble() >= 500000, qPrintable(run.out));
}

void TestCli::durationBoundsTheRun_data()
{
    QTest::addColumn<QString>("rate");

    // Slots far beyond the duration: the first is at the start, no later one comes.
    QTest::newRow("one in a billion seconds") << QStringLiteral("1e-9");
    QTest::newRow("one in ten seconds") << QStringLiteral("0.1");
}

void TestCli::durationBoundsTheRun()
{
    QFETCH(QString, rate);

    const QString report = m_files.filePath(QStringLiteral("bounded.json"));
    // The schedule is shared by the registers: with three of them and one slot there is one
    // exchange, not three. At 1e-9 the next slot is a billion seconds away, more milliseconds than
    // a 32-bit integer can hold, and the run still has to end after its 2 s.
    const CliRun run
        = CliRun::of({QStringLiteral("load"), QStringLiteral("--config"), m_demo.path(),
                      QStringLiteral("--registers=3"), QStringLiteral("--duration=2"),
                      QStringLiteral("--rate"), rate, QStringLiteral("--json"), report,
                      m_files.filePath(QStringLiteral("query-scenario.json"))});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
    QCOMPARE(readJson(report).value(QStringLiteral("exchanges")).toInt(), 1);
}

void TestCli::thresholdsGateTheExit_data()
{
    QTest::addColumn<QStringList>("thresholds");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("failing"); // the one named as failed, or the refusal

    // A threshold says what has to hold, with or without a step in front. A step may be named by
    // its template alone or with its number, as the next row does.
    QTest::newRow("all pass") << QStringList {"p99<20s",   "p50<=20s",
                                              "max<20s",   "errors<0.1%",
                                              "rate>=1/s", "ReqPOS_手机号查会员:p99<20s"}
                              << 0 << "";
    QTest::newRow("one fails") << QStringList {"p99<20s", "1 ReqPOS_手机号查会员:p50<1us"} << 1
                               << "1 ReqPOS_手机号查会员:p50<1us";
    // A run without errors does not meet errors>0, so the threshold fails although the load went
    // well.
    QTest::newRow("errors counted") << QStringList {"errors>0"} << 1 << "errors>0";
    QTest::newRow("malformed") << QStringList {"p99<<5ms"} << 64 << "p99<<5ms";
    QTest::newRow("unknown metric") << QStringList {"p42<5ms"} << 64 << "p42<5ms";
    QTest::newRow("time without unit") << QStringList {"p99<5"} << 64 << "not a unit of p99";
    QTest::newRow("unknown step") << QStringList {"pay_nothing:p99<5ms"} << 64
                                  << "no step 'pay_nothing'";
}

void TestCli::thresholdsGateTheExit()
{
    QFETCH(QStringList, thresholds);
    QFETCH(int, exitCode);
    QFETCH(QString, failing);

    const QString report = m_files.filePath(QStringLiteral("thresholds.json"));
    // The rows with 64 check that no report was written, so one from an earlier row must be out of
    // the way.
    QFile::remove(report);
    QStringList arguments {QStringLiteral("load"),
                           QStringLiteral("--config"),
                           m_demo.path(),
                           QStringLiteral("--registers=2"),
                           QStringLiteral("--iterations=3"),
                           QStringLiteral("--json"),
                           report,
                           m_files.filePath(QStringLiteral("query-scenario.json"))};
    for (const QString &threshold : thresholds)
        arguments << QStringLiteral("--threshold") << threshold;
    const CliRun run = CliRun::of(arguments);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.err + run.out));
    if (exitCode == 64) {
        QVERIFY2(run.err.contains(failing), qPrintable(run.err));
        QVERIFY(!QFile::exists(report));
        return;
    }
    QStringList failed;
    const QJsonArray verdicts = readJson(report).value(QStringLiteral("thresholds")).toArray();
    QCOMPARE(verdicts.size(), thresholds.size());
    for (const QJsonValue &verdict : verdicts) {
        if (!verdict.toObject().value(QStringLiteral("passed")).toBool())
            failed << verdict.toObject().value(QStringLiteral("expression")).toString();
    }
    QCOMPARE(failed, failing.isEmpty() ? QStringList() : QStringList {failing});
    if (!failing.isEmpty())
        QVERIFY2(run.out.contains(QStringLiteral("threshold %1 FAILED").arg(failing)),
                 qPrintable(run.out));
}

// Each thread runs its share; the shares' reports add up to the whole, to
// the count in every bucket.
void TestCli::threadSharesAddUpToTheWhole()
{
    // The load runs in this process here, so the demo config has to be in use before
    // Setting::settings() is read for the target.
    m_demo.use();
    Scenario scenario;
    QString error;
    QVERIFY2(
        scenario.load(QStringLiteral(POS_EXAMPLE_DIR "/scenario_member_pay_refund.json"), &error),
        qPrintable(error));
    LoadPlan plan;
    plan.steps = scenario.steps();
    plan.target = Exchange::targetFrom(Setting::settings());
    plan.registers = 7;
    plan.iterations = 2;
    plan.runId = QStringLiteral("T");
    // 7 registers on 3 threads make two shares of 2 and one of 3. Each share starts where the one
    // before it ended, so the register numbers have no gap and no overlap.
    const QVector<LoadPlan> shares = LoadThreads::split(plan, 3);
    QCOMPARE(shares.size(), 3);
    int registers = 0;
    for (const LoadPlan &share : shares) {
        QCOMPARE(share.firstRegister, registers);
        QVERIFY(share.registers == 2 || share.registers == 3);
        registers += share.registers;
    }
    QCOMPARE(registers, 7);

    LoadThreads run(plan, 3, {{QStringLiteral("手机号"), QStringLiteral("13800000001")}});
    // The spy is connected before start(), so the signal cannot be missed.
    QSignalSpy finished(&run, &LoadThreads::finished);
    run.start();
    QVERIFY(finished.wait(WaitMs));
    const LoadReport &whole = run.report();
    QCOMPARE(whole.exchanges(), qint64(7 * 2 * 3));
    QCOMPARE(whole.errors(), qint64(0));
    QCOMPARE(whole.threads(), 3);
    QCOMPARE(run.progress().exchanges.load(), whole.exchanges());
    qint64 exchanges = 0;
    LatencyHistogram latency;
    LatencyHistogram connect;
    for (const LoadReport &share : run.shares()) {
        QVERIFY(share.exchanges() > 0);
        exchanges += share.exchanges();
        latency.add(share.latency());
        connect.add(share.connect());
    }
    QCOMPARE(exchanges, whole.exchanges());
    QVERIFY(latency == whole.latency());
    QVERIFY(connect == whole.connect());
    QCOMPARE(whole.latency().count(), whole.exchanges());
}

// The four samples make a report that agrees with itself for 4 exchanges and 1 error; the
// arguments are written into the JSON afterwards, so they can be numbers that four samples would
// not give. The step's latency keeps its four values whatever is passed.
QJsonObject TestCli::sampleReport(qint64 exchanges, qint64 errors)
{
    LoadReport report({QStringLiteral("1 pay_balance")});
    report.start(1000, 2);
    for (int i = 0; i < 4; ++i) {
        LoadReport::Sample sample;
        sample.connectUs = 100;
        sample.firstByteUs = 900;
        sample.totalUs = 1000 + i;
        sample.kind = i == 0 ? QStringLiteral("status") : QString();
        report.record(0, sample);
    }
    report.finish(3000, false);
    QJsonObject json = report.toJson();
    QJsonArray steps = json.value(QStringLiteral("steps")).toArray();
    QJsonObject step = steps.at(0).toObject();
    step.insert(QStringLiteral("exchanges"), double(exchanges));
    step.insert(QStringLiteral("errors"), QJsonObject {{QStringLiteral("status"), double(errors)}});
    steps.replace(0, step);
    json.insert(QStringLiteral("steps"), steps);
    return json;
}

void TestCli::mergeRefusesForgedNumbers_data()
{
    QTest::addColumn<QJsonObject>("forged");
    QTest::addColumn<bool>("twice"); // the forged file merged with itself, under two names
    QTest::addColumn<QString>("field");

    const QJsonObject fine = sampleReport(4, 1);
    const auto with = [](QJsonObject json, const QString &key, const QJsonValue &value) {
        json.insert(key, value);
        return json;
    };
    // The levels are taken out, changed and put back from the inside out, because value() and
    // toObject() give copies and not references into the report.
    const auto inLatency
        = [&with](const QJsonObject &json, const QString &key, const QJsonValue &value) {
              QJsonArray steps = json.value(QStringLiteral("steps")).toArray();
              QJsonObject step = steps.at(0).toObject();
              step.insert(QStringLiteral("latency"),
                          with(step.value(QStringLiteral("latency")).toObject(), key, value));
              steps.replace(0, step);
              return with(json, QStringLiteral("steps"), steps);
          };
    // 1e18 errors are also more than the 4 exchanges, but the message names the errors field, so
    // the range of a number is checked before it is compared with others.
    QTest::newRow("error count beyond a count")
        << sampleReport(4, qint64(1e18)) << false << "steps[0].errors.status";
    QJsonObject huge = sampleReport(4, 1);
    QJsonArray steps = huge.value(QStringLiteral("steps")).toArray();
    QJsonObject step = steps.at(0).toObject();
    // Far beyond any 64-bit integer; converting such a double is undefined in C++, so the range
    // has to be checked on the double.
    step.insert(QStringLiteral("errors"), QJsonObject {{QStringLiteral("status"), 1e300}});
    steps.replace(0, step);
    QTest::newRow("1e300 errors") << with(huge, QStringLiteral("steps"), steps) << false
                                  << "steps[0].errors.status";
    step.insert(QStringLiteral("errors"), QJsonObject {{QStringLiteral("status"), 0.5}});
    steps.replace(0, step);
    QTest::newRow("fractional errors")
        << with(huge, QStringLiteral("steps"), steps) << false << "steps[0].errors.status";
    QTest::newRow("more errors than exchanges")
        << sampleReport(4, 5) << false << "steps[0].exchanges";
    QTest::newRow("negative registers")
        << with(fine, QStringLiteral("registers"), -3) << false << "field registers";
    // Just under the largest qint64, about 9.22e18: the number would fit the type, so it takes a
    // lower limit on counts to refuse it.
    QTest::newRow("9.2e18 exchanges")
        << sampleReport(qint64(9.2e18), 1) << false << "steps[0].exchanges";
    // Each file alone is within MaxCount. Twice MaxCount / 2 + 1 is more than MaxCount, so only
    // the addition can refuse it.
    QTest::newRow("sum beyond a count")
        << sampleReport(LatencyHistogram::MaxCount / 2 + 1, 1) << true << "more than a report";
    QTest::newRow("bucket of 9.3e18")
        << inLatency(fine, QStringLiteral("buckets"), QJsonArray {QJsonArray {5, 9.3e18}}) << false
        << "steps[0].latency.buckets";
    QTest::newRow("count beside its buckets")
        << inLatency(fine, QStringLiteral("count"), 5) << false << "steps[0].latency.count";
    QTest::newRow("negative start")
        << with(fine, QStringLiteral("startedMs"), -1) << false << "field startedMs";
}

void TestCli::mergeRefusesForgedNumbers()
{
    QFETCH(QJsonObject, forged);
    QFETCH(bool, twice);
    QFETCH(QString, field);

    const QString fine = m_files.filePath(QStringLiteral("fine.json"));
    const QString bad = m_files.filePath(QStringLiteral("forged.json"));
    // The same content under a second name: merge refuses one file given twice, and would do so
    // before it came to the sum.
    const QString copy = m_files.filePath(QStringLiteral("forged-copy.json"));
    QVERIFY(
        m_files.writeFile(QStringLiteral("fine.json"), QJsonDocument(sampleReport(4, 1)).toJson()));
    QVERIFY(m_files.writeFile(QStringLiteral("forged.json"), QJsonDocument(forged).toJson()));
    QVERIFY(m_files.writeFile(QStringLiteral("forged-copy.json"), QJsonDocument(forged).toJson()));
    const QString merged = m_files.filePath(QStringLiteral("refused.json"));
    // The file to be refused comes second. In the row that merges it twice the first copy is
    // accepted, and the sum goes over when the second is added, so the message names that one.
    const CliRun run = CliRun::of(
        {QStringLiteral("merge"), QStringLiteral("--json"), merged, twice ? copy : fine, bad});
    QVERIFY2(run.exitCode == 2, qPrintable(run.err + run.out));
    QVERIFY2(run.err.contains(bad) && run.err.contains(field), qPrintable(run.err));
    QVERIFY(!QFile::exists(merged));
}

// Version 1 had no phases: it merges with version 2, and the same file
// given twice is refused, however it is named.
void TestCli::mergeReadsVersionOne()
{
    // The version 1 report is made from a current one by taking out the phases and the other keys
    // listed below, so the numbers left in it match those of the second file.
    QJsonObject one = sampleReport(4, 1);
    one.insert(QStringLiteral("version"), 1);
    QJsonArray steps = one.value(QStringLiteral("steps")).toArray();
    QJsonObject step = steps.at(0).toObject();
    step.remove(QStringLiteral("connect"));
    step.remove(QStringLiteral("firstByte"));
    steps.replace(0, step);
    one.insert(QStringLiteral("steps"), steps);
    for (const char *key : {"connect", "firstByte", "lateWake", "cpuSeconds", "saturated",
                            "saturation", "dropped", "threads", "scenario"})
        one.remove(QLatin1String(key));
    QVERIFY(m_files.writeFile(QStringLiteral("one.json"), QJsonDocument(one).toJson()));
    QJsonObject two = sampleReport(4, 1);
    two.insert(QStringLiteral("scenario"), QStringLiteral("other"));
    QVERIFY(m_files.writeFile(QStringLiteral("two.json"), QJsonDocument(two).toJson()));
    const QString merged = m_files.filePath(QStringLiteral("one-two.json"));
    const CliRun run = CliRun::of({QStringLiteral("merge"), QStringLiteral("--json"), merged,
                                   m_files.filePath(QStringLiteral("one.json")),
                                   m_files.filePath(QStringLiteral("two.json"))});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("warning: %1 comes from scenario 'other'")
                                  .arg(m_files.filePath(QStringLiteral("two.json")))),
             qPrintable(run.err));
    const QJsonObject json = readJson(merged);
    QCOMPARE(json.value(QStringLiteral("version")).toInt(), 2);
    QCOMPARE(json.value(QStringLiteral("exchanges")).toInt(), 8);
    // Only the version 2 file has connect times, so their count is 4 while the exchanges are 8.
    QCOMPARE(
        json.value(QStringLiteral("connect")).toObject().value(QStringLiteral("count")).toInt(), 4);
    // Both files hold 1000, 1001, 1002 and 1003 µs, so i % 4 records each value twice.
    LatencyHistogram both;
    for (int i = 0; i < 8; ++i)
        both.record(1000 + i % 4);
    QCOMPARE(json.value(QStringLiteral("latency")).toObject().value(QStringLiteral("p50")).toInt(),
             int(both.percentile(50)));

    // The second path leads to the same file through a dot directory; comparing the paths as text
    // would miss it.
    const CliRun twice
        = CliRun::of({QStringLiteral("merge"), m_files.filePath(QStringLiteral("two.json")),
                      m_files.path() + QStringLiteral("/./two.json")});
    QCOMPARE(twice.exitCode, 64);
    QVERIFY2(twice.err.contains(QStringLiteral("given twice")), qPrintable(twice.err));
}

// Each register's session gets its row of --data, and every trans_id the
// run's id, so that two processes never send the same one.
void TestCli::dataRowsAndRunIdReachTheRequests()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QList<QByteArray> requests;
    serveReplies(server, 0, 0, &requests);
    // The mobile comes from the session, where the data row puts it; neither an input nor a set
    // supplies it.
    QVERIFY(m_demo.writeFile(QStringLiteral("query_row.json"),
                             "{\"action\": \"member_query\", \"mobile\": \"%SESSION_mobile%\",\n"
                             " \"trans_id\": \"%SESSION_trans_id%\"}"));
    // The lines end in CR LF; a CR left on the value would show up in the mobile numbers compared
    // below.
    QVERIFY(m_files.writeFile(QStringLiteral("rows.csv"),
                              "mobile\r\n13800000001\r\n13800000002\r\n13800000003\r\n"));
    const QString scenario
        = scenarioFile(QStringLiteral("row-scenario.json"), "[{\"send\": \"query_row\"}]");
    const CliRun run = CliRun::of(
        {QStringLiteral("--config"), m_demo.path(), QStringLiteral("load"),
         QStringLiteral("--service"), QStringLiteral("127.0.0.1:%1").arg(server.serverPort()),
         QStringLiteral("--registers=4"), QStringLiteral("--iterations=2"),
         QStringLiteral("--threads=2"), QStringLiteral("--run-id=Q7"), QStringLiteral("--data"),
         m_files.filePath(QStringLiteral("rows.csv")), scenario},
        CliRun::Wait::Serving);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
    QCOMPARE(requests.size(), 8);
    QMap<QString, int> mobiles;
    QSet<QString> transIds;
    // Run id, register and iteration end the trans_id. The numbers 1 to 4 go on over both threads;
    // counted per thread they would repeat, and the set below could hold fewer than 8 ids.
    const QRegularExpression transId(QStringLiteral("Q7R[1-4]N[12]$"));
    for (const QByteArray &request : requests) {
        // The requests were kept as received, with the header in front if there is one; the JSON
        // starts at the first brace.
        const QJsonObject json
            = QJsonDocument::fromJson(request.mid(request.indexOf('{'))).object();
        ++mobiles[json.value(QStringLiteral("mobile")).toString()];
        transIds.insert(json.value(QStringLiteral("trans_id")).toString());
        QVERIFY2(transId.match(json.value(QStringLiteral("trans_id")).toString()).hasMatch(),
                 request.constData());
    }
    // Four registers, three rows: the first row comes round again.
    QCOMPARE(mobiles,
             (QMap<QString, int> {{QStringLiteral("13800000001"), 4},
                                  {QStringLiteral("13800000002"), 2},
                                  {QStringLiteral("13800000003"), 2}}));
    QCOMPARE(transIds.size(), 8);
}

// CI reads the JUnit file: a scenario that cannot run says why in it.
void TestCli::refusedScenarioWritesJUnit()
{
    const QString junit = m_files.filePath(QStringLiteral("refused.xml"));
    QFile::remove(junit);
    // The second step gives the key set twice. A parser that keeps one of the two would accept
    // this text, so the refusal has to come from a check of its own.
    const QString file = scenarioFile(
        QStringLiteral("twice.json"),
        "[{\"send\": \"ReqPOS_刷新会员\"}, {\"send\": \"pay_balance\", \"set\": {}, \"set\": {}}]");
    const CliRun run = CliRun::of({QStringLiteral("scenario"), QStringLiteral("--config"),
                                   m_fake.path(), QStringLiteral("--junit"), junit, file});
    QCOMPARE(run.exitCode, 2);
    QFile xml(junit);
    QVERIFY(xml.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&xml);
    int cases = 0;
    QString error;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("testcase"))
            ++cases;
        else if (reader.name() == QLatin1String("error"))
            error = reader.attributes().value(QStringLiteral("message")).toString();
    }
    // One case for the whole refused scenario, not one per step, as no step was tried.
    QCOMPARE(cases, 1);
    QVERIFY2(error.contains(QStringLiteral("step 2: the key \"set\" is given twice")),
             qPrintable(error));
    QCOMPARE(m_untouched.connectionCount(), 0);
}

// With the one register busy, the runs that fall due meanwhile cannot start.
void TestCli::arrivalsBeyondTheBoundAreDropped()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    serveReplies(server, 100);
    const QString report = m_files.filePath(QStringLiteral("dropped.json"));
    // 100 arrivals a second for 0.5 s are 50 slots, and one register at 100 ms an exchange gets
    // through about 5 of them. Dropped arrivals alone do not make the run fail.
    const CliRun run = CliRun::of(
        {QStringLiteral("load"), QStringLiteral("--config"), m_demo.path(),
         QStringLiteral("--service"), QStringLiteral("127.0.0.1:%1").arg(server.serverPort()),
         QStringLiteral("--arrival-rate=100"), QStringLiteral("--duration=0.5"),
         QStringLiteral("--max-registers=1"), QStringLiteral("--json"), report,
         m_files.filePath(QStringLiteral("query-scenario.json"))},
        CliRun::Wait::Serving);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
    const QJsonObject json = readJson(report);
    const int exchanges = json.value(QStringLiteral("exchanges")).toInt();
    const int dropped = json.value(QStringLiteral("dropped")).toInt();
    // Five by the numbers, and one more for the edge of the schedule; a slow machine may manage
    // fewer.
    QVERIFY(exchanges >= 1 && exchanges <= 6);
    // Every slot of the schedule either ran or was dropped.
    QCOMPARE(exchanges + dropped, 50);
    QVERIFY2(run.out.contains(QStringLiteral("%1 scenario runs dropped").arg(dropped)),
             qPrintable(run.out));
}

void TestCli::saturationIsTold_data()
{
    QTest::addColumn<double>("cpuSeconds");
    QTest::addColumn<qint64>("lateUs");
    QTest::addColumn<QString>("reason"); // empty when the runner kept up

    QTest::newRow("kept up") << 0.5 << qint64(200) << "";
    // The run below lasts from 1000 to 5000 ms, so 3.9 s of processor time in 4 s are 97.5 %,
    // printed as 98.
    QTest::newRow("busy processor") << 3.9 << qint64(200) << "the runner used 98 %";
    QTest::newRow("late loop") << 0.5 << qint64(3000) << "woke 3.00 ms late at p99";
}

void TestCli::saturationIsTold()
{
    QFETCH(double, cpuSeconds);
    QFETCH(qint64, lateUs);
    QFETCH(QString, reason);

    LoadReport report({QStringLiteral("1 pay_balance")});
    report.start(1000, 2);
    // Five of the hundred wakes take lateUs. The p99 falls among them while the median stays at
    // 100 µs, so a loop that is late only now and then is still told when it reaches 3000 µs, but
    // not at 200.
    for (int i = 0; i < 100; ++i)
        report.recordWake(i < 95 ? 100 : lateUs);
    report.setCpuSeconds(cpuSeconds);
    report.finish(5000, false);
    const QJsonObject json = report.toJson();
    QCOMPARE(json.value(QStringLiteral("saturated")).toBool(), !reason.isEmpty());
    QString printed;
    QTextStream out(&printed);
    report.print(out);
    QCOMPARE(printed.contains(QStringLiteral("SATURATED")), !reason.isEmpty());
    // The same reason has to be in the printed text and in the JSON, since a merge has only the
    // JSON to read it from.
    if (!reason.isEmpty()) {
        QVERIFY2(printed.contains(reason), qPrintable(printed));
        QVERIFY(
            json.value(QStringLiteral("saturation")).toArray().first().toString().contains(reason));
    }

    // A merged report keeps the verdict of the runs in it.
    LoadReport read;
    QString error;
    QVERIFY2(LoadReport::fromJson(json, &read, &error), qPrintable(error));
    QCOMPARE(read.saturation().isEmpty(), reason.isEmpty());
}

POS_TEST_MAIN(TestCli)
#include "tst_cli.moc"
