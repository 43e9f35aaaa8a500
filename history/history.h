#ifndef HISTORY_H
#define HISTORY_H

#include "historydatabase.h"
#include "historyentry.h"
#include "historyoptions.h"
#include "historyreader.h"

#include <QObject>
#include <QThread>
#include <QTimer>
#include <QVector>

class HistoryWriter;

// The register's exchange history. The exchanges the store announces are
// gathered for a moment and handed in batches to a writer on a thread of its
// own, so recording never delays or fails an exchange. A file that cannot be
// written for a while costs one line on the console and keeps the exchanges
// waiting; only a file this version cannot use at all ends recording.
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
    void open(const QString &path, const HistoryOptions &options);

    QString path() const { return m_path; }
    // False while the file cannot be written, and for good once it cannot be used.
    bool isAvailable() const { return m_available; }
    bool isReady() const { return m_reader.isOpen(); }
    // The rows can be read but nothing can be written.
    bool isReadOnly() const { return m_reader.isReadOnly(); }
    // Empty until ready.
    const HistoryReader &reader() const { return m_reader; }

    // Empties the history a few rows at a time; exchanges made from now on stay.
    void clear();
    // Waits until every exchange recorded so far is handled: written, or
    // tried once more where the file was busy.
    void flush();

public slots:
    void record(const ExchangeRecord &record);

signals:
    void ready();
    // The reader is about to follow the writer to another file: queries made
    // on it end now.
    void readerClosing();
    // Rows were written or cleared, or the file's state changed.
    void changed();
    void failed(const QString &message);
    void batchQueued(const QVector<HistoryEntry> &entries);
    void clearQueued();
    void damageQueued();

private:
    void postBatch();
    bool reopenReader(bool readOnly, QString *error);
    void onReady();
    void onNotice(const QString &message);
    void onFailed(const QString &message, bool readOnly);
    void onRecovered();
    void onGaveUp(const QString &message);
    void onReadDamage();

    QThread m_thread;
    HistoryWriter *m_writer = nullptr;
    HistoryReader m_reader;
    QVector<HistoryEntry> m_batch;
    QTimer m_batchTimer;
    QString m_path;
    bool m_available = true;
    bool m_gaveUp = false;
    bool m_damageQueued = false;
};

Q_DECLARE_METATYPE(HistoryEntry)
Q_DECLARE_METATYPE(QVector<HistoryEntry>)

#endif // HISTORY_H
