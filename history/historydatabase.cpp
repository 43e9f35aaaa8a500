#include "historydatabase.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <QVariant>

namespace {

// SQLite's primary result codes that the history tells apart.
constexpr int SqliteBusy = 5;
constexpr int SqliteLocked = 6;
constexpr int SqliteCorrupt = 11;
constexpr int SqliteNotADatabase = 26;

// Checkpoints cut the journal back to this, so a long clear leaves no large
// journal behind.
constexpr int JournalSizeLimit = 8 * 1024 * 1024;

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("history-%1").arg(counter.fetchAndAddRelaxed(1));
}

int primaryCode(const QSqlError &error)
{
    return error.nativeErrorCode().toInt() & 0xFF;
}

bool run(QSqlQuery &query, const QString &statement, QString *error)
{
    if (query.exec(statement))
        return true;
    *error = HistoryDatabase::describe(query.lastError());
    return false;
}

// IF NOT EXISTS as well as the version read inside the write lock: a file
// that another register made a moment ago is left as it is.
bool createFirstSchema(QSqlQuery &query, QString *error)
{
    return run(query,
               QStringLiteral("CREATE TABLE IF NOT EXISTS exchanges ("
                              "id INTEGER PRIMARY KEY, start_ms INTEGER NOT NULL, host TEXT, "
                              "port INTEGER, framed INTEGER, source TEXT, request BLOB, "
                              "reply BLOB, duration_us INTEGER, outcome TEXT, error TEXT)"),
               error);
}

// The sizes let the table show them without reading the bytes; the index
// serves the newest-first order and the date range.
bool addDirectoryAndSizes(QSqlQuery &query, QString *error)
{
    const QStringList statements = {
        QStringLiteral("ALTER TABLE exchanges ADD COLUMN config_dir TEXT"),
        QStringLiteral("ALTER TABLE exchanges ADD COLUMN request_size INTEGER NOT NULL DEFAULT 0"),
        QStringLiteral("ALTER TABLE exchanges ADD COLUMN reply_size INTEGER NOT NULL DEFAULT 0"),
        QStringLiteral("UPDATE exchanges SET request_size = length(request), "
                       "reply_size = length(reply)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS exchanges_by_start ON exchanges (start_ms)"),
    };
    for (const QString &statement : statements) {
        if (!run(query, statement, error))
            return false;
    }
    return true;
}

// Rows from before have NULL in all four: no verdict was judged for them.
bool addVerdictAndPhases(QSqlQuery &query, QString *error)
{
    const QStringList statements = {
        QStringLiteral("ALTER TABLE exchanges ADD COLUMN verdict TEXT"),
        QStringLiteral("ALTER TABLE exchanges ADD COLUMN status_code INTEGER"),
        QStringLiteral("ALTER TABLE exchanges ADD COLUMN connect_us INTEGER"),
        QStringLiteral("ALTER TABLE exchanges ADD COLUMN first_byte_us INTEGER"),
    };
    for (const QString &statement : statements) {
        if (!run(query, statement, error))
            return false;
    }
    return true;
}

// What each request was expanded from; NULL in rows from before.
bool addOrigin(QSqlQuery &query, QString *error)
{
    const QStringList statements = {
        QStringLiteral("ALTER TABLE exchanges ADD COLUMN template TEXT"),
        QStringLiteral("ALTER TABLE exchanges ADD COLUMN inputs TEXT"),
        QStringLiteral("ALTER TABLE exchanges ADD COLUMN session TEXT"),
    };
    for (const QString &statement : statements) {
        if (!run(query, statement, error))
            return false;
    }
    return true;
}

} // namespace

HistoryDatabase::HistoryDatabase()
    : m_connection(nextConnectionName())
{ }

HistoryDatabase::~HistoryDatabase()
{
    close();
}

bool HistoryDatabase::open(const QString &path, int busyTimeoutMs, QString *error, QString *movedTo,
                           qint64 quickCheckBytes)
{
    m_quickCheckBytes = quickCheckBytes;
    if (connect(path, busyTimeoutMs, error) && prepare(error))
        return true;
    if (m_failure != Failure::Damaged) {
        close();
        return false;
    }
    return replaceDamaged(error, movedTo);
}

bool HistoryDatabase::openForReading(const QString &path, int busyTimeoutMs, QString *error,
                                     bool readOnly)
{
    if (!readOnly)
        return connect(path, busyTimeoutMs, error);
    const QString options = QStringLiteral("QSQLITE_OPEN_READONLY");
    QSqlQuery probe;
    const auto readable = [this, &probe] {
        probe = QSqlQuery(database());
        return probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && probe.next();
    };
    if (connect(path, busyTimeoutMs, error, options) && readable()) {
        probe = QSqlQuery();
        return true;
    }
    // Without write access to the folder SQLite cannot make the shared-memory
    // file a WAL file is read through; nobody can change such a file, so it
    // is read as immutable.
    const QString uri
        = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?immutable=1");
    probe = QSqlQuery();
    const bool opened
        = connect(uri, busyTimeoutMs, error, options + QStringLiteral(";QSQLITE_OPEN_URI"))
        && readable();
    if (!opened && probe.lastError().isValid())
        *error = describe(probe.lastError());
    probe = QSqlQuery();
    m_path = path;
    if (!opened)
        close();
    return opened;
}

bool HistoryDatabase::replaceDamaged(QString *error, QString *movedTo)
{
    const QString path = m_path;
    close();
    m_path = path;
    QString aside;
    if (!moveAside(&aside, error)) {
        m_failure = Failure::Other;
        return false;
    }
    if (movedTo)
        *movedTo = aside;
    if (connect(path, m_busyTimeoutMs, error) && prepare(error))
        return true;
    close();
    return false;
}

void HistoryDatabase::close()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

bool HistoryDatabase::isOpen() const
{
    return QSqlDatabase::contains(m_connection) && database().isOpen();
}

QSqlDatabase HistoryDatabase::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

HistoryDatabase::Failure HistoryDatabase::classify(const QSqlError &error)
{
    if (!error.isValid())
        return Failure::None;
    switch (primaryCode(error)) {
    case SqliteBusy:
    case SqliteLocked:
        return Failure::Busy;
    case SqliteCorrupt:
    case SqliteNotADatabase:
        return Failure::Damaged;
    default:
        return Failure::Other;
    }
}

bool HistoryDatabase::isDamage(const QSqlError &error)
{
    return classify(error) == Failure::Damaged;
}

QString HistoryDatabase::describe(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

bool HistoryDatabase::connect(const QString &path, int busyTimeoutMs, QString *error,
                              const QString &extraOptions)
{
    close();
    m_path = path;
    m_busyTimeoutMs = busyTimeoutMs;
    m_failure = Failure::None;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!db.isValid()) {
        *error = QStringLiteral("Qt's SQLite driver (QSQLITE) is not installed");
        m_failure = Failure::Lasting;
        return false;
    }
    db.setDatabaseName(path);
    // Qt applies the busy timeout as it opens the file, before any statement.
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
    if (!extraOptions.isEmpty())
        options += QLatin1Char(';') + extraOptions;
    db.setConnectOptions(options);
    if (!db.open()) {
        *error = describe(db.lastError());
        m_failure = classify(db.lastError());
        if (m_failure == Failure::None)
            m_failure = Failure::Other;
        return false;
    }
    return true;
}

bool HistoryDatabase::prepare(QString *error)
{
    QSqlQuery query(database());
    return setUp(query, error) && migrate(error) && check(error);
}

// The first statement is also the one that finds out whether the file is a
// database at all. Where two connections turn a new file to WAL at once,
// SQLite answers one of them busy without waiting (waiting could deadlock);
// the caller tries again.
bool HistoryDatabase::setUp(QSqlQuery &query, QString *error)
{
    if (!query.exec(QStringLiteral("PRAGMA page_count")) || !query.next())
        return fail(query, error);
    const bool empty = query.value(0).toLongLong() == 0;
    query.finish();
    // Only a file without tables takes incremental vacuum, which lets a clear
    // give the space back.
    if (empty && !query.exec(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL")))
        return fail(query, error);
    if (!query.exec(QStringLiteral("PRAGMA journal_mode")) || !query.next())
        return fail(query, error);
    QString mode = query.value(0).toString();
    query.finish();
    // WAL lets one register read while another writes.
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        if (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !query.next())
            return fail(query, error);
        mode = query.value(0).toString();
        query.finish();
    }
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        *error = QStringLiteral("the file does not take the WAL journal");
        m_failure = Failure::Other;
        return false;
    }
    // In WAL mode NORMAL keeps the file whole; only the last moments before a
    // power cut can be lost, and the writer does not wait on the disk per batch.
    if (!query.exec(QStringLiteral("PRAGMA synchronous = NORMAL")))
        return fail(query, error);
    if (!query.exec(QStringLiteral("PRAGMA journal_size_limit = %1").arg(JournalSizeLimit)))
        return fail(query, error);
    query.finish();
    return true;
}

// The version is read again inside the write lock, so that two registers
// starting on a new file do not both create it.
bool HistoryDatabase::migrate(QString *error)
{
    QSqlQuery query(database());
    if (!readVersion(query, error))
        return false;
    if (m_version == SchemaVersion)
        return true;
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return fail(query, error);
    const bool migrated = readVersion(query, error) && upgrade(query, error);
    if (migrated && query.exec(QStringLiteral("COMMIT")))
        return true;
    if (m_failure == Failure::None)
        fail(query, error);
    query.exec(QStringLiteral("ROLLBACK"));
    return false;
}

// Damage in the middle of a file shows only when those pages are read. A
// small file is checked whole; a large one has its table and index walked,
// which reads their pages but not the request and reply bytes beyond them.
bool HistoryDatabase::check(QString *error)
{
    if (m_quickCheckBytes < 0)
        return true;
    QSqlQuery query(database());
    if (QFileInfo(m_path).size() <= m_quickCheckBytes) {
        if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next())
            return fail(query, error);
        const QString verdict = query.value(0).toString();
        query.finish();
        if (verdict == QLatin1String("ok"))
            return true;
        *error = verdict;
        m_failure = Failure::Damaged;
        return false;
    }
    qint64 counts[2] = {};
    const QString walks[2] = {
        QStringLiteral("SELECT count(*) FROM exchanges NOT INDEXED"),
        QStringLiteral("SELECT count(*) FROM exchanges INDEXED BY exchanges_by_start"),
    };
    for (int i = 0; i < 2; ++i) {
        if (!query.exec(walks[i]) || !query.next())
            return fail(query, error);
        counts[i] = query.value(0).toLongLong();
        query.finish();
    }
    if (counts[0] == counts[1])
        return true;
    *error = QStringLiteral("the table and its index disagree");
    m_failure = Failure::Damaged;
    return false;
}

bool HistoryDatabase::readVersion(QSqlQuery &query, QString *error)
{
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return fail(query, error);
    m_version = query.value(0).toInt();
    query.finish();
    if (m_version <= SchemaVersion)
        return true;
    *error = QStringLiteral("written by a newer version (schema %1)").arg(m_version);
    m_failure = Failure::Lasting;
    return false;
}

bool HistoryDatabase::upgrade(QSqlQuery &query, QString *error)
{
    if (m_version == SchemaVersion)
        return true;
    const bool done = (m_version >= 1 || createFirstSchema(query, error))
        && (m_version >= 2 || addDirectoryAndSizes(query, error))
        && (m_version >= 3 || addVerdictAndPhases(query, error)) && addOrigin(query, error)
        && run(query, QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion), error);
    if (!done)
        m_failure = classify(query.lastError());
    return done;
}

// The journal files belong to the damaged file and go with it. A file that
// is gone already was moved by another register.
bool HistoryDatabase::moveAside(QString *movedTo, QString *error)
{
    const QString stamp
        = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmsszzz"));
    *movedTo = QStringLiteral("%1.corrupt-%2").arg(m_path, stamp);
    if (!QFile::exists(m_path)) {
        movedTo->clear();
        return true;
    }
    if (!QFile::rename(m_path, *movedTo)) {
        *error = QStringLiteral("the damaged file could not be moved aside");
        return false;
    }
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFile::exists(m_path + suffix))
            QFile::rename(m_path + suffix, *movedTo + suffix);
    }
    return true;
}

bool HistoryDatabase::fail(const QSqlQuery &query, QString *error)
{
    *error = describe(query.lastError());
    m_failure = classify(query.lastError());
    if (m_failure == Failure::None)
        m_failure = Failure::Other;
    return false;
}
