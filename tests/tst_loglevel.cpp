/*
 * Checks which records Setting::newLog emits when the configured level is 2, and that the level
 * survives a settings reload. The slots share one settings directory and the process-wide Setting,
 * and Qt Test runs them in declaration order. initTestCase therefore has to read the level before
 * another slot logs or rewrites the file.
 */
#include "setting.h"
#include "tempconfig.h"
#include "testmain.h"

#include <QSignalSpy>

// The log level is fixed by the settings in force at the first filtered record,
// so this process starts at level 2 and keeps it.
class TestLogLevel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void filtersByLevel_data();
    void filtersByLevel();
    void reloadDoesNotChangeLevel();
    void filteredErrorStillRecorded();

private:
    TempConfig config;
};

void TestLogLevel::initTestCase()
{
    config.writeSettings({{QStringLiteral("Log"), QJsonObject {{QStringLiteral("Level"), 2}}}});
    config.use();
    QCOMPARE(Setting::logLevel(), 2);
}

void TestLogLevel::filtersByLevel_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("passes");
    QTest::newRow("error") << 1 << true;
    QTest::newRow("warning") << 2 << true;
    QTest::newRow("debug") << 3 << false;
    QTest::newRow("plain 4") << 4 << false;
    QTest::newRow("zero") << 0 << true;
    // A record passes when its level is at most the limit, so 0 and -1 pass like 1 and 2, while 3
    // is dropped.
    QTest::newRow("negative") << -1 << true;
}

void TestLogLevel::filtersByLevel()
{
    QFETCH(int, level);
    QFETCH(bool, passes);
    QSignalSpy records(Setting::instance(), &Setting::newLog);
    Setting::log({level, QStringLiteral("message")});
    QCOMPARE(records.count(), passes ? 1 : 0);
    if (passes) {
        // The first index picks the emission, the second its first argument.
        const YBLog record = records.at(0).at(0).value<YBLog>();
        QCOMPARE(record.level, level);
        QCOMPARE(record.text, QStringLiteral("message"));
    }
}

void TestLogLevel::reloadDoesNotChangeLevel()
{
    config.writeSettings({{QStringLiteral("Log"), QJsonObject {{QStringLiteral("Level"), 0}}}});
    Setting::loadSettings();
    QCOMPARE(Setting::settings()
                 .value(QStringLiteral("Log"))
                 .toObject()
                 .value(QStringLiteral("Level"))
                 .toInt(),
             0);
    QCOMPARE(Setting::logLevel(), 2);
    QSignalSpy records(Setting::instance(), &Setting::newLog);
    // Had the reload applied level 0, this record would be dropped, as 2 is above 0.
    Setting::log({2, QStringLiteral("still shown")});
    QCOMPARE(records.count(), 1);
}

void TestLogLevel::filteredErrorStillRecorded()
{
    QSignalSpy records(Setting::instance(), &Setting::newLog);
    QSignalSpy errors(Setting::instance(), &Setting::hasError);
    // One setError call gives both a level 1 record, which passes the limit of 2, and one hasError
    // signal.
    Setting::instance()->setError(QStringLiteral("Write data failed. x"));
    QCOMPARE(records.count(), 1);
    QCOMPARE(records.at(0).at(0).value<YBLog>().level, 1);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(Setting::lastError(), QStringLiteral("Write data failed. x"));
}

POS_TEST_MAIN(TestLogLevel)
#include "tst_loglevel.moc"
