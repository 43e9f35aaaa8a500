#include "historywriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// SQLite takes a null QByteArray or QString for NULL.
QVariant bytes(const QByteArray &value)
{
    return value.isNull() ? QVariant(QByteArray("")) : QVariant(value);
}

QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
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
}

} // namespace

HistoryWriter::HistoryWriter(const QString &path, int busyTimeoutMs, int kept)
    : m_path(path)
    , m_busyTimeoutMs(busyTimeoutMs)
    , m_kept(kept)
{ }

void HistoryWriter::start()
{
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath())) {
        fail(QStringLiteral("its folder cannot be made"));
        return;
    }
    QString error;
    QString movedTo;
    if (!m_database.open(m_path, m_busyTimeoutMs, &error, &movedTo)) {
        fail(error);
        return;
    }
    if (!movedTo.isEmpty())
        reportReplaced(movedTo);
    if (!survivingDamage(&HistoryWriter::prune, &error)) {
        fail(error);
        return;
    }
    m_working = true;
    emit ready();
}

void HistoryWriter::add(const QVector<HistoryEntry> &entries)
{
    if (!m_working || entries.isEmpty())
        return;
    m_pending = entries;
    for (HistoryEntry &entry : m_pending)
        entry.outcome = HistoryOutcomes::of(entry.record);
    QString error;
    const bool done = survivingDamage(&HistoryWriter::insert, &error);
    m_pending.clear();
    if (!done) {
        fail(error);
        return;
    }
    emit written();
}

void HistoryWriter::clear()
{
    if (!m_working)
        return;
    QSqlQuery query(m_database.database());
    if (!query.exec(QStringLiteral("DELETE FROM exchanges"))) {
        fail(HistoryDatabase::describe(query.lastError()));
        return;
    }
    emit written();
}

void HistoryWriter::finish()
{
    m_working = false;
    m_database.close();
}

bool HistoryWriter::insert(QSqlError *failure)
{
    QSqlDatabase db = m_database.database();
    if (!db.transaction()) {
        *failure = db.lastError();
        return false;
    }
    QSqlQuery query(db);
    bool ok = query.prepare(QStringLiteral(
        "INSERT INTO exchanges (start_ms, config_dir, host, port, framed, source, request, "
        "reply, request_size, reply_size, duration_us, outcome, error) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; ok && i < m_pending.size(); ++i) {
        bind(query, m_pending.at(i));
        ok = query.exec();
    }
    if (ok && db.commit())
        return true;
    *failure = ok ? db.lastError() : query.lastError();
    db.rollback();
    return false;
}

// Pruned by start time, so that a clock set back does not keep old rows. The
// count comes first: a start with nothing to prune takes no write lock.
bool HistoryWriter::prune(QSqlError *failure)
{
    QSqlQuery query(m_database.database());
    if (!query.exec(QStringLiteral("SELECT count(*) FROM exchanges")) || !query.next()) {
        *failure = query.lastError();
        return false;
    }
    const qint64 stored = query.value(0).toLongLong();
    query.finish();
    if (stored <= m_kept)
        return true;
    query.prepare(QStringLiteral("DELETE FROM exchanges WHERE id IN (SELECT id FROM exchanges "
                                 "ORDER BY start_ms DESC, id DESC LIMIT -1 OFFSET ?)"));
    query.addBindValue(m_kept);
    if (query.exec())
        return true;
    *failure = query.lastError();
    return false;
}

// Damage can show first in any statement; the file is then replaced once and
// the step runs again on the new one.
bool HistoryWriter::survivingDamage(bool (HistoryWriter::*step)(QSqlError *), QString *error)
{
    QSqlError failure;
    if ((this->*step)(&failure))
        return true;
    *error = HistoryDatabase::describe(failure);
    QString movedTo;
    if (!HistoryDatabase::isDamage(failure) || !m_database.replaceDamaged(error, &movedTo))
        return false;
    reportReplaced(movedTo);
    if ((this->*step)(&failure))
        return true;
    *error = HistoryDatabase::describe(failure);
    return false;
}

void HistoryWriter::reportReplaced(const QString &movedTo)
{
    emit replaced(QStringLiteral("History file %1 was damaged; it was moved to %2 and a new one "
                                 "was made.")
                      .arg(QDir::toNativeSeparators(m_path), QDir::toNativeSeparators(movedTo)));
}

void HistoryWriter::fail(const QString &cause)
{
    m_working = false;
    m_pending.clear();
    m_database.close();
    emit failed(QStringLiteral("History file %1 cannot be used (%2); the register goes on "
                               "without history.")
                    .arg(QDir::toNativeSeparators(m_path), cause));
}
