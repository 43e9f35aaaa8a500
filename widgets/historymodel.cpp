/*
 * Turns the reader's select query into table cells. setFilter and sort store what to ask for and
 * end in refresh, which runs the query again and resets the model; further rows arrive through
 * fetchMore. Both hand the query's last error to the reader's check. data works from the base
 * class's raw values, in which an outcome is a stored key, and display puts them into words.
 */
#include "historymodel.h"

#include "history.h"

#include <QBrush>
#include <QDateTime>
#include <QSqlError>

HistoryModel::HistoryModel(const History *history, QObject *parent)
    : QSqlQueryModel(parent)
    , m_history(history)
{
    // Clearing drops the query along with the rows, so the model holds no open statement when the
    // reader closes.
    connect(history, &History::readerClosing, this, &QSqlQueryModel::clear);
}

QString HistoryModel::outcomeText(HistoryOutcome outcome)
{
    // There is no default, so a compiler that checks enum switches can name an outcome that was
    // added but not worded.
    switch (outcome) {
    case HistoryOutcome::Ok:
        return tr("成功");
    case HistoryOutcome::Refused:
        return tr("服务拒绝");
    case HistoryOutcome::Unreadable:
        return tr("无法解析的回复");
    case HistoryOutcome::ConnectFailed:
        return tr("连接失败");
    case HistoryOutcome::WriteFailed:
        return tr("发送失败");
    case HistoryOutcome::ReadFailed:
        return tr("接收失败");
    case HistoryOutcome::Cancelled:
        return tr("已取消");
    case HistoryOutcome::TooLarge:
        return tr("回复过大");
    }
    return QString();
}

QString HistoryModel::outcomeText(const HistoryEntry &entry)
{
    const QString word = outcomeText(entry.outcome);
    // Tests whether there is a code, not its value, so a code of 0 is still shown.
    if (!entry.record.statusCode)
        return word;
    return tr("%1 %2").arg(word).arg(*entry.record.statusCode);
}

QString HistoryModel::unjudgedText()
{
    return tr("记录早于服务结论的保存：只知道传输已完成，没有状态码和分段耗时");
}

void HistoryModel::setFilter(const HistoryFilter &filter)
{
    m_filter = filter;
    refresh();
}

// Rows are fetched as the view scrolls; a fetch that meets a damaged page
// ends the rows, and the reader hears why.
void HistoryModel::refresh()
{
    setQuery(m_history->reader().select(m_filter, m_sortColumn, m_order));
    m_history->reader().check(query().lastError());
}

void HistoryModel::fetchMore(const QModelIndex &parent)
{
    QSqlQueryModel::fetchMore(parent);
    m_history->reader().check(query().lastError());
}

qint64 HistoryModel::idAt(int row) const
{
    // A row outside those fetched yields an invalid value and thus id 0.
    return QSqlQueryModel::data(index(row, HistoryReader::Id)).toLongLong();
}

int HistoryModel::rowOf(qint64 id) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (idAt(row) == id)
            return row;
    }
    return -1;
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return display(index);
    case Qt::TextAlignmentRole:
        // Relies on the reader's column order: StatusCode and what follows it are aligned as
        // numbers.
        if (index.column() >= HistoryReader::StatusCode)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    case Qt::ForegroundRole: {
        // The key comes from the row's Outcome column whatever cell is asked for, so the whole row
        // turns red. It is read from the base class, since this class's own data would give the
        // worded text instead of the key.
        const QString key
            = QSqlQueryModel::data(this->index(index.row(), HistoryReader::Outcome)).toString();
        if (HistoryOutcomes::fromKey(key) != HistoryOutcome::Ok)
            return QBrush(Qt::red);
        return QVariant();
    }
    case Qt::ToolTipRole:
        if (index.column() == HistoryReader::Outcome
            && QSqlQueryModel::data(this->index(index.row(), HistoryReader::Verdict)).isNull())
            return unjudgedText();
        return QVariant();
    default:
        return QSqlQueryModel::data(index, role);
    }
}

QVariant HistoryModel::display(const QModelIndex &index) const
{
    const QVariant value = QSqlQueryModel::data(index);
    switch (index.column()) {
    case HistoryReader::Time:
        return QDateTime::fromMSecsSinceEpoch(value.toLongLong())
            .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    case HistoryReader::Outcome:
        return outcomeText(HistoryOutcomes::fromKey(value.toString()));
    case HistoryReader::StatusCode:
        return value.isNull() ? QVariant() : value;
    case HistoryReader::Duration:
        // The values are microseconds under a millisecond heading: 850 shows as 0.850.
        return QString::number(value.toLongLong() / 1000.0, 'f', 3);
    default:
        return value;
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QSqlQueryModel::headerData(section, orientation, role);
    switch (section) {
    case HistoryReader::Id:
        return tr("编号");
    case HistoryReader::Time:
        return tr("时间");
    case HistoryReader::Source:
        return tr("来源");
    case HistoryReader::Address:
        return tr("地址");
    case HistoryReader::Outcome:
        return tr("结果");
    case HistoryReader::StatusCode:
        return tr("状态码");
    case HistoryReader::Duration:
        return tr("耗时(毫秒)");
    case HistoryReader::RequestSize:
        return tr("请求字节");
    case HistoryReader::ReplySize:
        return tr("回复字节");
    default:
        return QVariant();
    }
}

void HistoryModel::sort(int column, Qt::SortOrder order)
{
    if (column < HistoryReader::Id || column >= HistoryReader::ColumnCount)
        return;
    // The view calls sort as soon as sorting is enabled; an unchanged order must not cost a query.
    if (column == m_sortColumn && order == m_order)
        return;
    m_sortColumn = HistoryReader::Column(column);
    m_order = order;
    refresh();
}
