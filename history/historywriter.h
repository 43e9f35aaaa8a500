#ifndef HISTORYWRITER_H
#define HISTORYWRITER_H

#include "historydatabase.h"
#include "historyentry.h"

#include <QObject>
#include <QVector>

class QSqlError;
class QTimer;

// Lives on the history's own thread: opens the file, prunes it, and writes
// the exchanges that arrive in batches, one transaction a batch. After its
// first failure it reports once and drops everything that follows.
class HistoryWriter : public QObject
{
    Q_OBJECT

public:
    HistoryWriter(const QString &path, int busyTimeoutMs, int kept);

public slots:
    void start();
    void add(const HistoryEntry &entry);
    void clear();
    // Writes what is waiting; called across threads with a blocking connection.
    void flush();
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
    QTimer *m_batch;
    QString m_path;
    int m_busyTimeoutMs;
    int m_kept;
    bool m_working = false;
};

#endif // HISTORYWRITER_H
