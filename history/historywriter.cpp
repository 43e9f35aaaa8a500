#include "historywriter.h"

#include "qtcompat.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <limits>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Rows a write transaction takes at most, so that a long queue does not hold
// the write lock in one piece either.
constexpr int ChunkRows = 500;
constexpr int AutoVacuumIncremental = 2;
// A file whose rows fill no more than this is rewritten in a moment.
constexpr qint64 VacuumPagesAtMost = 2048;

// SQLite takes a null QByteArray or QString for NULL.
QVariant bytes(const QByteArray &value)
{
    return value.isNull() ? QVariant(QByteArray("")) : QVariant(value);
}

QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

QVariant objectText(const QJsonObject &object)
{
    return QString::fromUtf8(
        QtCompat::withQt5Numbers(QJsonDocument(object)).toJson(QJsonDocument::Compact));
}

void bind(QSqlQuery &query, const HistoryEntry &entry)
{
    const ExchangeRecord &record = entry.record;
    query.addBindValue(record.startMs);
    query.addBindValue(text(entry.configDir));
    query.addBindValue(text(record.host));
    query.addBindValue(int(record.port));
    query.addBindValue(int(record.framed));
    query.addBindValue(text(record.source));
    query.addBindValue(bytes(record.sent));
    query.addBindValue(bytes(record.received));
    query.addBindValue(record.sent.size());
    query.addBindValue(record.received.size());
    query.addBindValue(record.durationUs);
    query.addBindValue(HistoryOutcomes::key(entry.outcome));
    query.addBindValue(text(record.error));
    query.addBindValue(HistoryOutcomes::verdictKey(record.verdict));
    query.addBindValue(record.statusCode ? QVariant(*record.statusCode) : QVariant());
    query.addBindValue(record.connectUs);
    query.addBindValue(record.firstByteUs);
    query.addBindValue(text(record.templateName));
    query.addBindValue(objectText(record.inputs));
    query.addBindValue(objectText(record.session));
}

bool exec(QSqlQuery &query, const QString &statement, QSqlError *failure)
{
    if (query.exec(statement))
        return true;
    *failure = query.lastError();
    return false;
}

} // namespace

HistoryWriter::HistoryWriter(const QString &path, const HistoryOptions &options)
    : m_options(options)
    , m_queue(options.queueLimit, options.queueBytes)
    , m_next(this)
    , m_path(path)
{
    m_next.setSingleShot(true);
    connect(&m_next, &QTimer::timeout, this, &HistoryWriter::work);
}

void HistoryWriter::start()
{
    work();
}

void HistoryWriter::add(const QVector<HistoryEntry> &entries)
{
    if (m_gaveUp || m_finished || entries.isEmpty())
        return;
    // The queue's bound is for what waits: a large batch that the file takes
    // goes through in pieces.
    for (int first = 0; first < entries.size(); first += ChunkRows) {
        QVector<HistoryEntry> chunk = entries.mid(first, ChunkRows);
        for (HistoryEntry &entry : chunk)
            entry.outcome = HistoryOutcomes::of(entry.record);
        m_queue.append(chunk);
        if (!m_backingOff)
            work();
    }
}

// What was queued before the clear goes with the rows; what another
// register writes while the steps run stays.
void HistoryWriter::clear()
{
    if (m_gaveUp || m_finished)
        return;
    m_queue.clear();
    m_clearPending = true;
    m_clearRowsGone = false;
    m_clearBound = -1;
    if (!m_backingOff)
        work();
}

void HistoryWriter::barrier()
{
    if (m_backingOff)
        work();
}

void HistoryWriter::damageSeen()
{
    if (m_database.isOpen() && !m_gaveUp && !m_finished)
        replaceDamaged();
}

int HistoryWriter::finish()
{
    m_finished = true;
    m_next.stop();
    if (!m_gaveUp && !m_queue.isEmpty() && (m_database.isOpen() || openFile())) {
        QSqlError failure;
        writeQueued(&failure);
    }
    m_database.close();
    const qint64 lost = m_queue.size() + m_queue.takeDropped();
    m_queue.clear();
    return int(qMin<qint64>(lost, std::numeric_limits<int>::max()));
}

// One pass: the file opened if it is not, the queue written, then one step
// of pruning or clearing; the next step follows after a pause that leaves
// the lock to others.
void HistoryWriter::work()
{
    m_next.stop();
    m_backingOff = false;
    if (m_gaveUp)
        return;
    if (m_database.isOpen() && isReplaced()) {
        m_database.close();
        emit notice(message(QStringLiteral("was replaced or removed while the register ran; "
                                           "recording goes on in the file now there")));
    }
    if (!m_database.isOpen() && !openFile())
        return;
    QSqlError failure;
    if (!fixClearBound(&failure) || !writeQueued(&failure)) {
        retryAfter(failure);
        return;
    }
    QElapsedTimer step;
    step.start();
    bool more = false;
    if (!maintain(&more, &failure)) {
        retryAfter(failure);
        return;
    }
    succeeded();
    if (more && !m_finished)
        schedule(int(qMax<qint64>(m_options.stepPauseMs, step.elapsed())), false);
}

bool HistoryWriter::openFile()
{
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath())) {
        retryAfter(HistoryDatabase::Failure::Other, QStringLiteral("its folder cannot be made"));
        return false;
    }
    if (QFileInfo(m_path).isDir()) {
        retryAfter(HistoryDatabase::Failure::Other, QStringLiteral("a folder is in its place"));
        return false;
    }
    // The same file opened again for a retry was checked the first time.
    const bool checked = m_announced && identity() == m_identity;
    QString error;
    QString movedTo;
    const bool opened = m_database.open(m_path, m_options.busyTimeoutMs, &error, &movedTo,
                                        checked ? -1 : m_options.quickCheckBytes);
    if (!movedTo.isEmpty())
        reportMoved(movedTo);
    if (!opened) {
        retryAfter(m_database.failure(), error);
        return false;
    }
    QSqlError failure;
    if (!readState(&failure)) {
        m_database.close();
        retryAfter(failure);
        return false;
    }
    announce();
    return true;
}

bool HistoryWriter::readState(QSqlError *failure)
{
    QSqlQuery query(m_database.database());
    if (!exec(query, QStringLiteral("PRAGMA auto_vacuum"), failure) || !query.next())
        return false;
    m_autoVacuum = query.value(0).toInt();
    query.finish();
    if (!exec(query, QStringLiteral("SELECT count(*) FROM exchanges"), failure) || !query.next())
        return false;
    m_stored = query.value(0).toLongLong();
    return true;
}

bool HistoryWriter::isReplaced() const
{
    return identity() != m_identity;
}

// The file as the file system knows it, so that one moved or replaced under
// the open connection is noticed.
QString HistoryWriter::identity() const
{
#ifdef Q_OS_UNIX
    struct stat status;
    if (::stat(QFile::encodeName(m_path).constData(), &status) != 0)
        return QString();
    return QStringLiteral("%1:%2").arg(quint64(status.st_dev)).arg(quint64(status.st_ino));
#else
    const QFileInfo info(m_path);
    return info.exists() ? info.birthTime().toString(Qt::ISODateWithMs) : QString();
#endif
}

bool HistoryWriter::fixClearBound(QSqlError *failure)
{
    if (!m_clearPending || m_clearBound >= 0)
        return true;
    QSqlQuery query(m_database.database());
    if (!exec(query, QStringLiteral("SELECT coalesce(max(id), 0) FROM exchanges"), failure)
        || !query.next())
        return false;
    m_clearBound = query.value(0).toLongLong();
    return true;
}

bool HistoryWriter::writeQueued(QSqlError *failure)
{
    bool wrote = false;
    while (!m_queue.isEmpty()) {
        const QVector<HistoryEntry> chunk = m_queue.front(ChunkRows);
        if (!insert(chunk, failure)) {
            if (wrote)
                emit written();
            return false;
        }
        m_queue.take(chunk.size());
        m_stored += chunk.size();
        wrote = true;
    }
    if (wrote)
        emit written();
    return true;
}

// BEGIN IMMEDIATE takes the write lock first, where SQLite's busy wait works;
// a lock taken later in a transaction can be refused without waiting.
bool HistoryWriter::insert(const QVector<HistoryEntry> &entries, QSqlError *failure)
{
    QSqlQuery query(m_database.database());
    if (!exec(query, QStringLiteral("BEGIN IMMEDIATE"), failure))
        return false;
    bool ok = query.prepare(QStringLiteral(
        "INSERT INTO exchanges (start_ms, config_dir, host, port, framed, source, request, "
        "reply, request_size, reply_size, duration_us, outcome, error, verdict, status_code, "
        "connect_us, first_byte_us, template, inputs, session) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; ok && i < entries.size(); ++i) {
        bind(query, entries.at(i));
        ok = query.exec();
    }
    if (ok && exec(query, QStringLiteral("COMMIT"), failure))
        return true;
    if (!ok)
        *failure = query.lastError();
    QSqlQuery(m_database.database()).exec(QStringLiteral("ROLLBACK"));
    return false;
}

bool HistoryWriter::maintain(bool *more, QSqlError *failure)
{
    if (m_clearPending)
        return clearStep(more, failure);
    if (m_stored > m_options.kept)
        return pruneStep(more, failure);
    *more = false;
    return true;
}

// Pruned by start time, so that a clock set back does not keep old rows. The
// statement finds the excess itself: another register may have pruned too.
bool HistoryWriter::pruneStep(bool *more, QSqlError *failure)
{
    QSqlQuery query(m_database.database());
    query.prepare(QStringLiteral("DELETE FROM exchanges WHERE id IN (SELECT id FROM exchanges "
                                 "ORDER BY start_ms DESC, id DESC LIMIT ? OFFSET ?)"));
    query.addBindValue(m_options.stepRows);
    query.addBindValue(m_options.kept);
    if (!query.exec()) {
        *failure = query.lastError();
        return false;
    }
    const int removed = query.numRowsAffected();
    // A full step may have left more: the count stays over the cap until a
    // step finds less than it could take.
    *more = removed >= m_options.stepRows;
    m_stored = *more ? qMax<qint64>(m_stored - removed, m_options.kept + 1)
                     : qMin<qint64>(m_stored - removed, m_options.kept);
    if (!*more)
        emit written();
    return true;
}

// The rows up to the newest one at the time of the clear go, a step at a
// time, and with an incremental-vacuum file their pages go back at once.
bool HistoryWriter::clearStep(bool *more, QSqlError *failure)
{
    *more = true;
    if (!m_clearRowsGone) {
        QSqlQuery query(m_database.database());
        query.prepare(QStringLiteral("DELETE FROM exchanges WHERE id IN (SELECT id FROM "
                                     "exchanges WHERE id <= ? ORDER BY id LIMIT ?)"));
        query.addBindValue(m_clearBound);
        query.addBindValue(m_options.stepRows);
        if (!query.exec()) {
            *failure = query.lastError();
            return false;
        }
        const int removed = query.numRowsAffected();
        m_stored = qMax<qint64>(0, m_stored - removed);
        m_clearRowsGone = removed < m_options.stepRows;
        emit written();
        return m_autoVacuum != AutoVacuumIncremental || freePages(failure);
    }
    if (!giveSpaceBack(failure))
        return false;
    m_clearPending = false;
    m_clearBound = -1;
    *more = m_stored > m_options.kept;
    return true;
}

// The pragma gives back one page each time it is stepped, and Qt steps a
// statement without result columns once; so it runs once a page, in one
// transaction.
bool HistoryWriter::freePages(QSqlError *failure)
{
    QSqlQuery query(m_database.database());
    if (!exec(query, QStringLiteral("PRAGMA freelist_count"), failure) || !query.next())
        return false;
    const qint64 free = query.value(0).toLongLong();
    query.finish();
    if (free == 0)
        return true;
    if (!exec(query, QStringLiteral("BEGIN IMMEDIATE"), failure))
        return false;
    QSqlQuery pages(m_database.database());
    bool ok = pages.prepare(QStringLiteral("PRAGMA incremental_vacuum"));
    for (qint64 i = 0; ok && i < free; ++i)
        ok = pages.exec();
    if (!ok)
        *failure = pages.lastError();
    pages.finish();
    if (ok && exec(query, QStringLiteral("COMMIT"), failure))
        return true;
    query.exec(QStringLiteral("ROLLBACK"));
    return false;
}

// A file made before incremental vacuum is turned into one once it is
// (nearly) empty, when rewriting it costs next to nothing; the journal is
// then cut back. Neither is needed for the rows to be gone, so only a busy
// file makes the step wait.
bool HistoryWriter::giveSpaceBack(QSqlError *failure)
{
    QSqlQuery query(m_database.database());
    if (m_autoVacuum != AutoVacuumIncremental) {
        qint64 pages[2] = {};
        const QString counts[2]
            = {QStringLiteral("PRAGMA page_count"), QStringLiteral("PRAGMA freelist_count")};
        for (int i = 0; i < 2; ++i) {
            if (!exec(query, counts[i], failure) || !query.next())
                return false;
            pages[i] = query.value(0).toLongLong();
            query.finish();
        }
        if (pages[0] - pages[1] <= VacuumPagesAtMost) {
            const bool vacuumed = query.exec(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"))
                && query.exec(QStringLiteral("VACUUM"));
            if (!vacuumed
                && HistoryDatabase::classify(query.lastError()) == HistoryDatabase::Failure::Busy) {
                *failure = query.lastError();
                return false;
            }
            if (vacuumed)
                m_autoVacuum = AutoVacuumIncremental;
        }
    }
    query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return true;
}

void HistoryWriter::succeeded()
{
    m_backoffMs = 0;
    if (m_failureTold) {
        m_failureTold = false;
        emit recovered();
    }
    const qint64 dropped = m_queue.takeDropped();
    if (dropped > 0)
        emit notice(message(QStringLiteral("could not take exchanges for a while; the oldest %1 "
                                           "waiting were dropped")
                                .arg(dropped)));
}

void HistoryWriter::retryAfter(const QSqlError &failure)
{
    retryAfter(HistoryDatabase::classify(failure), HistoryDatabase::describe(failure));
}

void HistoryWriter::retryAfter(HistoryDatabase::Failure kind, const QString &cause)
{
    switch (kind) {
    case HistoryDatabase::Failure::Busy:
        m_backoffMs = m_backoffMs == 0 ? m_options.retryFirstMs
                                       : qMin(m_backoffMs * 2, m_options.retryCeilingMs);
        schedule(m_backoffMs, true);
        return;
    case HistoryDatabase::Failure::Damaged:
        replaceDamaged();
        return;
    case HistoryDatabase::Failure::Lasting:
        m_gaveUp = true;
        m_database.close();
        emit gaveUp(message(QStringLiteral("cannot be used (%1); the register goes on without "
                                           "history")
                                .arg(cause)));
        return;
    case HistoryDatabase::Failure::None:
    case HistoryDatabase::Failure::Other:
        break;
    }
    // A full disk or a read-only file. The journal holds what was written
    // since the last checkpoint and is given back first: on a full disk it
    // can be most of what is free. The connection is made again for the next
    // attempt, so that a file system mounted writable again is used.
    if (m_database.isOpen())
        QSqlQuery(m_database.database()).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    m_database.close();
    if (!m_failureTold) {
        m_failureTold = true;
        const QFileInfo file(m_path);
        const bool readOnly
            = file.isFile() && (!file.isWritable() || !QFileInfo(file.absolutePath()).isWritable());
        emit failed(message(QStringLiteral("cannot be written (%1); the exchanges wait in "
                                           "memory and writing is tried again every %2 s")
                                .arg(cause)
                                .arg(m_options.failureRetryMs / 1000.0)),
                    readOnly);
    }
    schedule(m_options.failureRetryMs, true);
}

void HistoryWriter::replaceDamaged()
{
    QString error;
    QString movedTo;
    const bool replaced = m_database.replaceDamaged(&error, &movedTo);
    if (!movedTo.isEmpty())
        reportMoved(movedTo);
    if (!replaced) {
        retryAfter(m_database.failure() == HistoryDatabase::Failure::Damaged
                       ? HistoryDatabase::Failure::Other
                       : m_database.failure(),
                   error);
        return;
    }
    QSqlError failure;
    if (!readState(&failure)) {
        m_database.close();
        retryAfter(failure);
        return;
    }
    announce();
    schedule(0, false);
}

// The reader follows the writer to a new file; the same file opened again
// for a retry is no news.
void HistoryWriter::announce()
{
    const QString now = identity();
    const bool news = now != m_identity || !m_announced;
    m_identity = now;
    m_announced = true;
    if (!news)
        return;
    // Ids start again in a new file; a clear still waiting finds its bound there.
    m_clearBound = -1;
    emit ready();
}

void HistoryWriter::schedule(int delayMs, bool backingOff)
{
    if (m_finished)
        return;
    m_backingOff = backingOff;
    m_next.start(delayMs);
}

void HistoryWriter::reportMoved(const QString &movedTo)
{
    emit notice(message(QStringLiteral("was damaged; it was moved to %1 and a new one was made")
                            .arg(QDir::toNativeSeparators(movedTo))));
}

QString HistoryWriter::message(const QString &text) const
{
    return QStringLiteral("History file %1 %2.").arg(QDir::toNativeSeparators(m_path), text);
}
