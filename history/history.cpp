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
    qRegisterMetaType<ExchangeRecord>("ExchangeRecord");
    qRegisterMetaType<HistoryEntry>("HistoryEntry");
    qRegisterMetaType<QVector<HistoryEntry>>("QVector<HistoryEntry>");
    m_thread.setObjectName(QStringLiteral("history"));
    m_batchTimer.setSingleShot(true);
    m_batchTimer.setInterval(BatchDelayMs);
    connect(&m_batchTimer, &QTimer::timeout, this, &History::postBatch);
}

History::~History()
{
    if (m_writer) {
        postBatch();
        QMetaObject::invokeMethod(m_writer, "finish", Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        delete m_writer;
    }
}

QString History::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("history.sqlite"));
}

void History::open(const QString &path, int busyTimeoutMs)
{
    if (m_writer)
        return;
    m_path = path;
    m_writer = new HistoryWriter(path, busyTimeoutMs, Kept);
    m_writer->moveToThread(&m_thread);
    connect(&m_thread, &QThread::started, m_writer, &HistoryWriter::start);
    connect(this, &History::batchQueued, m_writer, &HistoryWriter::add);
    connect(this, &History::clearQueued, m_writer, &HistoryWriter::clear);
    connect(m_writer, &HistoryWriter::ready, this, &History::onReady);
    connect(m_writer, &HistoryWriter::written, this, &History::changed);
    connect(m_writer, &HistoryWriter::replaced, this, &History::onReplaced);
    connect(m_writer, &HistoryWriter::failed, this, &History::onFailed);
    connect(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished, this, &History::record);
    m_thread.start(QThread::LowPriority);
}

void History::clear()
{
    if (!m_available)
        return;
    postBatch();
    emit clearQueued();
}

// The writer handles what was posted in order, so an empty call waits for all of it.
void History::flush()
{
    if (!m_writer || !m_available)
        return;
    postBatch();
    QMetaObject::invokeMethod(m_writer, "barrier", Qt::BlockingQueuedConnection);
}

// The only work on the exchange's path: a copy of shared data and a post.
void History::record(const ExchangeRecord &record)
{
    if (!m_writer || !m_available)
        return;
    HistoryEntry entry;
    entry.record = record;
    entry.configDir = Setting::settingDir();
    m_batch.append(entry);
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

void History::onReady()
{
    QString error;
    if (!m_reader.open(m_path, &error)) {
        onFailed(QStringLiteral("History file %1 cannot be read (%2).")
                     .arg(QDir::toNativeSeparators(m_path), error));
        return;
    }
    emit ready();
    emit changed();
}

void History::onReplaced(const QString &message)
{
    Setting::log({2, message});
}

void History::onFailed(const QString &message)
{
    if (!m_available)
        return;
    m_available = false;
    Setting::log({2, message});
    emit failed(message);
}
