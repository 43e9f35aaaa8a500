/*
 * Gathers finished exchanges into batches and passes them by queued signals to a HistoryWriter on
 * a low-priority thread of its own, while reading goes through m_reader on this side. The writer's
 * signals come back to slots here, which reopen the reader and report to the log and to listeners.
 * Until open has been called, recording, clearing and flushing do nothing, and once the writer has
 * given up they do nothing again.
 */
#include "history.h"

#include "exchangeevents.h"
#include "historywriter.h"
#include "setting.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// Exchanges that end close together go to the writer, and into the file, as one.
constexpr int BatchDelayMs = 100;

} // namespace

History::History(QObject *parent)
    : QObject(parent)
{
    // Queued signals copy their arguments between threads, which needs these types known to the
    // meta-object system.
    qRegisterMetaType<ExchangeRecord>("ExchangeRecord");
    qRegisterMetaType<HistoryEntry>("HistoryEntry");
    qRegisterMetaType<QVector<HistoryEntry>>("QVector<HistoryEntry>");
    m_thread.setObjectName(QStringLiteral("history"));
    m_batchTimer.setSingleShot(true);
    m_batchTimer.setInterval(BatchDelayMs);
    connect(&m_batchTimer, &QTimer::timeout, this, &History::postBatch);
    m_reader.onDamage([this] { onReadDamage(); });
}

History::~History()
{
    if (!m_writer)
        return;
    // Posted ahead of finish, so the writer receives the last entries before it closes its work.
    postBatch();
    int lost = 0;
    // Blocks until the writer's thread has run finish, so that thread's event loop must still be
    // running: quit comes after. Once wait returns, nothing runs on the writer and it can be
    // deleted from here.
    QMetaObject::invokeMethod(m_writer, "finish", Qt::BlockingQueuedConnection,
                              Q_RETURN_ARG(int, lost));
    m_thread.quit();
    m_thread.wait();
    delete m_writer;
    if (lost > 0)
        Setting::log({2,
                      QStringLiteral("History file %1 could not take the last %2 exchanges; "
                                     "they are lost.")
                          .arg(QDir::toNativeSeparators(m_path))
                          .arg(lost)});
}

QString History::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("history.sqlite"));
}

void History::open(const QString &path, int busyTimeoutMs)
{
    HistoryOptions options;
    options.busyTimeoutMs = busyTimeoutMs;
    open(path, options);
}

void History::open(const QString &path, const HistoryOptions &options)
{
    // The first call wins; a later one changes neither path nor options.
    if (m_writer)
        return;
    m_path = path;
    HistoryOptions used = options;
    // A caller can lower the number of entries kept but not raise it above Kept.
    used.kept = qMin(options.kept, Kept);
    m_writer = new HistoryWriter(path, used);
    // From here on the writer's slots run on m_thread. The thread starts only after all
    // connections are made, so neither its started signal nor the writer's first answer is missed.
    m_writer->moveToThread(&m_thread);
    connect(&m_thread, &QThread::started, m_writer, &HistoryWriter::start);
    connect(this, &History::batchQueued, m_writer, &HistoryWriter::add);
    connect(this, &History::clearQueued, m_writer, &HistoryWriter::clear);
    connect(this, &History::damageQueued, m_writer, &HistoryWriter::damageSeen);
    connect(m_writer, &HistoryWriter::ready, this, &History::onReady);
    connect(m_writer, &HistoryWriter::written, this, &History::changed);
    connect(m_writer, &HistoryWriter::notice, this, &History::onNotice);
    connect(m_writer, &HistoryWriter::failed, this, &History::onFailed);
    connect(m_writer, &HistoryWriter::recovered, this, &History::onRecovered);
    connect(m_writer, &HistoryWriter::gaveUp, this, &History::onGaveUp);
    connect(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished, this, &History::record);
    m_thread.start(QThread::LowPriority);
}

void History::clear()
{
    if (!m_writer || m_gaveUp)
        return;
    // Entries still waiting go out first, so the clear covers them too instead of being followed
    // by them.
    postBatch();
    emit clearQueued();
}

// The writer handles what was posted in order, so an empty call waits for all of it.
void History::flush()
{
    if (!m_writer || m_gaveUp)
        return;
    postBatch();
    QMetaObject::invokeMethod(m_writer, "barrier", Qt::BlockingQueuedConnection);
}

// The only work on the exchange's path: a copy of shared data and a post.
void History::record(const ExchangeRecord &record)
{
    if (!m_writer || m_gaveUp)
        return;
    HistoryEntry entry;
    entry.record = record;
    entry.configDir = Setting::settingDir();
    m_batch.append(entry);
    // A running timer is not restarted, so a steady stream cannot put off the post: entries at 0,
    // 40 and 90 ms leave together at about 100 ms.
    if (!m_batchTimer.isActive())
        m_batchTimer.start();
}

void History::postBatch()
{
    m_batchTimer.stop();
    if (m_batch.isEmpty())
        return;
    emit batchQueued(m_batch);
    m_batch.clear();
}

bool History::reopenReader(bool readOnly, QString *error)
{
    emit readerClosing();
    m_reader.close();
    return m_reader.open(m_path, error, readOnly);
}

// Also after the writer opened a file that replaced the one before.
void History::onReady()
{
    // A newly opened file may report damage once more.
    m_damageQueued = false;
    QString error;
    if (!reopenReader(false, &error))
        Setting::log({2,
                      QStringLiteral("History file %1 cannot be read (%2).")
                          .arg(QDir::toNativeSeparators(m_path), error)});
    emit ready();
    emit changed();
}

void History::onNotice(const QString &message)
{
    Setting::log({2, message});
}

// What the file holds stays readable while it cannot be written.
void History::onFailed(const QString &message, bool readOnly)
{
    m_available = false;
    Setting::log({2, message});
    QString error;
    // A reader already in read-only mode is left alone, so repeated failures do not reopen it each
    // time.
    if (readOnly && !m_reader.isReadOnly() && reopenReader(true, &error))
        emit ready();
    emit failed(message);
    emit changed();
}

void History::onRecovered()
{
    m_available = true;
    QString error;
    if (m_reader.isReadOnly())
        reopenReader(false, &error);
    emit changed();
}

void History::onGaveUp(const QString &message)
{
    // Set before the failure is announced, so a slot that calls back into record, clear or flush
    // already finds them closed.
    m_gaveUp = true;
    onFailed(message, false);
}

// A read that met damage is told to the writer once per file.
void History::onReadDamage()
{
    if (m_damageQueued || !m_writer || m_gaveUp)
        return;
    m_damageQueued = true;
    emit damageQueued();
}
