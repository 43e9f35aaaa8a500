/*
 * Runs the demo service as a separate process, talks to it over loopback TCP and checks its
 * replies, ledger arithmetic, limits and command line. QtTest calls init before each test or data
 * row and cleanup after it, so a row normally meets a newly started service with untouched
 * accounts; a test that needs other options stops that service and starts its own. Most requests
 * are built as JSON objects, framed, sent and parsed through ask, while tests about bytes, timing
 * or closing use exchange, exchangeAll or raw sockets. The later tests expand the example
 * templates against the register's shared session, which has to be filled before the expansion.
 */
#include "demoserviceprocess.h"
#include "heapusage.h"
#include "modalscript.h"
#include "setting.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Every wait on the service is bounded by this; its own deadline is a few seconds.
const int WaitMs = 10000;
// A test that waits out the service's deadline gives it this one instead of
// its default: still ample for a client here to send a request whole.
const int ShortDeadlineMs = 300;
const int MiB = 1024 * 1024;

// Builds the 12 bytes that may precede a request: a 4-byte magic, then word and length as
// little-endian 32-bit numbers. header(2, 10) gives "YB", two zero bytes, 02 00 00 00 and 0A 00 00
// 00. Neither argument is checked, so a test can claim a length that does not match what it sends.
QByteArray header(quint32 word, quint32 length)
{
    // The explicit size keeps the two zero bytes; without it the literal would end at the first of
    // them and the header would be 10 bytes long.
    QByteArray bytes("YB\0\0", 4);
    uchar number[4];
    // Fixes the byte order whatever the host's own is; copying the integer's memory would give
    // other bytes on a big-endian machine.
    qToLittleEndian(word, number);
    bytes.append(reinterpret_cast<const char *>(number), 4);
    qToLittleEndian(length, number);
    bytes.append(reinterpret_cast<const char *>(number), 4);
    return bytes;
}

// Gives option and value as two separate arguments, in a list that can be appended to other
// options.
QStringList deadlineOption(int milliseconds)
{
    return {QStringLiteral("--deadline-ms"), QString::number(milliseconds)};
}

// The length counts the payload's bytes alone, not the 12 of the header. An empty payload gives a
// bare header with length 0.
QByteArray framed(const QByteArray &payload)
{
    return header(2, quint32(payload.size())) + payload;
}

// Serialises to UTF-8 without line breaks or padding, with the keys in QJsonObject's sorted order.
// Rows that cut a request at a byte position depend on this layout.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// What one connection produced. A client that could not connect leaves the defaults, so closed
// stays false and a test that checks it fails there.
struct Exchange
{
    QByteArray reply;
    // True when the socket ended unconnected; false when the wait ran out with the connection
    // still open.
    bool closed = false;
    // Falls short of the number of pieces when the service closed while the client was still
    // writing.
    int piecesWritten = 0;
};

// A blocking client: writes the pieces (pausing between them, and stopping
// when the service has closed), then reads until the service closes.
Exchange exchange(quint16 port, const QByteArrayList &pieces, int pauseMs = 0)
{
    Exchange result;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(WaitMs))
        return result;
    for (const QByteArray &piece : pieces) {
        // The pause is a wait for the disconnect, so it ends early when the service closes, and
        // the state check below then sees the close. There is no pause before the first piece.
        if (pauseMs > 0 && result.piecesWritten > 0)
            socket.waitForDisconnected(pauseMs);
        if (socket.state() != QAbstractSocket::ConnectedState)
            break;
        socket.write(piece);
        // Pushes this piece out before the next is queued; otherwise the socket could buffer
        // several and send them together, and a row about split input would test nothing.
        socket.waitForBytesWritten(WaitMs);
        ++result.piecesWritten;
    }
    // Started after the writing, so the time spent on paused pieces does not shorten the wait for
    // the reply.
    QElapsedTimer timer;
    timer.start();
    while (socket.state() != QAbstractSocket::UnconnectedState && !timer.hasExpired(WaitMs)) {
        // Qt takes a timeout of -1 as no limit at all. The time can run out between the loop's
        // check and this call, so the remainder is kept at 1 ms or more.
        socket.waitForReadyRead(int(qMax<qint64>(1, WaitMs - timer.elapsed())));
        result.reply += socket.readAll();
    }
    // Picks up bytes that were buffered when the loop ended.
    result.reply += socket.readAll();
    result.closed = socket.state() == QAbstractSocket::UnconnectedState;
    return result;
}

// Sends each request on a connection of its own, up to `concurrency` at
// once, and gives the replies in the order of the requests (an empty one
// where none came within the wait).
QVector<QByteArray> exchangeAll(quint16 port, const QVector<QByteArray> &requests, int concurrency)
{
    // Sized in advance so that each connection appends to the slot of its own request, whatever
    // order the replies come in.
    QVector<QByteArray> replies(requests.size());
    int next = 0;
    int running = 0;
    int finished = 0;
    QEventLoop loop;
    // Opens connections until the limit is reached or the requests run out. Each finished
    // connection calls it again, so the number running stays at the limit while requests are left.
    // It is a std::function because the lambda has to refer to itself by name.
    std::function<void()> startMore = [&]() {
        while (running < concurrency && next < requests.size()) {
            // The handlers capture this copy by value; next has moved on by the time they run.
            const int i = next++;
            ++running;
            auto *socket = new QTcpSocket(&loop);
            QObject::connect(socket, &QTcpSocket::connected, socket,
                             [socket, &requests, i]() { socket->write(requests.at(i)); });
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [socket, &replies, i]() { replies[i] += socket->readAll(); });
            // The return to the unconnected state covers both a normal close and a connection that
            // failed. Either way the place is freed and the request counts as finished, a failed
            // one with an empty reply.
            QObject::connect(socket, &QTcpSocket::stateChanged, socket,
                             [&, socket, i](QAbstractSocket::SocketState state) {
                                 if (state != QAbstractSocket::UnconnectedState)
                                     return;
                                 // Takes the last bytes before the handlers are cut off on the
                                 // next line.
                                 replies[i] += socket->readAll();
                                 // No later signal of this socket may change the counters a second
                                 // time. The deletion is deferred because this code runs inside a
                                 // signal of that same socket.
                                 socket->disconnect();
                                 socket->deleteLater();
                                 --running;
                                 ++finished;
                                 startMore();
                             });
            socket->connectToHost(QHostAddress::LocalHost, port);
        }
        // Also true at once for an empty list of requests, where no connection would ever finish
        // to end the loop.
        if (finished == requests.size())
            loop.quit();
    };
    // Deferred until the loop runs: a quit before exec has no effect, so calling startMore
    // directly with no requests would leave the loop waiting for the timer below.
    QTimer::singleShot(0, &loop, startMore);
    // Bounds the whole batch at 60 seconds rather than each connection; replies still missing then
    // stay empty or partial.
    QTimer::singleShot(6 * WaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return replies;
}

// Broken JSON, an empty reply and a top-level array all give an empty object, so callers need no
// separate check: the status code then reads as 0.
QJsonObject parsed(const QByteArray &reply)
{
    return QJsonDocument::fromJson(reply).object();
}

// Gives 0 when the field is missing or is no whole number, which matches none of the codes the
// tests expect of a reply.
int statusCode(const QJsonObject &reply)
{
    return reply.value(QStringLiteral("statusCode")).toInt();
}

QJsonObject queryRequest(const QString &key, const QString &value)
{
    return QJsonObject {{QStringLiteral("action"), QStringLiteral("member_query")}, {key, value}};
}

// Amounts are whole hundredths: 2800 stands for 28.00. The trans_id is the same in each request,
// so tests that pay repeatedly count on the service booking each request as a payment of its own.
QJsonObject payRequest(const QString &payType, const QString &ybId, int orderAmount, int paidAmount,
                       int undisAmount)
{
    return QJsonObject {{QStringLiteral("action"), QStringLiteral("pay")},
                        {QStringLiteral("pay_type"), payType},
                        {QStringLiteral("yb_id"), ybId},
                        {QStringLiteral("order_amount"), orderAmount},
                        {QStringLiteral("paid_amount"), paidAmount},
                        {QStringLiteral("undis_amount"), undisAmount},
                        {QStringLiteral("trans_id"), QStringLiteral("OP01S0001P0120240105090703")}};
}

// One element of the pay_ids list a refund carries. A payment the service did not make, such as
// cash, has an empty transId.
QJsonObject payEntry(const QString &payId, int amount, const QString &transId)
{
    return QJsonObject {{QStringLiteral("pay_amount"), amount},
                        {QStringLiteral("pay_id"), payId},
                        {QStringLiteral("pay_str"), QStringLiteral("会员余额")},
                        {QStringLiteral("pay_transId"), transId}};
}

// payId names the method to refund and payIds lists the payments made; the service has to find the
// transaction by matching the two.
QJsonObject refundRequest(const QString &payId, const QJsonArray &payIds, int amount)
{
    return QJsonObject {{QStringLiteral("action"), QStringLiteral("refund")},
                        {QStringLiteral("pay_id"), payId},
                        {QStringLiteral("pay_ids"), payIds},
                        {QStringLiteral("refund_amount"), amount}};
}

QString exampleFile(const QString &name)
{
    return QDir(QStringLiteral(POS_EXAMPLE_DIR)).filePath(name);
}

// The session as the register leaves it after choosing two products, paying
// 12.50 in cash and querying a member: what the example templates insert.
void setRegisterSession()
{
    // The session is one map shared by the whole process. Clearing it first keeps values from an
    // earlier test out of this one, such as the pay_ids and amounts left by examplePayAndRefund.
    QMap<QString, QVariant> &session = *Setting::session();
    session.clear();
    session.insert(QStringLiteral("trans_id"), QStringLiteral("OP01S0001P0120240105090703"));
    session.insert(QStringLiteral("business_date"), QStringLiteral("20240105"));
    // The total of the products below: 2 × 1250 + 1 × 300 = 2800. Of it 1250 is paid, which leaves
    // 1550.
    session.insert(QStringLiteral("order_amount"), 2800);
    session.insert(QStringLiteral("paid_amount"), 1250);
    session.insert(QStringLiteral("undis_amount"), 0);
    session.insert(QStringLiteral("refund_amount"), 1250);
    // Held as JSON text, not as an array, because a template takes it in as text.
    session.insert(QStringLiteral("products"),
                   QStringLiteral("[{\"consume_num\":2,\"pid\":\"1001\",\"price\":1250},"
                                  "{\"consume_num\":1,\"pid\":\"1002\",\"price\":300}]"));
    // The single cash payment, equal to paid_amount. With no transaction id of the service in it,
    // a refund by another method finds nothing.
    session.insert(QStringLiteral("pay_ids"),
                   QStringLiteral("[{\"pay_amount\":1250,\"pay_id\":\"1\",\"pay_str\":\"现金\","
                                  "\"pay_transId\":\"\"}]"));
    session.insert(QStringLiteral("yb_id"), QStringLiteral("YB10001"));
    session.insert(QStringLiteral("yb_open_id"), QStringLiteral("oYB-7f3a9c01"));
}

} // namespace

// Each test with a _data partner runs once per row, and init and cleanup surround every such run.
// What carries over between runs is m_service, always restarted, and the process-wide Setting
// state.
class TestDemoService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void framing_data();
    void framing();
    void logsOneLinePerExchange();
    void memberQuery_data();
    void memberQuery();
    void payment_data();
    void payment();
    void refund_data();
    void refund();
    void refundsAddUpToThePayment();
    void unknownRequest_data();
    void unknownRequest();
    void hostileInput_data();
    void hostileInput();
    void servesOthersWhileOneIsSilent();
    void idleWhenOutOfDescriptors();
    void connectionsBeyondTheCapAreClosed();
    void flatMemoryUnderRepeatedKeys();
    void concurrentLedger_data();
    void concurrentLedger();
    void servesOnTheThreadsAskedFor();
    void syntheticMembers_data();
    void syntheticMembers();
    void logToAPipeNobodyReads();
    void simultaneousConnectsAreQueued();
    void badOptions_data();
    void badOptions();
    void help();
    void portInUse();

    void exampleSettings();
    void exampleTemplates_data();
    void exampleTemplates();
    void examplePayAndRefund_data();
    void examplePayAndRefund();
    void registerEngine_data();
    void registerEngine();

private:
    bool startService(int descriptorLimit = 0, const QStringList &options = {},
                      const QProcessEnvironment &environment = {});
    QJsonObject ask(const QJsonObject &request);
    QString expandExample(const QString &name, const QStringList &answers);

    // One object used for all the starts. The port is asked of it after each start, since a
    // restarted service need not have the same one.
    DemoServiceProcess m_service;
};

void TestDemoService::initTestCase()
{
    // The example's "Log" level 2 lets the expansion warnings through to newLog,
    // and the level is fixed by the settings loaded before the first record.
    Setting::useSettingDir(QStringLiteral(POS_EXAMPLE_DIR));
    Setting::loadSettings();
    // exampleTemplates counts warnings and expects none. That count would be zero for the wrong
    // reason if the level held warnings back.
    QCOMPARE(Setting::logLevel(), 2);
}

// When this fails, QtTest skips the body of the test or row, so no test runs against a service
// that did not start.
void TestDemoService::init()
{
    QVERIFY(startService());
}

// Tests also call this themselves before they start the service with other options, and QtTest
// calls it again afterwards.
void TestDemoService::cleanup()
{
    m_service.stop();
}

// A fresh service for every test; on Unix the shell can lower the number of
// files it may open. An empty environment is this process's own.
bool TestDemoService::startService(int descriptorLimit, const QStringList &options,
                                   const QProcessEnvironment &environment)
{
    // Set on each start, even to the defaults, because m_service is reused: the limit of 96 files
    // from one test would otherwise hold for the tests after it.
    m_service.setDescriptorLimit(descriptorLimit);
    m_service.setEnvironment(environment);
    return m_service.start(options);
}

// One framed request on a connection of its own. Any failure on the way gives an empty object and
// so status 0; whether the service closed is not reported, and tests about closing call exchange
// directly.
QJsonObject TestDemoService::ask(const QJsonObject &request)
{
    return parsed(exchange(m_service.port(), {framed(compact(request))}).reply);
}

// Expands an example template the way the register does before sending it,
// answering its operator prompts in order.
QString TestDemoService::expandExample(const QString &name, const QStringList &answers)
{
    QFile file(exampleFile(name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The answers are queued before the template is parsed, because the prompts come up during
    // that call and it does not return until they are dealt with.
    ModalScript script;
    for (const QString &answer : answers)
        script.then(ModalScript::acceptInput(answer));
    const QString expanded = Setting::parseTemplate(QString::fromUtf8(file.readAll()));
    // Expansion counts as failed when the prompts and the answers do not match up. The empty
    // string then fails the caller's next check: sent on as a request it becomes an empty object,
    // which the service answers with 501.
    if (!script.allAnswered()) {
        qWarning() << name << "prompts:" << script.failures() << "answered" << script.answered();
        return QString();
    }
    return expanded;
}

// Each row delivers the same member query in another shape, and all of them must give the same
// answer.
void TestDemoService::framing_data()
{
    QTest::addColumn<QByteArrayList>("pieces");

    const QByteArray query
        = compact(queryRequest(QStringLiteral("mobile"), QStringLiteral("13800000001")));
    // The string holds a closing brace, an opening one, an escaped quote and brackets. Finding the
    // end by counting braces without regard to strings would stop at the first brace, and ignoring
    // the backslash would end the string too early.
    const QByteArray bracesInString
        = "{\"note\":\"}{\\\"][\",\"action\":\"member_query\",\"mobile\":\"13800000001\"}";

    QTest::newRow("header") << QByteArrayList {framed(query)};
    QTest::newRow("no header") << QByteArrayList {query};
    QTest::newRow("no header, blanks before") << QByteArrayList {" \r\n\t" + query};
    QTest::newRow("no header, braces inside a string") << QByteArrayList {bracesInString};
    // The extra bytes look like the start of a second request; the answer must be to the first
    // object alone.
    QTest::newRow("no header, bytes after the object") << QByteArrayList {query + "{\"action\":"};
    // The cuts fall at bytes 3 and 9: the first inside the 4-byte magic, the second inside the
    // length, which takes bytes 8 to 11.
    QTest::newRow("header in pieces")
        << QByteArrayList {framed(query).left(3), framed(query).mid(3, 6), framed(query).mid(9)};
    // The first 10 bytes are {"action": and so end between a key and its value.
    QTest::newRow("no header in pieces") << QByteArrayList {query.left(10), query.mid(10)};
    // The length covers the query only; the 14 bytes after it must not spoil the answer.
    QTest::newRow("header longer than its payload")
        << QByteArrayList {framed(query) + "trailing bytes"};
}

void TestDemoService::framing()
{
    QFETCH(QByteArrayList, pieces);

    // The pause of 50 ms lets the service see the pieces as separate arrivals. With three pieces
    // that adds about 100 ms, far below the default deadline.
    const Exchange result = exchange(m_service.port(), pieces, 50);
    QVERIFY(result.closed);
    // The reply comes without a header, even to a request that had one.
    QVERIFY2(result.reply.startsWith('{'), result.reply.constData());
    const QJsonObject reply = parsed(result.reply);
    QCOMPARE(statusCode(reply), 100);
    const QJsonObject member = reply.value(QStringLiteral("member")).toObject();
    QCOMPARE(member.value(QStringLiteral("yb_id")).toString(), QStringLiteral("YB10001"));
    QCOMPARE(member.value(QStringLiteral("name")).toString(), QStringLiteral("张三"));
}

void TestDemoService::logsOneLinePerExchange()
{
    // The second request starts after the first reply is complete, which is what fixes the order
    // of the two log lines.
    QCOMPARE(statusCode(ask(queryRequest(QStringLiteral("card_no"), QStringLiteral("6200000002")))),
             100);
    QCOMPARE(statusCode(ask(QJsonObject {{QStringLiteral("action"), QStringLiteral("nothing")}})),
             501);

    QStringList lines;
    QElapsedTimer timer;
    timer.start();
    while (lines.size() < 2 && !timer.hasExpired(WaitMs)) {
        // A line may already be buffered, and waitForReadyRead reports only new data, so the
        // buffer is checked before waiting.
        if (!m_service.process().canReadLine())
            m_service.process().waitForReadyRead(100);
        while (m_service.process().canReadLine())
            lines << QString::fromUtf8(m_service.process().readLine()).trimmed();
    }
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).contains(QStringLiteral("member_query -> 100")), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).contains(QStringLiteral("nothing -> 501")), qPrintable(lines.at(1)));
    QVERIFY(!m_service.process().canReadLine());
}

void TestDemoService::memberQuery_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("ybId");

    QTest::newRow("by mobile") << "mobile"
                               << "13800000002" << 100 << "YB10002";
    QTest::newRow("by card") << "card_no"
                             << "6200000003" << 100 << "YB10003";
    QTest::newRow("by yb_id") << "yb_id"
                              << "YB10001" << 100 << "YB10001";
    QTest::newRow("unknown mobile") << "mobile"
                                    << "13900000000" << 404 << "";
    // This is the mobile number of a known member given as a card number: a value must match in
    // the field it was sent under.
    QTest::newRow("unknown card") << "card_no"
                                  << "13800000001" << 404 << "";
    // An empty value is a malformed request, 400, and not a search that found nothing, 404.
    QTest::newRow("empty mobile") << "mobile"
                                  << "" << 400 << "";
    // A name is no field to search by, so the request has no usable key although the member
    // exists.
    QTest::newRow("no key") << "name"
                            << "张三" << 400 << "";
}

void TestDemoService::memberQuery()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, code);
    QFETCH(QString, ybId);

    const QJsonObject reply = ask(queryRequest(key, value));
    QCOMPARE(statusCode(reply), code);
    QVERIFY(!reply.value(QStringLiteral("message")).toString().isEmpty());
    // The register finds "yb_id" at any depth but "yb_open_id" at the top only.
    QVERIFY(!reply.contains(QStringLiteral("yb_id")));
    const QJsonObject member = reply.value(QStringLiteral("member")).toObject();
    // A failed query carries no member object, so this reads as an empty string, which is what
    // those rows expect.
    QCOMPARE(member.value(QStringLiteral("yb_id")).toString(), ybId);
    // The open id is present exactly when the query succeeded.
    QCOMPARE(reply.value(QStringLiteral("yb_open_id")).toString().isEmpty(), code != 100);
    if (code == 100)
        QCOMPARE(member.value(key).toString(), value);
}

void TestDemoService::payment_data()
{
    QTest::addColumn<QJsonObject>("request");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("paid");
    QTest::addColumn<QString>("account");
    // What the member's account holds afterwards; -1: no member to ask about.
    QTest::addColumn<int>("left");

    const QString balance = QStringLiteral("balance");
    const QString points = QStringLiteral("points");

    // Balance also covers the non-discountable 500, so the whole 2800 is taken: 50000 - 2800 =
    // 47200.
    QTest::newRow("balance pays the order")
        << payRequest(balance, "YB10001", 2800, 0, 500) << 100 << 2800 << balance << 47200;
    // 1000 is already paid, so 2800 - 1000 = 1800 is taken and 48200 is left.
    QTest::newRow("balance pays what is left")
        << payRequest(balance, "YB10001", 2800, 1000, 0) << 100 << 1800 << balance << 48200;
    // This member holds 1000. The service takes what there is and reports success; the reply tells
    // how much of the order was covered.
    QTest::newRow("balance runs short")
        << payRequest(balance, "YB10002", 2800, 0, 0) << 100 << 1000 << balance << 0;
    // Points may not pay the 800: 2800 - 800 = 2000 is taken, and 20000 - 2000 = 18000 points are
    // left.
    QTest::newRow("points leave the non-discountable amount")
        << payRequest(points, "YB10001", 2800, 0, 800) << 100 << 2000 << points << 18000;
    QTest::newRow("points run short")
        << payRequest(points, "YB10002", 2800, 0, 0) << 100 << 500 << points << 0;
    // Nothing at all can be taken here, which is refused with 422, unlike the account above that
    // covers part of the order.
    QTest::newRow("no balance") << payRequest(balance, "YB10003", 2800, 0, 0) << 422 << 0 << balance
                                << 0;
    // 2800 - 2800 leaves nothing that points may pay, so the account must stay at its full 20000.
    QTest::newRow("all of it non-discountable")
        << payRequest(points, "YB10001", 2800, 0, 2800) << 422 << 0 << points << 20000;
    QTest::newRow("nothing to pay")
        << payRequest(balance, "YB10001", 2800, 2800, 0) << 422 << 0 << balance << 50000;
    QTest::newRow("unknown member")
        << payRequest(balance, "YB99999", 2800, 0, 0) << 404 << 0 << balance << -1;
    QTest::newRow("no member queried")
        << payRequest(balance, "", 2800, 0, 0) << 400 << 0 << balance << -1;
    QTest::newRow("unknown pay type")
        << payRequest("coupon", "YB10001", 2800, 0, 0) << 400 << 0 << balance << 50000;

    // The insert below replaces order_amount in an otherwise well-formed request, so the type of
    // that one field is the only thing to refuse.
    QJsonObject textAmount = payRequest(balance, "YB10001", 0, 0, 0);
    textAmount.insert(QStringLiteral("order_amount"), QStringLiteral("2800"));
    QTest::newRow("amount as text") << textAmount << 400 << 0 << balance << 50000;
    QJsonObject fraction = payRequest(balance, "YB10001", 0, 0, 0);
    fraction.insert(QStringLiteral("order_amount"), 28.5);
    QTest::newRow("amount with a fraction") << fraction << 400 << 0 << balance << 50000;
}

void TestDemoService::payment()
{
    QFETCH(QJsonObject, request);
    QFETCH(int, code);
    QFETCH(int, paid);
    QFETCH(QString, account);
    QFETCH(int, left);

    const QJsonObject reply = ask(request);
    QCOMPARE(statusCode(reply), code);
    QVERIFY(!reply.value(QStringLiteral("message")).toString().isEmpty());
    const QJsonObject detail = reply.value(QStringLiteral("payment")).toObject();
    // A refused payment has no payment object, so the amount reads as 0, the value those rows
    // carry.
    QCOMPARE(detail.value(QStringLiteral("paid_total_amount")).toInt(), paid);
    // Both are nested, so the register has to look for them at any depth.
    QVERIFY(!reply.contains(QStringLiteral("paid_total_amount")));
    QVERIFY(!reply.contains(QStringLiteral("yb_transId")));
    // A transaction id is given exactly when money was taken; refund requests quote it later.
    QCOMPARE(
        detail.value(QStringLiteral("yb_transId")).toString().startsWith(QStringLiteral("YBT")),
        code == 100);
    if (code == 100) {
        QCOMPARE(reply.value(QStringLiteral("yb_id")), request.value(QStringLiteral("yb_id")));
        QVERIFY(!reply.value(QStringLiteral("yb_open_id")).toString().isEmpty());
    }

    if (left < 0)
        return;
    // Asks for the account on a new connection, so the test checks what the ledger holds and not
    // merely what the payment reply claimed.
    const QJsonObject after = ask(
        queryRequest(QStringLiteral("yb_id"), request.value(QStringLiteral("yb_id")).toString()));
    QCOMPARE(after.value(QStringLiteral("member")).toObject().value(account).toInt(), left);
}

void TestDemoService::refund_data()
{
    QTest::addColumn<int>("amount");
    QTest::addColumn<QString>("payId");
    QTest::addColumn<QString>("listedPayId");
    QTest::addColumn<bool>("knownPayment");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("balance");

    // Each row refunds the payment of 28.00 from 张三's balance of 500.00.
    QTest::newRow("all of it") << 2800 << "2"
                               << "2" << true << 100 << 50000;
    // The payment left 47200, and 1000 of it comes back: 48200. Rows that are refused must stay at
    // 47200.
    QTest::newRow("part of it") << 1000 << "2"
                                << "2" << true << 100 << 48200;
    // One hundredth more than the payment is refused whole, not cut down to 2800.
    QTest::newRow("more than it holds") << 2801 << "2"
                                        << "2" << true << 422 << 47200;
    QTest::newRow("cancelled by the operator") << -1 << "2"
                                               << "2" << true << 422 << 47200;
    QTest::newRow("nothing") << 0 << "2"
                             << "2" << true << 422 << 47200;
    QTest::newRow("unknown payment") << 1000 << "2"
                                     << "2" << false << 404 << 47200;
    // The refund names method 2 while the listed transaction belongs to method 3; a valid
    // transaction id alone is not enough.
    QTest::newRow("method not in pay_ids") << 1000 << "2"
                                           << "3" << true << 404 << 47200;
    QTest::newRow("no method named") << 1000 << ""
                                     << "2" << true << 404 << 47200;
}

void TestDemoService::refund()
{
    QFETCH(int, amount);
    QFETCH(QString, payId);
    QFETCH(QString, listedPayId);
    QFETCH(bool, knownPayment);
    QFETCH(int, code);
    QFETCH(int, balance);

    // Takes the balance from 50000 to 47200 and yields the transaction the refund refers to.
    const QJsonObject paid = ask(payRequest(QStringLiteral("balance"), "YB10001", 2800, 0, 0));
    QCOMPARE(statusCode(paid), 100);
    const QString transId = paid.value(QStringLiteral("payment"))
                                .toObject()
                                .value(QStringLiteral("yb_transId"))
                                .toString();

    // The cash entry comes first on purpose: the service has to pick the entry by pay_id, not take
    // the first one. An unknown payment gets an id of the usual form that this service has not
    // given out.
    const QJsonArray payIds {
        payEntry(QStringLiteral("1"), 500, QString()),
        payEntry(listedPayId, 2800,
                 knownPayment ? transId : QStringLiteral("YBT000000000000009999"))};
    const QJsonObject reply = ask(refundRequest(payId, payIds, amount));
    QCOMPARE(statusCode(reply), code);
    QVERIFY(!reply.value(QStringLiteral("message")).toString().isEmpty());
    if (code == 100) {
        const QJsonObject detail = reply.value(QStringLiteral("refund")).toObject();
        QCOMPARE(detail.value(QStringLiteral("yb_transId")).toString(), transId);
        QCOMPARE(detail.value(QStringLiteral("refund_amount")).toInt(), amount);
    }

    const QJsonObject after = ask(queryRequest(QStringLiteral("yb_id"), QStringLiteral("YB10001")));
    QCOMPARE(
        after.value(QStringLiteral("member")).toObject().value(QStringLiteral("balance")).toInt(),
        balance);
}

// The service must remember how much of a payment was already refunded. Of 2800 points 2000 go
// back, so 801 exceeds the remaining 800 and is refused. That refusal must use nothing up, since
// 800 still succeeds; after it even 1 is too much, and the account is back at 20000.
void TestDemoService::refundsAddUpToThePayment()
{
    const QJsonObject paid = ask(payRequest(QStringLiteral("points"), "YB10001", 2800, 0, 0));
    QCOMPARE(statusCode(paid), 100);
    const QString transId = paid.value(QStringLiteral("payment"))
                                .toObject()
                                .value(QStringLiteral("yb_transId"))
                                .toString();
    const QJsonArray payIds {payEntry(QStringLiteral("3"), 2800, transId)};

    QCOMPARE(statusCode(ask(refundRequest(QStringLiteral("3"), payIds, 2000))), 100);
    QCOMPARE(statusCode(ask(refundRequest(QStringLiteral("3"), payIds, 801))), 422);
    QCOMPARE(statusCode(ask(refundRequest(QStringLiteral("3"), payIds, 800))), 100);
    QCOMPARE(statusCode(ask(refundRequest(QStringLiteral("3"), payIds, 1))), 422);

    const QJsonObject after = ask(queryRequest(QStringLiteral("yb_id"), QStringLiteral("YB10001")));
    QCOMPARE(
        after.value(QStringLiteral("member")).toObject().value(QStringLiteral("points")).toInt(),
        20000);
}

void TestDemoService::unknownRequest_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("code");

    // The first four rows are readable objects without a known action, answered 501. The rows
    // after them are no JSON object at all, answered 400.
    QTest::newRow("unknown action") << QByteArray("{\"action\":\"coupon_query\"}") << 501;
    QTest::newRow("no action") << QByteArray("{\"mobile\":\"13800000001\"}") << 501;
    QTest::newRow("action not a string") << QByteArray("{\"action\":7}") << 501;
    QTest::newRow("empty object") << QByteArray("{}") << 501;
    QTest::newRow("array") << QByteArray("[{\"action\":\"member_query\"}]") << 400;
    // Framed like the others, this is a header with length 0, so the service knows the request is
    // complete and need not wait for more.
    QTest::newRow("empty request") << QByteArray() << 400;
    QTest::newRow("broken JSON") << QByteArray("{\"action\":}") << 400;
    QTest::newRow("not UTF-8") << QByteArray("{\"action\":\"\xff\xfe\"}") << 400;
}

void TestDemoService::unknownRequest()
{
    QFETCH(QByteArray, request);
    QFETCH(int, code);

    // The framing is correct in each row, so the code depends on the payload alone.
    const QJsonObject reply = parsed(exchange(m_service.port(), {framed(request)}).reply);
    QCOMPARE(statusCode(reply), code);
    QVERIFY(!reply.value(QStringLiteral("message")).toString().isEmpty());
}

void TestDemoService::hostileInput_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<int>("pauseMs");
    // 0: any error reply, or none, as long as the service closes.
    QTest::addColumn<int>("code");

    const QByteArray query
        = compact(queryRequest(QStringLiteral("mobile"), QStringLiteral("13800000001")));

    // Only the 12 header bytes are sent: the claimed length alone must be enough for the refusal.
    QTest::newRow("header claims over 1 MiB") << QByteArrayList {header(2, MiB + 1)} << 0 << 413;
    // The opening {"a":" is 6 bytes, and 6 + (MiB - 5) makes one byte more than 1 MiB.
    QTest::newRow("over 1 MiB without header")
        << QByteArrayList {"{\"a\":\"" + QByteArray(MiB - 5, 'x')} << 0 << 413;
    // The service keeps waiting for the 10 bytes that do not come, until the deadline answers 408.
    QTest::newRow("header claims more than comes")
        << QByteArrayList {header(2, quint32(query.size()) + 10) + query} << 0 << 408;
    // The first 10 bytes are {"action": and no complete JSON.
    QTest::newRow("header claims less than comes")
        << QByteArrayList {header(2, 10) + query} << 0 << 0;
    // 7 of the 12 header bytes: too few to know the length, so the deadline has to end it.
    QTest::newRow("header cut short") << QByteArrayList {header(2, 10).left(7)} << 0 << 408;
    // The third byte of the magic is replaced and everything after it kept, so the rest would be a
    // valid request.
    QTest::newRow("bad magic") << QByteArrayList {"YBX" + framed(query).mid(3)} << 0 << 0;
    QTest::newRow("header word not 2")
        << QByteArrayList {header(3, quint32(query.size())) + query} << 0 << 0;
    QTest::newRow("not JSON") << QByteArrayList {"GET / HTTP/1.0\r\n\r\n"} << 0 << 0;
    QTest::newRow("object never closed")
        << QByteArrayList {"{\"action\":\"member_query\""} << 0 << 408;
    // With no pieces the client just connects and reads; the deadline must run from the
    // connection, not from the first byte.
    QTest::newRow("nothing sent") << QByteArrayList {} << 0 << 408;
    // The last value would make a valid query, so an answer of 400 shows that the repetition
    // itself is refused.
    QTest::newRow("repeated key") << QByteArrayList {framed(
        R"({"action":"member_query","mobile":[1],"mobile":"13800000001"})")}
                                  << 0 << 400;

    // The query is 48 bytes. At 100 ms between them it would take about 4.7 seconds, against a
    // deadline of 300 ms.
    QByteArrayList trickle;
    for (char c : query)
        trickle << QByteArray(1, c);
    // Each byte comes well within the deadline, which still counts from the first.
    QTest::newRow("a byte at a time") << trickle << ShortDeadlineMs / 3 << 408;
}

void TestDemoService::hostileInput()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(int, pauseMs);
    QFETCH(int, code);

    // A row that waits out the deadline gets a short one.
    if (code == 408) {
        // The service that init started has the default deadline, so it is stopped first and
        // replaced.
        cleanup();
        QVERIFY(startService(0, deadlineOption(ShortDeadlineMs)));
    }
    const Exchange result = exchange(m_service.port(), pieces, pauseMs);
    // Holds in every row: whatever was sent, the service ends the connection.
    QVERIFY(result.closed);
    if (code != 0) {
        QCOMPARE(statusCode(parsed(result.reply)), code);
    } else if (!result.reply.isEmpty()) {
        // Rows with code 0 may get no reply, but one that comes must be an error with a message.
        const QJsonObject reply = parsed(result.reply);
        QVERIFY2(statusCode(reply) >= 400, result.reply.constData());
        QVERIFY(!reply.value(QStringLiteral("message")).toString().isEmpty());
    }
    // Stopping early is the proof that the deadline cut the sender off; had all pieces gone out,
    // the deadline would have been restarted by each byte.
    if (pauseMs > 0)
        QVERIFY(result.piecesWritten < pieces.size());

    // The input before must not have harmed the service: an ordinary query still succeeds.
    QCOMPARE(statusCode(ask(queryRequest(QStringLiteral("mobile"), QStringLiteral("13800000001")))),
             100);
}

void TestDemoService::servesOthersWhileOneIsSilent()
{
    cleanup();
    QVERIFY(startService(0, deadlineOption(ShortDeadlineMs)));
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, m_service.port());
    QVERIFY(silent.waitForConnected(WaitMs));

    QCOMPARE(statusCode(ask(queryRequest(QStringLiteral("mobile"), QStringLiteral("13800000001")))),
             100);
    // The other client has its answer while this one is still connected and has been sent nothing.
    QCOMPARE(silent.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(silent.bytesAvailable(), qint64(0));

    // waitForDisconnected returns false for a socket that is already unconnected, so that state
    // counts as success too.
    QVERIFY(silent.waitForDisconnected(WaitMs)
            || silent.state() == QAbstractSocket::UnconnectedState);
    const QJsonObject reply = parsed(silent.readAll());
    QCOMPARE(statusCode(reply), 408);
    // The deadline it waited out is the one it was given.
    QVERIFY2(reply.value(QStringLiteral("message"))
                 .toString()
                 .contains(QStringLiteral("%1 ms").arg(ShortDeadlineMs)),
             qPrintable(reply.value(QStringLiteral("message")).toString()));
}

#ifdef Q_OS_LINUX
// Processor time the process has used, from /proc/PID/stat.
double cpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    // -1 marks a failed reading; the caller checks the first reading before it trusts the
    // difference.
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The process name stands in parentheses and may itself contain spaces, so the split starts
    // after the last closing one. The list then begins with field 3 of the line, which puts user
    // time (field 14) at index 11 and system time (field 15) at index 12.
    const QList<QByteArray> fields = file.readAll().split(')').last().trimmed().split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / sysconf(_SC_CLK_TCK);
}

// Resident memory of the process, from /proc/PID/statm.
qint64 residentBytes(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The second number is the resident size in pages, hence the factor.
    return file.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}
#endif

// Once every descriptor is taken, the service waits for one to come free
// instead of retrying the accept in a loop. The deadline outlasts the
// measurement; when it sets the first clients' descriptors free, the ones
// that waited, and the last one, are taken at once.
void TestDemoService::idleWhenOutOfDescriptors()
{
#ifdef Q_OS_LINUX
    cleanup();
    // 96 descriptors cannot hold 100 clients. The surplus still connects, because the system
    // completes the connections and queues them before the service accepts them.
    QVERIFY(startService(96, deadlineOption(2000)));
    // The sockets are kept to the end of the test; destroying one would close it and give the
    // service a descriptor back.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 100; ++i) {
        idle.emplace_back(new QTcpSocket);
        idle.back()->connectToHost(QHostAddress::LocalHost, m_service.port());
        QVERIFY(idle.back()->waitForConnected(WaitMs));
    }
    // Gives the service time to take as many clients as it can, so the measurement covers the
    // waiting and not the accepting.
    QTest::qWait(300);
    const double before = cpuSeconds(m_service.process().processId());
    QTest::qWait(1000);
    const double used = cpuSeconds(m_service.process().processId()) - before;
    // A loop retrying the accept would use close to the full second measured; a service that waits
    // uses almost nothing.
    QVERIFY2(before >= 0 && used < 0.3, qPrintable(QStringLiteral("%1 s of CPU").arg(used)));

    // This client queues behind the others and is answered once their deadline has freed
    // descriptors, well within the wait.
    QCOMPARE(statusCode(ask(queryRequest(QStringLiteral("mobile"), QStringLiteral("13800000001")))),
             100);
#else
    QSKIP("reads the service's processor time from /proc");
#endif
}

// Up to --max-connections clients are served at once; one more is let go at
// once rather than left waiting behind them. A small cap keeps every client
// within the system's queue of connections the service has yet to take.
void TestDemoService::connectionsBeyondTheCapAreClosed()
{
    const int cap = 8;
    cleanup();
    QVERIFY(startService(0,
                         QStringList {QStringLiteral("--max-connections"), QString::number(cap)}
                             + deadlineOption(ShortDeadlineMs)));
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    // One slot per client in the order they connected, with the time its connection ended; -1
    // until then.
    std::vector<qint64> closed(cap + 1, -1);
    int open = cap + 1;
    for (int i = 0; i <= cap; ++i) {
        clients.emplace_back(new QTcpSocket);
        connect(clients.back().get(), &QTcpSocket::disconnected, this, [&, i] {
            closed[i] = clock.elapsed();
            --open;
        });
        clients.back()->connectToHost(QHostAddress::LocalHost, m_service.port());
        QVERIFY(clients.back()->waitForConnected(WaitMs));
    }
    QTRY_VERIFY_WITH_TIMEOUT(open == 0, 2 * WaitMs);
    QVector<qint64> refused;
    qint64 firstServed = std::numeric_limits<qint64>::max();
    qint64 lastServed = 0;
    for (int i = 0; i <= cap; ++i) {
        const QByteArray reply = clients[i]->readAll();
        // The client beyond the cap is closed without a word, while a served client that sends
        // nothing gets a 408 at its deadline. An empty reply therefore tells the refused one.
        if (reply.isEmpty()) {
            refused.append(closed[i]);
            continue;
        }
        QCOMPARE(statusCode(parsed(reply)), 408);
        firstServed = std::min(firstServed, closed[i]);
        lastServed = std::max(lastServed, closed[i]);
    }
    if (refused.isEmpty()) {
        // A service too busy to take them all before the first deadline
        // finds a free place for the last one, and serves it a deadline later.
        if (lastServed - firstServed >= ShortDeadlineMs / 2)
            QSKIP("this machine took the service past its deadline to take the clients");
        QFAIL("every client was served at once");
    }
    QCOMPARE(refused.size(), 1);
    // The refused client was let go before any served one reached its deadline, so it did not wait
    // for a place.
    QVERIFY(refused.front() < firstServed);
    clients.clear();

    // The deadlines have given the places back, so a new client is served again.
    QCOMPARE(statusCode(ask(queryRequest(QStringLiteral("mobile"), QStringLiteral("13800000001")))),
             100);
}

// Qt 5.15's own parser keeps the earlier value of every repeated key for
// good; the service refuses such a request without growing.
void TestDemoService::flatMemoryUnderRepeatedKeys()
{
#ifdef Q_OS_LINUX
    // The service comes from the same build as this test. The address
    // sanitizer keeps freed memory resident in its quarantine; without one it
    // reuses freed blocks as the plain allocator does.
    if (HeapUsage::sanitized()) {
        // Starts from this process's environment because a non-empty one replaces it entirely. The
        // sanitizer options are appended to those already set, which stay in force.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS"))
                               + QStringLiteral(":quarantine_size_mb=0"
                                                ":thread_local_quarantine_size_kb=0"));
        cleanup();
        QVERIFY(startService(0, {}, environment));
    }
    // The key "k" appears 501 times and the rest is a valid query, so the repetition is the one
    // reason for a 400.
    QByteArray request(R"({"action":"member_query",)");
    for (int i = 0; i < 500; ++i)
        request += R"("k":[1,2,3,4,5,6,7,8],)";
    request += R"("k":[0],"mobile":"13800000001"})";
    // Sends the request count times, one after another, and gives up at the first reply that is
    // not a 400.
    const auto flood = [this, &request](int count) {
        for (int i = 0; i < count; ++i) {
            const Exchange result = exchange(m_service.port(), {framed(request)});
            if (statusCode(parsed(result.reply)) != 400)
                return false;
            // The service logs every exchange; a full pipe would stall it.
            QCoreApplication::processEvents();
            m_service.process().readAllStandardOutput();
        }
        return true;
    };
    // Warms the service up, so that memory it takes once for its first requests is not counted as
    // growth.
    QVERIFY(flood(50));
    const qint64 before = residentBytes(m_service.process().processId());
    QVERIFY(flood(1000));
    const qint64 after = residentBytes(m_service.process().processId());
    QVERIFY(before > 0);
    // Each request carries about 11 kB of repeated keys, so 1000 of them bring some 11 MB. Keeping
    // even a fifth of that would pass the 2 MiB allowed here.
    QVERIFY2(after < before + 2 * MiB,
             qPrintable(QStringLiteral("%1 bytes more resident").arg(after - before)));
#else
    QSKIP("reads the service's resident memory from /proc");
#endif
}

void TestDemoService::concurrentLedger_data()
{
    QTest::addColumn<int>("threads");

    QTest::newRow("one thread") << 1;
    QTest::newRow("four threads") << 4;
}

// Payments and refunds of the same member from many clients at once: no
// update is lost, whichever thread serves them.
void TestDemoService::concurrentLedger()
{
    QFETCH(int, threads);

    cleanup();
    QVERIFY(startService(0, {QStringLiteral("--threads"), QString::number(threads)}));
    // 400 payments of 100 take 40000 of the 50000, so none can fail for lack of money.
    const int payments = 400;
    const int concurrency = 50;
    const QByteArray pay
        = framed(compact(payRequest(QStringLiteral("balance"), "YB10001", 100, 0, 0)));

    const QVector<QByteArray> paid
        = exchangeAll(m_service.port(), QVector<QByteArray>(payments, pay), concurrency);
    QVector<int> left;
    QSet<QString> transIds;
    for (const QByteArray &reply : paid) {
        const QJsonObject object = parsed(reply);
        QVERIFY2(statusCode(object) == 100, reply.constData());
        const QJsonObject detail = object.value(QStringLiteral("payment")).toObject();
        left.append(detail.value(QStringLiteral("balance_left")).toInt());
        transIds.insert(detail.value(QStringLiteral("yb_transId")).toString());
    }
    // Each payment saw the balance the one before it left.
    std::sort(left.begin(), left.end());
    // Sorted, the balances must be 10000, 10100 and so on up to 49900. Two payments that read the
    // same starting balance would report the same value twice and leave a gap elsewhere.
    for (int i = 0; i < payments; ++i)
        QCOMPARE(left.at(i), 50000 - 100 * payments + 100 * i);
    // A set drops duplicates, so its size shows that no two payments share an id, although the
    // requests are byte for byte the same.
    QCOMPARE(transIds.size(), payments);

    // Half of them refunded while as many more are paid.
    QVector<QByteArray> mixed;
    // The order of a QSet is arbitrary, which does not matter: the payments are all alike and any
    // 200 of them will do.
    auto transId = transIds.constBegin();
    for (int i = 0; i < payments / 2; ++i, ++transId) {
        mixed.append(framed(compact(refundRequest(
            QStringLiteral("2"), {payEntry(QStringLiteral("2"), 100, *transId)}, 100))));
        // Even turns add a payment and odd ones a query, so 200 refunds run among 100 payments and
        // 100 queries. The 10000 left covers all 100 payments even if no refund came before them.
        mixed.append(i % 2 == 0 ? pay
                                : framed(compact(queryRequest(QStringLiteral("yb_id"),
                                                              QStringLiteral("YB10001")))));
    }
    for (const QByteArray &reply : exchangeAll(m_service.port(), mixed, concurrency))
        QVERIFY2(statusCode(parsed(reply)) == 100, reply.constData());

    const QJsonObject after = ask(queryRequest(QStringLiteral("yb_id"), QStringLiteral("YB10001")));
    // 50000 - 40000 paid + 20000 refunded - 10000 paid again = 20000.
    QCOMPARE(
        after.value(QStringLiteral("member")).toObject().value(QStringLiteral("balance")).toInt(),
        50000 - 100 * payments + 100 * (payments / 2) - 100 * (payments / 4));
}

// Each further serving thread is a thread of the process's own.
void TestDemoService::servesOnTheThreadsAskedFor()
{
#ifdef Q_OS_LINUX
    // Restarts the service with the given count and returns how many threads the process has, or
    // -1 when it did not start or answer.
    const auto threadsOf = [this](int threads) -> int {
        cleanup();
        if (!startService(0, {QStringLiteral("--threads"), QString::number(threads)}))
            return -1;
        // Counting follows a served request, when the service is surely up and running.
        if (statusCode(ask(queryRequest(QStringLiteral("mobile"), QStringLiteral("13800000001"))))
            != 100)
            return -1;
        // Linux keeps one directory per thread under task, so the number of entries is the number
        // of threads.
        return QDir(QStringLiteral("/proc/%1/task").arg(m_service.process().processId()))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
            .size();
    };
    const int one = threadsOf(1);
    const int four = threadsOf(4);
    QVERIFY(one > 0);
    // The difference cancels out the threads the process has in any case. It is 4 and not 3: one
    // serving thread needs no extra thread, while four are all added to the process.
    QCOMPARE(four - one, 4);
#else
    QSKIP("counts the service's threads in /proc");
#endif
}

void TestDemoService::syntheticMembers_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("ybId");

    // Member n has mobile 13900000000 + n, card 6300000000 + n and id YB20000000 + n, so number
    // 500 has the card 6300000500. The numbers run from 1 to the count given, which the two 404
    // rows check at either end.
    QTest::newRow("first by mobile") << "mobile"
                                     << "13900000001" << 100 << "YB20000001";
    QTest::newRow("one by card") << "card_no"
                                 << "6300000500" << 100 << "YB20000500";
    QTest::newRow("last by yb_id") << "yb_id"
                                   << "YB20001000" << 100 << "YB20001000";
    QTest::newRow("one past the last") << "mobile"
                                       << "13900001001" << 404 << "";
    QTest::newRow("number 0") << "mobile"
                              << "13900000000" << 404 << "";
    QTest::newRow("a demo member still") << "mobile"
                                         << "13800000001" << 100 << "YB10001";
}

void TestDemoService::syntheticMembers()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, code);
    QFETCH(QString, ybId);

    cleanup();
    QVERIFY(startService(0, {QStringLiteral("--members"), QStringLiteral("1000")}));
    const QJsonObject reply = ask(queryRequest(key, value));
    QCOMPARE(statusCode(reply), code);
    const QJsonObject member = reply.value(QStringLiteral("member")).toObject();
    QCOMPARE(member.value(QStringLiteral("yb_id")).toString(), ybId);
    // The checks below hold for generated members, whose ids start with YB2; the built-in ones
    // start with YB1 and have balances of their own.
    if (code != 100 || ybId.startsWith(QLatin1String("YB1")))
        return;
    QCOMPARE(member.value(key).toString(), value);
    QCOMPARE(member.value(QStringLiteral("balance")).toInt(), 1000000000);
    QCOMPARE(member.value(QStringLiteral("points")).toInt(), 1000000000);

    // A generated member must be able to pay as well, not merely be found: 2800 points are taken
    // from the billion.
    const QJsonObject paid = ask(payRequest(QStringLiteral("points"), ybId, 2800, 0, 0));
    QCOMPARE(statusCode(paid), 100);
    QCOMPARE(paid.value(QStringLiteral("payment"))
                 .toObject()
                 .value(QStringLiteral("points_left"))
                 .toInt(),
             1000000000 - 2800);
}

// The log goes to a pipe that is never read after the first line: every
// exchange is still answered, and what the pipe could not take is counted.
void TestDemoService::logToAPipeNobodyReads()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("log"));
    QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    // The reading end is opened first and without blocking: such an open returns at once even with
    // no writer, and the service can then open the pipe for writing without waiting for a reader.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    QByteArray log;
    // Waits up to the given time for data and appends at most one buffer of it to log; on a
    // timeout or at the end of the stream, log stays as it is.
    const auto readFor = [reader, &log](int milliseconds) {
        pollfd readable {reader, POLLIN, 0};
        if (poll(&readable, 1, milliseconds) <= 0)
            return;
        char buffer[65536];
        const ssize_t got = ::read(reader, buffer, sizeof buffer);
        if (got > 0)
            log.append(buffer, int(got));
    };

    cleanup();
    // A process of its own, because its standard output has to go to the named pipe.
    QProcess service;
    service.setStandardOutputFile(fifo);
    // Port 0 lets the system choose a free port, which is then read from the first log line.
    service.start(QStringLiteral(POS_DEMO_SERVICE),
                  {QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY(service.waitForStarted(WaitMs));
    QElapsedTimer timer;
    timer.start();
    while (!log.contains('\n') && !timer.hasExpired(WaitMs))
        readFor(100);
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)\n"))
              .match(QString::fromUtf8(log));
    QVERIFY2(match.hasMatch(), log.constData());
    const quint16 port = quint16(match.captured(1).toUInt());

    // About 80 bytes a line: several times what a 64 kB pipe holds.
    const int exchanges = 6000;
    const QByteArray query
        = framed(compact(queryRequest(QStringLiteral("mobile"), QStringLiteral("13800000001"))));
    // Nothing reads the pipe while these run, so it fills up; a service that blocked on its log
    // would stop answering here.
    const QVector<QByteArray> replies
        = exchangeAll(port, QVector<QByteArray>(exchanges, query), 20);
    int answered = 0;
    for (const QByteArray &reply : replies)
        answered += statusCode(parsed(reply)) == 100;
    QCOMPARE(answered, exchanges);

    int logged = 0;
    qint64 dropped = 0;
    const QRegularExpression droppedLine(QStringLiteral("^(\\d+) log lines dropped"));
    timer.restart();
    // Every exchange must turn up either as a line of its own or in a reported number of dropped
    // lines. Reading also makes room in the pipe, which lets the service write again.
    while (logged + dropped < exchanges && !timer.hasExpired(WaitMs)) {
        readFor(100);
        // Takes complete lines only; the beginning of a line stays in log until a later read
        // brings the rest.
        while (log.contains('\n')) {
            const int end = log.indexOf('\n');
            const QString line = QString::fromUtf8(log.left(end));
            log.remove(0, end + 1);
            logged += line.contains(QStringLiteral(" member_query -> 100 "));
            // A line that does not match gives an empty capture, which converts to 0.
            dropped += droppedLine.match(line).captured(1).toLongLong();
        }
    }
    service.kill();
    service.waitForFinished(WaitMs);
    ::close(reader);
    QCOMPARE(logged + dropped, qint64(exchanges));
    // Both must occur: without drops the pipe was never full, and without logged lines nothing got
    // through.
    QVERIFY(dropped > 0);
    QVERIFY(logged > 0);
#else
    QSKIP("makes the pipe with mkfifo");
#endif
}

// While the service takes no connection at all (stopped), the system's
// queue holds every one of many clients that connect at once; once it goes
// on, each is answered.
void TestDemoService::simultaneousConnectsAreQueued()
{
#ifdef Q_OS_UNIX
    // Assumed where the system's limit cannot be read from /proc.
    int systemMaximum = 128;
    QFile somaxconn(QStringLiteral("/proc/sys/net/core/somaxconn"));
    if (somaxconn.open(QIODevice::ReadOnly))
        systemMaximum = somaxconn.readAll().trimmed().toInt();
    // Qt's own listen() would queue 50.
    const int count = qMin(300, systemMaximum);
    // The count has to lie clearly above 50, or the test would pass with Qt's own queue length as
    // well.
    if (count <= 100)
        QSKIP("this system queues too few connections to tell");

    // A stopped process cannot accept, so whatever connects from here on is held by the system's
    // queue.
    QVERIFY(::kill(pid_t(m_service.process().processId()), SIGSTOP) == 0);
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < count; ++i) {
        clients.emplace_back(new QTcpSocket);
        // Returns without waiting, so all the connections are under way together; the event loop
        // inside the check below completes them.
        clients.back()->connectToHost(QHostAddress::LocalHost, m_service.port());
    }
    const auto connected = [&clients]() {
        return std::count_if(clients.begin(), clients.end(), [](const auto &client) {
            return client->state() == QAbstractSocket::ConnectedState;
        });
    };
    QTRY_COMPARE_WITH_TIMEOUT(int(connected()), count, WaitMs);
    const QByteArray query
        = framed(compact(queryRequest(QStringLiteral("mobile"), QStringLiteral("13800000001"))));
    for (const auto &client : clients)
        client->write(query);
    QVERIFY(::kill(pid_t(m_service.process().processId()), SIGCONT) == 0);

    const auto closed = [&clients]() {
        return std::count_if(clients.begin(), clients.end(), [](const auto &client) {
            return client->state() == QAbstractSocket::UnconnectedState;
        });
    };
    // Each connection is closed by the service after its reply, so all of them unconnected means
    // that all were dealt with.
    QTRY_COMPARE_WITH_TIMEOUT(int(closed()), count, WaitMs);
    for (const auto &client : clients)
        QCOMPARE(statusCode(parsed(client->readAll())), 100);
#else
    QSKIP("stops the service with SIGSTOP");
#endif
}

void TestDemoService::badOptions_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("unknown option") << QStringList {"--bogus"};
    QTest::newRow("port missing") << QStringList {"--port"};
    QTest::newRow("port not a number") << QStringList {"--port", "abc"};
    // One more than the highest port number, 65535.
    QTest::newRow("port too large") << QStringList {"--port", "65536"};
    QTest::newRow("port negative") << QStringList {"--port", "-1"};
    QTest::newRow("host not an address") << QStringList {"--host", "no such host"};
    QTest::newRow("no connections") << QStringList {"--max-connections", "0"};
    QTest::newRow("connections not a number") << QStringList {"--max-connections", "many"};
    QTest::newRow("no deadline") << QStringList {"--deadline-ms", "0"};
    QTest::newRow("deadline negative") << QStringList {"--deadline-ms", "-300"};
    QTest::newRow("deadline with a fraction") << QStringList {"--deadline-ms", "2.5"};
    QTest::newRow("deadline in seconds") << QStringList {"--deadline-ms", "3s"};
    // Too large for a 32-bit integer, so it must be refused rather than wrapped to some other
    // value.
    QTest::newRow("deadline too large") << QStringList {"--deadline-ms", "99999999999"};
    QTest::newRow("no threads") << QStringList {"--threads", "0"};
    QTest::newRow("threads negative") << QStringList {"--threads", "-1"};
    QTest::newRow("threads not a number") << QStringList {"--threads", "many"};
    QTest::newRow("threads with a fraction") << QStringList {"--threads", "2.5"};
    QTest::newRow("too many threads") << QStringList {"--threads", "257"};
    QTest::newRow("members negative") << QStringList {"--members", "-1"};
    QTest::newRow("members not a number") << QStringList {"--members", "lots"};
    // Equal to 1000 as a floating-point number, but only plain digits are accepted.
    QTest::newRow("members as an exponent") << QStringList {"--members", "1e3"};
    QTest::newRow("too many members") << QStringList {"--members", "1000001"};
    QTest::newRow("argument") << QStringList {"18765"};
}

void TestDemoService::badOptions()
{
    QFETCH(QStringList, arguments);

    QProcess process;
    process.start(QStringLiteral(POS_DEMO_SERVICE), arguments);
    QVERIFY(process.waitForStarted(WaitMs));
    // A service that accepted the option would run on. It is killed before the failure is
    // reported, so that no process is left behind.
    if (!process.waitForFinished(WaitMs)) {
        process.kill();
        process.waitForFinished(WaitMs);
        QFAIL("the service started despite a bad option");
    }
    // An exit code has a meaning only after a normal exit, so a crash is ruled out first.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    // The complaint goes to standard error and names --help; standard output stays empty.
    QVERIFY(process.readAllStandardOutput().isEmpty());
    QVERIFY(process.readAllStandardError().contains("--help"));
}

void TestDemoService::help()
{
    QProcess process;
    process.start(QStringLiteral(POS_DEMO_SERVICE), {QStringLiteral("--help")});
    QVERIFY(process.waitForFinished(WaitMs));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray usage = process.readAllStandardOutput();
    QVERIFY(usage.contains("--host"));
    QVERIFY(usage.contains("--port"));
    QVERIFY(usage.contains("--max-connections"));
    QVERIFY(usage.contains("--deadline-ms"));
    QVERIFY(usage.contains("--threads"));
    QVERIFY(usage.contains("--members"));
    // The numbering a load test's data file is written from.
    QVERIFY(usage.contains("13900000001"));
}

void TestDemoService::portInUse()
{
    // The test holds the port itself. Asking for port 0 yields a free one, so the clash is certain
    // and no fixed port is needed.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));

    QProcess process;
    process.start(QStringLiteral(POS_DEMO_SERVICE),
                  {QStringLiteral("--port"), QString::number(taken.serverPort())});
    QVERIFY(process.waitForStarted(WaitMs));
    if (!process.waitForFinished(WaitMs)) {
        process.kill();
        process.waitForFinished(WaitMs);
        QFAIL("the service started on a port in use");
    }
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardError().contains(QByteArray::number(taken.serverPort())));
}

void TestDemoService::exampleSettings()
{
    // Read and parsed here directly, so that a syntax error in the file is reported as such.
    QFile file(exampleFile(QStringLiteral("settings.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonObject settings = QJsonDocument::fromJson(file.readAll(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);

    QCOMPARE(settings.value(QStringLiteral("ip")).toString(), QStringLiteral("127.0.0.1"));
    QVERIFY(settings.value(QStringLiteral("port")).toInt() > 0);
    // Compared as a JSON value: a missing entry or the text "true" would not pass.
    QCOMPARE(settings.value(QStringLiteral("NeedSocketHeader")), QJsonValue(true));

    const QJsonArray products = settings.value(QStringLiteral("products")).toArray();
    QVERIFY(products.size() >= 6 && products.size() <= 10);
    QSet<QString> productIds;
    for (const QJsonValue &value : products) {
        const QJsonObject product = value.toObject();
        productIds << product.value(QStringLiteral("pro_id")).toString();
        QVERIFY(!product.value(QStringLiteral("pro_name")).toString().isEmpty());
        const QJsonValue price = product.value(QStringLiteral("pro_price"));
        // toInt gives 0 for a number with a fraction, so 28.5 fails the comparison while 1250
        // passes: prices must be whole hundredths.
        QVERIFY(price.isDouble() && price.toDouble() > 0 && price.toInt() == price.toDouble());
    }
    // A repeated id would collapse in the set and make it smaller than the list.
    QCOMPARE(productIds.size(), products.size());

    // A local method carries no templates; a service method names existing ones.
    int local = 0;
    for (const QJsonValue &value : settings.value(QStringLiteral("payList")).toArray()) {
        const QJsonObject method = value.toObject();
        QVERIFY(!method.value(QStringLiteral("pay_id")).toString().isEmpty());
        QVERIFY(!method.value(QStringLiteral("pay_name")).toString().isEmpty());
        const QString pay = method.value(QStringLiteral("req_pay")).toString();
        const QString refund = method.value(QStringLiteral("req_refund")).toString();
        // A method has both templates or neither; one that could be paid but not refunded is a
        // mistake in the example.
        QCOMPARE(pay.isEmpty(), refund.isEmpty());
        if (pay.isEmpty()) {
            ++local;
            continue;
        }
        QVERIFY2(QFile::exists(exampleFile(pay + ".json")), qPrintable(pay));
        QVERIFY2(QFile::exists(exampleFile(refund + ".json")), qPrintable(refund));
    }
    QCOMPARE(local, 1);
}

void TestDemoService::exampleTemplates_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("code");

    // The session's payments hold none of the refunded methods: the service
    // reads the refund and finds nothing to refund.
    const QMap<QString, QPair<QStringList, int>> expected {
        {QStringLiteral("ReqPOS_手机号查会员.json"), {{QStringLiteral("13800000001")}, 100}},
        {QStringLiteral("ReqPOS_卡号查会员.json"), {{QStringLiteral("6200000002")}, 100}},
        {QStringLiteral("ReqPOS_刷新会员.json"), {{}, 100}},
        {QStringLiteral("ReqData_查询会员张三.json"), {{}, 100}},
        {QStringLiteral("pay_balance.json"), {{}, 100}},
        {QStringLiteral("pay_points.json"), {{}, 100}},
        {QStringLiteral("refund_balance.json"), {{}, 404}},
        {QStringLiteral("refund_points.json"), {{}, 404}},
    };
    const QStringList files = QDir(QStringLiteral(POS_EXAMPLE_DIR))
                                  .entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    int templates = 0;
    for (const QString &file : files) {
        // Scenarios for lumora-pos-cli are lists of steps, not templates.
        if (file == QLatin1String("settings.json") || file.startsWith(QLatin1String("scenario_")))
            continue;
        // A template added to the example without a row here fails with code 0.
        const QPair<QStringList, int> row = expected.value(file, {{}, 0});
        QTest::newRow(qPrintable(file)) << file << row.first << row.second;
        ++templates;
    }
    // Catches a template that is expected above but gone from the directory, for which no row
    // would be created.
    QCOMPARE(templates, expected.size());
}

void TestDemoService::exampleTemplates()
{
    QFETCH(QString, file);
    QFETCH(QStringList, answers);
    QFETCH(int, code);

    setRegisterSession();
    // Set up before the expansion, since it records only what is emitted from then on.
    QSignalSpy logs(Setting::instance(), &Setting::newLog);
    const QString expanded = expandExample(file, answers);
    QVERIFY(!expanded.isEmpty());
    // Every variable found its value: a missing one logs a warning.
    QCOMPARE(logs.count(), 0);
    // A percent sign or a comment opening left in the text would mean that a variable or a comment
    // was not processed.
    QVERIFY2(!expanded.contains(QLatin1Char('%')), qPrintable(expanded));
    QVERIFY2(!expanded.contains(QStringLiteral("/*")), qPrintable(expanded));

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(expanded.toUtf8(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError,
             qPrintable(error.errorString() + QStringLiteral(": ") + expanded));
    QVERIFY(document.isObject());

    const QJsonObject reply = ask(document.object());
    QVERIFY2(statusCode(reply) == code, compact(reply).constData());
}

void TestDemoService::examplePayAndRefund_data()
{
    QTest::addColumn<QString>("payTemplate");
    QTest::addColumn<QString>("refundTemplate");
    QTest::addColumn<QString>("payId");
    QTest::addColumn<int>("paid");

    // 张三 pays the 15.50 left of the order after 12.50 in cash; points do not
    // pay the 8.00 that may not be discounted.
    QTest::newRow("balance") << "pay_balance"
                             << "refund_balance"
                             << "2" << 1550;
    // Of the 1550 still to pay, 800 is closed to points: 1550 - 800 = 750.
    QTest::newRow("points") << "pay_points"
                            << "refund_points"
                            << "3" << 750;
}

// The register's road through the example: find the member, pay, refund it all.
void TestDemoService::examplePayAndRefund()
{
    QFETCH(QString, payTemplate);
    QFETCH(QString, refundTemplate);
    QFETCH(QString, payId);
    QFETCH(int, paid);

    setRegisterSession();
    QMap<QString, QVariant> &session = *Setting::session();
    // The register learns the member from the query, so the ids must not be there beforehand; the
    // one found is inserted below for the payment template.
    session.remove(QStringLiteral("yb_id"));
    session.remove(QStringLiteral("yb_open_id"));
    session.insert(QStringLiteral("undis_amount"), 800);

    const QString query = expandExample(QStringLiteral("ReqPOS_手机号查会员.json"),
                                        {QStringLiteral("13800000001")});
    const QJsonObject member = ask(QJsonDocument::fromJson(query.toUtf8()).object());
    QCOMPARE(statusCode(member), 100);
    const QString ybId = member.value(QStringLiteral("member"))
                             .toObject()
                             .value(QStringLiteral("yb_id"))
                             .toString();
    QCOMPARE(ybId, QStringLiteral("YB10001"));
    session.insert(QStringLiteral("yb_id"), ybId);

    const QString pay = expandExample(payTemplate + ".json", {});
    const QJsonObject payReply = ask(QJsonDocument::fromJson(pay.toUtf8()).object());
    QCOMPARE(statusCode(payReply), 100);
    const QJsonObject detail = payReply.value(QStringLiteral("payment")).toObject();
    QCOMPARE(detail.value(QStringLiteral("paid_total_amount")).toInt(), paid);
    const QString transId = detail.value(QStringLiteral("yb_transId")).toString();

    // The list as the register would keep it: the earlier cash and the payment just made, with the
    // transaction id that the refund needs.
    const QJsonArray payIds {payEntry(QStringLiteral("1"), 1250, QString()),
                             payEntry(payId, paid, transId)};
    session.insert(QStringLiteral("pay_ids"),
                   QString::fromUtf8(QJsonDocument(payIds).toJson(QJsonDocument::Compact)));
    session.insert(QStringLiteral("paid_amount"), 1250 + paid);
    session.insert(QStringLiteral("refund_amount"), paid);
    const QString refund = expandExample(refundTemplate + ".json", {});
    QCOMPARE(statusCode(ask(QJsonDocument::fromJson(refund.toUtf8()).object())), 100);

    // The payment is already refunded whole, so even one hundredth more must be refused.
    session.insert(QStringLiteral("refund_amount"), 1);
    const QString again = expandExample(refundTemplate + ".json", {});
    QCOMPARE(statusCode(ask(QJsonDocument::fromJson(again.toUtf8()).object())), 422);
}

void TestDemoService::registerEngine_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");

    QTest::newRow("member") << "ReqPOS_刷新会员"
                            << "yb_id" << QJsonValue(QStringLiteral("YB10001"));
    QTest::newRow("payment") << "pay_balance"
                             << "paid_total_amount" << QJsonValue(1550);
}

// The register's own engine against the service: the example template loaded
// and expanded, sent behind the header, the reply read and searched.
void TestDemoService::registerEngine()
{
    QFETCH(QString, request);
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);

    setRegisterSession();
    // A reference to the settings the whole process shares, so the port changed here has to be put
    // back.
    QJsonObject &settings = Setting::settings();
    const QJsonValue examplePort = settings.value(QStringLiteral("port"));
    settings.insert(QStringLiteral("port"), m_service.port());
    QJsonObject response;
    // The result is kept and checked only after the port is restored: a failing QVERIFY leaves the
    // function at once and would leave the wrong port to later tests.
    const bool sent = Setting::sendJson(Setting::loadRequest(request), response);
    settings.insert(QStringLiteral("port"), examplePort);

    QVERIFY(sent);
    QCOMPARE(statusCode(response), 100);
    // Both keys lie inside a nested object of the reply, so this also shows that the register's
    // search goes below the top level.
    QCOMPARE(Setting::findJsonValue(response, key), value);
    QCOMPARE(response.value(QStringLiteral("yb_open_id")).toString(),
             QStringLiteral("oYB-7f3a9c01"));
}

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included here as well.
POS_TEST_MAIN(TestDemoService)
#include "tst_demoservice.moc"
