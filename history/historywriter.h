#ifndef HISTORYWRITER_H
#define HISTORYWRITER_H

#include "historydatabase.h"
#include "historyentry.h"
#include "historyoptions.h"
#include "historyqueue.h"

#include <QObject>
#include <QTimer>
#include <QVector>

class QSqlError;

// Lives on the history's own thread: opens the file, writes the exchanges
// that arrive, in order, and between writes prunes or clears a few rows at a
// time. It never gives up on a file this version can use: a busy file is
// tried again with backoff, any other failure is told once and tried again
// at intervals, and the exchanges wait in a bounded queue meanwhile.
class HistoryWriter : public QObject
{
    Q_OBJECT

public:
    HistoryWriter(const QString &path, const HistoryOptions &options);

public slots:
    void start();
    void add(const QVector<HistoryEntry> &entries);
    void clear();
    // Called with a blocking connection, it returns once everything posted
    // before it is handled; what waits for a retry is tried at once.
    void barrier();
    // The reader met damage the checks at open did not find.
    void damageSeen();
    // Makes a last attempt, closes the file and says how many exchanges were
    // never written; called across threads with a blocking connection.
    int finish();

signals:
    // The file is open, again after it was replaced.
    void ready();
    void written();
    // What the operator learns once: a file moved aside, exchanges dropped.
    void notice(const QString &message);
    void failed(const QString &message, bool readOnly);
    void recovered();
    // The file cannot be used by this version; nothing more is tried.
    void gaveUp(const QString &message);

private:
    void work();
    bool openFile();
    bool isReplaced() const;
    QString identity() const;
    bool fixClearBound(QSqlError *failure);
    bool writeQueued(QSqlError *failure);
    bool insert(const QVector<HistoryEntry> &entries, QSqlError *failure);
    bool maintain(bool *more, QSqlError *failure);
    bool pruneStep(bool *more, QSqlError *failure);
    bool clearStep(bool *more, QSqlError *failure);
    bool freePages(QSqlError *failure);
    bool giveSpaceBack(QSqlError *failure);
    bool readState(QSqlError *failure);
    void succeeded();
    void retryAfter(const QSqlError &failure);
    void retryAfter(HistoryDatabase::Failure kind, const QString &cause);
    void replaceDamaged();
    void announce();
    void schedule(int delayMs, bool backingOff);
    void reportMoved(const QString &movedTo);
    QString message(const QString &text) const;

    HistoryDatabase m_database;
    HistoryOptions m_options;
    HistoryQueue m_queue;
    QTimer m_next;
    QString m_path;
    QString m_identity;
    qint64 m_stored = 0;
    qint64 m_clearBound = -1;
    int m_backoffMs = 0;
    int m_autoVacuum = 0;
    bool m_backingOff = false;
    bool m_clearPending = false;
    bool m_clearRowsGone = false;
    bool m_failureTold = false;
    bool m_gaveUp = false;
    bool m_announced = false;
    bool m_finished = false;
};

#endif // HISTORYWRITER_H
