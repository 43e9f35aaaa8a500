/*
 * Tests a single exchange with the service from two sides. One group drives Exchange directly, or
 * through Setting's blocking sendData and sendJson, and checks the ExchangeRecord that comes out:
 * outcome, verdict, times, bytes and error. The other works the real window, where a click waits
 * in a nested event loop while timers poke at the interface, cancel or close it. Settings, session
 * and the running exchange are process-wide, so they are reset around each test. The test of
 * quitting the application has to stay last.
 */
#include "dialogguard.h"
#include "exchange.h"
#include "exchangeevents.h"
#include "fakeservice.h"
#include "jsonparser.h"
#include "jsonutil.h"
#include "mainwindow.h"
#include "modalscript.h"
#include "paywidget.h"
#include "productwidget.h"
#include "refusedport.h"
#include "replystatus.h"
#include "reqdatabtn.h"
#include "tempconfig.h"
#include "testmain.h"
#include "waitbar.h"

#include <QAction>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <limits>
#include <memory>

// Lets these types travel in a QVariant, which is how test data columns carry them.
Q_DECLARE_METATYPE(ExchangeRecord::Outcome)
Q_DECLARE_METATYPE(ExchangeRecord::Verdict)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

using Outcome = ExchangeRecord::Outcome;
using Verdict = ExchangeRecord::Verdict;

const QString TimedOut = QStringLiteral("Network operation timed out");
// The pay method that goes to the service: its configuration names a pay and a refund request. The
// other one, 现金, names neither and is settled locally.
const QString PayMethod = QStringLiteral("会员余额");

// Refused and PortZero are not behaviours of the fake service; they put another port in the
// settings, so the service is never reached.
enum class Script { Answer, HoldOpen, CloseWithoutAnswer, Refused, PortZero };
// What the operator tries while an exchange runs.
enum class Poke { ServicePay, LocalPay, Refund, ReqPosTile, RawSend, Typing, Shortcut, Reset };

// Settings for exchanges straight through the engine.
void useService(const FakeService &service, int waitReadSeconds, const QJsonObject &overrides = {})
{
    // Replaces the settings in memory and leaves the configuration file alone, so init() can undo
    // it by loading again. Overrides go in last and win, which is how a test swaps the service's
    // port for a refused one.
    QJsonObject settings = service.address();
    settings.insert(QStringLiteral("Log"), QJsonObject {{QStringLiteral("Level"), 3}});
    settings.insert(QStringLiteral("WaitReadTime"), waitReadSeconds);
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        settings.insert(it.key(), it.value());
    Setting::settings() = settings;
}

ExchangeRecord recordAt(const QSignalSpy &spy, int index)
{
    // A signal with one argument is stored as a list of one value, hence the second at(0). The
    // index must exist, so callers compare the count first.
    return spy.at(index).at(0).value<ExchangeRecord>();
}

// Runs the action after ms milliseconds, inside whatever loop is running
// then. Each test gives a context object of its own, so no timer outlives it.
void after(int ms, QObject *context, std::function<void()> action)
{
    QTimer::singleShot(ms, context, std::move(action));
}

// Runs the action once, as soon as the widget shows, inside whatever loop is
// running then.
void whenShown(QWidget *widget, QObject *context, std::function<void()> action)
{
    // Polling ties the action to the widget really showing instead of to a guessed delay. The
    // timer is a child of the context and dies with it if the widget never shows.
    auto *poll = new QTimer(context);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, context, [poll, widget, action] {
        if (!widget->isVisible())
            return;
        // Stopped before the action, which may itself process events: another tick during it would
        // run the action a second time.
        poll->stop();
        action();
    });
    poll->start();
}

// The console's text as it was when its viewport last painted.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QTextEdit *console)
        : m_console(console)
    {
        // A QTextEdit draws on its viewport, so paint events arrive there and not at the widget
        // itself.
        console->viewport()->installEventFilter(this);
    }

    QString paintedText() const { return m_painted; }

protected:
    // Takes the text when a paint event comes in, just before the viewport draws it, and passes
    // the event on so that the console still paints.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted = m_console->toPlainText();
        return QObject::eventFilter(watched, event);
    }

private:
    QTextEdit *m_console;
    QString m_painted;
};

} // namespace

// Placed here because the macro specialises a Qt template and must stand at global scope, outside
// the unnamed namespace that holds the two enums.
Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(Poke)
Q_DECLARE_METATYPE(FakeService::Ending)

class TestExchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void targetFromSettings_data();
    void targetFromSettings();
    void requestBytesAreTheCompactText_data();
    void requestBytesAreTheCompactText();
    void exchangeNeverEndsInsideStart();
    void requestIsOnTheRecord_data();
    void requestIsOnTheRecord();
    void destroyedWhileRunningEndsSilently();
    void eventLoopRunsWhileWaiting();
    void oneRecordPerExchange_data();
    void oneRecordPerExchange();
    void verdictOfTheReply_data();
    void verdictOfTheReply();
    void pauseInsideJsonDoesNotCutIt_data();
    void pauseInsideJsonDoesNotCutIt();
    void replyStalledHalfwayIsIncomplete();
    void replyLimit_data();
    void replyLimit();
    void cancelEndsAtOnceAndNextExchangeWorks();
    void cancelAsReplyArrivesEndsOnce();
    void secondSendWhileOneRunsIsRefused();
    void failedExchangeIsReportedOnce();

    void inputDuringExchangeIsDropped_data();
    void inputDuringExchangeIsDropped();
    void waitBarAppearsLateAndTicks();
    void slowExchangeShowsRequestWhileWaiting();
    void cancelFollowsCallersFailurePath_data();
    void cancelFollowsCallersFailurePath();
    void escapeCancelsOnlyAVisibleWait();
    void closingWindowEndsExchange();
    void promptComesBeforeTheLock_data();
    void promptComesBeforeTheLock();
    void callSitesNameTheSource_data();
    void callSitesNameTheSource();

    void quittingEndsExchange();

private:
    void openWindow();
    template<typename T> T *child(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }
    PayWidget *payTile(const QString &name) const;
    ReqDataBtn *reqPosTile(const QString &name) const;
    QString consoleText() const { return child<QTextEdit>("console")->toPlainText(); }
    // Carries out one operator action as input events on the window. It serves both to start an
    // exchange and to disturb a running one.
    void poke(Poke what);

    DialogGuard noDialog;
    TempConfig config;
    // Null in tests that use the engine alone. openWindow() must have run before child(), the tile
    // lookups, consoleText() or poke() are used.
    std::unique_ptr<MainWindow> window;
};

void TestExchange::initTestCase()
{
    QVERIFY(config.writeSettings(QJsonObject {
        {QStringLiteral("Log"), QJsonObject {{QStringLiteral("Level"), 3}}},
        {QStringLiteral("products"),
         QJsonArray {QJsonObject {{"pro_id", "P1"}, {"pro_name", "咖啡"}, {"pro_price", 1250}}}},
        {QStringLiteral("payList"),
         QJsonArray {QJsonObject {{"pay_id", "01"}, {"pay_name", "现金"}},
                     QJsonObject {{"pay_id", "02"},
                                  {"pay_name", PayMethod},
                                  {"req_pay", "pay_member"},
                                  {"req_refund", "refund_member"}}}}}));
    // The pay template reads undis_amount from the session and the refund template refund_amount;
    // callSitesNameTheSource expects exactly these keys on the record.
    QVERIFY(
        config.writeFile(QStringLiteral("pay_member.json"), R"({"pay": %SESSION_undis_amount%})"));
    QVERIFY(config.writeFile(QStringLiteral("refund_member.json"),
                             R"({"refund": %SESSION_refund_amount%})"));
    // A ReqPOS_ template becomes a tile named by the rest of its file name, here "query" and
    // "ask". The %INPUT_card% in the second makes its tile prompt before sending.
    QVERIFY(config.writeFile(QStringLiteral("ReqPOS_query.json"), R"({"query": 1})"));
    QVERIFY(config.writeFile(QStringLiteral("ReqPOS_ask.json"), R"({"card": "%INPUT_card%"})"));
    config.use();
}

void TestExchange::init()
{
    noDialog.arm();
    // Undoes what the previous test did to the shared settings, and the next line does the same
    // for the session, so that no address, wait or member id leaks from test to test.
    Setting::loadSettings();
    Setting::session()->clear();
}

void TestExchange::cleanup()
{
    // The window goes first, while the guard still watches. After that no exchange may be left
    // running, since a second one is refused as long as the first lasts.
    window.reset();
    QVERIFY(!Setting::isExchangeRunning());
    const QString dialogs = noDialog.disarm();
    QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs));
}

void TestExchange::openWindow()
{
    window = std::make_unique<MainWindow>();
    window->show();
    // Later checks ask what is visible and what was painted, so the window has to be on screen
    // before a test goes on.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Gives the raw send button a valid JSON object to send.
    child<QTextEdit>("textEdit_raw")->setPlainText(QStringLiteral("{\"raw\": 1}"));
}

PayWidget *TestExchange::payTile(const QString &name) const
{
    for (PayWidget *tile : window->findChildren<PayWidget *>()) {
        if (tile->payItem.pay_name == name)
            return tile;
    }
    return nullptr;
}

ReqDataBtn *TestExchange::reqPosTile(const QString &name) const
{
    for (ReqDataBtn *tile : window->findChildren<ReqDataBtn *>()) {
        if (tile->name() == name)
            return tile;
    }
    return nullptr;
}

void TestExchange::targetFromSettings_data()
{
    QTest::addColumn<QJsonObject>("settings");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("framed");
    QTest::addColumn<int>("replyWaitMs");
    QTest::newRow("all given") << QJsonObject {{"ip", "h"},
                                               {"port", 8080},
                                               {"NeedSocketHeader", true},
                                               {"WaitReadTime", 5}}
                               << "h" << 8080 << true << 5000;
    QTest::newRow("defaults") << QJsonObject() << QString() << 0 << false << 120000;
    // A value of the wrong type counts as not given: the results equal the defaults row, and
    // neither the text "8080" nor "5" is converted.
    QTest::newRow("wrong types") << QJsonObject {{"ip", 1},
                                                 {"port", "8080"},
                                                 {"NeedSocketHeader", 1},
                                                 {"WaitReadTime", "5"}}
                                 << QString() << 0 << false << 120000;
    // 65536 + 80 does not fit a port. Cut to 16 bits it would become 80 and address the wrong
    // service, so it must give 0 instead.
    QTest::newRow("port beyond 16 bits")
        << QJsonObject {{"port", 65536 + 80}} << QString() << 0 << false << 120000;
    // A negative wait becomes no wait at all, not the default of 120 seconds.
    QTest::newRow("negative wait")
        << QJsonObject {{"WaitReadTime", -5}} << QString() << 0 << false << 0;
    // 4294968 seconds are 4294968000 ms, beyond the int limit of 2147483647. Wrapped at 32 bits
    // that would leave 704 ms; the expected result is the largest int.
    QTest::newRow("wait beyond int milliseconds")
        << QJsonObject {{"WaitReadTime", 4294968}} << QString() << 0 << false
        << std::numeric_limits<int>::max();
}

void TestExchange::targetFromSettings()
{
    QFETCH(QJsonObject, settings);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, framed);
    QFETCH(int, replyWaitMs);
    const Exchange::Target target = Exchange::targetFrom(settings);
    QCOMPARE(target.host, host);
    QCOMPARE(int(target.port), port);
    QCOMPARE(target.framed, framed);
    QCOMPARE(target.replyWaitMs, replyWaitMs);
}

void TestExchange::requestBytesAreTheCompactText_data()
{
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("flat") << QByteArray("{\"b\": 2, \"a\": \"x\"}");
    QTest::newRow("chinese and escapes")
        << QByteArray("{\"name\": \"\\u5f20\\u4e09 \\\" \\\\ \\n \\u0001\", \"\\u652f\": true}");
    QTest::newRow("numbers") << QByteArray("{\"i\": -12, \"d\": 0.1, \"e\": 1e300, \"z\": null}");
    QTest::newRow("nested") << QByteArray("{\"p\": [{\"q\": []}, {}, [1, \"2\"]]}");
}

// The register has always sent the text that jsonToString gives, in the
// local 8-bit encoding.
void TestExchange::requestBytesAreTheCompactText()
{
    QFETCH(QByteArray, json);
    const QJsonObject request = JsonParser::parse(json).object();
    // Guards the comparison below: text that failed to parse would give an empty object on both
    // sides, and the two would agree without testing anything.
    QVERIFY(!request.isEmpty());
    QCOMPARE(Exchange::requestBytes(request), jsonToString(request, true).toLocal8Bit());
}

// A caller that connects, starts and then waits must not miss an end that
// was decided at once; a queued receiver gets the record too.
void TestExchange::exchangeNeverEndsInsideStart()
{
    // Two receivers watch the same signal: the spy is called directly, the lambda through the
    // event queue. The direct one shows that nothing was emitted inside start(), the queued one
    // that the record survives being copied into an event.
    Exchange exchange;
    QSignalSpy finished(&exchange, &Exchange::finished);
    QList<ExchangeRecord> queued;
    connect(
        &exchange, &Exchange::finished, this,
        [&queued](const ExchangeRecord &record) { queued << record; }, Qt::QueuedConnection);
    // No port is set here, and the exchange ends as ConnectFailed. No service is involved, so the
    // failure can be known at once, which is the case where a signal from inside start() would be
    // tempting.
    Exchange::Target target;
    target.host = QStringLiteral("127.0.0.1");
    ExchangeOrigin origin;
    origin.source = QStringLiteral("direct");
    origin.templateName = QStringLiteral("pay");
    // Inputs and session values are handed in with the origin and must come out on the record
    // unchanged, even though the connection fails.
    origin.trace.inputs = QJsonObject {{QStringLiteral("code"), QStringLiteral("42")}};
    origin.trace.session = QJsonObject {{QStringLiteral("amount"), 1250}};
    exchange.start(target, "{}", origin);
    // No event loop has run since start(), so an end seen here could only have come from inside
    // it.
    QCOMPARE(finished.count(), 0);
    QVERIFY(exchange.isRunning());

    QTRY_COMPARE(queued.size(), 1);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!exchange.isRunning());
    QCOMPARE(queued.at(0).outcome, Outcome::ConnectFailed);
    QCOMPARE(queued.at(0).source, QStringLiteral("direct"));
    QCOMPARE(queued.at(0).templateName, QStringLiteral("pay"));
    QCOMPARE(queued.at(0).inputs, origin.trace.inputs);
    QCOMPARE(queued.at(0).session, origin.trace.session);
    // Cancelling an exchange that has ended must do nothing; the wait gives a second signal time
    // to show up.
    exchange.cancel();
    QTest::qWait(20);
    QCOMPARE(finished.count(), 1);
}

void TestExchange::requestIsOnTheRecord_data()
{
    QTest::addColumn<bool>("service");
    QTest::addColumn<int>("outcome");

    QTest::newRow("answered") << true << int(Outcome::Ok);
    QTest::newRow("no port") << false << int(Outcome::ConnectFailed);
}

// On the record whatever the end.
void TestExchange::requestIsOnTheRecord()
{
    QFETCH(bool, service);
    QFETCH(int, outcome);

    FakeService fake;
    fake.answer("{\"statusCode\":100}");
    Exchange exchange;
    QSignalSpy finished(&exchange, &Exchange::finished);
    Exchange::Target target;
    target.host = QStringLiteral("127.0.0.1");
    // Port 0 makes the connection fail, while the fake service stays idle.
    target.port = service ? fake.port() : 0;
    exchange.start(target, "{\"sent\":1}");

    QVERIFY(finished.wait(5000));
    const ExchangeRecord record = finished.at(0).at(0).value<ExchangeRecord>();
    QCOMPARE(int(record.outcome), outcome);
    // The record holds the bytes meant for the service, also in the row where no connection came
    // about and nothing left the machine.
    QCOMPARE(record.sent, QByteArray("{\"sent\":1}"));
    if (service)
        QCOMPARE(fake.requests(), QList<QByteArray>({"{\"sent\":1}"}));
}

void TestExchange::destroyedWhileRunningEndsSilently()
{
    FakeService service;
    service.holdOpen();
    auto exchange = std::make_unique<Exchange>();
    QSignalSpy finished(exchange.get(), &Exchange::finished);
    Exchange::Target target;
    target.host = QStringLiteral("127.0.0.1");
    target.port = service.port();
    exchange->start(target, "{}");
    QVERIFY(service.waitForConnections(1));
    // The connection is open at this point; the pause lets the request arrive, so that the
    // exchange is destroyed while it waits for the reply.
    QTest::qWait(50);

    exchange.reset();
    // Gives leftover events of the destroyed exchange a chance to run; none may emit finished.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(service.requests(), QList<QByteArray>({"{}"}));
}

void TestExchange::eventLoopRunsWhileWaiting()
{
    FakeService service;
    service.holdOpen();
    useService(service, 1);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(50);
    connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();

    QByteArray reply;
    QVERIFY(!Setting::sendData("{}", reply));
    QCOMPARE(Setting::lastError(), QStringLiteral("Read data failed. ") + TimedOut);
    // A wait of one second holds about 20 ticks of 50 ms. Asking for 10 leaves room for a slow
    // machine, while a wait that blocked the thread would give none.
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
}

void TestExchange::oneRecordPerExchange_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<bool>("framed");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("received");
    // Serves as both the answer the service gives and the bytes expected on the record.
    const QByteArray answer(R"({"statusCode":100})");
    QTest::newRow("answered") << Script::Answer << false << Outcome::Ok << QString() << answer;
    QTest::newRow("answered behind the header")
        << Script::Answer << true << Outcome::Ok << QString() << answer;
    QTest::newRow("refused") << Script::Refused << false << Outcome::ConnectFailed
                             << QStringLiteral("Connect failed.") << QByteArray();
    QTest::newRow("port 0") << Script::PortZero << false << Outcome::ConnectFailed
                            << QStringLiteral("Connect failed.") << QByteArray();
    QTest::newRow("never answers")
        << Script::HoldOpen << true << Outcome::ReadFailed
        << QStringLiteral("Read data failed. ") + TimedOut << QByteArray();
    QTest::newRow("closes at once")
        << Script::CloseWithoutAnswer << false << Outcome::ReadFailed
        << QStringLiteral("Read data failed. The remote host closed the connection")
        << QByteArray();
}

void TestExchange::oneRecordPerExchange()
{
    QFETCH(Script, script);
    QFETCH(bool, framed);
    QFETCH(Outcome, outcome);
    QFETCH(QString, error);
    QFETCH(QByteArray, received);
    FakeService service;
    // The refused and port 0 rows give the service nothing to do; they are set up through the port
    // below.
    if (script == Script::Answer)
        service.answer(received);
    else if (script == Script::HoldOpen)
        service.holdOpen();
    else if (script == Script::CloseWithoutAnswer)
        service.closeWithoutAnswer();
    QJsonObject overrides {{QStringLiteral("NeedSocketHeader"), framed}};
    const RefusedPort refused;
    if (script == Script::Refused)
        overrides.insert(QStringLiteral("port"), refused.port());
    else if (script == Script::PortZero)
        overrides.insert(QStringLiteral("port"), 0);
    // A wait of none times out as one of any length does, only at once;
    // eventLoopRunsWhileWaiting has a wait that lasts.
    useService(service, script == Script::HoldOpen ? 0 : 1, overrides);
    // Connected before the call. sendData returns when the exchange is over, so the counts can be
    // read right after it.
    QSignalSpy records(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished);
    QSignalSpy errors(Setting::instance(), &Setting::hasError);

    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QElapsedTimer clock;
    clock.start();
    // Known contents, so that the last checks can tell a reply left alone on failure from one that
    // was emptied.
    QByteArray reply("kept");
    QCOMPARE(Setting::sendData("{}", reply, QStringLiteral("test")), outcome == Outcome::Ok);
    // This clock starts before the exchange and stops after it, which makes it an upper bound for
    // the duration on the record.
    const qint64 tookUs = clock.nsecsElapsed() / 1000;

    QCOMPARE(records.count(), 1);
    const ExchangeRecord record = recordAt(records, 0);
    QCOMPARE(record.outcome, outcome);
    QCOMPARE(record.error, error);
    QCOMPARE(record.received, received);
    QCOMPARE(record.sent, QByteArray("{}"));
    QCOMPARE(record.framed, framed);
    QCOMPARE(record.source, QStringLiteral("test"));
    QCOMPARE(record.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(int(record.port), Exchange::targetFrom(Setting::settings()).port);
    QVERIFY(record.startMs >= before && record.startMs <= QDateTime::currentMSecsSinceEpoch());
    QVERIFY(record.durationUs >= 0 && record.durationUs <= tookUs);
    // The phases follow each other, and one never reached is -1.
    const bool connected = script != Script::Refused && script != Script::PortZero;
    // For "never answers" the connection stands but no byte comes, so connectUs is at least 0 and
    // firstByteUs is -1. When the connection is refused, both are -1.
    QCOMPARE(record.connectUs >= 0, connected);
    QCOMPARE(record.firstByteUs >= 0, !received.isEmpty());
    if (record.firstByteUs >= 0)
        QVERIFY(record.connectUs <= record.firstByteUs);
    // Holds for unreached phases too, since -1 is below any duration.
    QVERIFY(record.firstByteUs <= record.durationUs && record.connectUs <= record.durationUs);
    // An exchange that failed has no reply to judge: its verdict is None, and no status code is
    // set.
    QCOMPARE(record.verdict, outcome == Outcome::Ok ? Verdict::Accepted : Verdict::None);
    QCOMPARE(record.statusCode, outcome == Outcome::Ok ? std::optional<int>(100) : std::nullopt);
    QCOMPARE(errors.count(), outcome == Outcome::Ok ? 0 : 1);
    QCOMPARE(reply, outcome == Outcome::Ok ? received : QByteArray("kept"));
    if (outcome != Outcome::Ok)
        QCOMPARE(Setting::lastError(), error);
}

void TestExchange::verdictOfTheReply_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<FakeService::Ending>("ending");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<std::optional<int>>("statusCode");
    const auto whole = [](const char *reply) {
        return QList<QByteArray> {reply};
    };
    const auto keep = FakeService::Ending::KeepOpen;
    const auto close = FakeService::Ending::Close;
    const std::optional<int> none;
    QTest::newRow("100") << whole(R"({"statusCode": 100})") << keep << Verdict::Accepted
                         << std::optional<int>(100);
    QTest::newRow("422") << whole(R"({"statusCode": 422, "msg": "nothing is left to pay"})") << keep
                         << Verdict::Refused << std::optional<int>(422);
    // What counts is the number, not its spelling: 100.0 is 100, while 100.5 further down is no
    // status code at all.
    QTest::newRow("100 written as 100.0") << whole(R"({"statusCode": 100.0})") << keep
                                          << Verdict::Accepted << std::optional<int>(100);
    QTest::newRow("only status_code 100")
        << whole(R"({"status_code": 100})") << keep << Verdict::Accepted << std::optional<int>(100);
    // With both keys present status_code decides: 100 there beats the 422 in statusCode, and the
    // reply is accepted.
    QTest::newRow("status_code 100 beside statusCode 422")
        << whole(R"({"statusCode": 422, "status_code": 100})") << keep << Verdict::Accepted
        << std::optional<int>(100);
    QTest::newRow("only status_code 501")
        << whole(R"({"status_code": 501})") << keep << Verdict::Refused << std::optional<int>(501);
    QTest::newRow("no status code")
        << whole(R"({"msg": "ok"})") << keep << Verdict::Refused << none;
    // A number in quotes is not a status code, so this reply is refused with none on the record.
    QTest::newRow("string \"100\"")
        << whole(R"({"statusCode": "100"})") << keep << Verdict::Refused << none;
    // The text in statusCode is no number, and the 404 in status_code is what gets reported.
    QTest::newRow("string beside status_code 404")
        << whole(R"({"statusCode": "100", "status_code": 404})") << keep << Verdict::Refused
        << std::optional<int>(404);
    QTest::newRow("float 100.5") << whole(R"({"statusCode": 100.5})") << keep << Verdict::Refused
                                 << none;
    QTest::newRow("null") << whole(R"({"statusCode": null})") << keep << Verdict::Refused << none;
    // 4294967396 is 2^32 + 100. Cut to 32 bits it would read as 100 and pass for success, so a
    // value that does not fit an int must count as no code.
    QTest::newRow("beyond an int")
        << whole(R"({"statusCode": 4294967396})") << keep << Verdict::Refused << none;
    QTest::newRow("not JSON") << whole("HTTP/1.0 400 Bad Request\r\n\r\n") << keep
                              << Verdict::Unreadable << none;
    // Valid JSON and a 100 inside, but the reply has to be an object itself, so it is unreadable
    // just like plain text.
    QTest::newRow("JSON array") << whole(R"([{"statusCode": 100}])") << keep << Verdict::Unreadable
                                << none;
    // The closing brace is missing. A service that hangs up ends the reply, and the outcome is
    // still Ok with an unreadable verdict; one that stays connected and goes quiet gives
    // ReadFailed instead, as replyStalledHalfwayIsIncomplete shows.
    QTest::newRow("object cut short by the close")
        << whole(R"({"statusCode": 100)") << close << Verdict::Unreadable << none;
    // The last piece may arrive together with the close.
    QTest::newRow("last piece with the close")
        << QList<QByteArray> {R"({"statusCode")", R"(: 422})"} << close << Verdict::Refused
        << std::optional<int>(422);
}

// Judged once, by the register's own rule, and carried across threads' queues.
void TestExchange::verdictOfTheReply()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(FakeService::Ending, ending);
    QFETCH(Verdict, verdict);
    QFETCH(std::optional<int>, statusCode);
    FakeService service;
    service.answerInPieces(pieces, 50, ending);
    Exchange exchange;
    QList<ExchangeRecord> queued;
    connect(
        &exchange, &Exchange::finished, this,
        [&queued](const ExchangeRecord &record) { queued << record; }, Qt::QueuedConnection);
    Exchange::Target target;
    target.host = QStringLiteral("127.0.0.1");
    target.port = service.port();
    target.replyWaitMs = 2000;
    exchange.start(target, "{}");

    QTRY_COMPARE(queued.size(), 1);
    const ExchangeRecord &record = queued.at(0);
    // Ok in every row: the outcome says that bytes went both ways, and the verdict says what the
    // reply means. A refusal by the service is therefore not a failed exchange.
    QCOMPARE(record.outcome, Outcome::Ok);
    QCOMPARE(record.received, pieces.join());
    QCOMPARE(record.verdict, verdict);
    QCOMPARE(record.statusCode, statusCode);
    // Parses the recorded bytes again and asks ReplyStatus, so the verdict on the record can't
    // drift away from the rule used elsewhere.
    const QJsonDocument document = JsonParser::parse(record.received);
    QCOMPARE(record.verdict == Verdict::Accepted,
             document.isObject() && ReplyStatus::isSuccess(document.object()));
    // False for the array too, matching its Unreadable verdict.
    QCOMPARE(exchange.replyDocument().isObject(), verdict != Verdict::Unreadable);
}

void TestExchange::pauseInsideJsonDoesNotCutIt_data()
{
    QTest::addColumn<FakeService::Ending>("ending");
    QTest::newRow("service stays") << FakeService::Ending::KeepOpen;
    QTest::newRow("service hangs up") << FakeService::Ending::Close;
}

// Longer than the idle gap that ends a reply which can never be JSON.
void TestExchange::pauseInsideJsonDoesNotCutIt()
{
    QFETCH(FakeService::Ending, ending);
    FakeService service;
    // The first piece ends after the colon, and the rest follows 300 ms later, well inside the
    // wait of two seconds set below.
    service.answerInPieces({"{\"statusCode\":", "100}"}, 300, ending);
    useService(service, 2);

    QJsonObject response;
    QVERIFY2(Setting::sendJson(QJsonObject(), response), qPrintable(Setting::lastError()));
    QCOMPARE(response, QJsonObject({{QStringLiteral("statusCode"), 100}}));
}

void TestExchange::replyStalledHalfwayIsIncomplete()
{
    FakeService service;
    // The service sends half an object and stays connected, so neither the JSON nor a close ends
    // the reply, and the wait of one second has to.
    service.answer("{\"statusCode\":", FakeService::Ending::KeepOpen);
    useService(service, 1);
    QSignalSpy records(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished);
    QSignalSpy logged(Setting::instance(), &Setting::newLog);

    QJsonObject response {{QStringLiteral("kept"), 1}};
    QVERIFY(!Setting::sendJson(QJsonObject(), response));
    QCOMPARE(response, QJsonObject({{QStringLiteral("kept"), 1}}));
    // The error differs from the plain time-out of a service that sends nothing.
    QCOMPARE(Setting::lastError(), QStringLiteral("Read data failed. Reply incomplete."));
    // One failure gives one log line, although sendJson reports on top of the exchange below it.
    QCOMPARE(logged.count(), 1);
    QCOMPARE(records.count(), 1);
    QCOMPARE(recordAt(records, 0).outcome, Outcome::ReadFailed);
    // The half reply is kept on the record, while the caller's response above stays as it was.
    QCOMPARE(recordAt(records, 0).received, QByteArray("{\"statusCode\":"));
}

void TestExchange::replyLimit_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");
    // 64 << 20 is 67108864 bytes, or 64 MiB.
    const int limit = 64 << 20;
    QByteArray whole(limit, ' ');
    // Brackets around blanks make a valid empty array that closes on the very last allowed byte.
    whole[0] = '[';
    whole[limit - 1] = ']';
    QTest::newRow("64 MiB exactly") << whole << true;
    // Blanks could still be followed by JSON, while the x of the next row never can. The two take
    // different ways to the end of a reply, and the limit must stop both.
    QTest::newRow("a byte more, unfinished JSON") << QByteArray(limit + 1, ' ') << false;
    QTest::newRow("a byte more, no JSON") << QByteArray(limit + 1, 'x') << false;
}

void TestExchange::replyLimit()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    FakeService service;
    // The connection stays open, so the end has to come from the content or from the limit, not
    // from a close.
    service.answer(reply, FakeService::Ending::KeepOpen);
    useService(service, 5);
    QSignalSpy records(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished);

    QByteArray received;
    QCOMPARE(Setting::sendData("{}", received), accepted);
    QCOMPARE(records.count(), 1);
    const ExchangeRecord record = recordAt(records, 0);
    if (accepted) {
        QCOMPARE(received.size(), reply.size());
        return;
    }
    // Past the limit the bytes are given to no one: neither the caller nor the record receives a
    // part of the reply.
    QVERIFY(received.isEmpty());
    QCOMPARE(record.outcome, Outcome::TooLarge);
    QVERIFY(record.received.isEmpty());
    QCOMPARE(Setting::lastError(), QStringLiteral("Read data failed. Reply larger than 64 MiB."));
}

void TestExchange::cancelEndsAtOnceAndNextExchangeWorks()
{
    FakeService service;
    // The behaviours are used up in order, one per connection: the first exchange is left hanging,
    // the second is answered.
    service.holdOpen().answer("{}");
    // With a wait of 60 seconds, an end after 100 ms can come from the cancel alone.
    useService(service, 60);
    QSignalSpy records(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished);
    QObject timers;
    after(100, &timers, [] { Setting::cancelExchange(); });

    QByteArray reply("kept");
    QVERIFY(!Setting::sendData("{}", reply));
    QCOMPARE(reply, QByteArray("kept"));
    QCOMPARE(Setting::lastError(), QStringLiteral("Exchange cancelled."));
    QCOMPARE(records.count(), 1);
    QCOMPARE(recordAt(records, 0).outcome, Outcome::Cancelled);
    QVERIFY(!Setting::isExchangeRunning());

    // Nothing of the cancelled exchange may stand in the way of the next, which opens a connection
    // of its own.
    QVERIFY(Setting::sendData("{}", reply));
    QCOMPARE(reply, QByteArray("{}"));
    QCOMPARE(service.connectionCount(), 2);
}

// Whichever comes first wins, and the exchange ends once.
void TestExchange::cancelAsReplyArrivesEndsOnce()
{
    FakeService service;
    // The first piece is empty, so the "{}" arrives about 30 ms after the request.
    for (int i = 0; i < 6; ++i)
        service.answerInPieces({QByteArray(), "{}"}, 30);
    useService(service, 5);
    for (int i = 0; i < 6; ++i) {
        QSignalSpy records(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished);
        QObject timers;
        // The cancels fall at 27 to 32 ms, on both sides of the reply's expected arrival at about
        // 30 ms.
        after(27 + i, &timers, [] { Setting::cancelExchange(); });
        QByteArray reply;
        const bool ok = Setting::sendData("{}", reply);
        QCOMPARE(records.count(), 1);
        const ExchangeRecord record = recordAt(records, 0);
        // Which side wins is left open, but return value, outcome and reply must all tell the same
        // story.
        QCOMPARE(record.outcome, ok ? Outcome::Ok : Outcome::Cancelled);
        QCOMPARE(reply, ok ? QByteArray("{}") : QByteArray());
        // Gives the side that came too late time to arrive; it must not add a second record.
        QTest::qWait(20);
        QCOMPARE(records.count(), 1);
    }
}

void TestExchange::secondSendWhileOneRunsIsRefused()
{
    FakeService service;
    service.holdOpen().answer("{}");
    useService(service, 60);
    QSignalSpy records(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished);
    // Starts as true, so the test also fails if the timer never got to try the second send.
    bool nestedSent = true;
    QString nestedError;
    QObject timers;
    after(100, &timers, [&] {
        QByteArray reply;
        // Runs inside the first call's event loop, which is how a second send can happen on a
        // single thread.
        nestedSent = Setting::sendData("{}", reply);
        // Read before the cancel, because the end of the first exchange replaces the last error.
        nestedError = Setting::lastError();
        Setting::cancelExchange();
    });

    QByteArray reply;
    QVERIFY(!Setting::sendData("{}", reply));
    QVERIFY(!nestedSent);
    QCOMPARE(nestedError, QStringLiteral("Another exchange is running."));
    QCOMPARE(Setting::lastError(), QStringLiteral("Exchange cancelled."));
    // A refused send leaves no trace: it makes no record and opens no connection.
    QCOMPARE(records.count(), 1);
    QCOMPARE(service.connectionCount(), 1);
}

void TestExchange::failedExchangeIsReportedOnce()
{
    FakeService service;
    const RefusedPort refused;
    useService(service, 1, {{QStringLiteral("port"), refused.port()}});
    // One failure is seen through three channels, the record, the log line and the error signal,
    // and each must fire once, although sendJson and sendData both take part in the call.
    QSignalSpy records(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished);
    QSignalSpy logged(Setting::instance(), &Setting::newLog);
    QSignalSpy errors(Setting::instance(), &Setting::hasError);

    QJsonObject response;
    QVERIFY(!Setting::sendJson(QJsonObject(), response));
    QCOMPARE(records.count(), 1);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(logged.count(), 1);
    QCOMPARE(logged.at(0).at(0).value<YBLog>().text, QStringLiteral("Connect failed."));
}

void TestExchange::poke(Poke what)
{
    switch (what) {
    case Poke::ServicePay:
        // A simulated click is delivered as mouse events, so an input lock can stop it; calling
        // click() on a button would go round the lock.
        QTest::mouseClick(payTile(PayMethod), Qt::LeftButton);
        break;
    case Poke::LocalPay:
        QTest::mouseClick(payTile(QStringLiteral("现金")), Qt::LeftButton);
        break;
    case Poke::Refund:
        // The same tile as for paying: the right button asks for a refund.
        QTest::mouseClick(payTile(PayMethod), Qt::RightButton);
        break;
    case Poke::ReqPosTile:
        QTest::mouseClick(reqPosTile(QStringLiteral("query")), Qt::LeftButton);
        break;
    case Poke::RawSend:
        QTest::mouseClick(child<QPushButton>("btn_send_raw"), Qt::LeftButton);
        break;
    case Poke::Typing:
        QTest::keyClicks(child<QLineEdit>("lineEdit_undisAmount"), QStringLiteral("12"));
        break;
    case Poke::Shortcut:
        // The key goes to the line edit, not to the action that owns the shortcut, so it takes the
        // same way as a key typed by the operator.
        QTest::keyClick(child<QLineEdit>("lineEdit_undisAmount"), Qt::Key_T, Qt::ControlModifier);
        break;
    case Poke::Reset:
        QTest::mouseClick(child<QPushButton>("btn_reset"), Qt::LeftButton);
        break;
    }
}

void TestExchange::inputDuringExchangeIsDropped_data()
{
    QTest::addColumn<Poke>("start");
    QTest::addColumn<Poke>("poke");
    QTest::newRow("pay tile during a pay") << Poke::ServicePay << Poke::ServicePay;
    QTest::newRow("refund during a pay") << Poke::ServicePay << Poke::Refund;
    QTest::newRow("ReqPOS tile during a ReqPOS") << Poke::ReqPosTile << Poke::ReqPosTile;
    QTest::newRow("local pay during a ReqPOS") << Poke::ReqPosTile << Poke::LocalPay;
    QTest::newRow("raw send during a raw send") << Poke::RawSend << Poke::RawSend;
    QTest::newRow("pay tile during a raw send") << Poke::RawSend << Poke::ServicePay;
    QTest::newRow("typing during a pay") << Poke::ServicePay << Poke::Typing;
    QTest::newRow("shortcut during a pay") << Poke::ServicePay << Poke::Shortcut;
    QTest::newRow("reset during a pay") << Poke::ServicePay << Poke::Reset;
}

// Three tries in the middle of the wait, then time for anything queued to
// come out after it: nothing may reach the service, the order or a prompt.
void TestExchange::inputDuringExchangeIsDropped()
{
    QFETCH(Poke, start);
    QFETCH(Poke, poke);
    FakeService service;
    // One connection is held, with three answers in reserve: a poke that got through would be
    // served, and would show up in the connection count.
    service.holdOpen().answer("{}").answer("{}").answer("{}");
    openWindow();
    service.pointSettingsHere(60);
    // A known text: typed digits would change it, and after the exchange a single "0" must turn it
    // into "50".
    child<QLineEdit>("lineEdit_undisAmount")->setText(QStringLiteral("5"));
    // Puts a product in the order, so that a reset which slipped through would show as 0.00.
    QTest::mouseClick(window->findChildren<ProductWidget *>().first(), Qt::LeftButton);
    const QString orderAmount = child<QLabel>("orderAmountLab")->text();
    int triggered = 0;
    auto *action = new QAction(window.get());
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    window->addAction(action);
    connect(action, &QAction::triggered, [&triggered] { ++triggered; });
    // Has no steps, so it expects no dialog, and answered() must still be 0 at the end.
    ModalScript unexpected(1000);
    QObject timers;
    // The pokes come at 20 ms and the cancel at 80 ms, both from inside the event loop of the
    // exchange started below.
    after(20, &timers, [this, poke] {
        for (int i = 0; i < 3; ++i)
            this->poke(poke);
    });
    after(80, &timers, [] { Setting::cancelExchange(); });

    // Returns when the exchange is over. The wait after it lets through input that was merely
    // postponed and not dropped.
    this->poke(start);
    QTest::qWait(100);

    QCOMPARE(service.connectionCount(), 1);
    QCOMPARE(consoleText().count(QStringLiteral("Send Data")), 1);
    // Pokes have to be stopped before they reach the send; being refused there as a second
    // exchange would leave this line in the console.
    QVERIFY(!consoleText().contains(QStringLiteral("Another exchange")));
    QVERIFY2(unexpected.allAnswered(), qPrintable(unexpected.failures().join(QLatin1Char('\n'))));
    QCOMPARE(unexpected.answered(), 0);
    QCOMPARE(triggered, 0);
    QCOMPARE(child<QLineEdit>("lineEdit_undisAmount")->text(), QStringLiteral("5"));
    QCOMPARE(child<QLabel>("orderAmountLab")->text(), orderAmount);
    // Without this the comparison above would prove nothing: a reset order also shows 0.00.
    QVERIFY(orderAmount != QStringLiteral("0.00"));

    // The lock ends with the exchange.
    QTest::keyClicks(child<QLineEdit>("lineEdit_undisAmount"), QStringLiteral("0"));
    QCOMPARE(child<QLineEdit>("lineEdit_undisAmount")->text(), QStringLiteral("50"));
    // The shortcut must work now. Otherwise the count of 0 above could simply mean that it was
    // never connected.
    if (poke == Poke::Shortcut) {
        this->poke(poke);
        QCOMPARE(triggered, 1);
    }
}

void TestExchange::waitBarAppearsLateAndTicks()
{
    FakeService service;
    service.holdOpen();
    openWindow();
    service.pointSettingsHere(60);
    auto *bar = window->findChild<WaitBar *>();
    QVERIFY(bar);
    QVERIFY(!bar->isVisible());
    // Both flags start at the value that fails the test, so a timer that never fires is noticed.
    bool visibleEarly = true;
    bool visibleLater = false;
    QString address;
    QStringList elapsed;
    QObject timers;
    // Sampled at three times: still hidden at 150 ms, shown with 0 seconds at 500 ms, and at 1
    // second by 1300 ms, when the cancel button ends the exchange.
    after(150, &timers, [&] { visibleEarly = bar->isVisible(); });
    after(500, &timers, [&] {
        visibleLater = bar->isVisible();
        address = bar->findChild<QLabel *>(QStringLiteral("lab_address"))->text();
        elapsed << bar->findChild<QLabel *>(QStringLiteral("lab_elapsed"))->text();
    });
    after(1300, &timers, [&] {
        elapsed << bar->findChild<QLabel *>(QStringLiteral("lab_elapsed"))->text();
        QTest::mouseClick(bar->findChild<QPushButton *>(QStringLiteral("btn_cancel")),
                          Qt::LeftButton);
    });

    QTest::mouseClick(reqPosTile(QStringLiteral("query")), Qt::LeftButton);

    QVERIFY(!visibleEarly);
    QVERIFY(visibleLater);
    // The bar names the address being waited for as host and port.
    QVERIFY2(address.contains(QStringLiteral("127.0.0.1:%1").arg(service.port())),
             qPrintable(address));
    QCOMPARE(elapsed, QStringList({QStringLiteral("已等待 0 秒"), QStringLiteral("已等待 1 秒")}));
    QVERIFY(!bar->isVisible());
    QVERIFY(consoleText().contains(QStringLiteral("[Error] Exchange cancelled.")));
}

// The console paints the request while the reply is awaited.
void TestExchange::slowExchangeShowsRequestWhileWaiting()
{
    FakeService service;
    service.holdOpen();
    openWindow();
    service.pointSettingsHere(60);
    const PaintWatch watch(child<QTextEdit>("console"));
    bool waiting = false;
    QString shown;
    QObject timers;
    // Sampled during the wait and from the last paint, since text can be in the console's document
    // without having reached the screen.
    after(200, &timers, [&] {
        waiting = Setting::isExchangeRunning();
        shown = watch.paintedText();
        Setting::cancelExchange();
    });

    QTest::mouseClick(reqPosTile(QStringLiteral("query")), Qt::LeftButton);

    QVERIFY(waiting);
    QVERIFY2(shown.contains(QStringLiteral("Send Data")), qPrintable(shown));
    // The error line is added as the exchange ends, and its paint event may still be queued, so
    // this check keeps the event loop turning until it has been painted.
    QTRY_VERIFY(watch.paintedText().contains(QStringLiteral("[Error] Exchange cancelled.")));
}

void TestExchange::cancelFollowsCallersFailurePath_data()
{
    QTest::addColumn<Poke>("start");
    QTest::addColumn<QString>("failureLine");
    QTest::newRow("pay") << Poke::ServicePay << QStringLiteral("[Error] 支付失败");
    QTest::newRow("refund") << Poke::Refund << QStringLiteral("[Error] 退款失败");
    // An empty failure line means that the caller adds no message of its own to the general cancel
    // error.
    QTest::newRow("ReqPOS") << Poke::ReqPosTile << QString();
    QTest::newRow("raw") << Poke::RawSend << QString();
}

// Cancel is pressed on the bar, as the operator would.
void TestExchange::cancelFollowsCallersFailurePath()
{
    QFETCH(Poke, start);
    QFETCH(QString, failureLine);
    FakeService service;
    service.holdOpen();
    openWindow();
    service.pointSettingsHere(60);
    // Planted so that the end can show that a cancelled exchange leaves the session's member
    // alone.
    Setting::session()->insert(QStringLiteral("yb_id"), QStringLiteral("OLD"));
    ModalScript prompts;
    // A refund asks for confirmation before it sends; the other three starts open no dialog, and
    // an empty script is right for them.
    if (start == Poke::Refund)
        prompts.then(ModalScript::accept());
    auto *bar = window->findChild<WaitBar *>();
    QObject timers;
    // The bar comes up late, so the cancel waits for it to show, and the press then runs inside
    // the exchange's own event loop.
    whenShown(bar, &timers, [bar] {
        QTest::mouseClick(bar->findChild<QPushButton *>(QStringLiteral("btn_cancel")),
                          Qt::LeftButton);
    });

    poke(start);

    const QString console = consoleText();
    QVERIFY2(console.contains(QStringLiteral("[Error] Exchange cancelled.")), qPrintable(console));
    QVERIFY(!console.contains(QStringLiteral("Recv Data")));
    if (!failureLine.isEmpty())
        QVERIFY2(console.contains(failureLine), qPrintable(console));
    QCOMPARE(child<QLabel>("needAmountLab")->text(), QStringLiteral("0.00"));
    // A payment that never went through must not leave a transaction id on its tile.
    QVERIFY(payTile(PayMethod)->payItem.pay_transId.isEmpty());
    QCOMPARE(Setting::session()->value(QStringLiteral("yb_id")).toString(), QStringLiteral("OLD"));
    QVERIFY(prompts.allAnswered());
}

void TestExchange::escapeCancelsOnlyAVisibleWait()
{
    FakeService service;
    service.holdOpen();
    openWindow();
    service.pointSettingsHere(60);
    QSignalSpy records(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished);
    bool runningAfterEarlyEscape = false;
    auto *edit = child<QLineEdit>("lineEdit_undisAmount");
    QObject timers;
    // At 100 ms the bar is still hidden, and this Escape must not end the exchange; the sample at
    // 200 ms shows that it is still running.
    after(100, &timers, [edit] { QTest::keyClick(edit, Qt::Key_Escape); });
    after(200, &timers, [&] { runningAfterEarlyEscape = Setting::isExchangeRunning(); });
    auto *bar = window->findChild<WaitBar *>();
    // The same key on the same widget, now with the bar on screen, does cancel. The key goes to
    // the line edit and not to the bar, so focus need not move there.
    whenShown(bar, &timers, [edit] { QTest::keyClick(edit, Qt::Key_Escape); });

    QTest::mouseClick(payTile(PayMethod), Qt::LeftButton);

    QVERIFY(runningAfterEarlyEscape);
    QCOMPARE(records.count(), 1);
    QCOMPARE(recordAt(records, 0).outcome, Outcome::Cancelled);
    QVERIFY(consoleText().contains(QStringLiteral("[Error] 支付失败")));
}

// The window is closed, not deleted, while its pay tile waits inside the
// press; what the pay does afterwards must find everything in place.
void TestExchange::closingWindowEndsExchange()
{
    FakeService service;
    service.holdOpen();
    openWindow();
    service.pointSettingsHere(60);
    QSignalSpy records(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished);
    QObject timers;
    // Fires inside the event loop of the click below, so the window closes while the tile's
    // handler is still on the stack.
    after(100, &timers, [this] { window->close(); });

    QTest::mouseClick(payTile(PayMethod), Qt::LeftButton);

    QVERIFY(!window->isVisible());
    QCOMPARE(records.count(), 1);
    QCOMPARE(recordAt(records, 0).outcome, Outcome::Cancelled);
    // Written by the pay code after the window had closed, which shows that its failure path ran
    // to the end.
    QVERIFY(consoleText().contains(QStringLiteral("[Error] 支付失败")));
    // Deleted here and not in cleanup(), so that events left over from the exchange run in the
    // following 50 ms without a window.
    window.reset();
    QTest::qWait(50);
}

void TestExchange::promptComesBeforeTheLock_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("typed and accepted") << true;
    QTest::newRow("cancelled") << false;
}

// The prompt takes typed keys: no lock yet, and no exchange running.
void TestExchange::promptComesBeforeTheLock()
{
    QFETCH(bool, answered);
    FakeService service;
    service.answer("{}");
    openWindow();
    service.pointSettingsHere(5);
    // Starts as true, so the test fails if the prompt never came up.
    bool runningDuringPrompt = true;
    ModalScript prompts;
    prompts.then([&runningDuringPrompt, answered](QWidget *dialog) {
        runningDuringPrompt = Setting::isExchangeRunning();
        auto *input = qobject_cast<QInputDialog *>(dialog);
        if (!answered) {
            input->reject();
            return;
        }
        // Typed key by key instead of set: if input were already locked, these keys would be
        // dropped and "C42" would not reach the request.
        QTest::keyClicks(input->findChild<QLineEdit *>(), QStringLiteral("C42"));
        input->accept();
    });

    QTest::mouseClick(reqPosTile(QStringLiteral("ask")), Qt::LeftButton);

    QVERIFY(prompts.allAnswered());
    QVERIFY(!runningDuringPrompt);
    // One connection in both rows: cancelling the prompt does not cancel the request, which is
    // sent all the same. What it contains is checked for the typed answer alone.
    QCOMPARE(service.connectionCount(), 1);
    if (answered)
        QCOMPARE(service.requests().at(0), QByteArray(R"({"card":"C42"})"));
}

void TestExchange::callSitesNameTheSource_data()
{
    QTest::addColumn<Poke>("start");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("templateName");
    // The session keys the template is expected to have read, not the whole session. Raw text uses
    // no template, so it has neither a template name nor keys.
    QTest::addColumn<QStringList>("sessionRead");
    QTest::newRow("pay") << Poke::ServicePay << QStringLiteral("pay:") + PayMethod
                         << QStringLiteral("pay_member")
                         << QStringList {QStringLiteral("undis_amount")};
    QTest::newRow("refund") << Poke::Refund << QStringLiteral("refund:") + PayMethod
                            << QStringLiteral("refund_member")
                            << QStringList {QStringLiteral("refund_amount")};
    QTest::newRow("ReqPOS") << Poke::ReqPosTile << QStringLiteral("ReqPOS_query")
                            << QStringLiteral("ReqPOS_query") << QStringList();
    QTest::newRow("raw") << Poke::RawSend << QStringLiteral("raw") << QString() << QStringList();
}

void TestExchange::callSitesNameTheSource()
{
    QFETCH(Poke, start);
    QFETCH(QString, source);
    QFETCH(QString, templateName);
    QFETCH(QStringList, sessionRead);
    FakeService service;
    service.answer(R"({"statusCode": 100})");
    openWindow();
    service.pointSettingsHere(5);
    QSignalSpy records(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished);
    ModalScript prompts;
    if (start == Poke::Refund)
        prompts.then(ModalScript::accept());

    poke(start);

    // One action gives one record, even where a confirmation came before it.
    QCOMPARE(records.count(), 1);
    QCOMPARE(recordAt(records, 0).source, source);
    QCOMPARE(recordAt(records, 0).outcome, Outcome::Ok);
    QCOMPARE(recordAt(records, 0).templateName, templateName);
    QCOMPARE(recordAt(records, 0).session.keys(), sessionRead);
    // None of the four starts uses a template with an %INPUT_ placeholder, so there is nothing
    // typed to record.
    QCOMPARE(recordAt(records, 0).inputs, QJsonObject());
}

// Quitting ends every event loop, the exchange's too. It runs last: the
// application's own loop is needed to quit from.
void TestExchange::quittingEndsExchange()
{
    FakeService service;
    service.holdOpen();
    useService(service, 60);
    // Starts as true, so a send that never ran would fail the test.
    bool sent = true;
    QObject timers;
    // Due at once, but it can't run before exec() below. The exchange's loop is therefore nested
    // in the application's own loop when quit() arrives 100 ms later.
    after(0, &timers, [&sent] {
        QByteArray reply;
        sent = Setting::sendData("{}", reply);
    });
    after(100, &timers, [] { QCoreApplication::quit(); });

    // Returns once both loops have ended. The service never answers and the wait is 60 seconds, so
    // an exchange that outlived quit() would hold this line for that long.
    QCoreApplication::exec();

    QVERIFY(!sent);
    QCOMPARE(Setting::lastError(), QStringLiteral("Exchange cancelled."));
    QVERIFY(!Setting::isExchangeRunning());
}

POS_TEST_MAIN(TestExchange)
#include "tst_exchange.moc"
