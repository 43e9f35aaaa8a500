/*
 * Tests the exchange history from the SQLite file up to the window that lists it. Records reach a
 * History through record() or through a real send, wait in its writer's queue and are written to
 * the file; a HistoryReader reads them back for HistoryModel and HistoryWindow. A test usually
 * opens a store in its own temporary directory, waits until it is ready, records, and calls
 * flush() before it looks at the file. Faults such as locks, damage and full disks are made with a
 * second connection, raw file writes or a small tmpfs, and the log lines then show what the user
 * was told.
 */
#include "dialogguard.h"
#include "exchangeevents.h"
#include "fakeservice.h"
#include "fieldmark.h"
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
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>

// QTest::addColumn and QFETCH handle these enums as metatypes. The macro specializes a Qt template
// and has to stand outside any namespace of its own.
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
    // qWaitFor runs the event loop while it polls, so signals queued for this thread are delivered
    // during the wait. It returns as soon as the store is ready; the limit matters only on
    // failure.
    return QTest::qWaitFor([&history] { return history.isReady(); }, WaitMs);
}

// A completed exchange carries the service's verdict, as the engine judges it.
ExchangeRecord madeUp(const QByteArray &sent, const QByteArray &received, qint64 startMs,
                      ExchangeRecord::Outcome outcome = ExchangeRecord::Outcome::Ok,
                      ExchangeRecord::Verdict verdict = ExchangeRecord::Verdict::Accepted)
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
    // Only a completed exchange gets a verdict and phases here. The times 200, 900 and 1500
    // microseconds keep the phases in order, and the window test expects them as 0.2, 0.9 and 1.5
    // ms.
    if (outcome == ExchangeRecord::Outcome::Ok) {
        record.verdict = verdict;
        record.connectUs = 200;
        record.firstByteUs = 900;
        if (verdict == ExchangeRecord::Verdict::Accepted)
            record.statusCode = 100;
    }
    return record;
}

// madeUp sets a status code for accepted exchanges only, so the code is added afterwards. It is
// also part of the reply text, which lets a text filter for "422" find the record.
ExchangeRecord refused(const QByteArray &sent, int statusCode, qint64 startMs)
{
    ExchangeRecord record
        = madeUp(sent, QStringLiteral(R"({"statusCode":%1})").arg(statusCode).toUtf8(), startMs,
                 ExchangeRecord::Outcome::Ok, ExchangeRecord::Verdict::Refused);
    record.statusCode = statusCode;
    return record;
}

// Every row, newest first.
QVector<HistoryEntry> rows(const History &history, const HistoryFilter &filter = {})
{
    QSqlQuery query = history.reader().select(filter);
    // The query is used for the ids alone, and entries() then loads the whole rows in that order.
    // Tests index the result on this basis: 0 is the newest row.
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
        // Exchanges and the program itself log as well. Level and prefix pick out the lines about
        // the history file, so a test can count how often the user was told. The order of the log
        // is kept.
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
        // The connection and its query live in this inner block because
        // QSqlDatabase::removeDatabase must be called after the last object using the connection
        // is gone; otherwise Qt warns and leaves them unusable. The other helpers here that open a
        // named connection are built the same way.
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
        // A row lists start time, source, request, reply and outcome, in this order, and must have
        // all five. Host, port, framing, duration and error are the same for every row, so tests
        // can expect port 7000 and a duration of 42.
        for (const QStringList &row : values) {
            query.prepare(QStringLiteral("INSERT INTO exchanges (start_ms, host, port, framed, "
                                         "source, request, reply, duration_us, outcome, error) "
                                         "VALUES (?, '10.0.0.1', 7000, 1, ?, ?, ?, 42, ?, '')"));
            query.addBindValue(row.at(0).toLongLong());
            query.addBindValue(row.at(1));
            // Bound as byte arrays, so SQLite stores BLOBs, for which length() counts bytes. The
            // second schema's sizes are computed that way.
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

// The second schema: the first with the directory, the sizes and the index.
bool writeSecondSchema(const QString &path, const QList<QStringList> &values)
{
    if (!writeFirstSchema(path, values))
        return false;
    bool ok = false;
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v2"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        // The && chain stops at the first statement that fails, so the version number is raised
        // only once columns, values and index are in place. The UPDATE gives "old request" the
        // size 11, and every row the directory /old/dir.
        ok = db.open()
            && query.exec(QStringLiteral("ALTER TABLE exchanges ADD COLUMN config_dir TEXT"))
            && query.exec(QStringLiteral(
                "ALTER TABLE exchanges ADD COLUMN request_size INTEGER NOT NULL DEFAULT 0"))
            && query.exec(QStringLiteral(
                "ALTER TABLE exchanges ADD COLUMN reply_size INTEGER NOT NULL DEFAULT 0"))
            && query.exec(QStringLiteral("UPDATE exchanges SET request_size = length(request), "
                                         "reply_size = length(reply), config_dir = '/old/dir'"))
            && query.exec(QStringLiteral("CREATE INDEX exchanges_by_start ON exchanges (start_ms)"))
            && query.exec(QStringLiteral("PRAGMA user_version = 2"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v2"));
    return ok;
}

// The third schema: the second with the verdict, the code and the phases,
// NULL in the rows from before them.
bool writeThirdSchema(const QString &path, const QList<QStringList> &values)
{
    if (!writeSecondSchema(path, values))
        return false;
    bool ok = false;
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v3"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        // Without a default, the new columns are NULL in the rows already there.
        ok = db.open()
            && query.exec(QStringLiteral("ALTER TABLE exchanges ADD COLUMN verdict TEXT"))
            && query.exec(QStringLiteral("ALTER TABLE exchanges ADD COLUMN status_code INTEGER"))
            && query.exec(QStringLiteral("ALTER TABLE exchanges ADD COLUMN connect_us INTEGER"))
            && query.exec(QStringLiteral("ALTER TABLE exchanges ADD COLUMN first_byte_us INTEGER"))
            && query.exec(QStringLiteral("PRAGMA user_version = 3"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v3"));
    return ok;
}

bool writeSchema(int schema, const QString &path, const QList<QStringList> &values)
{
    switch (schema) {
    case 1:
        return writeFirstSchema(path, values);
    case 2:
        return writeSecondSchema(path, values);
    // Any number other than 1 and 2 gives the third schema.
    default:
        return writeThirdSchema(path, values);
    }
}

QStringList columnsOf(const QString &path)
{
    QStringList columns;
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("columns"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("PRAGMA table_info(exchanges)"))) {
            while (query.next())
                columns << query.value(1).toString();
        }
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("columns"));
    return columns;
}

int userVersion(const QString &path)
{
    // A new SQLite file has user_version 0, so -1 can only mean that the file could not be opened
    // or read.
    int version = -1;
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("PRAGMA user_version")) && query.next())
            version = query.value(0).toInt();
        // Ends the SELECT-like statement before the connection closes, so that no open read is
        // left on a file that a store may be using at the same time.
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return version;
}

// Short waits, so that a test of the writer's patience stays short.
HistoryOptions quickOptions()
{
    // Tests choose their own waits to match these numbers. firstOpenWaitsOutALock holds its lock
    // for 400 ms, twice the busy timeout, and folderInPlaceOfTheFile waits 300 ms, three times the
    // retry interval after a failure. Changing a value here can make such a test pass without
    // testing anything.
    HistoryOptions options;
    options.busyTimeoutMs = 200;
    options.retryFirstMs = 10;
    options.retryCeilingMs = 100;
    options.failureRetryMs = 100;
    options.stepPauseMs = 1;
    return options;
}

// A connection of another register, on the test's thread.
class OtherConnection
{
public:
    // The object's address makes the connection name unique among the objects alive at one time.
    // With the default timeout of 0 a statement that meets a lock fails at once instead of
    // waiting. The options have to be set before open() to take effect.
    explicit OtherConnection(const QString &path, int busyTimeoutMs = 0)
        : m_name(QStringLiteral("other-%1").arg(quintptr(this)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
        db.open();
    }
    ~OtherConnection()
    {
        // The handle fetched here is a temporary and is gone at the end of the statement, so
        // removeDatabase finds the connection unused. An open transaction ends with the
        // connection.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool exec(const QString &statement)
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        return query.exec(statement);
    }
    qint64 value(const QString &statement)
    {
        // A failed query gives -1, which no count or minimum in these tests can be.
        return text(statement, QStringLiteral("-1")).toLongLong();
    }
    // Returns the first column of the first row, or the given fallback if the statement fails or
    // has no row.
    QString text(const QString &statement, const QString &otherwise = QString())
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        return query.exec(statement) && query.next() ? query.value(0).toString() : otherwise;
    }

private:
    QString m_name;
};

// The damaged files moved aside, without their journals.
QStringList movedAside(const QTemporaryDir &dir)
{
    // The wildcard also takes in journals that were moved along, such as names ending in -wal. The
    // expression keeps names that end right after a group of eight digits and one of nine.
    return QDir(dir.path())
        .entryList({QStringLiteral("history.sqlite.corrupt-*")})
        .filter(QRegularExpression(QStringLiteral("^history\\.sqlite\\.corrupt-\\d{8}-\\d{9}$")));
}

// The requests in the file, in the order they were written.
QByteArrayList sentInFile(const QString &path)
{
    // Reads through a connection of its own, so the answer is what the file holds and not what a
    // store believes. A file that cannot be read gives an empty list and fails the comparison in
    // the test.
    QByteArrayList sent;
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sent"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT request FROM exchanges ORDER BY id"))) {
            while (query.next())
                sent << query.value(0).toByteArray();
        }
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sent"));
    return sent;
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
    void migratesAnOldSchema_data();
    void migratesAnOldSchema();
    void readsAnOldSchemaItCannotWrite_data();
    void readsAnOldSchemaItCannotWrite();
    void newerSchemaIsLeftAlone();
    void originRoundTrip_data();
    void originRoundTrip();
    void damagedOriginReadsEmpty_data();
    void damagedOriginReadsEmpty();

    void damagedFileIsMovedAside_data();
    void damagedFileIsMovedAside();
    void damageFoundOnRead();
    void lockedFileLosesNoExchange_data();
    void lockedFileLosesNoExchange();
    void capHoldsWithinSession();
    void pruneStepsLeaveTheLockFree();
    void twoStoresStartOnAMissingFile();
    void firstOpenWaitsOutALock_data();
    void firstOpenWaitsOutALock();
    void folderInPlaceOfTheFile();
    void fileReplacedWhileRunning();
    void clearGivesSpaceBack_data();
    void clearGivesSpaceBack();
    void readOnlyFileSystem_data();
    void readOnlyFileSystem();
    void fullDiskStopsRecordingOnly();
    void diskFullDuringPrune();

    void windowShowsFirstPageOfFullStore();
    void detailIsIndentedAndDecorated();
    void refusedExchangeInTheWindow();
    void countFollowsTheFilter_data();
    void countFollowsTheFilter();
    void reversedDateRangeIsRefused();
    void windowFitsTheScreen();
    void hiddenWindowQueriesOnceShown();
    void exportWritesJsonLines();
    void clearAsksFirst_data();
    void clearAsksFirst();
    void resendMakesNewRow();
    void loadIntoRawEditor();

private:
    // Made in init and deleted in cleanup, so each test and each data row starts without a history
    // file. The stores are local to the tests and are closed before the directory goes.
    QTemporaryDir *dir = nullptr;
    DialogGuard noDialog;
    TempConfig config;
};

void TestHistory::initTestCase()
{
    // The log level is part of the shared configuration because historyLines counts lines of level
    // 2. The check below makes a wrong level fail here and not later as a missing log line.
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
    // Done again for each test, since tests change the host, port and framing in the shared
    // settings.
    config.use();
}

void TestHistory::cleanup()
{
    delete dir;
    dir = nullptr;
    // QVERIFY2 leaves the function when it fails, so it comes last, after the directory has been
    // deleted. A dialog that a test did not expect makes that test fail here.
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
    // The main window has its own store at the default path, found among its children. It needs
    // the event loop to become ready, hence the wait before anything is sent.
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
    // Other tests with a MainWindow use the same default file, so the number of rows is not fixed.
    // Only the newest one is compared.
    const QVector<HistoryEntry> found = rows(*history);
    QVERIFY(!found.isEmpty());
    QCOMPARE(found.first().record.sent, QByteArray("{\"a\":1}"));
    QCOMPARE(found.first().record.received, QByteArray(R"({"statusCode":100})"));
}

// The four ways a real exchange is made to end: a reply arrives, the service hangs up without one,
// nothing listens on the port, or there are no bytes to send. The outcome of the first also
// depends on the reply, which may be accepted, refused or unreadable.
enum class Step { Answer, CloseWithoutAnswer, NoService, EmptyRequest };
Q_DECLARE_METATYPE(Step)

void TestHistory::rowsAfterRealExchanges_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("framed");
    QTest::addColumn<bool>("throughJson");
    QTest::addColumn<HistoryOutcome>("outcome");
    QTest::addColumn<int>("statusCode"); // -1 for none
    QTest::addColumn<QString>("error");

    QTest::newRow("accepted") << Step::Answer << QByteArray(R"({"statusCode":100})") << false
                              << false << HistoryOutcome::Ok << 100 << QString();
    // The reply is valid JSON but has no statusCode, which counts as refused. -1 stands for a code
    // that is absent.
    QTest::newRow("refused without a code, through sendJson, framed")
        << Step::Answer << QByteArray(R"({"ok":true})") << true << true << HistoryOutcome::Refused
        << -1 << QString();
    QTest::newRow("refused 422") << Step::Answer
                                 << QByteArray(
                                        R"({"statusCode":422,"message":"nothing is left to pay"})")
                                 << false << false << HistoryOutcome::Refused << 422 << QString();
    QTest::newRow("reply not JSON") << Step::Answer << QByteArray("plain words") << false << false
                                    << HistoryOutcome::Unreadable << -1 << QString();
    QTest::newRow("connect failed")
        << Step::NoService << QByteArray() << false << false << HistoryOutcome::ConnectFailed << -1
        << QStringLiteral("Connect failed.");
    QTest::newRow("write failed") << Step::EmptyRequest << QByteArray() << false << false
                                  << HistoryOutcome::WriteFailed << -1
                                  << QStringLiteral("Write data failed. ");
    QTest::newRow("read failed") << Step::CloseWithoutAnswer << QByteArray() << false << true
                                 << HistoryOutcome::ReadFailed << -1
                                 << QStringLiteral("Read data failed. ");
}

void TestHistory::rowsAfterRealExchanges()
{
    QFETCH(Step, step);
    QFETCH(QByteArray, reply);
    QFETCH(bool, framed);
    QFETCH(bool, throughJson);
    QFETCH(HistoryOutcome, outcome);
    QFETCH(int, statusCode);
    QFETCH(QString, error);

    History history;
    history.open(storeIn(*dir));
    QVERIFY(waitUntilReady(history));
    FakeService service;
    // The service also gets a script for NoService, although no connection reaches it in that
    // case, because the port is replaced further down.
    if (step == Step::Answer)
        service.answer(reply);
    else
        service.closeWithoutAnswer();
    service.pointSettingsHere(1);
    Setting::settings().insert(QStringLiteral("NeedSocketHeader"), framed);
    // Made for each row but used only for NoService. It stays in scope until the exchange is over,
    // and its port is inserted after pointSettingsHere so that it is the one that counts.
    const RefusedPort refused;
    if (step == Step::NoService)
        Setting::settings().insert(QStringLiteral("port"), refused.port());
    const quint16 port = quint16(Setting::settings().value(QStringLiteral("port")).toInt());

    const QJsonObject json {{QStringLiteral("action"), QStringLiteral("pay")}};
    // sendJson is expected to put the object on the wire as compact JSON, so these bytes, and not
    // the object, are compared with the stored request.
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
    // wait() notices only signals that arrive after it starts. The second half covers a changed()
    // that had been delivered before.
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
    // The stored text may go on after the expected beginning. An empty expectation would match any
    // text, so the next line also requires that both are empty or neither is.
    QVERIFY2(entry.record.error.startsWith(error), qPrintable(entry.record.error));
    QCOMPARE(entry.record.error.isEmpty(), error.isEmpty());
    QVERIFY(entry.record.durationUs > 0);
    QVERIFY(qAbs(entry.record.startMs - QDateTime::currentMSecsSinceEpoch()) < 60000);
    QCOMPARE(entry.configDir, config.path());
    QVERIFY(entry.judged);
    QCOMPARE(entry.record.statusCode.value_or(-1), statusCode);
    // The phases as the engine measured them, in order; a refused connect reaches none.
    if (step == Step::NoService) {
        QCOMPARE(entry.record.connectUs, qint64(-1));
        QCOMPARE(entry.record.firstByteUs, qint64(-1));
    } else {
        QVERIFY(entry.record.connectUs >= 0);
        QVERIFY(entry.record.durationUs >= entry.record.connectUs);
    }
    // Only a reply has a first byte. A request that was never written, or a connection closed
    // without an answer, is checked for the connect time and the total alone.
    if (step == Step::Answer) {
        QVERIFY(entry.record.firstByteUs >= entry.record.connectUs);
        QVERIFY(entry.record.durationUs >= entry.record.firstByteUs);
    }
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
    // These two outcomes would need a cancel or an oversized reply to arise in a real exchange. A
    // made-up record sent through the engine's own signal takes the same way into the store
    // without either.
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

    const QList<qint64> all {6000, 5000, 4000, 3000, 2000, 1000};
    QTest::newRow("none") << QString() << QString() << qint64(-1) << qint64(-1) << all;
    QTest::newRow("word of a reply") << QStringLiteral("balance") << QString() << qint64(-1)
                                     << qint64(-1) << QList<qint64> {3000};
    QTest::newRow("word of a request") << QStringLiteral("refund") << QString() << qint64(-1)
                                       << qint64(-1) << QList<qint64> {4000};
    QTest::newRow("ASCII case ignored") << QStringLiteral("BALANCE") << QString() << qint64(-1)
                                        << qint64(-1) << QList<qint64> {3000};
    QTest::newRow("Chinese text") << QStringLiteral("现金") << QString() << qint64(-1) << qint64(-1)
                                  << QList<qint64> {2000};
    // Taken literally, the sign is only in the reply "100% done" of the row at 5000. As an SQL
    // wildcard it would match all six rows.
    QTest::newRow("percent is no wildcard")
        << QStringLiteral("%") << QString() << qint64(-1) << qint64(-1) << QList<qint64> {5000};
    // "a_b" is the request at 1000 and "axb" the one at 5000. If the underscore stood for any
    // character, both would be found.
    QTest::newRow("underscore is no wildcard")
        << QStringLiteral("a_b") << QString() << qint64(-1) << qint64(-1) << QList<qint64> {1000};
    // As plain text this occurs in no row. If it became part of the SQL statement, the filter
    // would let every row through.
    QTest::newRow("quote cannot change the query") << QStringLiteral("' OR 1=1 --") << QString()
                                                   << qint64(-1) << qint64(-1) << QList<qint64>();
    QTest::newRow("outcome") << QString() << QStringLiteral("not_json") << qint64(-1) << qint64(-1)
                             << QList<qint64> {5000};
    QTest::newRow("refused") << QString() << QStringLiteral("refused") << qint64(-1) << qint64(-1)
                             << QList<qint64> {6000};
    QTest::newRow("refused, by its code's text")
        << QStringLiteral("422") << QStringLiteral("refused") << qint64(-1) << qint64(-1)
        << QList<qint64> {6000};
    QTest::newRow("accepted") << QString() << QStringLiteral("ok") << qint64(-1) << qint64(-1)
                              << QList<qint64> {4000, 3000, 2000};
    QTest::newRow("connect failed") << QString() << QStringLiteral("connect_failed") << qint64(-1)
                                    << qint64(-1) << QList<qint64> {1000};
    QTest::newRow("from") << QString() << QString() << qint64(3000) << qint64(-1)
                          << QList<qint64> {6000, 5000, 4000, 3000};
    // The end is exclusive: the row at exactly 3000 is left out, whereas the row above shows that
    // the start is inclusive.
    QTest::newRow("until, not included")
        << QString() << QString() << qint64(-1) << qint64(3000) << QList<qint64> {2000, 1000};
    // 4001 as an exclusive end still takes in the row at 4000. The refused one at 6000 also holds
    // "action", but both the outcome and the range keep it out.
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
    history.record(madeUp("axb", "100% done", 5000, ExchangeRecord::Outcome::Ok,
                          ExchangeRecord::Verdict::Unreadable));
    history.record(refused(R"({"action":"pay"})", 422, 6000));
    history.flush();

    HistoryFilter filter;
    filter.text = text;
    // An empty key leaves the outcome unset, which lets all outcomes through.
    if (!outcome.isEmpty())
        filter.outcome = HistoryOutcomes::fromKey(outcome);
    filter.fromMs = fromMs;
    filter.untilMs = untilMs;
    QList<qint64> found;
    for (const HistoryEntry &entry : rows(history, filter))
        found << entry.record.startMs;
    QCOMPARE(found, starts);
    QCOMPARE(history.reader().count(filter), qint64(starts.size()));
    // The total must stay six whatever the filter, because the window shows both numbers side by
    // side.
    QCOMPARE(history.reader().count(), qint64(6));
}

void TestHistory::readsAnOldSchemaItCannotWrite_data()
{
    // Uses the same schemas and expected directories as the migration test, so a schema added
    // there is tested here too.
    migratesAnOldSchema_data();
}

// A file that cannot be written stays at its schema: its rows are listed and
// read whole all the same, the columns it lacks as rows from before them.
void TestHistory::readsAnOldSchemaItCannotWrite()
{
    QFETCH(int, schema);
    QFETCH(QString, configDir);
    const QString path = storeIn(*dir);
    QVERIFY(writeSchema(schema, path,
                        {{"1000", "raw", "old request", "{\"old\":1}", "ok"},
                         {"2000", "pay:现金", "{}", "", "read_failed"}}));

    HistoryReader reader;
    QString error;
    // The reader is opened on its own, without a History, whose writer would bring the file up to
    // the current schema first.
    QVERIFY2(reader.open(path, &error, true), qPrintable(error));
    QCOMPARE(reader.count(), qint64(2));
    QSqlQuery query = reader.select(HistoryFilter(), HistoryReader::RequestSize);
    QList<qint64> ids;
    QList<int> requestSizes;
    while (query.next()) {
        ids << query.value(HistoryReader::Id).toLongLong();
        requestSizes << query.value(HistoryReader::RequestSize).toInt();
        QVERIFY(query.value(HistoryReader::StatusCode).isNull());
        QVERIFY(query.value(HistoryReader::Verdict).isNull());
    }
    // The expected order is 11 before 2 and not newest first: "old request" has eleven bytes and
    // is the older row, "{}" has two. The first schema has no size column, so the sizes must come
    // out right without one.
    QCOMPARE(requestSizes, QList<int>({11, 2}));
    const QVector<HistoryEntry> found = reader.entries(ids);
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.at(0).record.sent, QByteArray("old request"));
    QCOMPARE(found.at(0).record.received, QByteArray("{\"old\":1}"));
    QCOMPARE(found.at(0).configDir, configDir);
    QVERIFY(!found.at(0).judged);
    QCOMPARE(found.at(0).record.templateName, QString());
    QCOMPARE(found.at(1).outcome, HistoryOutcome::ReadFailed);
    reader.close();
    // Reading must leave the version as it was; a changed number would mean that the reader had
    // altered the file.
    QCOMPARE(userVersion(path), schema);
}

void TestHistory::migratesAnOldSchema_data()
{
    QTest::addColumn<int>("schema");
    QTest::addColumn<QString>("configDir");
    // The first schema has no directory column, so its rows give an empty directory. The helper
    // for the second one fills in /old/dir, and the third keeps it.
    QTest::newRow("first") << 1 << QString();
    QTest::newRow("second") << 2 << QStringLiteral("/old/dir");
    QTest::newRow("third") << 3 << QStringLiteral("/old/dir");
}

// Every row stays; rows from before carry no verdict, code or phases, and
// show the transport's outcome as they were stored.
void TestHistory::migratesAnOldSchema()
{
    QFETCH(int, schema);
    QFETCH(QString, configDir);
    const QString path = storeIn(*dir);
    const QList<QStringList> old = {{"1000", "raw", "old request", "{\"old\":1}", "ok"},
                                    {"2000", "pay:现金", "{}", "", "read_failed"},
                                    {"2500", "raw", "x", "not json", "not_json"}};
    QVERIFY(writeSchema(schema, path, old));
    QCOMPARE(userVersion(path), schema);

    History history;
    history.open(path);
    QVERIFY(waitUntilReady(history));
    // Recorded into the migrated file, so that old and new rows are read through the same columns.
    history.record(refused("new", 422, 3000));
    history.flush();
    QCOMPARE(userVersion(path), 4);
    const QStringList columns = columnsOf(path);
    for (const char *column :
         {"verdict", "status_code", "connect_us", "first_byte_us", "template", "inputs", "session"})
        QVERIFY2(columns.contains(QLatin1String(column)), column);
    OtherConnection other(path);
    // The three old rows have NULL for template, inputs and session. The new row was not expanded
    // from a template either, yet it is not counted, since it stores empty values instead of NULL.
    QCOMPARE(other.value(QStringLiteral("SELECT count(*) FROM exchanges WHERE template IS NULL "
                                        "AND inputs IS NULL AND session IS NULL")),
             qint64(3));

    const QVector<HistoryEntry> found = rows(history);
    // Newest first: 0 is the row recorded after the migration, 1 is "not json" at 2500, 2 is the
    // failed read at 2000 and 3 is "old request" at 1000. The model further down uses the same
    // order.
    QCOMPARE(found.size(), 4);
    QCOMPARE(found.at(3).record.sent, QByteArray("old request"));
    QCOMPARE(found.at(3).record.received, QByteArray("{\"old\":1}"));
    QCOMPARE(found.at(3).record.port, quint16(7000));
    QCOMPARE(found.at(3).record.durationUs, qint64(42));
    QVERIFY(found.at(3).record.framed);
    QCOMPARE(found.at(3).outcome, HistoryOutcome::Ok);
    QCOMPARE(found.at(2).record.source, QStringLiteral("pay:现金"));
    QCOMPARE(found.at(2).outcome, HistoryOutcome::ReadFailed);
    QCOMPARE(found.at(1).outcome, HistoryOutcome::Unreadable);
    for (int row = 1; row <= 3; ++row) {
        const HistoryEntry &entry = found.at(row);
        QVERIFY(!entry.judged);
        QCOMPARE(entry.record.verdict, ExchangeRecord::Verdict::None);
        QVERIFY(!entry.record.statusCode);
        QCOMPARE(entry.record.connectUs, qint64(-1));
        QCOMPARE(entry.record.firstByteUs, qint64(-1));
        QCOMPARE(entry.configDir, configDir);
        QCOMPARE(entry.record.templateName, QString());
        QCOMPARE(entry.record.inputs, QJsonObject());
        QCOMPARE(entry.record.session, QJsonObject());
    }
    QCOMPARE(found.at(0).record.sent, QByteArray("new"));
    QVERIFY(found.at(0).judged);
    QCOMPARE(found.at(0).outcome, HistoryOutcome::Refused);
    QCOMPARE(found.at(0).record.statusCode.value_or(-1), 422);
    QCOMPARE(found.at(0).record.connectUs, qint64(200));
    QCOMPARE(found.at(0).record.firstByteUs, qint64(900));

    // The sizes the table shows were filled in for the old rows; the old
    // completed row keeps its word, without a code, and says why.
    HistoryModel model(&history);
    model.refresh();
    QCOMPARE(model.rowCount(), 4);
    // "old request" is 11 bytes long and its reply {"old":1} is 9. In the first schema these sizes
    // did not exist, so the migration must have computed them.
    QCOMPARE(model.data(model.index(3, HistoryReader::RequestSize)).toInt(), 11);
    QCOMPARE(model.data(model.index(3, HistoryReader::ReplySize)).toInt(), 9);
    QCOMPARE(model.data(model.index(3, HistoryReader::Outcome)).toString(), QStringLiteral("成功"));
    QCOMPARE(model.data(model.index(3, HistoryReader::StatusCode)).toString(), QString());
    QCOMPARE(model.data(model.index(3, HistoryReader::Outcome), Qt::ToolTipRole).toString(),
             HistoryModel::unjudgedText());
    QCOMPARE(model.data(model.index(2, HistoryReader::Outcome)).toString(),
             QStringLiteral("接收失败"));
    QCOMPARE(model.data(model.index(1, HistoryReader::Outcome)).toString(),
             QStringLiteral("无法解析的回复"));
    QCOMPARE(model.data(model.index(0, HistoryReader::Outcome)).toString(),
             QStringLiteral("服务拒绝"));
    QCOMPARE(model.data(model.index(0, HistoryReader::StatusCode)).toInt(), 422);
    // The tooltip explains a missing verdict only, so a row that has been judged gives none.
    QVERIFY(model.data(model.index(0, HistoryReader::Outcome), Qt::ToolTipRole).isNull());
}

void TestHistory::originRoundTrip_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QJsonObject>("inputs");
    QTest::addColumn<QJsonObject>("session");
    QTest::addColumn<QString>("inputsText"); // as the file holds it

    QTest::newRow("template with answers and session values")
        << QStringLiteral("会员查询")
        << QJsonObject {{QStringLiteral("code"), QStringLiteral("42")},
                        {QStringLiteral("名称"), QStringLiteral("现金 \"A\"")}}
        << QJsonObject {{QStringLiteral("trans_id"), QStringLiteral("T1")},
                        {QStringLiteral("amount"), 1250},
                        {QStringLiteral("ratio"), 0.5}}
        << QStringLiteral(R"({"code":"42","名称":"现金 \"A\""})");
    QTest::newRow("raw text") << QString() << QJsonObject()
                              << QJsonObject {{QStringLiteral("s"), QString()}}
                              << QStringLiteral("{}");
}

void TestHistory::originRoundTrip()
{
    QFETCH(QString, templateName);
    QFETCH(QJsonObject, inputs);
    QFETCH(QJsonObject, session);
    QFETCH(QString, inputsText);
    const QString path = storeIn(*dir);
    History history;
    history.open(path);
    QVERIFY(waitUntilReady(history));
    ExchangeRecord record = madeUp("{}", "{}", 1000);
    record.templateName = templateName;
    record.inputs = inputs;
    record.session = session;
    history.record(record);
    history.flush();

    const QVector<HistoryEntry> found = rows(history);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().record.templateName, templateName);
    QCOMPARE(found.first().record.inputs, inputs);
    QCOMPARE(found.first().record.session, session);
    // Numbers and strings must keep their types, so that 1250 does not come back as "1250".
    for (const QString &key : session.keys())
        QCOMPARE(found.first().record.session.value(key).type(), session.value(key).type());
    OtherConnection other(path);
    QCOMPARE(other.text(QStringLiteral("SELECT inputs FROM exchanges")), inputsText);
    QCOMPARE(other.text(QStringLiteral("SELECT template FROM exchanges")), templateName);
    // Even an empty template name and empty objects are stored as values. That leaves NULL as the
    // mark of rows from older schemas, which migratesAnOldSchema counts.
    QCOMPARE(other.value(QStringLiteral("SELECT count(*) FROM exchanges WHERE template IS NOT NULL "
                                        "AND inputs IS NOT NULL AND session IS NOT NULL")),
             qint64(1));
}

void TestHistory::damagedOriginReadsEmpty_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("not JSON") << QStringLiteral("not json");
    QTest::newRow("cut short") << QStringLiteral(R"({"code":"4)");
    // An array or a string is valid JSON but not an object, so it has to read as empty just like
    // text that does not parse.
    QTest::newRow("an array") << QStringLiteral("[1,2]");
    QTest::newRow("a string") << QStringLiteral(R"("code")");
    QTest::newRow("empty") << QStringLiteral("");
}

void TestHistory::damagedOriginReadsEmpty()
{
    QFETCH(QString, stored);
    const QString path = storeIn(*dir);
    History history;
    history.open(path);
    QVERIFY(waitUntilReady(history));
    ExchangeRecord record = madeUp("{}", "{}", 1000);
    record.templateName = QStringLiteral("t");
    record.inputs = QJsonObject {{QStringLiteral("code"), QStringLiteral("1")}};
    record.session = QJsonObject {{QStringLiteral("s"), 2}};
    history.record(record);
    history.flush();
    // A timeout of one second lets this connection wait if the store still holds the file.
    OtherConnection other(path, 1000);
    // The text is pasted into the statement, twice for its two places. This works because none of
    // the data rows holds a single quote; one that does would have to double it.
    QVERIFY(other.exec(
        QStringLiteral("UPDATE exchanges SET inputs = '%1', session = '%1'").arg(stored)));

    const QVector<HistoryEntry> found = rows(history);
    QCOMPARE(found.size(), 1);
    // The damage stays confined to the two columns: the template name and the request of the same
    // row are still read.
    QCOMPARE(found.first().record.templateName, QStringLiteral("t"));
    QCOMPARE(found.first().record.inputs, QJsonObject());
    QCOMPARE(found.first().record.session, QJsonObject());
    QCOMPARE(found.first().record.sent, QByteArray("{}"));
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
        // 9 is above HistoryDatabase::SchemaVersion. A schema number that reaches it would turn
        // this into a file the program knows.
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 9")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer"));

    QSignalSpy logs(Setting::instance(), &Setting::newLog);
    History history;
    QSignalSpy failed(&history, &History::failed);
    history.open(path);
    // The failure reaches this thread through the event loop, which wait() runs. Only after that
    // do the availability and the log have their final state.
    QVERIFY(failed.wait(WaitMs));
    QVERIFY(!history.isAvailable());
    QCOMPARE(historyLines(logs).size(), 1);
    QVERIFY(historyLines(logs).first().contains(QLatin1String("schema 9")));
    QCOMPARE(userVersion(path), 9);
    // A file from a newer schema is whole. Moving it aside like a damaged one would hide the
    // user's history, so no such name may appear.
    QCOMPARE(QDir(dir->path()).entryList({QStringLiteral("*.corrupt-*")}), QStringList());
}

// Where the noise goes: the whole file, so that it has no SQLite header; the pages after the
// first, so that header and schema are intact; or two pages in the middle of a well-filled file.
enum class Damage { NotADatabase, TablePages, MiddlePages };
Q_DECLARE_METATYPE(Damage)

void TestHistory::damagedFileIsMovedAside_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<qint64>("quickCheckBytes");
    const qint64 checked = HistoryOptions().quickCheckBytes;
    QTest::newRow("not a database") << Damage::NotADatabase << checked;
    QTest::newRow("damaged table pages") << Damage::TablePages << checked;
    QTest::newRow("damaged middle pages, checked whole") << Damage::MiddlePages << checked;
    // A file above the quick check's size has its table and index walked.
    QTest::newRow("damaged middle pages, walked") << Damage::MiddlePages << qint64(0);
}

void TestHistory::damagedFileIsMovedAside()
{
    QFETCH(Damage, damage);
    QFETCH(qint64, quickCheckBytes);
    const QString path = storeIn(*dir);
    if (damage == Damage::MiddlePages) {
        {
            // The filling store is closed at the end of the block. SQLite then moves the
            // write-ahead log into the main file, and the noise written next hits real pages that
            // no journal would restore.
            History filling;
            filling.open(path, quickOptions());
            QVERIFY(waitUntilReady(filling));
            for (int i = 0; i < 2000; ++i)
                filling.record(madeUp(QByteArray::number(i), QByteArray(200, 'm'), i));
            filling.flush();
            QCOMPARE(filling.reader().count(), qint64(2000));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The file is cut into pages of 4096 bytes, SQLite's default size. The offset below is
        // rounded to a page: with 150 pages it would be 150 / 2 * 4096 = 307200.
        const qint64 pages = file.size() / 4096;
        QVERIFY(pages > 20);
        // Start and open go on fine with these; only reading them fails.
        file.seek(pages / 2 * 4096);
        file.write(QByteArray(2 * 4096, '\x5a'));
    } else if (damage == Damage::TablePages) {
        // A request of 5000 characters does not fit on one page, so the table takes up more than a
        // single page behind the first.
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
    HistoryOptions options;
    options.quickCheckBytes = quickCheckBytes;
    history.open(path, options);
    // The store becomes ready although the file is damaged, because it moves the file away and
    // starts a new one. On failure the log lines are shown as the reason.
    QVERIFY2(waitUntilReady(history), qPrintable(historyLines(logs).join('|')));
    history.record(madeUp("after", "{}", 2000));
    history.flush();

    const QStringList aside
        = QDir(dir->path()).entryList({QStringLiteral("history.sqlite.corrupt-*")});
    // The pattern would match journals moved along with the file too, so a single name means that
    // none was left beside it.
    QCOMPARE(aside.size(), 1);
    QVERIFY(QRegularExpression(QStringLiteral("^history\\.sqlite\\.corrupt-\\d{8}-\\d{9}$"))
                .match(aside.first())
                .hasMatch());
    // One line tells the user both the path and the name the old file now has, which is all that
    // is needed to find it again.
    QCOMPARE(historyLines(logs).size(), 1);
    QVERIFY(historyLines(logs).first().contains(QDir::toNativeSeparators(path)));
    QVERIFY(historyLines(logs).first().contains(aside.first()));
    QVERIFY(history.isAvailable());
    const QVector<HistoryEntry> found = rows(history);
    // Only the row recorded afterwards is there, so nothing was carried over from the damaged
    // file.
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().record.sent, QByteArray("after"));
}

// Damage in the request and reply bytes escapes the checks at open; the
// first read that meets it has the file moved aside.
void TestHistory::damageFoundOnRead()
{
    const QString path = storeIn(*dir);
    {
        History filling;
        filling.open(path, quickOptions());
        QVERIFY(waitUntilReady(filling));
        // A reply of 20000 bytes does not fit on its table page. SQLite puts the rest into a chain
        // of overflow pages, each with a 4-byte number of the next page followed by content, at
        // most 4092 bytes of it.
        for (int i = 0; i < 20; ++i)
            filling.record(madeUp(QByteArray::number(i), QByteArray(20000, 'q'), i));
        filling.flush();
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray content = file.readAll();
    const QByteArray replyPage = QByteArray(4092, 'q');
    int page = -1;
    // Looks at the start of each page, where SQLite puts the number of the next one. A page whose
    // remaining 4092 bytes are all q can only be the inside of a reply.
    for (int at = 0; at + 4096 <= content.size(); at += 4096) {
        // A reply's page that leads to another: its first four bytes name the next.
        if (content.mid(at + 4, 4092) == replyPage && content.mid(at, 4) != QByteArray(4, '\0')) {
            page = at;
            break;
        }
    }
    QVERIFY(page > 0);
    file.seek(page);
    // The page now names a successor far beyond the end of the file, so SQLite reports damage when
    // it follows the chain. The tables and indexes themselves remain in order.
    file.write(QByteArray("\x7f\xff\xff\xff", 4));
    file.close();

    QSignalSpy logs(Setting::instance(), &Setting::newLog);
    HistoryOptions options = quickOptions();
    options.quickCheckBytes = 0;
    History history;
    history.open(path, options);
    QVERIFY(waitUntilReady(history));
    // Counting does not follow the overflow chain, so it still gives 20, and the file is still in
    // its place.
    QCOMPARE(history.reader().count(), qint64(20));
    QCOMPARE(movedAside(*dir), QStringList());
    // The result is of no interest: loading the whole replies is what runs into the broken chain.
    // The store then acts on its own, so the next checks wait for it.
    rows(history);
    QTRY_COMPARE(movedAside(*dir).size(), 1);
    QTRY_COMPARE(history.reader().count(), qint64(0));
    history.record(madeUp("after", "{}", 5000));
    history.flush();
    QTRY_COMPARE(rows(history).size(), 1);
    QCOMPARE(historyLines(logs).size(), 1);
    QVERIFY2(historyLines(logs).first().contains(QLatin1String("damaged")),
             qPrintable(historyLines(logs).first()));
}

void TestHistory::lockedFileLosesNoExchange_data()
{
    QTest::addColumn<int>("lockMs");
    QTest::addColumn<int>("busyTimeoutMs");
    QTest::addColumn<int>("queueLimit");
    QTest::addColumn<int>("dropped");
    // The long lock stands for one of many seconds: the writer's waits are
    // shortened with it, so it is tried, refused and backs off many times.
    QTest::newRow("shorter than one busy wait") << 100 << 2000 << 1000 << 0;
    // The lock lasts ten times as long as one busy wait, so a writer that gave up after the first
    // refusal would lose records here.
    QTest::newRow("many busy waits long") << 600 << 60 << 1000 << 0;
    // Twelve exchanges are recorded during the lock and the queue holds five, so 12 - 5 = 7 are
    // dropped. The oldest of the twelve go, while those already in the file stay.
    QTest::newRow("longer than the queue holds") << 600 << 60 << 5 << 7;
}

void TestHistory::lockedFileLosesNoExchange()
{
    QFETCH(int, lockMs);
    QFETCH(int, busyTimeoutMs);
    QFETCH(int, queueLimit);
    QFETCH(int, dropped);
    const QString path = storeIn(*dir);
    HistoryOptions options = quickOptions();
    options.busyTimeoutMs = busyTimeoutMs;
    options.queueLimit = queueLimit;
    FakeService service;
    service.answer("{}");
    service.pointSettingsHere();
    QSignalSpy logs(Setting::instance(), &Setting::newLog);
    QByteArrayList expected;
    {
        History history;
        history.open(path, options);
        QVERIFY(waitUntilReady(history));
        // These two are flushed to the file before the lock is taken and must survive even when
        // the queue overflows.
        for (const QByteArray &sent : {QByteArray("before 1"), QByteArray("before 2")}) {
            history.record(madeUp(sent, "{}", 1000));
            expected << sent;
        }
        history.flush();

        OtherConnection other(path);
        QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QByteArray reply;
        // The exchange itself must succeed while the file is locked. Recording goes on behind it
        // and may not hold it up or change the reply.
        QVERIFY(Setting::sendData("during 0", reply));
        QCOMPARE(reply, QByteArray("{}"));
        QByteArrayList during {"during 0"};
        for (int i = 1; i < 12; ++i) {
            // Spreads the records over the lock: 600 / 12 gives a pause of 50 ms before each of
            // the remaining eleven.
            QTest::qWait(lockMs / 12);
            during << "during " + QByteArray::number(i);
            history.record(madeUp(during.last(), "{}", 2000 + i));
        }
        // Past the batching delay, so that all of it waits in the writer's queue.
        QTest::qWait(250);
        // Waiting for a lock is not a failure: the store stays available and nothing is logged,
        // even after records were dropped. That is reported once the writer gets through.
        QVERIFY(history.isAvailable());
        QCOMPARE(historyLines(logs), QStringList());
        QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
        // mid(0) keeps all twelve, mid(7) the five newest, "during 7" to "during 11".
        expected << during.mid(dropped);

        // What waited is written at once, then what follows.
        history.flush();
        for (const QByteArray &sent : {QByteArray("after 1"), QByteArray("after 2")}) {
            history.record(madeUp(sent, "{}", 3000));
            expected << sent;
        }
        history.flush();
        QCOMPARE(history.reader().count(), qint64(expected.size()));
        QTRY_COMPARE(historyLines(logs).size(), dropped ? 1 : 0);
    }
    // Read after the store is closed. The comparison covers order as well as content, so a record
    // written twice or out of turn fails the test too.
    QCOMPARE(sentInFile(path), expected);
    const QStringList lines = historyLines(logs);
    QCOMPARE(lines.size(), dropped ? 1 : 0);
    // The blanks around the number keep a 7 inside a longer number, such as one in the path or a
    // time, from counting.
    if (dropped)
        QVERIFY2(lines.first().contains(QStringLiteral(" %1 ").arg(dropped)),
                 qPrintable(lines.first()));
}

void TestHistory::capHoldsWithinSession()
{
    HistoryOptions options = quickOptions();
    options.kept = 300;
    options.stepRows = 40;
    History history;
    history.open(storeIn(*dir), options);
    QVERIFY(waitUntilReady(history));
    for (int i = 1; i <= 1000; ++i) {
        history.record(madeUp(QByteArray::number(i), "{}", i));
        // A flush after 250, 500, 750 and 1000 records lets the file grow past 300 several times,
        // so the cap has to be kept more than once in a session.
        if (i % 250 == 0)
            history.flush();
    }
    // Pruning runs in steps of 40 rows and may still be going on when flush() returns, so the
    // count is awaited. The rows that remain are the newest 300, from 701 to 1000.
    QTRY_COMPARE(history.reader().count(), qint64(300));
    const QVector<HistoryEntry> found = rows(history);
    QCOMPARE(found.first().record.startMs, qint64(1000));
    QCOMPARE(found.last().record.startMs, qint64(701));
    QVERIFY(history.isAvailable());
}

// Another register asks for the write lock again and again while a store
// starts on a file far over the cap. Pruning in steps lets it in between
// them, where it finds the file part-way pruned; one statement pruning it all
// would hold the lock from the first row to the last.
void TestHistory::pruneStepsLeaveTheLockFree()
{
    const QString path = storeIn(*dir);
    {
        // Opened and closed just to have the store create the file in its current schema, which
        // the INSERT below relies on.
        History making;
        making.open(path, quickOptions());
        QVERIFY(waitUntilReady(making));
    }
    const int stored = 30000;
    const int kept = 1000;
    OtherConnection other(path, 10000);
    // One recursive statement writes the 30000 rows, about 120 MB of replies, far quicker than
    // recording them one by one. start_ms equals the row's number, so the smallest value left
    // shows which rows were pruned.
    QVERIFY(other.exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                       "WHERE i < %1) INSERT INTO exchanges (start_ms, host, port, framed, "
                       "source, request, reply, request_size, reply_size, duration_us, outcome) "
                       "SELECT i, '127.0.0.1', 9, 0, 'raw', CAST(i AS TEXT), zeroblob(4000), 1, "
                       "4000, 1500, 'ok' FROM n")
            .arg(stored)));

    HistoryOptions options = quickOptions();
    options.kept = kept;
    options.stepRows = 1000;
    options.stepPauseMs = 20;
    History history;
    // Not followed by a wait for ready, since the loop has to watch the pruning from its start.
    history.open(path, options);
    QSet<qint64> partWay; // the counts found inside the lock while pruning was under way
    QElapsedTimer overall;
    overall.start();
    while (other.value(QStringLiteral("SELECT count(*) FROM exchanges")) > kept
           && overall.elapsed() < 60000) {
        // BEGIN IMMEDIATE takes the write lock, so the count below cannot move while it is held.
        // The connection waits up to ten seconds for it; if the pruning held the lock longer than
        // that, this line would fail.
        QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
        const qint64 count = other.value(QStringLiteral("SELECT count(*) FROM exchanges"));
        // Only counts strictly between start and goal prove that the lock was won between two
        // steps. A single statement would show 30000 and then 1000 and leave the set empty.
        if (count > kept && count < stored)
            partWay.insert(count);
        QVERIFY(other.exec(QStringLiteral("COMMIT")));
        QTest::qWait(5);
    }
    QCOMPARE(other.value(QStringLiteral("SELECT count(*) FROM exchanges")), qint64(kept));
    // The newest rows stay, so the smallest start is 30000 - 1000 + 1 = 29001.
    QCOMPARE(other.value(QStringLiteral("SELECT min(start_ms) FROM exchanges")),
             qint64(stored - kept + 1));
    // 29 steps with a pause after each: the other register gets in between many of them.
    QVERIFY2(partWay.size() >= 3, qPrintable(QString::number(partWay.size())));
}

// Both make the new file at the same moment, each on its own thread.
void TestHistory::twoStoresStartOnAMissingFile()
{
    QSignalSpy logs(Setting::instance(), &Setting::newLog);
    // The race depends on timing, so it is run twenty times, each in a new directory where the
    // file is missing again.
    for (int trial = 0; trial < 20; ++trial) {
        QTemporaryDir place;
        const QString path = storeIn(place);
        {
            History first;
            History second;
            // Neither store is waited for before the other is opened; a wait in between would let
            // the first finish the file alone.
            first.open(path, quickOptions());
            second.open(path, quickOptions());
            QVERIFY(waitUntilReady(first));
            QVERIFY(waitUntilReady(second));
            first.record(madeUp("first", "{}", 1000));
            second.record(madeUp("second", "{}", 1000));
            first.flush();
            second.flush();
            QVERIFY(first.isAvailable() && second.isAvailable());
        }
        QByteArrayList sent = sentInFile(path);
        // Which store writes first is open, so the order is taken out before comparing. Both rows
        // must be there, once each.
        std::sort(sent.begin(), sent.end());
        QCOMPARE(sent, QByteArrayList({"first", "second"}));
        QCOMPARE(userVersion(path), HistoryDatabase::SchemaVersion);
    }
    QCOMPARE(historyLines(logs), QStringList());
}

// Told once, tried again at intervals, and what waited is written once the
// folder is gone.
void TestHistory::firstOpenWaitsOutALock_data()
{
    QTest::addColumn<bool>("rollbackFile");
    // SQLite waits for this lock itself; a store used to give up after one wait.
    QTest::newRow("missing file") << false;
    // Turning the file to WAL meets the lock with a read already taken, and
    // SQLite refuses at once instead of waiting.
    QTest::newRow("file in rollback mode") << true;
}

void TestHistory::firstOpenWaitsOutALock()
{
    QFETCH(bool, rollbackFile);
    const QString path = storeIn(*dir);
    QByteArrayList expected;
    if (rollbackFile) {
        // The helper leaves the file in SQLite's default rollback mode with an old schema, so the
        // store has both to change the mode and to migrate while the lock is held.
        QVERIFY(writeFirstSchema(path, {{"1000", "raw", "old", "", "ok"}}));
        expected << "old";
    }
    QSignalSpy logs(Setting::instance(), &Setting::newLog);
    {
        OtherConnection other(path);
        QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
        History history;
        history.open(path, quickOptions());
        // Recorded before the store is ready. The record has to wait in the queue and be written
        // once the lock is gone.
        history.record(madeUp("waited", "{}", 2000));
        expected << "waited";
        // Several of the store's busy waits.
        QTest::qWait(400);
        // Must still be waiting here. A store that is ready already would mean the lock did not
        // hold it up and the rest proves nothing.
        QVERIFY(!history.isReady());
        QVERIFY(other.exec(QStringLiteral("COMMIT")));
        QVERIFY(waitUntilReady(history));
        history.flush();
        QVERIFY(history.isAvailable());
    }
    QCOMPARE(sentInFile(path), expected);
    QCOMPARE(historyLines(logs), QStringList());
}

void TestHistory::folderInPlaceOfTheFile()
{
    const QString path = storeIn(*dir);
    // Creates a folder under the very name of the history file, which SQLite cannot open as a
    // database.
    QVERIFY(QDir().mkpath(path));
    QSignalSpy logs(Setting::instance(), &Setting::newLog);
    History history;
    QSignalSpy failed(&history, &History::failed);
    history.open(path, quickOptions());
    history.record(madeUp("waited", "{}", 1000));
    QVERIFY(failed.wait(WaitMs));
    QVERIFY(!history.isAvailable());
    history.flush();
    // Time for about three more attempts at the quick retry interval of 100 ms. They fail as well,
    // yet neither the signal nor the log line may be repeated.
    QTest::qWait(300);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(historyLines(logs).size(), 1);
    QVERIFY2(historyLines(logs).first().contains(QLatin1String("folder")),
             qPrintable(historyLines(logs).first()));

    QVERIFY(QDir(path).removeRecursively());
    QVERIFY(waitUntilReady(history));
    history.record(madeUp("after", "{}", 2000));
    history.flush();
    QTRY_VERIFY(history.isAvailable());
    // Two rows: the one that had waited since before the failure and the one recorded after the
    // recovery. The count of log lines shows that the recovery adds none.
    QCOMPARE(rows(history).size(), 2);
    QCOMPARE(historyLines(logs).size(), 1);
}

// Moved away by hand while the register runs: the exchanges go into the new
// file at the path, not after the old one.
void TestHistory::fileReplacedWhileRunning()
{
    const QString path = storeIn(*dir);
    QSignalSpy logs(Setting::instance(), &Setting::newLog);
    History history;
    history.open(path, quickOptions());
    QVERIFY(waitUntilReady(history));
    history.record(madeUp("old", "{}", 1000));
    history.flush();
    QVERIFY(QFile::rename(path, path + QStringLiteral(".kept")));
    // SQLite finds these journals by the name of the database, so leaving them would give the new
    // file at this path the journal of the old one.
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    history.record(madeUp("new", "{}", 2000));
    history.flush();
    // The flush must be enough for the new file to be made and written. "old" belongs to the file
    // that was renamed and must not show up here.
    QCOMPARE(sentInFile(path), QByteArrayList({"new"}));
    // The window's reader follows to the new file.
    QTRY_COMPARE(rows(history).value(0).record.sent, QByteArray("new"));
    QCOMPARE(rows(history).size(), 1);
    QTRY_COMPARE(historyLines(logs).size(), 1);
    QVERIFY2(historyLines(logs).first().contains(QLatin1String("replaced")),
             qPrintable(historyLines(logs).first()));
}

void TestHistory::clearGivesSpaceBack_data()
{
    QTest::addColumn<bool>("oldFile");
    QTest::newRow("file made with incremental vacuum") << false;
    QTest::newRow("file made before it") << true;
}

// A second register writes while the first clears: what it writes after the
// clear began stays.
void TestHistory::clearGivesSpaceBack()
{
    QFETCH(bool, oldFile);
    const QString path = storeIn(*dir);
    // A file made by the helper does not have incremental vacuum, so the space of deleted rows has
    // to be given back in another way.
    if (oldFile)
        QVERIFY(writeFirstSchema(path, {{"1", "raw", "old", "", "ok"}}));
    HistoryOptions options = quickOptions();
    options.stepRows = 25;
    const QByteArray big(16000, 'b');
    qint64 fullSize = 0;
    {
        History clearing;
        History writing;
        clearing.open(path, options);
        QVERIFY(waitUntilReady(clearing));
        writing.open(path, options);
        QVERIFY(waitUntilReady(writing));
        for (int i = 0; i < 400; ++i)
            clearing.record(madeUp("cleared", big, 1000 + i));
        clearing.flush();
        // Database and write-ahead log are added up, since the rows may still be in either. 400
        // replies of 16000 bytes make at least 6.4 MB.
        fullSize = QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
        QVERIFY(fullSize > 400 * 16000);

        clearing.clear();
        clearing.flush();
        // The second store writes its rows one at a time, each flushed, while the first may still
        // be clearing in steps of 25. processEvents lets the signals of both stores arrive in
        // between.
        for (int i = 0; i < 30; ++i) {
            writing.record(madeUp("kept " + QByteArray::number(i), "{}", 5000 + i));
            writing.flush();
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(clearing.reader().count(), qint64(30));
        QVERIFY(clearing.isAvailable() && writing.isAvailable());
    }
    QByteArrayList expected;
    for (int i = 0; i < 30; ++i)
        expected << "kept " + QByteArray::number(i);
    // Measured after both stores are closed. The list must be exactly the thirty new rows: no
    // cleared one left, none of the new ones deleted with them.
    QCOMPARE(sentInFile(path), expected);
    const qint64 left = QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
    QVERIFY2(left < fullSize / 10, qPrintable(QStringLiteral("%1 of %2").arg(left).arg(fullSize)));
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
    // The file has to be made while the directory can still be written. The row with no file tests
    // the start on a place where none can be created.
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
        // Without write permission on the folder no file can be created in it, journals included;
        // the file itself is made read-only as well.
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
    // The exchange must succeed as usual even though it cannot be recorded.
    QVERIFY(Setting::sendData("during", reply));
    history.flush();
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(historyLines(logs).size(), 1);
    QVERIFY(historyLines(logs).first().contains(QDir::toNativeSeparators(path)));
    QVERIFY(!history.isAvailable());
    // What the file holds is shown, and the window says why nothing is added.
    QCOMPARE(history.isReadOnly(), existing);
    QCOMPARE(rows(history).size(), existing ? 1 : 0);
    HistoryWindow window(&history);
    window.show();
    // The label gives the total and, for an existing file, adds that it is read-only. With a
    // filter it shows the number found before the total, as the check further down expects.
    QTRY_COMPARE(window.findChild<QLabel *>(QStringLiteral("label_count"))->text(),
                 existing ? QStringLiteral("共 1 条（只读）") : QStringLiteral("共 0 条"));
    QCOMPARE(window.model()->rowCount(), existing ? 1 : 0);
    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("btn_clear_history"))->isEnabled(),
             !existing);
    window.findChild<QLineEdit *>(QStringLiteral("lineEdit_filter"))->setText("matches nothing");
    QTRY_COMPARE(window.findChild<QLabel *>(QStringLiteral("label_count"))->text(),
                 existing ? QStringLiteral("显示 0 / 共 1 条（只读）")
                          : QStringLiteral("显示 0 / 共 0 条"));
    // Gives the folder its write permission back, without which the temporary directory could not
    // be removed in cleanup.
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
    // Twelve replies of about 60 KB make some 720 KB, far more than the 256 KB of the disk, so it
    // fills up well before the loop ends.
    const QByteArray big = "{\"fill\":\"" + QByteArray(60000, 'f') + "\"}";
    for (int i = 0; i < 12; ++i)
        service.answer(big);
    service.pointSettingsHere();
    for (int i = 0; i < 12; ++i) {
        QByteArray reply;
        // Each send must go through with its whole reply, also after the disk has filled. Only the
        // recording stops.
        QVERIFY(Setting::sendData("fill", reply));
        QCOMPARE(reply, big);
        history.flush();
    }
    // Many writes are refused, but the failure is signalled and logged once.
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(historyLines(logs).size(), 1);
    QVERIFY2(historyLines(logs).first().contains(QLatin1String("full")),
             qPrintable(historyLines(logs).first()));
}

// The disk fills while the cap is being kept: nothing is damaged, and once
// there is room again every exchange that waited is written.
void TestHistory::diskFullDuringPrune()
{
    if (!TmpfsMount::runsAsRoot())
        QSKIP("a small tmpfs needs root");
    const QString mountPoint = dir->filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(mountPoint));
    TmpfsMount mount(mountPoint, QStringLiteral("8m"));
    if (!mount.isMounted())
        QSKIP("this root cannot mount a tmpfs");
    const QString path = mountPoint + QStringLiteral("/history.sqlite");
    HistoryOptions options = quickOptions();
    options.kept = 40;
    options.stepRows = 5;
    QSignalSpy logs(Setting::instance(), &Setting::newLog);
    QByteArrayList expected;
    {
        History history;
        QSignalSpy failed(&history, &History::failed);
        history.open(path, options);
        QVERIFY(waitUntilReady(history));
        for (int i = 0; i < 80; ++i) {
            expected << QByteArray::number(i);
            history.record(madeUp(expected.last(), QByteArray(12000, 'p'), i));
            // By now 50 records have been written and the cap of 40 has been reached, so the disk
            // fills while old rows are being pruned in steps of five. Pruning needs room as well,
            // because SQLite writes its changes to a journal first.
            if (i == 50)
                QVERIFY(mount.fill());
            history.flush();
        }
        QTRY_COMPARE(failed.count(), 1);
        // Removes the file with which fill() used up the disk. The store has to notice the free
        // room by itself through its retries.
        QVERIFY(QFile::remove(mountPoint + QStringLiteral("/filler")));
        QTRY_VERIFY(history.isAvailable());
        history.flush();
        QTRY_COMPARE(history.reader().count(), qint64(options.kept));
    }
    // mid(80 - 40) leaves the requests 40 to 79. None of them may be missing, including those that
    // waited in the queue while the disk was full.
    QCOMPARE(sentInFile(path), expected.mid(80 - options.kept));
    QCOMPARE(OtherConnection(path).text(QStringLiteral("PRAGMA integrity_check")),
             QStringLiteral("ok"));
    QCOMPARE(historyLines(logs).size(), 1);
    QVERIFY2(historyLines(logs).first().contains(QLatin1String("full")),
             qPrintable(historyLines(logs).first()));
}

void TestHistory::windowShowsFirstPageOfFullStore()
{
    const QString path = storeIn(*dir);
    // Three more than the cap, so that three rows have to go. The label further down shows that
    // the cap is 100000.
    const int stored = History::Kept + 3;
    {
        History filling;
        filling.open(path);
        QVERIFY(waitUntilReady(filling));
        for (int i = 1; i <= stored; ++i)
            filling.record(madeUp(QByteArray::number(i), "{}", 1000000 + i));
        filling.flush();
        // The cap holds within the session.
        QTRY_COMPARE(filling.reader().count(), qint64(History::Kept));
    }

    History history;
    history.open(path);
    QVERIFY(waitUntilReady(history));
    QCOMPARE(history.reader().count(), qint64(History::Kept));
    HistoryWindow window(&history);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    HistoryModel *model = window.model();
    // The model loads a part of the rows and fetches more as needed; loading all of them would
    // hold up the window.
    QVERIFY(model->rowCount() > 0);
    QVERIFY(model->rowCount() < History::Kept);
    QVERIFY(model->canFetchMore());
    // The first row must be the newest, whose request is the number 100003, six bytes long.
    QCOMPARE(model->data(model->index(0, HistoryReader::RequestSize)).toInt(),
             QByteArray::number(stored).size());
    QCOMPARE(history.reader().entry(model->idAt(0)).record.sent, QByteArray::number(stored));
    // The oldest three went.
    HistoryFilter oldest;
    // The end is exclusive, so the range covers the starts 1000001 to 1000003, which are exactly
    // the three rows over the cap.
    oldest.untilMs = 1000000 + 4;
    QCOMPARE(rows(history, oldest).size(), 0);
    QTRY_COMPARE(window.findChild<QLabel *>(QStringLiteral("label_count"))->text(),
                 QStringLiteral("共 100000 条"));

    auto *table = window.findChild<QTableView *>(QStringLiteral("tableView_history"));
    QVERIFY(table->isVisible());
    QCOMPARE(table->model(), model);
    // Row 0 is at the top edge of the view, so the window opens on the newest exchange.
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
    // The function is called at once, for the request's document first and then for the reply's.
    // The main window can use this to attach its highlighter without the history window knowing of
    // it.
    window.decorateDetail([&decorated](QTextDocument *document) { decorated << document; });
    auto *request = window.findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit_request"));
    auto *reply = window.findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit_reply"));
    QCOMPARE(decorated, QList<QTextDocument *>({request->document(), reply->document()}));

    history.record(madeUp(R"({"a":1})", "not json <b>", 1000));
    history.flush();
    QTRY_COMPARE(window.model()->rowCount(), 1);
    // A new row does not select itself, so the detail stays empty until the user picks one.
    QVERIFY(request->toPlainText().isEmpty());
    auto *table = window.findChild<QTableView *>(QStringLiteral("tableView_history"));
    table->selectRow(0);
    QCOMPARE(request->toPlainText(), QStringLiteral("{\n    \"a\": 1\n}\n"));
    // A reply that is not JSON is shown as it came. The tag in it must appear as text and not be
    // taken for markup.
    QCOMPARE(reply->toPlainText(), QStringLiteral("not json <b>"));
    QVERIFY(window.findChild<QLabel *>(QStringLiteral("label_summary"))
                ->text()
                .contains(QLatin1String("127.0.0.1:9")));
    QVERIFY(window.findChild<QPushButton *>(QStringLiteral("btn_resend"))->isEnabled());
}

void TestHistory::refusedExchangeInTheWindow()
{
    History history;
    history.open(storeIn(*dir));
    QVERIFY(waitUntilReady(history));
    history.record(madeUp(R"({"action":"query"})", R"({"statusCode":100})", 1000));
    history.record(refused(R"({"action":"pay"})", 422, 2000));
    history.record(madeUp(R"({"action":"refund"})", R"({"statusCode":100})", 3000));
    history.flush();
    HistoryWindow window(&history);
    window.show();
    auto *outcomes = window.findChild<QComboBox *>(QStringLiteral("comboBox_outcome"));
    const int choice = outcomes->findText(QStringLiteral("服务拒绝"));
    // Index 0 is the entry for all outcomes, and -1 would mean that the text was not found, so the
    // choice must be above 0.
    QVERIFY(choice > 0);
    outcomes->setCurrentIndex(choice);

    HistoryModel *model = window.model();
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->data(model->index(0, HistoryReader::Outcome)).toString(),
             QStringLiteral("服务拒绝"));
    QCOMPARE(model->data(model->index(0, HistoryReader::StatusCode)).toInt(), 422);
    QCOMPARE(model->headerData(HistoryReader::StatusCode, Qt::Horizontal).toString(),
             QStringLiteral("状态码"));
    QCOMPARE(model->data(model->index(0, HistoryReader::Outcome), Qt::ForegroundRole)
                 .value<QBrush>()
                 .color(),
             QColor(Qt::red));
    // The rows follow the filter at once, but the count may come later, so the label is awaited.
    QTRY_COMPARE(window.findChild<QLabel *>(QStringLiteral("label_count"))->text(),
                 QStringLiteral("显示 1 / 共 3 条"));
    window.findChild<QTableView *>(QStringLiteral("tableView_history"))->selectRow(0);
    const QString summary = window.findChild<QLabel *>(QStringLiteral("label_summary"))->text();
    QVERIFY2(summary.contains(QStringLiteral("服务拒绝 422")), qPrintable(summary));
    // The stored microseconds 200, 900 and 1500 divided by 1000.
    QVERIFY2(summary.contains(QStringLiteral("连接 0.2 ms，首字节 0.9 ms，总计 1.5 ms")),
             qPrintable(summary));
}

void TestHistory::countFollowsTheFilter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("count");
    QTest::newRow("no filter") << QString() << QString() << 4 << QStringLiteral("共 4 条");
    QTest::newRow("refused") << QString() << QStringLiteral("refused") << 1
                             << QStringLiteral("显示 1 / 共 4 条");
    QTest::newRow("unreadable") << QString() << QStringLiteral("not_json") << 1
                                << QStringLiteral("显示 1 / 共 4 条");
    // The text is in the replies of the accepted and the refused exchange, but not in "oops" nor
    // in the empty reply of the failed one.
    QTest::newRow("text") << QStringLiteral("statusCode") << QString() << 2
                          << QStringLiteral("显示 2 / 共 4 条");
    // The only row with 422 is refused, so asking for accepted ones leaves nothing. Text and
    // outcome must both hold.
    QTest::newRow("text and outcome")
        << QStringLiteral("422") << QStringLiteral("ok") << 0 << QStringLiteral("显示 0 / 共 4 条");
}

void TestHistory::countFollowsTheFilter()
{
    QFETCH(QString, text);
    QFETCH(QString, outcome);
    QFETCH(int, shown);
    QFETCH(QString, count);
    History history;
    history.open(storeIn(*dir));
    QVERIFY(waitUntilReady(history));
    history.record(madeUp("query", R"({"statusCode":100})", 1000));
    history.record(refused("pay", 422, 2000));
    history.record(madeUp("raw", "oops", 3000, ExchangeRecord::Outcome::Ok,
                          ExchangeRecord::Verdict::Unreadable));
    history.record(madeUp("pay", "", 4000, ExchangeRecord::Outcome::ConnectFailed));
    history.flush();
    HistoryWindow window(&history);
    window.show();
    auto *outcomes = window.findChild<QComboBox *>(QStringLiteral("comboBox_outcome"));
    // The entries carry the outcome's key as their data, so they are found by key and not by the
    // text shown.
    outcomes->setCurrentIndex(outcome.isEmpty() ? 0 : outcomes->findData(outcome));
    window.findChild<QLineEdit *>(QStringLiteral("lineEdit_filter"))->setText(text);

    auto *label = window.findChild<QLabel *>(QStringLiteral("label_count"));
    QTRY_COMPARE(label->text(), count);
    QCOMPARE(window.model()->rowCount(), shown);
}

// The range is left out of the filter until it is in order, and the window says so.
void TestHistory::reversedDateRangeIsRefused()
{
    History history;
    history.open(storeIn(*dir));
    QVERIFY(waitUntilReady(history));
    history.record(madeUp("long ago", "{}", 1000));
    history.record(madeUp("today", "{}", QDateTime::currentMSecsSinceEpoch()));
    history.flush();
    HistoryWindow window(&history);
    window.show();
    auto *from = window.findChild<QDateEdit *>(QStringLiteral("dateEdit_from"));
    auto *until = window.findChild<QDateEdit *>(QStringLiteral("dateEdit_until"));
    auto *note = window.findChild<QLabel *>(QStringLiteral("label_dates"));
    auto *label = window.findChild<QLabel *>(QStringLiteral("label_count"));
    QVERIFY(note->isHidden());
    window.findChild<QCheckBox *>(QStringLiteral("checkBox_dates"))->setChecked(true);
    // The range first offered takes in today's record and leaves out the one from 1970.
    QCOMPARE(window.model()->rowCount(), 1);
    QTRY_COMPARE(label->text(), QStringLiteral("显示 1 / 共 2 条"));

    // One day later than the end is the smallest reversal. The filter then has -1 at both ends, so
    // the two rows are shown and the label drops back to the plain total.
    from->setDate(until->date().addDays(1));
    QCOMPARE(window.model()->filter().fromMs, qint64(-1));
    QCOMPARE(window.model()->filter().untilMs, qint64(-1));
    QCOMPARE(window.model()->rowCount(), 2);
    QVERIFY(!note->isHidden());
    QVERIFY2(note->text().contains(QStringLiteral("起始日期晚于截止日期")),
             qPrintable(note->text()));
    QVERIFY(FieldMark::isSet(from));
    QVERIFY(FieldMark::isSet(until));
    // The window must not put the dates right by itself; what was entered stays for the user to
    // correct.
    QCOMPARE(from->date(), until->date().addDays(1));
    QTRY_COMPARE(label->text(), QStringLiteral("共 2 条"));

    // Equal dates are a valid range of one day. It is the day after the old end, so neither record
    // lies in it.
    until->setDate(from->date());
    QVERIFY(note->isHidden());
    QVERIFY(!FieldMark::isSet(from));
    QVERIFY(!FieldMark::isSet(until));
    QVERIFY(window.model()->filter().fromMs >= 0);
    QCOMPARE(window.model()->rowCount(), 0);
    QTRY_COMPARE(label->text(), QStringLiteral("显示 0 / 共 2 条"));
}

// A title bar, borders and a panel on a 1280 x 720 screen still leave room;
// on a screen smaller than the window it is made to fit.
void TestHistory::windowFitsTheScreen()
{
    History history;
    history.open(storeIn(*dir));
    QVERIFY(waitUntilReady(history));
    HistoryWindow made(&history);
    // Leaves 40 pixels in width and 100 in height for what surrounds the window, so at most 1240 x
    // 620 is allowed. The minimum height is checked too, since a layout could otherwise force the
    // window to grow.
    QVERIFY2(made.width() + 40 <= 1280 && made.height() + 100 <= 720,
             qPrintable(QStringLiteral("%1 x %2").arg(made.width()).arg(made.height())));
    QVERIFY(made.minimumSizeHint().height() + 100 <= 720);

    MainWindow window;
    window.show();
    window.findChild<QAction *>(QStringLiteral("action_history"))->trigger();
    auto *shown = window.findChild<HistoryWindow *>();
    QVERIFY(shown);
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    const QRect available = shown->screen()->availableGeometry();
    // frameGeometry includes the title bar and borders where the platform draws them, so the whole
    // window is compared with the part of the screen free for windows.
    QVERIFY2(available.contains(shown->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3 x %4 on %5 x %6")
                            .arg(shown->frameGeometry().x())
                            .arg(shown->frameGeometry().y())
                            .arg(shown->frameGeometry().width())
                            .arg(shown->frameGeometry().height())
                            .arg(available.width())
                            .arg(available.height())));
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
    // The signal has reached this thread, so a model still at 0 rows shows that the hidden window
    // ignored it and not that it came late.
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(window.model()->rowCount(), 0);

    window.show();
    // Checked without waiting: showing the window must load the rows it missed. From then on it
    // follows new records as they are written.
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
    ExchangeRecord expanded = madeUp(R"({"n":1})", "{}", 1000);
    expanded.templateName = QStringLiteral("会员查询");
    expanded.inputs = QJsonObject {{QStringLiteral("code"), QStringLiteral("42")}};
    expanded.session = QJsonObject {{QStringLiteral("amount"), 1250}};
    history.record(expanded);
    history.record(madeUp(QByteArray("\xff\xfe", 2), "Ok 现金", 2000));
    history.record(madeUp("third", "", 3000));
    history.flush();
    HistoryWindow window(&history);
    auto *table = window.findChild<QTableView *>(QStringLiteral("tableView_history"));
    // Newest first, row 0 is "third", row 1 the request that is not text and row 2 the one
    // expanded from a template. Rows 1 and 2 are selected, so "third" must not be exported.
    table->selectRow(1);
    table->selectionModel()->select(window.model()->index(2, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // The dialog offers history.jsonl; the test only picks the folder.
    const QString target = dir->filePath(QStringLiteral("history.jsonl"));
    ModalScript script;
    // The answer has to be set up before the button is clicked, because the dialog is modal and
    // click() does not return until it is closed. accept() is protected in QFileDialog but can be
    // called by name through the meta-object.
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
    // Two lines that each end in a line feed split into three parts, the last of them empty.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(2).isEmpty());
    const QJsonObject second = JsonParser::parse(lines.at(0)).object();
    const QJsonObject first = JsonParser::parse(lines.at(1)).object();
    // The bytes FF FE are no valid UTF-8 and would be lost in a JSON string. They are written as
    // base64 under another name, and the plain name is left out so that a reader can tell the two
    // apart.
    QCOMPARE(second.value(QStringLiteral("request_base64")).toString(), QStringLiteral("//4="));
    QVERIFY(!second.contains(QStringLiteral("request")));
    QCOMPARE(second.value(QStringLiteral("reply")).toString(), QStringLiteral("Ok 现金"));
    QCOMPARE(first.value(QStringLiteral("request")).toString(), QStringLiteral(R"({"n":1})"));
    QCOMPARE(first.value(QStringLiteral("start_ms")).toDouble(), 1000.0);
    // A start of 1000 ms is one second after the epoch. The time is written in UTC, so the result
    // does not depend on the zone of the machine.
    QCOMPARE(first.value(QStringLiteral("time")).toString(),
             QStringLiteral("1970-01-01T00:00:01.000Z"));
    QCOMPARE(first.value(QStringLiteral("outcome")).toString(), QStringLiteral("ok"));
    QCOMPARE(first.value(QStringLiteral("port")).toInt(), 9);
    QCOMPARE(first.value(QStringLiteral("duration_us")).toDouble(), 1500.0);
    QCOMPARE(first.value(QStringLiteral("verdict")).toString(), QStringLiteral("accepted"));
    QCOMPARE(first.value(QStringLiteral("status_code")).toInt(), 100);
    QCOMPARE(first.value(QStringLiteral("connect_us")).toDouble(), 200.0);
    QCOMPARE(first.value(QStringLiteral("first_byte_us")).toDouble(), 900.0);
    QCOMPARE(first.value(QStringLiteral("template")).toString(), QStringLiteral("会员查询"));
    QCOMPARE(first.value(QStringLiteral("inputs")).toObject(), expanded.inputs);
    QCOMPARE(first.value(QStringLiteral("session")).toObject(), expanded.session);
    // A record that did not come from a template still has the three members, with empty values
    // rather than missing ones.
    QCOMPARE(second.value(QStringLiteral("template")), QJsonValue(QString()));
    QCOMPARE(second.value(QStringLiteral("inputs")), QJsonValue(QJsonObject()));
    QCOMPARE(second.value(QStringLiteral("session")), QJsonValue(QJsonObject()));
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
    // Notes the title and text of the dialog in seen and then presses the button of this data row.
    // As with the export, it must be in place before the click.
    script.then(ModalScript::inspect(&seen, ModalScript::pressButton(answer)));
    window.findChild<QPushButton *>(QStringLiteral("btn_clear_history"))->click();
    QVERIFY(script.allAnswered());
    QCOMPARE(
        seen,
        QStringList({QStringLiteral("清空历史"), QStringLiteral("确认要清空全部历史记录吗？")}));
    history.flush();
    // After "no" both rows must still be there. The file is counted as well as the model, since a
    // view emptied without deleting anything would look the same.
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
    // The main window's store lies at the default path and may hold rows of earlier tests.
    // Clearing it first makes the row counts below exact.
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

    // The resent request must be the same bytes as the first one, not a version formatted anew.
    QCOMPARE(service.requests(), QList<QByteArray>({"{\"again\":true}", "{\"again\":true}"}));
    QTRY_COMPARE(historyWindow->model()->rowCount(), 2);
    const QVector<HistoryEntry> found = rows(*history);
    QCOMPARE(found.at(0).record.sent, QByteArray("{\"again\":true}"));
    // The service gives its replies in order, so the newer row holds the second one. The older row
    // keeps its reply: resending adds a row and does not overwrite.
    QCOMPARE(found.at(0).record.received, QByteArray(R"({"second":2})"));
    QCOMPARE(found.at(1).record.received, QByteArray(R"({"first":1})"));
    QCOMPARE(found.at(1).record.source, QStringLiteral("raw"));
    // The prefix marks the row as resent and keeps the original source behind it.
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
    // Leaves the record made next as the only row, so that row 0 is certain to be that one.
    history->clear();
    history->record(madeUp("{\"from\":\"history\"}", "{}", 1000));
    history->flush();
    window.findChild<QAction *>(QStringLiteral("action_history"))->trigger();
    auto *historyWindow = window.findChild<HistoryWindow *>();
    QTRY_COMPARE(historyWindow->model()->rowCount(), 1);
    historyWindow->findChild<QTableView *>(QStringLiteral("tableView_history"))->selectRow(0);
    historyWindow->findChild<QPushButton *>(QStringLiteral("btn_load_raw"))->click();
    // The text arrives as it was sent, without the indentation that the detail view adds, and the
    // editor's tab comes to the front.
    QCOMPARE(window.findChild<QTextEdit *>(QStringLiteral("textEdit_raw"))->toPlainText(),
             QStringLiteral("{\"from\":\"history\"}"));
    QCOMPARE(
        window.findChild<QTabWidget *>(QStringLiteral("tabWidget"))->currentWidget()->objectName(),
        QStringLiteral("tab_raw"));
}

POS_TEST_MAIN(TestHistory)
#include "tst_history.moc"
