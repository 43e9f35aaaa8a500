/*
 * Exercises the process-wide Setting store, the JsonReader conversions, and the product and
 * payment lists read from settings.json. Most loading tests write a settings.json into a
 * TempConfig directory, make that directory current with use(), and compare what Setting then
 * reports. Setting is shared by all tests in the process, so init() empties the directory list
 * before each one, and initTestCase() fixes the log level that setErrorRecordsAndSignals() relies
 * on. Each _data function fills the table of rows for the test of the same name.
 */
#include "jsonreader.h"
#include "setting.h"
#include "tempconfig.h"
#include "testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>

// QTest keeps the cells of a data table by metatype, so the enum is declared here to serve as the
// type of the reason column. The macro has to stand at global scope, ahead of the first use of
// that column.
Q_DECLARE_METATYPE(Setting::LoadFailure::Reason)

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void useSettingDirKeepsChoiceOrder();
    void emptyListFallsBackToExecutableDirectory_data();
    void emptyListFallsBackToExecutableDirectory();
    void vanishedDirectoryStaysCurrent();
    void failedLoadKeepsPreviousSettings_data();
    void failedLoadKeepsPreviousSettings();
    void topLevelArrayGivesEmptyObject();
    void largeFileLoads();

    void wholeNumberReading_data();
    void wholeNumberReading();
    void typedReadersFallBack();

    void sessionReadDoesNotCreateKey();
    void setErrorRecordsAndSignals();

    void productsFromCatalogue();
    void payListFromCatalogue();
};

// The log level is read once per process: fix it at 0 before any test
// loads other settings, so the filter does not depend on test order.
void TestSettings::initTestCase()
{
    TempConfig silent;
    QVERIFY(silent.writeSettings(
        {{QStringLiteral("Log"), QJsonObject {{QStringLiteral("Level"), 0}}}}));
    silent.use();
    // This call does the fixing, so it has to follow use(); made earlier, it would take the level
    // from whatever settings were current before.
    QCOMPARE(Setting::logLevel(), 0);
}

void TestSettings::init()
{
    // QTest calls this before each test function and again before each data row, so no row starts
    // with directories chosen by the one before it.
    Setting::setFilePaths({});
}

void TestSettings::useSettingDirKeepsChoiceOrder()
{
    TempConfig a, b, c;
    Setting::useSettingDir(a.path());
    Setting::useSettingDir(b.path());
    Setting::useSettingDir(c.path());
    // Choosing a directory that is already listed moves it to the end instead of adding it twice:
    // a, b, c and then a again gives b, c, a. The last entry is the current one.
    Setting::useSettingDir(a.path());
    QCOMPARE(Setting::filePaths(), QStringList({b.path(), c.path(), a.path()}));
    QCOMPARE(Setting::settingDir(), a.path());

    // The list lives in the per-user store, where a fresh reader sees it too.
    QCOMPARE(QSettings().value(QStringLiteral("FilePaths")).toStringList(),
             QStringList({b.path(), c.path(), a.path()}));
}

void TestSettings::emptyListFallsBackToExecutableDirectory_data()
{
    QTest::addColumn<QVariant>("stored");
    // An invalid variant marks the row in which the key is removed rather than written.
    QTest::newRow("absent") << QVariant();
    QTest::newRow("empty list") << QVariant(QStringList());
    QTest::newRow("not a list") << QVariant(42);
}

void TestSettings::emptyListFallsBackToExecutableDirectory()
{
    QFETCH(QVariant, stored);
    TempConfig config;
    // A real directory is current first. The store is then changed through a separate QSettings,
    // so the fallback can only appear once loadSettings() has read the changed list.
    config.use();
    QSettings store;
    if (stored.isValid())
        store.setValue(QStringLiteral("FilePaths"), stored);
    else
        store.remove(QStringLiteral("FilePaths"));
    store.sync();

    Setting::loadSettings();
    QCOMPARE(Setting::settingDir(), QCoreApplication::applicationDirPath());
}

void TestSettings::vanishedDirectoryStaysCurrent()
{
    TempConfig config;
    config.writeSettings({{QStringLiteral("ip"), QStringLiteral("10.0.0.1")}});
    config.use();
    QString gone;
    {
        TempConfig vanished;
        gone = vanished.path();
        Setting::useSettingDir(gone);
    }
    Setting::loadSettings();
    QCOMPARE(Setting::settingDir(), gone);
    QCOMPARE(Setting::settings().value(QStringLiteral("ip")).toString(),
             QStringLiteral("10.0.0.1"));
}

void TestSettings::failedLoadKeepsPreviousSettings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("asDirectory");
    QTest::addColumn<Setting::LoadFailure::Reason>("reason");
    QTest::addColumn<int>("offset");
    using Reason = Setting::LoadFailure::Reason;
    // A null array means that no file is written, while QByteArray("") is empty but not null and
    // gives a file of zero bytes. The first cannot be read; the second is read and fails to parse
    // at offset 0. An offset of -1 goes with failures that have no position in a text.
    QTest::newRow("missing") << QByteArray() << false << Reason::Unreadable << -1;
    QTest::newRow("empty") << QByteArray("") << false << Reason::NotJson << 0;
    // The text is seven characters long, counting the blank after the colon, so offset 7 is its
    // very end, where a value should follow.
    QTest::newRow("not json") << QByteArray("{\"ip\": ") << false << Reason::NotJson << 7;
    // The length is passed because the data begins with a zero byte, at which a plain C string
    // would end and leave the array empty.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe{\x01\x02", 6) << false << Reason::NotJson
                            << 1;
    // A directory named settings.json exists under the right name but cannot be read as a file.
    QTest::newRow("unreadable") << QByteArray() << true << Reason::Unreadable << -1;
}

void TestSettings::failedLoadKeepsPreviousSettings()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, asDirectory);
    QFETCH(Setting::LoadFailure::Reason, reason);
    QFETCH(int, offset);
    TempConfig good;
    good.writeSettings({{QStringLiteral("port"), 8080}});
    good.use();

    TempConfig bad;
    if (asDirectory)
        QVERIFY(QDir(bad.path()).mkdir(QStringLiteral("settings.json")));
    else if (!content.isNull())
        QVERIFY(bad.writeFile(QStringLiteral("settings.json"), content));
    bad.use();

    // After a failed load the chosen directory and the one in effect differ: settingDir() names
    // bad, while liveSettingDir() and the port 8080 still belong to good.
    QCOMPARE(Setting::settingDir(), bad.path());
    QCOMPARE(Setting::settings(), QJsonObject({{QStringLiteral("port"), 8080}}));
    QCOMPARE(Setting::liveSettingDir(), good.path());
    QCOMPARE(Setting::loadFailure().reason, reason);
    QCOMPARE(Setting::loadFailure().offset, offset);
    QVERIFY(!Setting::loadFailure().message.isEmpty());
    QVERIFY(Setting::loadError().contains(bad.path()));

    // The next successful load has to clear the failure, both the reason and the text.
    good.use();
    QCOMPARE(Setting::liveSettingDir(), good.path());
    QCOMPARE(Setting::loadFailure().reason, Setting::LoadFailure::Reason::None);
    QVERIFY(Setting::loadError().isEmpty());
}

void TestSettings::topLevelArrayGivesEmptyObject()
{
    TempConfig good;
    good.writeSettings({{QStringLiteral("port"), 8080}});
    good.use();
    TempConfig array;
    array.writeFile(QStringLiteral("settings.json"), "[1, 2]");
    array.use();
    // An array is valid JSON, so this is not a failed load: the earlier port 8080 must give way to
    // an empty object and not be kept.
    QVERIFY(Setting::settings().isEmpty());
}

void TestSettings::largeFileLoads()
{
    TempConfig config;
    // The padding is 20 × 1024 × 1024 = 20,971,520 characters. Reading the short ip value back is
    // enough, because a text cut off inside the padding would not parse at all.
    QJsonObject settings {{QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                          {QStringLiteral("padding"), QString(20 * 1024 * 1024, QLatin1Char('x'))}};
    config.writeSettings(settings);
    config.use();
    QCOMPARE(Setting::settings().value(QStringLiteral("ip")).toString(),
             QStringLiteral("127.0.0.1"));
}

void TestSettings::wholeNumberReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("expected");
    // The test passes 7 as the fallback, so a row that expects 7 says the value is refused. What
    // counts is the value and not its notation: 1e3 is accepted as 1000.
    QTest::newRow("whole") << QByteArray("1250") << 1250;
    QTest::newRow("negative") << QByteArray("-150") << -150;
    QTest::newRow("exponent") << QByteArray("1e3") << 1000;
    QTest::newRow("fraction") << QByteArray("12.5") << 7;
    QTest::newRow("string") << QByteArray("\"1250\"") << 7;
    QTest::newRow("null") << QByteArray("null") << 7;
    QTest::newRow("boolean") << QByteArray("true") << 7;
    QTest::newRow("largest") << QByteArray("2147483647") << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
    // would start from a wider type.
    QTest::newRow("smallest") << QByteArray("-2147483648") << int(-2147483647 - 1);
    QTest::newRow("too large") << QByteArray("2147483648") << 7;
    QTest::newRow("far too large") << QByteArray("1e300") << 7;
}

void TestSettings::wholeNumberReading()
{
    QFETCH(QByteArray, json);
    QFETCH(int, expected);
    // The value is wrapped in an array and taken out again, since a QJsonDocument holds an array
    // or an object at its top level, not a bare number.
    const QJsonValue value = QJsonDocument::fromJson("[" + json + "]").array().at(0);
    QCOMPARE(JsonReader::toWholeNumber(value, 7), expected);
}

void TestSettings::typedReadersFallBack()
{
    const QJsonObject object
        = QJsonDocument::fromJson(
              R"({"s": "text", "n": 5, "b": true, "o": {"k": 1}, "a": [1], "one": 1})")
              .object();
    QCOMPARE(JsonReader::toString(object.value("s")), QStringLiteral("text"));
    QCOMPARE(JsonReader::toString(object.value("n"), QStringLiteral("fallback")),
             QStringLiteral("fallback"));
    QVERIFY(JsonReader::toBoolean(object.value("b")));
    // Only a JSON true reads as true here; the number 1 and a non-empty string both give false.
    QVERIFY(!JsonReader::toBoolean(object.value("one")));
    QVERIFY(!JsonReader::toBoolean(object.value("s")));
    QCOMPARE(JsonReader::toObject(object.value("o")).value("k").toInt(), 1);
    QVERIFY(JsonReader::toObject(object.value("a")).isEmpty());
    QCOMPARE(JsonReader::toArray(object.value("a")).size(), 1);
    QVERIFY(JsonReader::toArray(object.value("o")).isEmpty());
    QVERIFY(JsonReader::toArray(object.value("missing")).isEmpty());
}

void TestSettings::sessionReadDoesNotCreateKey()
{
    Setting::session()->insert(QStringLiteral("present"), 1);
    // The size is taken just before the read and compared after it, which catches a lookup that
    // inserts a default entry for an unknown key.
    const int size = Setting::session()->size();
    QVERIFY(!Setting::session()->value(QStringLiteral("never written")).isValid());
    QCOMPARE(Setting::session()->size(), size);
    QVERIFY(!Setting::session()->contains(QStringLiteral("never written")));
}

void TestSettings::setErrorRecordsAndSignals()
{
    QVERIFY(Setting::lastError().isEmpty());
    // A spy counts only what is emitted after its construction, so both must exist before
    // setError() is called.
    QSignalSpy errors(Setting::instance(), &Setting::hasError);
    QSignalSpy records(Setting::instance(), &Setting::newLog);
    Setting::instance()->setError(QStringLiteral("Connect failed."));
    QCOMPARE(Setting::lastError(), QStringLiteral("Connect failed."));
    // At level 0 the record itself is filtered out, but the signal still comes.
    QCOMPARE(records.count(), 0);
    QCOMPARE(errors.count(), 1);
}

void TestSettings::productsFromCatalogue()
{
    TempConfig config;
    config.writeFile(QStringLiteral("settings.json"), R"({"products": [
        {"pro_id": "A1", "pro_name": "咖啡", "pro_price": 1250},
        5,
        {"pro_id": 1001, "pro_price": 12.5},
        {"pro_id": "A1", "pro_name": "咖啡", "pro_price": "1250"}]})");
    config.use();
    const QList<ProductItem> products = Setting::products();
    // Four entries give four items: the bare number 5 becomes an item with empty texts and price
    // 0, and the repeated A1 is not merged, so positions match the file.
    QCOMPARE(products.size(), 4);
    QCOMPARE(products[0].pro_id, QStringLiteral("A1"));
    QCOMPARE(products[0].pro_name, QStringLiteral("咖啡"));
    QCOMPARE(products[0].pro_price, 1250);
    QVERIFY(products[1].pro_id.isEmpty() && products[1].pro_name.isEmpty());
    QCOMPARE(products[1].pro_price, 0);
    // Fields fall back one by one. The numeric id 1001 reads as empty and the price 12.5 as 0; in
    // the last entry the quoted "1250" gives 0 while its id A1 is kept.
    QVERIFY(products[2].pro_id.isEmpty());
    QCOMPARE(products[2].pro_price, 0);
    QCOMPARE(products[3].pro_id, QStringLiteral("A1"));
    QCOMPARE(products[3].pro_price, 0);
}

void TestSettings::payListFromCatalogue()
{
    TempConfig config;
    config.writeFile(QStringLiteral("settings.json"), R"({"payList": [
        {"pay_id": "01", "pay_name": "现金"},
        {"pay_id": "02", "pay_name": "会员余额", "req_pay": "pay_balance", "req_refund": "refund_balance"},
        null], "products": null})");
    config.use();
    const QList<PayItem> methods = Setting::payList();
    QCOMPARE(methods.size(), 3);
    QCOMPARE(methods[0].pay_name, QStringLiteral("现金"));
    QVERIFY(methods[0].req_pay.isEmpty() && methods[0].req_refund.isEmpty());
    QCOMPARE(methods[1].req_pay, QStringLiteral("pay_balance"));
    QCOMPARE(methods[1].req_refund, QStringLiteral("refund_balance"));
    QVERIFY(methods[1].pay_transId.isEmpty());
    // A null entry still yields an item, with empty fields, whereas a null in place of the whole
    // products list yields no items.
    QVERIFY(methods[2].pay_id.isEmpty());
    QVERIFY(Setting::products().isEmpty());
}

// Q_OBJECT is used in a .cpp file, so the generated moc code is included at the end, after the
// class it refers to.
POS_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
