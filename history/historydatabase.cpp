#include "historydatabase.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

// SQLite's result codes for a damaged file and for a file that is no database.
constexpr int SqliteCorrupt = 11;
constexpr int SqliteNotADatabase = 26;

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("history-%1").arg(counter.fetchAndAddRelaxed(1));
}

bool run(QSqlQuery &query, const QString &statement, QString *error)
{
    if (query.exec(statement))
        return true;
    *error = HistoryDatabase::describe(query.lastError());
    return false;
}

bool isDamaged(const QSqlQuery &query)
{
    return HistoryDatabase::isDamage(query.lastError());
}

bool createFirstSchema(QSqlQuery &query, QString *error)
{
    return run(query,
               QStringLiteral("CREATE TABLE exchanges ("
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
        QStringLiteral("CREATE INDEX exchanges_by_start ON exchanges (start_ms)"),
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

bool HistoryDatabase::open(const QString &path, int busyTimeoutMs, QString *error, QString *movedTo)
{
    if (connect(path, busyTimeoutMs, error) && prepare(error))
        return true;
    return m_damaged && replaceDamaged(error, movedTo);
}

bool HistoryDatabase::openForReading(const QString &path, int busyTimeoutMs, QString *error)
{
    return connect(path, busyTimeoutMs, error);
}

bool HistoryDatabase::replaceDamaged(QString *error, QString *movedTo)
{
    const QString path = m_path;
    close();
    QString aside;
    if (!moveAside(&aside, error))
        return false;
    if (movedTo)
        *movedTo = aside;
    return connect(path, m_busyTimeoutMs, error) && prepare(error);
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

bool HistoryDatabase::isDamage(const QSqlError &error)
{
    const int code = error.nativeErrorCode().toInt() & 0xFF;
    return code == SqliteCorrupt || code == SqliteNotADatabase;
}

QString HistoryDatabase::describe(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

bool HistoryDatabase::connect(const QString &path, int busyTimeoutMs, QString *error)
{
    close();
    m_path = path;
    m_busyTimeoutMs = busyTimeoutMs;
    m_damaged = false;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!db.isValid()) {
        *error = QStringLiteral("Qt's SQLite driver (QSQLITE) is not installed");
        return false;
    }
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!db.open()) {
        *error = describe(db.lastError());
        return false;
    }
    return true;
}

// WAL lets one register read while another writes; the first statement is
// also the one that finds out whether the file is a database at all.
bool HistoryDatabase::prepare(QString *error)
{
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !query.next()) {
        m_damaged = isDamage(query.lastError());
        *error = describe(query.lastError());
        return false;
    }
    const QString mode = query.value(0).toString();
    query.finish();
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        *error = QStringLiteral("the file does not take the WAL journal");
        return false;
    }
    // In WAL mode NORMAL keeps the file whole; only the last moments before a
    // power cut can be lost, and the writer does not wait on the disk per batch.
    if (!query.exec(QStringLiteral("PRAGMA synchronous = NORMAL"))) {
        *error = describe(query.lastError());
        return false;
    }
    return migrate(error);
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
    if (!run(query, QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    const bool migrated = readVersion(query, error) && upgrade(query, error);
    if (migrated && run(query, QStringLiteral("COMMIT"), error))
        return true;
    m_damaged = m_damaged || isDamaged(query);
    query.exec(QStringLiteral("ROLLBACK"));
    return false;
}

bool HistoryDatabase::readVersion(QSqlQuery &query, QString *error)
{
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        m_damaged = isDamage(query.lastError());
        *error = describe(query.lastError());
        return false;
    }
    m_version = query.value(0).toInt();
    query.finish();
    if (m_version <= SchemaVersion)
        return true;
    *error = QStringLiteral("written by a newer version (schema %1)").arg(m_version);
    return false;
}

bool HistoryDatabase::upgrade(QSqlQuery &query, QString *error)
{
    if (m_version == SchemaVersion)
        return true;
    return (m_version >= 1 || createFirstSchema(query, error)) && addDirectoryAndSizes(query, error)
        && run(query, QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion), error);
}

// The journal files belong to the damaged file and go with it.
bool HistoryDatabase::moveAside(QString *movedTo, QString *error)
{
    const QString stamp
        = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmsszzz"));
    *movedTo = QStringLiteral("%1.corrupt-%2").arg(m_path, stamp);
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
