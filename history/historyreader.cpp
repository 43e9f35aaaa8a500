/*
 * Builds and runs the SELECT statements over the exchanges table. open() notes which columns the
 * file has, and the statements made afterwards put a substitute expression under the name of each
 * optional column it lacks. select() hands out a live query of sorted rows, entries() reads whole
 * entries by id, and count() shares its conditions with select() through where(). Failed reads
 * pass their error to check(), which calls the damage handler only for errors that mean damage.
 */
#include "historyreader.h"

#include "jsonparser.h"

#include <QJsonObject>
#include <QSqlError>
#include <QStringList>
#include <QVariant>

namespace {

// Reading waits only briefly: the window must not stall on another register's write.
constexpr int ReadBusyTimeoutMs = 1000;

// Indexed by HistoryReader::Column, so the order must follow that enum. The names are those of
// select()'s result columns, aliases included, so sorting also works where a column is
// substituted.
const char *const SortExpressions[] = {
    "id",          "start_ms",    "source",       "address",    "outcome",
    "status_code", "duration_us", "request_size", "reply_size", "verdict",
};

// Makes the text match literally anywhere in the value: 5%_a becomes %5\%\_a%. Backslashes are
// doubled first, or those added for the wildcards would be doubled too.
QString likePattern(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// The text was written by the history, but the file may have been changed
// since; anything but an object reads as empty.
QJsonObject objectOf(const QVariant &value)
{
    if (value.isNull())
        return QJsonObject();
    QJsonParseError error;
    return JsonParser::parse(value.toString().toUtf8(), &error).object();
}

// Reads by position, so the indexes must match the column order in entryColumns().
HistoryEntry entryAt(const QSqlQuery &query)
{
    HistoryEntry entry;
    entry.id = query.value(0).toLongLong();
    ExchangeRecord &record = entry.record;
    record.startMs = query.value(1).toLongLong();
    entry.configDir = query.value(2).toString();
    record.host = query.value(3).toString();
    record.port = quint16(query.value(4).toUInt());
    record.framed = query.value(5).toBool();
    record.source = query.value(6).toString();
    record.sent = query.value(7).toByteArray();
    record.received = query.value(8).toByteArray();
    record.durationUs = query.value(9).toLongLong();
    entry.outcome = HistoryOutcomes::fromKey(query.value(10).toString());
    record.error = query.value(11).toString();
    // A NULL verdict also reads as None, so this flag is what tells a row without one from a row
    // stored with None.
    entry.judged = !query.value(12).isNull();
    record.verdict = HistoryOutcomes::fromVerdictKey(query.value(12).toString());
    if (!query.value(13).isNull())
        record.statusCode = query.value(13).toInt();
    // NULL would convert to 0 and look like a measured time, so it becomes -1 instead.
    record.connectUs = query.value(14).isNull() ? -1 : query.value(14).toLongLong();
    record.firstByteUs = query.value(15).isNull() ? -1 : query.value(15).toLongLong();
    record.templateName = query.value(16).toString();
    record.inputs = objectOf(query.value(17));
    record.session = objectOf(query.value(18));
    return entry;
}

} // namespace

bool HistoryReader::open(const QString &path, QString *error, bool readOnly)
{
    m_readOnly = readOnly;
    if (!m_database.openForReading(path, ReadBusyTimeoutMs, error, readOnly))
        return false;
    readColumns();
    return true;
}

// Only a file that can be written is brought up to date: one that cannot is
// read with what it has, and the columns it lacks read as before they existed.
void HistoryReader::readColumns()
{
    m_columns.clear();
    QSqlQuery query(m_database.database());
    if (!query.exec(QStringLiteral("PRAGMA table_info(exchanges)")))
        check(query.lastError());
    while (query.next())
        m_columns.insert(query.value(1).toString());
}

QString HistoryReader::columnOr(const QString &name, const QString &otherwise) const
{
    // For verdict this gives "verdict" or "NULL AS verdict", so a result keeps its column
    // positions and names either way.
    return m_columns.contains(name) ? name : otherwise + QStringLiteral(" AS ") + name;
}

QString HistoryReader::entryColumns() const
{
    const QString null = QStringLiteral("NULL");
    // The optional columns stand at positions 2 and 12 to 18, as entryAt() expects. The trailing
    // space lets a WHERE follow directly.
    return QStringLiteral("SELECT id, start_ms, %1, host, port, framed, source, request, reply, "
                          "duration_us, outcome, error, %2, %3, %4, %5, %6, %7, %8 FROM exchanges ")
        .arg(columnOr(QStringLiteral("config_dir"), null),
             columnOr(QStringLiteral("verdict"), null),
             columnOr(QStringLiteral("status_code"), null),
             columnOr(QStringLiteral("connect_us"), null),
             columnOr(QStringLiteral("first_byte_us"), null),
             columnOr(QStringLiteral("template"), null), columnOr(QStringLiteral("inputs"), null),
             columnOr(QStringLiteral("session"), null));
}

void HistoryReader::close()
{
    m_database.close();
}

// Without a handler the error is ignored. The handler runs inside the failing read, before that
// read returns to its caller.
void HistoryReader::check(const QSqlError &error) const
{
    if (m_onDamage && HistoryDatabase::isDamage(error))
        m_onDamage();
}

// Values are appended in the order of their question marks, since callers bind them by position; a
// new condition must add both together. An empty filter gives no WHERE at all.
QString HistoryReader::where(const HistoryFilter &filter, QVariantList *values)
{
    QStringList conditions;
    if (!filter.text.isEmpty()) {
        // Two marks, so the pattern is added twice. The cast lets LIKE compare the stored bytes as
        // text.
        conditions << QStringLiteral("(CAST(request AS TEXT) LIKE ? ESCAPE '\\' "
                                     "OR CAST(reply AS TEXT) LIKE ? ESCAPE '\\')");
        *values << likePattern(filter.text) << likePattern(filter.text);
    }
    if (filter.outcome) {
        conditions << QStringLiteral("outcome = ?");
        *values << HistoryOutcomes::key(*filter.outcome);
    }
    // A negative bound means no bound. The start is included and the end is not, so adjoining
    // ranges share no row.
    if (filter.fromMs >= 0) {
        conditions << QStringLiteral("start_ms >= ?");
        *values << filter.fromMs;
    }
    if (filter.untilMs >= 0) {
        conditions << QStringLiteral("start_ms < ?");
        *values << filter.untilMs;
    }
    if (conditions.isEmpty())
        return QString();
    return QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

QSqlQuery HistoryReader::select(const HistoryFilter &filter, Column sortColumn,
                                Qt::SortOrder order) const
{
    if (!isOpen())
        return QSqlQuery();
    QVariantList values;
    const QString condition = where(filter, &values);
    // A column outside the enum falls back to Time, which keeps the array index in range.
    const int column = sortColumn >= Id && sortColumn < ColumnCount ? sortColumn : Time;
    const QString direction
        = order == Qt::AscendingOrder ? QStringLiteral("ASC") : QStringLiteral("DESC");
    QString sql
        = QStringLiteral("SELECT id, start_ms, source, host || ':' || port AS address, "
                         "outcome, %1, duration_us, %2, %3, %4 FROM exchanges")
              .arg(columnOr(QStringLiteral("status_code"), QStringLiteral("NULL")),
                   columnOr(QStringLiteral("request_size"), QStringLiteral("length(request)")),
                   columnOr(QStringLiteral("reply_size"), QStringLiteral("length(reply)")),
                   columnOr(QStringLiteral("verdict"), QStringLiteral("NULL")));
    sql += condition;
    // The id settles ties, so rows with the same start time keep a fixed order that reverses with
    // the direction.
    sql += QStringLiteral(" ORDER BY %1 %2, id %2")
               .arg(QLatin1String(SortExpressions[column]), direction);

    QSqlQuery query(m_database.database());
    // Lets the caller move back and jump between rows, unlike the forward-only reads below.
    query.setForwardOnly(false);
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    // A query that failed is still returned, inactive, after its error has been checked.
    if (!query.exec())
        check(query.lastError());
    return query;
}

HistoryEntry HistoryReader::entry(qint64 id) const
{
    const QVector<HistoryEntry> found = entries({id});
    return found.isEmpty() ? HistoryEntry() : found.first();
}

// Entries come in the order of ids, and an id that is gone or unreadable is skipped, so the result
// can be shorter than the list and must not be matched to it by index.
QVector<HistoryEntry> HistoryReader::entries(const QList<qint64> &ids) const
{
    QVector<HistoryEntry> found;
    if (!isOpen())
        return found;
    QSqlQuery query(m_database.database());
    query.setForwardOnly(true);
    query.prepare(entryColumns() + QStringLiteral("WHERE id = ?"));
    for (qint64 id : ids) {
        // The statement is prepared once and only its id changes for each run.
        query.bindValue(0, id);
        if (query.exec() && query.next())
            found.append(entryAt(query));
        else
            check(query.lastError());
        // Ends the read before the next id is bound, and after the last one leaves no statement
        // open on the file.
        query.finish();
    }
    return found;
}

// Returns 0 also when closed or when the read fails, so 0 alone does not prove that nothing
// matches.
qint64 HistoryReader::count(const HistoryFilter &filter) const
{
    if (!isOpen())
        return 0;
    QVariantList values;
    QSqlQuery query(m_database.database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT count(*) FROM exchanges") + where(filter, &values));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next()) {
        check(query.lastError());
        return 0;
    }
    return query.value(0).toLongLong();
}
