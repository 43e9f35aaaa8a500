#include "fakeservice.h"
#include "heapusage.h"
#include "jsonutil.h"
#include "refusedport.h"
#include "setting.h"
#include "tempconfig.h"
#include "testmain.h"

#include <QByteArrayList>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

enum class Script { None, HoldOpen, CloseWithoutAnswer, AnswerAfterTwoSeconds };

const QString TimedOut = QStringLiteral("Network operation timed out");
const QString RemoteClosed = QStringLiteral("The remote host closed the connection");

QByteArray header(quint32 length)
{
    QByteArray bytes("YB\0\0\x02\0\0\0", 8);
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((length >> shift) & 0xFF));
    return bytes;
}

// Settings for one exchange with the service; a short reply wait keeps the
// failure cases quick.
void useService(const FakeService &service, const QJsonObject &overrides = {})
{
    QJsonObject settings = service.address();
    settings.insert(QStringLiteral("Log"), QJsonObject {{QStringLiteral("Level"), 3}});
    settings.insert(QStringLiteral("WaitReadTime"), 1);
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        settings.insert(it.key(), it.value());
    Setting::settings() = settings;
}

QString parseMessage(const QByteArray &reply)
{
    QJsonParseError error;
    QJsonDocument::fromJson(reply, &error);
    return QStringLiteral("Parse json error: %1. \n Error Json: %2")
        .arg(error.errorString(), QString::fromUtf8(reply.constData()));
}

QList<YBLog> recordsIn(const QSignalSpy &spy)
{
    QList<YBLog> records;
    for (const QList<QVariant> &arguments : spy)
        records << arguments.at(0).value<YBLog>();
    return records;
}

QByteArray bigObject(int items)
{
    QJsonArray array;
    for (int i = 0; i < items; ++i)
        array.append(QJsonObject {{QStringLiteral("n"), i}, {QStringLiteral("s"), "x}]\"{"}});
    return QJsonDocument(QJsonObject {{QStringLiteral("items"), array}}).toJson();
}

} // namespace

Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(FakeService::Ending)

class TestTransport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void bytesOnTheWire_data();
    void bytesOnTheWire();
    void emptyRequestWithoutHeaderFailsToWrite();
    void failures_data();
    void failures();
    void portOfAnotherTypeIsNotTried_data();
    void portOfAnotherTypeIsNotTried();
    void serviceHangingUpFailsTheWrite();

    void replyInPiecesArrivesWhole_data();
    void replyInPiecesArrivesWhole();
    void replyThatIsNoDocument_data();
    void replyThatIsNoDocument();
    void largeReply_data();
    void largeReply();
    void tricklingServiceIsCutOff();
    void longReplyWaitDoesNotWrap();

    void sendJsonSendsCompactText();
    void sendJsonTakesArrayAsEmptyObject();
    void sendJsonReportsFailedExchangeOnce();
    void sendJsonParseFailureIsOnlyLogged();
    void repeatedKeyRepliesLoseNoMemory();

    void jsonToString_data();
    void jsonToString();

private:
    TempConfig config;
    RefusedPort refused;
};

void TestTransport::initTestCase()
{
    QVERIFY(config.writeSettings(
        {{QStringLiteral("Log"), QJsonObject {{QStringLiteral("Level"), 3}}}}));
    config.use();
    QCOMPARE(Setting::logLevel(), 3);
}

void TestTransport::bytesOnTheWire_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("needHeader");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("5 bytes behind the header")
        << QByteArray("hello") << true << QByteArray("YB\0\0\x02\0\0\0\x05\0\0\0hello", 17);
    QTest::newRow("no header") << QByteArray("hello") << false << QByteArray("hello");
    QTest::newRow("empty behind the header") << QByteArray() << true << header(0);
    const QByteArray large(300000, 'x');
    QTest::newRow("length field little-endian") << large << true << header(300000) + large;
}

void TestTransport::bytesOnTheWire()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, needHeader);
    QFETCH(QByteArray, expected);
    FakeService service;
    service.answer("{}");
    useService(service, {{QStringLiteral("NeedSocketHeader"), needHeader}});

    QByteArray reply;
    QVERIFY(Setting::sendData(request, reply));
    QCOMPARE(reply, QByteArray("{}"));
    QCOMPARE(service.requests(), QList<QByteArray> {expected});
}

void TestTransport::emptyRequestWithoutHeaderFailsToWrite()
{
    FakeService service;
    service.answer("{}");
    useService(service);
    QSignalSpy errors(Setting::instance(), &Setting::hasError);

    QByteArray reply("kept");
    QVERIFY(!Setting::sendData(QByteArray(), reply));
    QCOMPARE(reply, QByteArray("kept"));
    QCOMPARE(Setting::lastError(),
             QStringLiteral("Write data failed. ") + QTcpSocket().errorString());
    QCOMPARE(errors.count(), 1);
}

void TestTransport::failures_data()
{
    QTest::addColumn<QJsonObject>("overrides");
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("message");

    const QString connectFailed = QStringLiteral("Connect failed.");
    QTest::newRow("refused") << QJsonObject {{"port", refused.port()}} << Script::None
                             << connectFailed;
    QTest::newRow("port 0") << QJsonObject {{"port", 0}} << Script::HoldOpen << connectFailed;
    QTest::newRow("negative port")
        << QJsonObject {{"port", -1}} << Script::HoldOpen << connectFailed;
    QTest::newRow("empty host") << QJsonObject {{"ip", ""}} << Script::HoldOpen << connectFailed;
    QTest::newRow("no answer") << QJsonObject() << Script::HoldOpen
                               << QStringLiteral("Read data failed. ") + TimedOut;
    QTest::newRow("closed without answer") << QJsonObject() << Script::CloseWithoutAnswer
                                           << QStringLiteral("Read data failed. ") + RemoteClosed;
    QTest::newRow("WaitReadTime 0") << QJsonObject {{"WaitReadTime", 0}} << Script::HoldOpen
                                    << QStringLiteral("Read data failed. ") + TimedOut;
    QTest::newRow("negative WaitReadTime waits 0")
        << QJsonObject {{"WaitReadTime", -5}} << Script::AnswerAfterTwoSeconds
        << QStringLiteral("Read data failed. ") + TimedOut;
}

void TestTransport::failures()
{
    QFETCH(QJsonObject, overrides);
    QFETCH(Script, script);
    QFETCH(QString, message);
    FakeService service;
    if (script == Script::HoldOpen)
        service.holdOpen();
    else if (script == Script::CloseWithoutAnswer)
        service.closeWithoutAnswer();
    else if (script == Script::AnswerAfterTwoSeconds)
        service.answerInPieces({QByteArray(), "{}"}, 2000);
    useService(service, overrides);
    QSignalSpy records(Setting::instance(), &Setting::newLog);

    QByteArray reply("kept");
    QVERIFY(!Setting::sendData("{}", reply));
    QCOMPARE(reply, QByteArray("kept"));
    QCOMPARE(Setting::lastError(), message);
    QCOMPARE(records.count(), 1);
    QCOMPARE(records.at(0).at(0).value<YBLog>().level, 1);
}

// Each of these would reach the service if it were taken for its number:
// cut to 16 bits, or read from its text.
void TestTransport::portOfAnotherTypeIsNotTried_data()
{
    QTest::addColumn<bool>("asText");
    QTest::addColumn<int>("offset");
    QTest::newRow("beyond 16 bits") << false << 65536;
    QTest::newRow("as text") << true << 0;
}

void TestTransport::portOfAnotherTypeIsNotTried()
{
    QFETCH(bool, asText);
    QFETCH(int, offset);
    FakeService service;
    service.answer("{}");
    const int port = service.port() + offset;
    useService(
        service,
        {{QStringLiteral("port"), asText ? QJsonValue(QString::number(port)) : QJsonValue(port)}});

    QByteArray reply;
    QVERIFY(!Setting::sendData("{}", reply));
    QCOMPARE(Setting::lastError(), QStringLiteral("Connect failed."));
    QCOMPARE(service.connectionCount(), 0);
}

void TestTransport::serviceHangingUpFailsTheWrite()
{
    FakeService service;
    service.hangUpOnConnect();
    useService(service);

    QByteArray reply;
    QVERIFY(!Setting::sendData(QByteArray(32 << 20, 'x'), reply));
    const QString prefix = QStringLiteral("Write data failed. ");
    QVERIFY2(Setting::lastError().startsWith(prefix), qPrintable(Setting::lastError()));
    QVERIFY(Setting::lastError().size() > prefix.size());
}

void TestTransport::replyInPiecesArrivesWhole_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<FakeService::Ending>("ending");
    const QList<QByteArray> two {"{\"statusCode\":", "100}"};
    QTest::newRow("service stays") << two << FakeService::Ending::KeepOpen;
    QTest::newRow("service hangs up") << two << FakeService::Ending::Close;
    QTest::newRow("closing brace inside a string")
        << QList<QByteArray> {"{\"a\": \"x}", "\", \"statusCode\": 100}"}
        << FakeService::Ending::KeepOpen;
    QTest::newRow("escaped quote inside a string")
        << QList<QByteArray> {"{\"a\": \"\\\"}", "\", \"statusCode\": 100}"}
        << FakeService::Ending::KeepOpen;
    QTest::newRow("nested, split everywhere")
        << QList<QByteArray> {"  {\"b\": [", "{}, ", "[]]", ", \"statusCode\"", ":100}  "}
        << FakeService::Ending::KeepOpen;
    // Past 16 members the parser hashes keys, and a key apart from statusCode
    // by a byte order mark only must not replace it.
    QByteArray fillers;
    for (int i = 0; i < 18; ++i)
        fillers += ", \"f" + QByteArray::number(i) + "\": " + QByteArray::number(i);
    QTest::newRow("key apart by a byte order mark")
        << QList<QByteArray> {"{\"statusCode\": 100" + fillers, ", \"\xEF\xBB\xBFstatusCode\": 1}"}
        << FakeService::Ending::KeepOpen;
}

void TestTransport::replyInPiecesArrivesWhole()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(FakeService::Ending, ending);
    FakeService service;
    // Over loopback each piece arrives on its own well within this gap.
    const int gapMs = 20;
    service.answerInPieces(pieces, gapMs, ending).answerInPieces(pieces, gapMs, ending);
    useService(service);

    QByteArray reply;
    QVERIFY(Setting::sendData("{}", reply));
    QCOMPARE(reply, pieces.join());

    QJsonObject response;
    QVERIFY(Setting::sendJson(QJsonObject(), response));
    QCOMPARE(response.value(QStringLiteral("statusCode")), QJsonValue(100));
}

void TestTransport::replyThatIsNoDocument_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<FakeService::Ending>("ending");
    const QByteArray binary("\x00\xff\xfe{\x01", 5);
    QTest::newRow("binary, service stays") << binary << FakeService::Ending::KeepOpen;
    QTest::newRow("binary, service hangs up") << binary << FakeService::Ending::Close;
    QTest::newRow("invalid UTF-8")
        << QByteArray("{\"a\": \"\xc3\x28\"}") << FakeService::Ending::KeepOpen;
    QTest::newRow("reply with a header")
        << header(11) + QByteArray("{\"a\": true}") << FakeService::Ending::KeepOpen;
    QTest::newRow("cut short") << QByteArray("{\"a\": [1, 2") << FakeService::Ending::Close;
    QTest::newRow("trailing bytes") << QByteArray("{} {}") << FakeService::Ending::KeepOpen;
    QTest::newRow("plain text") << QByteArray("OK") << FakeService::Ending::KeepOpen;
}

void TestTransport::replyThatIsNoDocument()
{
    QFETCH(QByteArray, bytes);
    QFETCH(FakeService::Ending, ending);
    FakeService service;
    service.answer(bytes, ending).answer(bytes, ending);
    useService(service);

    QByteArray reply;
    QVERIFY(Setting::sendData("{}", reply));
    QCOMPARE(reply, bytes);

    QSignalSpy records(Setting::instance(), &Setting::newLog);
    QJsonObject response {{QStringLiteral("kept"), 1}};
    QVERIFY(!Setting::sendJson(QJsonObject(), response));
    QCOMPARE(response, QJsonObject({{QStringLiteral("kept"), 1}}));
    QCOMPARE(records.count(), 1);
    const YBLog record = records.at(0).at(0).value<YBLog>();
    QCOMPARE(record.level, 1);
    QCOMPARE(record.text, parseMessage(bytes));
}

void TestTransport::largeReply_data()
{
    QTest::addColumn<bool>("inPieces");
    QTest::newRow("one write") << false;
    QTest::newRow("many pieces") << true;
}

void TestTransport::largeReply()
{
    QFETCH(bool, inPieces);
    const QByteArray bytes = bigObject(100000);
    QVERIFY(bytes.size() > 2000000);
    QList<QByteArray> pieces;
    for (int at = 0; at < bytes.size(); at += bytes.size() / 50 + 1)
        pieces << bytes.mid(at, bytes.size() / 50 + 1);
    FakeService service;
    if (inPieces)
        service.answerInPieces(pieces, 5, FakeService::Ending::KeepOpen);
    else
        service.answer(bytes, FakeService::Ending::KeepOpen);
    useService(service);

    QJsonObject response;
    QVERIFY(Setting::sendJson(QJsonObject(), response));
    QCOMPARE(response.value(QStringLiteral("items")).toArray().size(), 100000);
}

// Text that can never be JSON is cut at the reply wait.
void TestTransport::tricklingServiceIsCutOff()
{
    QList<QByteArray> pieces;
    for (int i = 0; i < 40; ++i)
        pieces << QByteArray("ab,");
    FakeService service;
    service.answerInPieces(pieces, 150, FakeService::Ending::KeepOpen);
    useService(service);

    QByteArray reply;
    QVERIFY(Setting::sendData("{}", reply));
    QVERIFY(!reply.isEmpty());
    QVERIFY2(reply.size() < 40 * 3, reply.constData());
    QCOMPARE(reply, QByteArray("ab,").repeated(reply.size() / 3));
}

// 4294968 seconds are 704 ms once the milliseconds wrap around 32 bits.
void TestTransport::longReplyWaitDoesNotWrap()
{
    FakeService service;
    service.answerInPieces({QByteArray(), "{}"}, 1000);
    useService(service, {{QStringLiteral("WaitReadTime"), 4294968}});

    QByteArray reply;
    QVERIFY2(Setting::sendData("{}", reply), qPrintable(Setting::lastError()));
    QCOMPARE(reply, QByteArray("{}"));
}

void TestTransport::sendJsonSendsCompactText()
{
    FakeService service;
    service.answer(R"({"statusCode": 100, "yb": {"id": "m1"}})");
    useService(service);

    QJsonObject response;
    const QJsonObject request {{QStringLiteral("b"), QStringLiteral("x")},
                               {QStringLiteral("a"), QJsonArray {1, 2}}};
    QVERIFY(Setting::sendJson(request, response));
    QCOMPARE(service.requests(), QList<QByteArray> {R"({"a":[1,2],"b":"x"})"});
    QCOMPARE(response, QJsonObject({{"statusCode", 100}, {"yb", QJsonObject {{"id", "m1"}}}}));
}

void TestTransport::sendJsonTakesArrayAsEmptyObject()
{
    FakeService service;
    service.answer("[1, 2]");
    useService(service);

    QJsonObject response {{QStringLiteral("old"), 1}};
    QVERIFY(Setting::sendJson(QJsonObject(), response));
    QVERIFY(response.isEmpty());
}

void TestTransport::sendJsonReportsFailedExchangeOnce()
{
    FakeService service;
    useService(service, {{QStringLiteral("port"), 0}});
    QSignalSpy records(Setting::instance(), &Setting::newLog);
    QSignalSpy errors(Setting::instance(), &Setting::hasError);

    QJsonObject response {{QStringLiteral("kept"), 1}};
    QVERIFY(!Setting::sendJson(QJsonObject(), response));
    QCOMPARE(response, QJsonObject({{QStringLiteral("kept"), 1}}));
    const QList<YBLog> logged = recordsIn(records);
    QCOMPARE(logged.size(), 1);
    QCOMPARE(logged.at(0).level, 1);
    QCOMPARE(logged.at(0).text, QStringLiteral("Connect failed."));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(Setting::lastError(), QStringLiteral("Connect failed."));
}

void TestTransport::sendJsonParseFailureIsOnlyLogged()
{
    FakeService service;
    service.answer(QByteArray("not json\0hidden", 15));
    useService(service);
    Setting::instance()->setError(QStringLiteral("earlier"));
    QSignalSpy errors(Setting::instance(), &Setting::hasError);
    QSignalSpy records(Setting::instance(), &Setting::newLog);

    QJsonObject response;
    QVERIFY(!Setting::sendJson(QJsonObject(), response));
    QCOMPARE(errors.count(), 0);
    QCOMPARE(Setting::lastError(), QStringLiteral("earlier"));
    QCOMPARE(records.count(), 1);
    const QString text = records.at(0).at(0).value<YBLog>().text;
    QVERIFY2(text.endsWith(QStringLiteral(". \n Error Json: not json")), qPrintable(text));
}

// Qt 5.15's own parser keeps the earlier value of every repeated key for
// good, so a service repeating keys would grow the register reply by reply.
void TestTransport::repeatedKeyRepliesLoseNoMemory()
{
    if (!HeapUsage::available())
        QSKIP("needs glibc's allocation counts, which the address sanitizer replaces");
    QByteArray reply("{");
    for (int i = 0; i < 500; ++i)
        reply += "\"k\":[1,2,3,4,5,6,7,8],";
    reply += "\"k\":[0],\"statusCode\":100}";
    const int warmUp = 20;
    const int flood = 1000;
    FakeService service;
    for (int i = 0; i < warmUp + flood; ++i)
        service.answer(reply);
    useService(service);

    QJsonObject response;
    for (int i = 0; i < warmUp; ++i)
        QVERIFY(Setting::sendJson(QJsonObject(), response));
    const size_t before = HeapUsage::inUse();
    for (int i = 0; i < flood; ++i)
        QVERIFY(Setting::sendJson(QJsonObject(), response));
    const size_t after = HeapUsage::inUse();
    QVERIFY2(after < before + 2 * 1024 * 1024,
             qPrintable(QStringLiteral("%1 bytes more in use").arg(qint64(after - before))));
    QCOMPARE(response.value(QStringLiteral("k")).toArray(), QJsonArray {0});
}

void TestTransport::jsonToString_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<QString>("expected");
    const QJsonObject object {{"b", 1}, {"a", "中"}};
    QTest::newRow("object compact")
        << QJsonValue(object) << true << QStringLiteral("{\"a\":\"中\",\"b\":1}");
    QTest::newRow("object indented") << QJsonValue(object) << false
                                     << QStringLiteral("{\n    \"a\": \"中\",\n    \"b\": 1\n}\n");
    QTest::newRow("array compact")
        << QJsonValue(QJsonArray {1, "x"}) << true << QStringLiteral("[1,\"x\"]");
    QTest::newRow("empty object") << QJsonValue(QJsonObject()) << true << QStringLiteral("{}");
    QTest::newRow("number") << QJsonValue(5) << true << QString();
    QTest::newRow("string") << QJsonValue("x") << false << QString();
    QTest::newRow("null") << QJsonValue() << true << QString();
}

void TestTransport::jsonToString()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, compact);
    QFETCH(QString, expected);
    QCOMPARE(::jsonToString(value, compact), expected);
}

POS_TEST_MAIN(TestTransport)
#include "tst_transport.moc"
