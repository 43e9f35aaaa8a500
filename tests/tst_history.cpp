#include "dialogguard.h"
#include "exchangeevents.h"
#include "fakeservice.h"
#include "history.h"
#include "historyexport.h"
#include "historymodel.h"
#include "historywindow.h"
#include "jsonparser.h"
#include "mainwindow.h"
#include "modalscript.h"
#include "refusedport.h"
#include "tempconfig.h"
#include "testmain.h"
#include "tmpfsmount.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>

Q_DECLARE_METATYPE(HistoryOutcome)
Q_DECLARE_METATYPE(ExchangeRecord::Outcome)

namespace {

constexpr int WaitMs = 10000;

QString storeIn(const QTemporaryDir &dir)
{
    return dir.filePath(QStringLiteral("history.sqlite"));
}

bool waitUntilReady(const History &history)
{
    return QTest::qWaitFor([&history] { return history.isReady(); }, WaitMs);
}

ExchangeRecord madeUp(const QByteArray &sent, const QByteArray &received, qint64 startMs,
                      ExchangeRecord::Outcome outcome = ExchangeRecord::Outcome::Ok)
{
    ExchangeRecord record;
    record.startMs = startMs;
    record.host = QStringLiteral("127.0.0.1");
    record.port = 9;
    record.source = QStringLiteral("raw");
    record.sent = sent;
    record.received = received;
    record.durationUs = 1500;
    record.outcome = outcome;
    return record;
}

// Every row, newest first.
QVector<HistoryEntry> rows(const History &history, const HistoryFilter &filter = {})
{
    QSqlQuery query = history.reader().select(filter);
    QList<qint64> ids;
    while (query.next())
        ids << query.value(HistoryReader::Id).toLongLong();
    return history.reader().entries(ids);
}

QStringList historyLines(const QSignalSpy &spy)
{
    QStringList lines;
    for (const QList<QVariant> &arguments : spy) {
        const YBLog log = arguments.at(0).value<YBLog>();
        if (log.level == 2 && log.text.startsWith(QLatin1String("History file")))
            lines << log.text;
    }
    return lines;
}

// The first schema, as the first release wrote it.
bool writeFirstSchema(const QString &path, const QList<QStringList> &values)
{
    bool ok = false;
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v1"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        ok = db.open()
            && query.exec(QStringLiteral(
                "CREATE TABLE exchanges (id INTEGER PRIMARY KEY, start_ms INTEGER NOT NULL, "
                "host TEXT, port INTEGER, framed INTEGER, source TEXT, request BLOB, reply BLOB, "
                "duration_us INTEGER, outcome TEXT, error TEXT)"))
            && query.exec(QStringLiteral("PRAGMA user_version = 1"));
        for (const QStringList &row : values) {
            query.prepare(QStringLiteral("INSERT INTO exchanges (start_ms, host, port, framed, "
                                         "source, request, reply, duration_us, outcome, error) "
                                         "VALUES (?, '10.0.0.1', 7000, 1, ?, ?, ?, 42, ?, '')"));
            query.addBindValue(row.at(0).toLongLong());
            query.addBindValue(row.at(1));
            query.addBindValue(row.at(2).toUtf8());
            query.addBindValue(row.at(3).toUtf8());
            query.addBindValue(row.at(4));
            ok = ok && query.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v1"));
    return ok;
}

int userVersion(const QString &path)
{
    int version = -1;
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("PRAGMA user_version")) && query.next())
            version = query.value(0).toInt();
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return version;
}

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void realFileInTheTemporaryHome();
    void rowsAfterRealExchanges_data();
    void rowsAfterRealExchanges();
    void outcomesOnlyTheEngineKnows_data();
    void outcomesOnlyTheEngineKnows();
    void filters_data();
    void filters();
    void migratesTheFirstSchema();
    void newerSchemaIsLeftAlone();

    void damagedFileIsMovedAside_data();
    void damagedFileIsMovedAside();
    void lockedFileNeverDelaysAnExchange();
    void readOnlyFileSystem_data();
    void readOnlyFileSystem();
    void fullDiskStopsRecordingOnly();

    void windowShowsFirstPageOfFullStore();
    void detailIsIndentedAndDecorated();
    void hiddenWindowQueriesOnceShown();
    void exportWritesJsonLines();
    void clearAsksFirst_data();
    void clearAsksFirst();
    void resendMakesNewRow();
    void loadIntoRawEditor();

private:
    QTemporaryDir *dir = nullptr;
    DialogGuard noDialog;
    TempConfig config;
};

void TestHistory::initTestCase()
{
    QVERIFY(config.writeSettings(
        {{QStringLiteral("Log"), QJsonObject {{QStringLiteral("Level"), 2}}}}));
    config.use();
    QCOMPARE(Setting::logLevel(), 2);
}

void TestHistory::init()
{
    noDialog.arm();
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    config.use();
}

void TestHistory::cleanup()
{
    delete dir;
    dir = nullptr;
    const QString dialogs = noDialog.disarm();
    QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs));
}

void TestHistory::realFileInTheTemporaryHome()
{
    QVERIFY(History::defaultPath().startsWith(QDir::homePath() + QLatin1Char('/')));
    QVERIFY(History::defaultPath().endsWith(QLatin1String("/history.sqlite")));
    FakeService service;
    service.answer(R"({"statusCode":100})");
    MainWindow window;
    auto *history = window.findChild<History *>();
    QVERIFY(history);
    QVERIFY(waitUntilReady(*history));
    service.pointSettingsHere();
    window.findChild<QTextEdit *>(QStringLiteral("textEdit_raw"))
        ->setPlainText(QStringLiteral("{\"a\":1}"));
    window.findChild<QPushButton *>(QStringLiteral("btn_send_raw"))->click();
    history->flush();

    QVERIFY(QFile::exists(History::defaultPath()));
    QCOMPARE(userVersion(History::defaultPath()), HistoryDatabase::SchemaVersion);
    const QVector<HistoryEntry> found = rows(*history);
    QVERIFY(!found.isEmpty());
    QCOMPARE(found.first().record.sent, QByteArray("{\"a\":1}"));
    QCOMPARE(found.first().record.received, QByteArray(R"({"statusCode":100})"));
}

enum class Step { Answer, CloseWithoutAnswer, NoService, EmptyRequest };
Q_DECLARE_METATYPE(Step)

void TestHistory::rowsAfterRealExchanges_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("framed");
    QTest::addColumn<bool>("throughJson");
    QTest::addColumn<HistoryOutcome>("outcome");
    QTest::addColumn<QString>("error");

    QTest::newRow("ok") << Step::Answer << QByteArray(R"({"statusCode":100})") << false << false
                        << HistoryOutcome::Ok << QString();
    QTest::newRow("ok through sendJson, framed") << Step::Answer << QByteArray(R"({"ok":true})")
                                                 << true << true << HistoryOutcome::Ok << QString();
    QTest::newRow("reply not JSON") << Step::Answer << QByteArray("plain words") << false << false
                                    << HistoryOutcome::NotJson << QString();
    QTest::newRow("connect failed")
        << Step::NoService << QByteArray() << false << false << HistoryOutcome::ConnectFailed
        << QStringLiteral("Connect failed.");
    QTest::newRow("write failed") << Step::EmptyRequest << QByteArray() << false << false
                                  << HistoryOutcome::WriteFailed
                                  << QStringLiteral("Write data failed. ");
    QTest::newRow("read failed") << Step::CloseWithoutAnswer << QByteArray() << false << true
                                 << HistoryOutcome::ReadFailed
                                 << QStringLiteral("Read data failed. ");
}

void TestHistory::rowsAfterRealExchanges()
{
    QFETCH(Step, step);
    QFETCH(QByteArray, reply);
    QFETCH(bool, framed);
    QFETCH(bool, throughJson);
    QFETCH(HistoryOutcome, outcome);
    QFETCH(QString, error);

    History history;
    history.open(storeIn(*dir));
    QVERIFY(waitUntilReady(history));
    FakeService service;
    if (step == Step::Answer)
        service.answer(reply);
    else
        service.closeWithoutAnswer();
    service.pointSettingsHere(1);
    Setting::settings().insert(QStringLiteral("NeedSocketHeader"), framed);
    const RefusedPort refused;
    if (step == Step::NoService)
        Setting::settings().insert(QStringLiteral("port"), refused.port());
    const quint16 port = quint16(Setting::settings().value(QStringLiteral("port")).toInt());

    const QJsonObject json {{QStringLiteral("action"), QStringLiteral("pay")}};
    const QByteArray sent = step == Step::EmptyRequest ? QByteArray()
        : throughJson                                  ? QByteArray(R"({"action":"pay"})")
                                                       : QByteArray("request bytes");
    QSignalSpy spy(&history, &History::changed);
    if (throughJson) {
        QJsonObject response;
        Setting::sendJson(json, response);
    } else {
        QByteArray received;
        Setting::sendData(sent, received);
    }
    history.flush();
    QVERIFY(spy.wait(WaitMs) || !spy.isEmpty());

    const QVector<HistoryEntry> found = rows(history);
    QCOMPARE(found.size(), 1);
    const HistoryEntry &entry = found.first();
    QCOMPARE(entry.outcome, outcome);
    QCOMPARE(entry.record.sent, sent);
    QCOMPARE(entry.record.received, reply);
    QCOMPARE(entry.record.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(entry.record.port, port);
    QCOMPARE(entry.record.framed, framed);
    QVERIFY2(entry.record.error.startsWith(error), qPrintable(entry.record.error));
    QCOMPARE(entry.record.error.isEmpty(), error.isEmpty());
    QVERIFY(entry.record.durationUs > 0);
    QVERIFY(qAbs(entry.record.startMs - QDateTime::currentMSecsSinceEpoch()) < 60000);
    QCOMPARE(entry.configDir, config.path());
}

void TestHistory::outcomesOnlyTheEngineKnows_data()
{
    QTest::addColumn<ExchangeRecord::Outcome>("transport");
    QTest::addColumn<HistoryOutcome>("outcome");
    QTest::newRow("cancelled") << ExchangeRecord::Outcome::Cancelled << HistoryOutcome::Cancelled;
    QTest::newRow("too large") << ExchangeRecord::Outcome::TooLarge << HistoryOutcome::TooLarge;
}

void TestHistory::outcomesOnlyTheEngineKnows()
{
    QFETCH(ExchangeRecord::Outcome, transport);
    QFETCH(HistoryOutcome, outcome);
    History history;
    history.open(storeIn(*dir));
    QVERIFY(waitUntilReady(history));
    ExchangeRecord record = madeUp("{}", QByteArray(70, 'x'), 1000, transport);
    record.source = QStringLiteral("pay:现金");
    record.error = QStringLiteral("stopped");
    emit ExchangeEvents::instance()->exchangeFinished(record);
    history.flush();

    const QVector<HistoryEntry> found = rows(history);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().outcome, outcome);
    QCOMPARE(found.first().record.source, QStringLiteral("pay:现金"));
    QCOMPARE(found.first().record.error, QStringLiteral("stopped"));
    QCOMPARE(found.first().record.received, QByteArray(70, 'x'));
}

void TestHistory::filters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<qint64>("fromMs");
    QTest::addColumn<qint64>("untilMs");
    QTest::addColumn<QList<qint64>>("starts");

    const QList<qint64> all {5000, 4000, 3000, 2000, 1000};
    QTest::newRow("none") << QString() << QString() << qint64(-1) << qint64(-1) << all;
    QTest::newRow("word of a reply") << QStringLiteral("balance") << QString() << qint64(-1)
                                     << qint64(-1) << QList<qint64> {3000};
    QTest::newRow("word of a request") << QStringLiteral("refund") << QString() << qint64(-1)
                                       << qint64(-1) << QList<qint64> {4000};
    QTest::newRow("ASCII case ignored") << QStringLiteral("BALANCE") << QString() << qint64(-1)
                                        << qint64(-1) << QList<qint64> {3000};
    QTest::newRow("Chinese text") << QStringLiteral("现金") << QString() << qint64(-1) << qint64(-1)
                                  << QList<qint64> {2000};
    QTest::newRow("percent is no wildcard")
        << QStringLiteral("%") << QString() << qint64(-1) << qint64(-1) << QList<qint64> {5000};
    QTest::newRow("underscore is no wildcard")
        << QStringLiteral("a_b") << QString() << qint64(-1) << qint64(-1) << QList<qint64> {1000};
    QTest::newRow("quote cannot change the query") << QStringLiteral("' OR 1=1 --") << QString()
                                                   << qint64(-1) << qint64(-1) << QList<qint64>();
    QTest::newRow("outcome") << QString() << QStringLiteral("not_json") << qint64(-1) << qint64(-1)
                             << QList<qint64> {5000};
    QTest::newRow("connect failed") << QString() << QStringLiteral("connect_failed") << qint64(-1)
                                    << qint64(-1) << QList<qint64> {1000};
    QTest::newRow("from") << QString() << QString() << qint64(3000) << qint64(-1)
                          << QList<qint64> {5000, 4000, 3000};
    QTest::newRow("until, not included")
        << QString() << QString() << qint64(-1) << qint64(3000) << QList<qint64> {2000, 1000};
    QTest::newRow("all three") << QStringLiteral("\"action\"") << QStringLiteral("ok")
                               << qint64(2000) << qint64(4001) << QList<qint64> {4000, 3000, 2000};
}

void TestHistory::filters()
{
    QFETCH(QString, text);
    QFETCH(QString, outcome);
    QFETCH(qint64, fromMs);
    QFETCH(qint64, untilMs);
    QFETCH(QList<qint64>, starts);

    History history;
    history.open(storeIn(*dir));
    QVERIFY(waitUntilReady(history));
    history.record(madeUp("a_b", "", 1000, ExchangeRecord::Outcome::ConnectFailed));
    history.record(madeUp(R"({"action":"pay","pay_str":"现金"})", R"({"statusCode":100})", 2000));
    history.record(madeUp(R"({"action":"query"})", R"({"balance":12})", 3000));
    history.record(madeUp(R"({"action":"refund"})", R"({"statusCode":100})", 4000));
    history.record(madeUp("axb", "100% done", 5000));
    history.flush();

    HistoryFilter filter;
    filter.text = text;
    if (!outcome.isEmpty())
        filter.outcome = HistoryOutcomes::fromKey(outcome);
    filter.fromMs = fromMs;
    filter.untilMs = untilMs;
    QList<qint64> found;
    for (const HistoryEntry &entry : rows(history, filter))
        found << entry.record.startMs;
    QCOMPARE(found, starts);
    QCOMPARE(history.reader().count(), qint64(5));
}

void TestHistory::migratesTheFirstSchema()
{
    const QString path = storeIn(*dir);
    QVERIFY(writeFirstSchema(path,
                             {{"1000", "raw", "old request", "{\"old\":1}", "ok"},
                              {"2000", "pay:现金", "{}", "", "read_failed"}}));
    QCOMPARE(userVersion(path), 1);

    History history;
    history.open(path);
    QVERIFY(waitUntilReady(history));
    history.record(madeUp("new", "{}", 3000));
    history.flush();
    QCOMPARE(userVersion(path), 2);

    const QVector<HistoryEntry> found = rows(history);
    QCOMPARE(found.size(), 3);
    QCOMPARE(found.at(2).record.sent, QByteArray("old request"));
    QCOMPARE(found.at(2).record.received, QByteArray("{\"old\":1}"));
    QCOMPARE(found.at(2).record.port, quint16(7000));
    QVERIFY(found.at(2).record.framed);
    QCOMPARE(found.at(1).record.source, QStringLiteral("pay:现金"));
    QCOMPARE(found.at(1).outcome, HistoryOutcome::ReadFailed);
    QCOMPARE(found.at(2).configDir, QString());
    QCOMPARE(found.at(0).record.sent, QByteArray("new"));

    // The sizes the table shows were filled in for the old rows.
    HistoryModel model(&history);
    model.refresh();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(2, HistoryReader::RequestSize)).toInt(), 11);
    QCOMPARE(model.data(model.index(2, HistoryReader::ReplySize)).toInt(), 9);
    QCOMPARE(model.data(model.index(1, HistoryReader::Outcome)).toString(),
             QStringLiteral("接收失败"));
}

void TestHistory::newerSchemaIsLeftAlone()
{
    const QString path = storeIn(*dir);
    QVERIFY(writeFirstSchema(path, {{"1000", "raw", "kept", "", "ok"}}));
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 9")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer"));

    QSignalSpy logs(Setting::instance(), &Setting::newLog);
    History history;
    QSignalSpy failed(&history, &History::failed);
    history.open(path);
    QVERIFY(failed.wait(WaitMs));
    QVERIFY(!history.isAvailable());
    QCOMPARE(historyLines(logs).size(), 1);
    QVERIFY(historyLines(logs).first().contains(QLatin1String("schema 9")));
    QCOMPARE(userVersion(path), 9);
    QCOMPARE(QDir(dir->path()).entryList({QStringLiteral("*.corrupt-*")}), QStringList());
}

void TestHistory::damagedFileIsMovedAside_data()
{
    QTest::addColumn<bool>("validHeader");
    QTest::newRow("not a database") << false;
    QTest::newRow("damaged table pages") << true;
}

void TestHistory::damagedFileIsMovedAside()
{
    QFETCH(bool, validHeader);
    const QString path = storeIn(*dir);
    if (validHeader) {
        QVERIFY(writeFirstSchema(path, {{"1000", "raw", QString(5000, 'r'), "", "ok"}}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        QVERIFY(size > 4096);
        // Page 1 (header and schema) stays; the table's pages become noise.
        file.seek(4096);
        file.write(QByteArray(int(size - 4096), '\x5a'));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'j'));
    }

    QSignalSpy logs(Setting::instance(), &Setting::newLog);
    History history;
    history.open(path);
    QVERIFY2(waitUntilReady(history), qPrintable(historyLines(logs).join('|')));
    history.record(madeUp("after", "{}", 2000));
    history.flush();

    const QStringList aside
        = QDir(dir->path()).entryList({QStringLiteral("history.sqlite.corrupt-*")});
    QCOMPARE(aside.size(), 1);
    QVERIFY(QRegularExpression(QStringLiteral("^history\\.sqlite\\.corrupt-\\d{8}-\\d{9}$"))
                .match(aside.first())
                .hasMatch());
    QCOMPARE(historyLines(logs).size(), 1);
    QVERIFY(historyLines(logs).first().contains(QDir::toNativeSeparators(path)));
    QVERIFY(historyLines(logs).first().contains(aside.first()));
    QVERIFY(history.isAvailable());
    const QVector<HistoryEntry> found = rows(history);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().record.sent, QByteArray("after"));
}

void TestHistory::lockedFileNeverDelaysAnExchange()
{
    const QString path = storeIn(*dir);
    {
        History first;
        first.open(path);
        QVERIFY(waitUntilReady(first));
    }
    QSqlDatabase other
        = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
    other.setDatabaseName(path);
    QVERIFY(other.open());
    QSqlQuery lock(other);
    QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    QVERIFY(lock.exec(QStringLiteral("DELETE FROM exchanges")));

    QSignalSpy logs(Setting::instance(), &Setting::newLog);
    History history;
    QSignalSpy failed(&history, &History::failed);
    history.open(path, 3000);
    FakeService service;
    service.answer("{}").answer("{}").answer("{}");
    service.pointSettingsHere();
    QByteArray reply;
    QVERIFY(Setting::sendData("one", reply));
    // The writer is still waiting on the lock while the exchange is over.
    QVERIFY(failed.isEmpty());
    QVERIFY(Setting::sendData("two", reply));
    QCOMPARE(reply, QByteArray("{}"));
    QVERIFY(failed.wait(WaitMs));
    QVERIFY(Setting::sendData("three", reply));
    QTest::qWait(100);

    QCOMPARE(historyLines(logs).size(), 1);
    QVERIFY(historyLines(logs).first().contains(QDir::toNativeSeparators(path)));
    QVERIFY2(historyLines(logs).first().contains(QLatin1String("locked")),
             qPrintable(historyLines(logs).first()));
    QVERIFY(!history.isAvailable());
    lock.exec(QStringLiteral("ROLLBACK"));
    lock.finish();
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

void TestHistory::readOnlyFileSystem_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("existing file") << true;
    QTest::newRow("no file yet") << false;
}

// As root, permissions do not stop writes: a tmpfs remounted read-only does.
void TestHistory::readOnlyFileSystem()
{
    QFETCH(bool, existing);
    const QString mountPoint = dir->filePath(QStringLiteral("ro"));
    QVERIFY(QDir().mkpath(mountPoint));
    TmpfsMount mount(mountPoint, QStringLiteral("4m"));
    const QString path = mountPoint + QStringLiteral("/history.sqlite");
    if (TmpfsMount::runsAsRoot() && !mount.isMounted())
        QSKIP("this root cannot mount a tmpfs");
    if (existing) {
        History first;
        first.open(path);
        QVERIFY(waitUntilReady(first));
        first.record(madeUp("before", "{}", 1000));
        first.flush();
    }
    if (TmpfsMount::runsAsRoot()) {
        QVERIFY(mount.makeReadOnly());
    } else {
        QVERIFY(QFile::setPermissions(mountPoint, QFile::ReadOwner | QFile::ExeOwner));
        QFile::setPermissions(path, QFile::ReadOwner);
    }

    QSignalSpy logs(Setting::instance(), &Setting::newLog);
    History history;
    QSignalSpy failed(&history, &History::failed);
    history.open(path);
    FakeService service;
    service.answer("{}");
    service.pointSettingsHere();
    QByteArray reply;
    QVERIFY(Setting::sendData("during", reply));
    history.flush();
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(historyLines(logs).size(), 1);
    QVERIFY(historyLines(logs).first().contains(QDir::toNativeSeparators(path)));
    QVERIFY(!history.isAvailable());
    if (!TmpfsMount::runsAsRoot())
        QFile::setPermissions(mountPoint, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestHistory::fullDiskStopsRecordingOnly()
{
    if (!TmpfsMount::runsAsRoot())
        QSKIP("a small tmpfs needs root");
    const QString mountPoint = dir->filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(mountPoint));
    TmpfsMount mount(mountPoint, QStringLiteral("256k"));
    if (!mount.isMounted())
        QSKIP("this root cannot mount a tmpfs");

    QSignalSpy logs(Setting::instance(), &Setting::newLog);
    History history;
    QSignalSpy failed(&history, &History::failed);
    history.open(mountPoint + QStringLiteral("/history.sqlite"));
    QVERIFY(waitUntilReady(history));
    FakeService service;
    const QByteArray big = "{\"fill\":\"" + QByteArray(60000, 'f') + "\"}";
    for (int i = 0; i < 12; ++i)
        service.answer(big);
    service.pointSettingsHere();
    for (int i = 0; i < 12; ++i) {
        QByteArray reply;
        QVERIFY(Setting::sendData("fill", reply));
        QCOMPARE(reply, big);
        history.flush();
    }
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(historyLines(logs).size(), 1);
    QVERIFY2(historyLines(logs).first().contains(QLatin1String("full")),
             qPrintable(historyLines(logs).first()));
}

void TestHistory::windowShowsFirstPageOfFullStore()
{
    const QString path = storeIn(*dir);
    const int stored = History::Kept + 3;
    {
        History filling;
        filling.open(path);
        QVERIFY(waitUntilReady(filling));
        for (int i = 1; i <= stored; ++i)
            filling.record(madeUp(QByteArray::number(i), "{}", 1000000 + i));
        filling.flush();
        QCOMPARE(filling.reader().count(), qint64(stored));
    }

    History history;
    history.open(path);
    QVERIFY(waitUntilReady(history));
    QCOMPARE(history.reader().count(), qint64(History::Kept));
    HistoryWindow window(&history);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    HistoryModel *model = window.model();
    QVERIFY(model->rowCount() > 0);
    QVERIFY(model->rowCount() < History::Kept);
    QVERIFY(model->canFetchMore());
    QCOMPARE(model->data(model->index(0, HistoryReader::RequestSize)).toInt(),
             QByteArray::number(stored).size());
    QCOMPARE(history.reader().entry(model->idAt(0)).record.sent, QByteArray::number(stored));
    // The oldest three went at the start.
    HistoryFilter oldest;
    oldest.untilMs = 1000000 + 4;
    QCOMPARE(rows(history, oldest).size(), 0);
    QTRY_COMPARE(window.findChild<QLabel *>(QStringLiteral("label_count"))->text(),
                 QStringLiteral("共 100000 条"));

    auto *table = window.findChild<QTableView *>(QStringLiteral("tableView_history"));
    QVERIFY(table->isVisible());
    QCOMPARE(table->model(), model);
    QVERIFY(table->rowAt(0) == 0);
}

void TestHistory::detailIsIndentedAndDecorated()
{
    History history;
    history.open(storeIn(*dir));
    QVERIFY(waitUntilReady(history));
    HistoryWindow window(&history);
    window.show();
    QList<QTextDocument *> decorated;
    window.decorateDetail([&decorated](QTextDocument *document) { decorated << document; });
    auto *request = window.findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit_request"));
    auto *reply = window.findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit_reply"));
    QCOMPARE(decorated, QList<QTextDocument *>({request->document(), reply->document()}));

    history.record(madeUp(R"({"a":1})", "not json <b>", 1000));
    history.flush();
    QTRY_COMPARE(window.model()->rowCount(), 1);
    QVERIFY(request->toPlainText().isEmpty());
    auto *table = window.findChild<QTableView *>(QStringLiteral("tableView_history"));
    table->selectRow(0);
    QCOMPARE(request->toPlainText(), QStringLiteral("{\n    \"a\": 1\n}\n"));
    QCOMPARE(reply->toPlainText(), QStringLiteral("not json <b>"));
    QVERIFY(window.findChild<QLabel *>(QStringLiteral("label_summary"))
                ->text()
                .contains(QLatin1String("127.0.0.1:9")));
    QVERIFY(window.findChild<QPushButton *>(QStringLiteral("btn_resend"))->isEnabled());
}

// Every batch the register writes would otherwise run the window's query
// on the GUI thread, with whatever text filter it holds.
void TestHistory::hiddenWindowQueriesOnceShown()
{
    History history;
    history.open(storeIn(*dir));
    QVERIFY(waitUntilReady(history));
    HistoryWindow window(&history);
    QSignalSpy changed(&history, &History::changed);
    history.record(madeUp(R"({"a":1})", "{}", 1000));
    history.flush();
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(window.model()->rowCount(), 0);

    window.show();
    QCOMPARE(window.model()->rowCount(), 1);
    history.record(madeUp(R"({"a":2})", "{}", 2000));
    history.flush();
    QTRY_COMPARE(window.model()->rowCount(), 2);
}

void TestHistory::exportWritesJsonLines()
{
    History history;
    history.open(storeIn(*dir));
    QVERIFY(waitUntilReady(history));
    history.record(madeUp(R"({"n":1})", "{}", 1000));
    history.record(madeUp(QByteArray("\xff\xfe", 2), "Ok 现金", 2000));
    history.record(madeUp("third", "", 3000));
    history.flush();
    HistoryWindow window(&history);
    auto *table = window.findChild<QTableView *>(QStringLiteral("tableView_history"));
    table->selectRow(1);
    table->selectionModel()->select(window.model()->index(2, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // The dialog offers history.jsonl; the test only picks the folder.
    const QString target = dir->filePath(QStringLiteral("history.jsonl"));
    ModalScript script;
    script.then([this](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(files);
        files->setDirectory(dir->path());
        QMetaObject::invokeMethod(files, "accept");
    });
    auto *exportButton = window.findChild<QPushButton *>(QStringLiteral("btn_export"));
    QVERIFY(exportButton->isEnabled());
    exportButton->click();
    QVERIFY(script.allAnswered());

    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(2).isEmpty());
    const QJsonObject second = JsonParser::parse(lines.at(0)).object();
    const QJsonObject first = JsonParser::parse(lines.at(1)).object();
    QCOMPARE(second.value(QStringLiteral("request_base64")).toString(), QStringLiteral("//4="));
    QVERIFY(!second.contains(QStringLiteral("request")));
    QCOMPARE(second.value(QStringLiteral("reply")).toString(), QStringLiteral("Ok 现金"));
    QCOMPARE(first.value(QStringLiteral("request")).toString(), QStringLiteral(R"({"n":1})"));
    QCOMPARE(first.value(QStringLiteral("start_ms")).toDouble(), 1000.0);
    QCOMPARE(first.value(QStringLiteral("time")).toString(),
             QStringLiteral("1970-01-01T00:00:01.000Z"));
    QCOMPARE(first.value(QStringLiteral("outcome")).toString(), QStringLiteral("ok"));
    QCOMPARE(first.value(QStringLiteral("port")).toInt(), 9);
    QCOMPARE(first.value(QStringLiteral("duration_us")).toDouble(), 1500.0);
}

void TestHistory::clearAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("left");
    QTest::newRow("no") << int(QMessageBox::No) << 2;
    QTest::newRow("yes") << int(QMessageBox::Yes) << 0;
}

void TestHistory::clearAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(int, left);
    History history;
    history.open(storeIn(*dir));
    QVERIFY(waitUntilReady(history));
    history.record(madeUp("1", "{}", 1000));
    history.record(madeUp("2", "{}", 2000));
    history.flush();
    HistoryWindow window(&history);
    window.show();
    QTRY_COMPARE(window.model()->rowCount(), 2);

    QStringList seen;
    ModalScript script;
    script.then(ModalScript::inspect(&seen, ModalScript::pressButton(answer)));
    window.findChild<QPushButton *>(QStringLiteral("btn_clear_history"))->click();
    QVERIFY(script.allAnswered());
    QCOMPARE(
        seen,
        QStringList({QStringLiteral("清空历史"), QStringLiteral("确认要清空全部历史记录吗？")}));
    history.flush();
    QTRY_COMPARE(window.model()->rowCount(), left);
    QCOMPARE(history.reader().count(), qint64(left));
}

void TestHistory::resendMakesNewRow()
{
    FakeService service;
    service.answer(R"({"first":1})").answer(R"({"second":2})");
    MainWindow window;
    auto *history = window.findChild<History *>();
    QVERIFY(waitUntilReady(*history));
    history->clear();
    service.pointSettingsHere();
    window.findChild<QTextEdit *>(QStringLiteral("textEdit_raw"))
        ->setPlainText(QStringLiteral("{\"again\":true}"));
    window.findChild<QPushButton *>(QStringLiteral("btn_send_raw"))->click();
    history->flush();

    window.findChild<QAction *>(QStringLiteral("action_history"))->trigger();
    auto *historyWindow = window.findChild<HistoryWindow *>();
    QVERIFY(historyWindow && historyWindow->isVisible());
    QTRY_COMPARE(historyWindow->model()->rowCount(), 1);
    auto *table = historyWindow->findChild<QTableView *>(QStringLiteral("tableView_history"));
    table->selectRow(0);
    historyWindow->findChild<QPushButton *>(QStringLiteral("btn_resend"))->click();
    history->flush();

    QCOMPARE(service.requests(), QList<QByteArray>({"{\"again\":true}", "{\"again\":true}"}));
    QTRY_COMPARE(historyWindow->model()->rowCount(), 2);
    const QVector<HistoryEntry> found = rows(*history);
    QCOMPARE(found.at(0).record.sent, QByteArray("{\"again\":true}"));
    QCOMPARE(found.at(0).record.received, QByteArray(R"({"second":2})"));
    QCOMPARE(found.at(1).record.received, QByteArray(R"({"first":1})"));
    QCOMPARE(found.at(1).record.source, QStringLiteral("raw"));
    QCOMPARE(found.at(0).record.source, QStringLiteral("resend:raw"));
    QVERIFY(found.at(0).id != found.at(1).id);
    QVERIFY(window.findChild<QTextEdit *>(QStringLiteral("console"))
                ->toPlainText()
                .contains(QLatin1String("second")));
}

void TestHistory::loadIntoRawEditor()
{
    MainWindow window;
    auto *history = window.findChild<History *>();
    QVERIFY(waitUntilReady(*history));
    history->clear();
    history->record(madeUp("{\"from\":\"history\"}", "{}", 1000));
    history->flush();
    window.findChild<QAction *>(QStringLiteral("action_history"))->trigger();
    auto *historyWindow = window.findChild<HistoryWindow *>();
    QTRY_COMPARE(historyWindow->model()->rowCount(), 1);
    historyWindow->findChild<QTableView *>(QStringLiteral("tableView_history"))->selectRow(0);
    historyWindow->findChild<QPushButton *>(QStringLiteral("btn_load_raw"))->click();
    QCOMPARE(window.findChild<QTextEdit *>(QStringLiteral("textEdit_raw"))->toPlainText(),
             QStringLiteral("{\"from\":\"history\"}"));
    QCOMPARE(
        window.findChild<QTabWidget *>(QStringLiteral("tabWidget"))->currentWidget()->objectName(),
        QStringLiteral("tab_raw"));
}

POS_TEST_MAIN(TestHistory)
#include "tst_history.moc"
