#ifndef HISTORYMODEL_H
#define HISTORYMODEL_H

#include "historyfilter.h"
#include "historyreader.h"

#include <QSqlQueryModel>

class History;

// The history table: the reader's query behind a QSqlQueryModel, which
// fetches rows as the view scrolls to them, shown in the operator's terms.
class HistoryModel : public QSqlQueryModel
{
    Q_OBJECT

public:
    explicit HistoryModel(const History *history, QObject *parent = nullptr);

    static QString outcomeText(HistoryOutcome outcome);
    // The outcome as shown, with the status code where the service gave one.
    static QString outcomeText(const HistoryEntry &entry);
    // Said of a row from before verdicts were kept.
    static QString unjudgedText();

    void setFilter(const HistoryFilter &filter);
    const HistoryFilter &filter() const { return m_filter; }
    // Runs the query again, for rows written since.
    void refresh();
    qint64 idAt(int row) const;
    // The row of that id among those fetched so far; -1 when not there.
    int rowOf(qint64 id) const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order) override;
    void fetchMore(const QModelIndex &parent = QModelIndex()) override;

private:
    QVariant display(const QModelIndex &index) const;

    const History *m_history;
    HistoryFilter m_filter;
    HistoryReader::Column m_sortColumn = HistoryReader::Time;
    Qt::SortOrder m_order = Qt::DescendingOrder;
};

#endif // HISTORYMODEL_H
