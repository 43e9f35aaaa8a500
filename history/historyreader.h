#ifndef HISTORYREADER_H
#define HISTORYREADER_H

#include "historydatabase.h"
#include "historyentry.h"
#include "historyfilter.h"

#include <QList>
#include <QSet>
#include <QSqlQuery>
#include <QVariantList>
#include <QVector>
#include <functional>

class QSqlError;

// The reading side of the history, on the thread that shows it: the table's
// query and the whole entries behind its rows. Every outside value is bound.
class HistoryReader
{
public:
    // The columns of select(), in order; Verdict is NULL for a row from
    // before verdicts were kept.
    enum Column {
        Id,
        Time,
        Source,
        Address,
        Outcome,
        StatusCode,
        Duration,
        RequestSize,
        ReplySize,
        Verdict,
        ColumnCount
    };

    // readOnly reads a file that cannot be written as it stands.
    bool open(const QString &path, QString *error, bool readOnly = false);
    void close();
    bool isOpen() const { return m_database.isOpen(); }
    bool isReadOnly() const { return isOpen() && m_readOnly; }
    // Called whenever a read meets a damaged file.
    void onDamage(const std::function<void()> &handler) { m_onDamage = handler; }
    // Passes a failed read's error on, for reads made elsewhere on its query.
    void check(const QSqlError &error) const;

    // Newest first unless told otherwise; an inactive query when not open.
    QSqlQuery select(const HistoryFilter &filter, Column sortColumn = Time,
                     Qt::SortOrder order = Qt::DescendingOrder) const;
    // An entry with id 0 when there is none.
    HistoryEntry entry(qint64 id) const;
    QVector<HistoryEntry> entries(const QList<qint64> &ids) const;
    // The rows the filter matches; an empty filter counts them all.
    qint64 count(const HistoryFilter &filter = HistoryFilter()) const;

private:
    static QString where(const HistoryFilter &filter, QVariantList *values);
    void readColumns();
    // The column by its name, or otherwise under its name where the file has none.
    QString columnOr(const QString &name, const QString &otherwise) const;
    QString entryColumns() const;

    HistoryDatabase m_database;
    std::function<void()> m_onDamage;
    bool m_readOnly = false;
    QSet<QString> m_columns;
};

#endif // HISTORYREADER_H
