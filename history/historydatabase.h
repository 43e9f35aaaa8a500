#ifndef HISTORYDATABASE_H
#define HISTORYDATABASE_H

#include <QSqlDatabase>
#include <QString>

class QSqlError;
class QSqlQuery;

// One connection to the history file, used by the one thread that opened it.
// Opening brings the schema up to date; a file that SQLite calls damaged or
// no database at all is moved aside and a new one takes its place.
class HistoryDatabase
{
public:
    static constexpr int SchemaVersion = 2;
    static constexpr int DefaultBusyTimeoutMs = 5000;

    HistoryDatabase();
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase &) = delete;
    HistoryDatabase &operator=(const HistoryDatabase &) = delete;

    // movedTo (when given) receives the name a damaged file was moved to.
    bool open(const QString &path, int busyTimeoutMs, QString *error, QString *movedTo = nullptr);
    // Leaves the schema to the writer; reads of an older schema just fail.
    bool openForReading(const QString &path, int busyTimeoutMs, QString *error);
    // Moves the open file aside and opens a new one in its place.
    bool replaceDamaged(QString *error, QString *movedTo);
    void close();

    bool isOpen() const;
    QString path() const { return m_path; }
    QSqlDatabase database() const;

    static bool isDamage(const QSqlError &error);
    static QString describe(const QSqlError &error);

private:
    bool connect(const QString &path, int busyTimeoutMs, QString *error);
    bool prepare(QString *error);
    bool migrate(QString *error);
    bool readVersion(QSqlQuery &query, QString *error);
    bool upgrade(QSqlQuery &query, QString *error);
    bool moveAside(QString *movedTo, QString *error);

    QString m_connection;
    QString m_path;
    int m_busyTimeoutMs = DefaultBusyTimeoutMs;
    int m_version = 0;
    bool m_damaged = false;
};

#endif // HISTORYDATABASE_H
