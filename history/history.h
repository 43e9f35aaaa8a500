#ifndef HISTORY_H
#define HISTORY_H

#include "historydatabase.h"
#include "historyentry.h"
#include "historyreader.h"

#include <QObject>
#include <QThread>
#include <QTimer>
#include <QVector>

class HistoryWriter;

// The register's exchange history. The exchanges the store announces are
// gathered for a moment and handed in batches to a writer on a thread of its
// own, so recording never delays or fails an exchange; a store that cannot be used says so once on
// the console and the register goes on without it.
class History : public QObject
{
    Q_OBJECT

public:
    static constexpr int Kept = 100000;

    explicit History(QObject *parent = nullptr);
    ~History() override;

    // history.sqlite in the per-user data folder.
    static QString defaultPath();
    // Starts the store in the background (opening, migrating, pruning); callable once.
    void open(const QString &path = defaultPath(),
              int busyTimeoutMs = HistoryDatabase::DefaultBusyTimeoutMs);

    QString path() const { return m_path; }
    bool isAvailable() const { return m_available; }
    bool isReady() const { return m_reader.isOpen(); }
    // Empty until ready.
    const HistoryReader &reader() const { return m_reader; }

    void clear();
    // Waits until every exchange recorded so far is written.
    void flush();

public slots:
    void record(const ExchangeRecord &record);

signals:
    void ready();
    // Rows were written or cleared.
    void changed();
    void failed(const QString &message);
    void batchQueued(const QVector<HistoryEntry> &entries);
    void clearQueued();

private:
    void postBatch();
    void onReady();
    void onReplaced(const QString &message);
    void onFailed(const QString &message);

    QThread m_thread;
    HistoryWriter *m_writer = nullptr;
    HistoryReader m_reader;
    QVector<HistoryEntry> m_batch;
    QTimer m_batchTimer;
    QString m_path;
    bool m_available = true;
};

Q_DECLARE_METATYPE(HistoryEntry)
Q_DECLARE_METATYPE(QVector<HistoryEntry>)

#endif // HISTORY_H
