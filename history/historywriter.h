#ifndef HISTORYWRITER_H
#define HISTORYWRITER_H

#include "historydatabase.h"
#include "historyentry.h"

#include <QObject>
#include <QVector>

class QSqlError;

// Lives on the history's own thread: opens the file, prunes it, and writes
// each batch of exchanges that arrives in one transaction. After its first
// failure it reports once and drops everything that follows.
class HistoryWriter : public QObject
{
    Q_OBJECT

public:
    HistoryWriter(const QString &path, int busyTimeoutMs, int kept);

public slots:
    void start();
    void add(const QVector<HistoryEntry> &entries);
    void clear();
    // Does nothing: called with a blocking connection, it returns once
    // everything posted before it is done.
    void barrier() { }
    // Closes the file; called across threads with a blocking connection.
    void finish();

signals:
    void ready();
    void written();
    // A damaged file was replaced; recording goes on in the new one.
    void replaced(const QString &message);
    void failed(const QString &message);

private:
    bool insert(QSqlError *failure);
    bool prune(QSqlError *failure);
    bool survivingDamage(bool (HistoryWriter::*step)(QSqlError *), QString *error);
    void reportReplaced(const QString &movedTo);
    void fail(const QString &cause);

    HistoryDatabase m_database;
    QVector<HistoryEntry> m_pending;
    QString m_path;
    int m_busyTimeoutMs;
    int m_kept;
    bool m_working = false;
};

#endif // HISTORYWRITER_H
