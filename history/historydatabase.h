#ifndef HISTORYDATABASE_H
#define HISTORYDATABASE_H

#include <QSqlDatabase>
#include <QString>

class QSqlError;
class QSqlQuery;

// One connection to the history file, used by the one thread that opened it.
// Opening brings the schema up to date and checks the file; a file that
// SQLite calls damaged or no database at all is moved aside and a new one
// takes its place.
class HistoryDatabase
{
public:
    static constexpr int SchemaVersion = 4;
    // Per statement; the writer tries a busy file again after it, so the
    // wait inside SQLite need not be long.
    static constexpr int DefaultBusyTimeoutMs = 1000;

    // What a failed statement means for the one that made it.
    enum class Failure {
        None,
        Busy, // another connection holds the lock: wait and try again
        Damaged,
        Lasting, // the file cannot be used by this version at all
        Other // a full disk, a read-only file, a folder in the way
    };

    HistoryDatabase();
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase &) = delete;
    HistoryDatabase &operator=(const HistoryDatabase &) = delete;

    // movedTo (when given) receives the name a damaged file was moved to.
    // Files up to quickCheckBytes get a full quick check, larger ones a walk
    // of their table and index; a negative size skips the check.
    bool open(const QString &path, int busyTimeoutMs, QString *error, QString *movedTo = nullptr,
              qint64 quickCheckBytes = 0);
    // Leaves the schema to the writer; reads of an older schema just fail.
    // A read-only file is read as it stands, even where SQLite could not
    // make its shared-memory file beside it.
    bool openForReading(const QString &path, int busyTimeoutMs, QString *error,
                        bool readOnly = false);
    // Moves the open file aside and opens a new one in its place.
    bool replaceDamaged(QString *error, QString *movedTo);
    void close();

    bool isOpen() const;
    QString path() const { return m_path; }
    QSqlDatabase database() const;
    // Why the last open failed.
    Failure failure() const { return m_failure; }

    static Failure classify(const QSqlError &error);
    static bool isDamage(const QSqlError &error);
    static QString describe(const QSqlError &error);

private:
    bool connect(const QString &path, int busyTimeoutMs, QString *error,
                 const QString &extraOptions = QString());
    bool prepare(QString *error);
    bool setUp(QSqlQuery &query, QString *error);
    bool migrate(QString *error);
    bool check(QString *error);
    bool readVersion(QSqlQuery &query, QString *error);
    bool upgrade(QSqlQuery &query, QString *error);
    bool moveAside(QString *movedTo, QString *error);
    bool fail(const QSqlQuery &query, QString *error);

    QString m_connection;
    QString m_path;
    int m_busyTimeoutMs = DefaultBusyTimeoutMs;
    qint64 m_quickCheckBytes = 0;
    int m_version = 0;
    Failure m_failure = Failure::None;
};

#endif // HISTORYDATABASE_H
