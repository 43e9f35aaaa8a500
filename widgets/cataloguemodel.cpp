/*
 * Presents a JSON array as an editable table in which each row keeps its whole object and each
 * column names a key. Cells and their warnings are worked out from the object on demand, so keys
 * without a column survive and a value of the wrong type stays until its cell is edited. Money is
 * kept as whole hundredths and shown as a decimal amount. The problem() check looks across rows,
 * which the marks on single cells do not.
 */
#include "cataloguemodel.h"

#include "fieldmark.h"
#include "jsonreader.h"
#include "money.h"
#include "setting.h"

#include <QApplication>
#include <QColor>
#include <QHash>
#include <QStyle>

namespace {

const QColor MarkedBackground(255, 215, 215);

} // namespace

CatalogueModel::CatalogueModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

void CatalogueModel::setColumns(const QVector<Column> &columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

// An entry that is not an object still gets a row, flagged so that markOf() can say so. entries()
// then returns it as an object.
void CatalogueModel::setEntries(const QJsonArray &entries)
{
    beginResetModel();
    m_rows.clear();
    for (const QJsonValue &entry : entries)
        m_rows.append({JsonReader::toObject(entry), !entry.isObject()});
    endResetModel();
}

QJsonArray CatalogueModel::entries() const
{
    QJsonArray array;
    for (const Row &row : m_rows)
        array.append(row.entry);
    return array;
}

// Template cells take both their choices and their warnings from this list, so the cells are
// announced as changed. Without rows there is no valid index to announce.
void CatalogueModel::setTemplates(const QStringList &names)
{
    m_templates = names;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows.size() - 1, m_columns.size() - 1));
}

// Returns the first problem from the top, the id before the name within a row, and sets *where
// only then. Both keys must belong to a column. Ids are compared exactly as stored, so two empty
// ids count as duplicates, while a name of spaces alone counts as empty.
QString CatalogueModel::problem(const QString &idKey, const QString &nameKey,
                                QModelIndex *where) const
{
    int idColumn = -1;
    int nameColumn = -1;
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_columns.at(c).key == idKey)
            idColumn = c;
        if (m_columns.at(c).key == nameKey)
            nameColumn = c;
    }
    QHash<QString, int> firstRowOfId;
    for (int r = 0; r < m_rows.size(); ++r) {
        const QString id = text(r, idColumn);
        if (firstRowOfId.contains(id)) {
            *where = index(r, idColumn);
            // One arg() call, so an id holding "%4" stays as it is.
            return tr("第 %1 行的%2“%3”与第 %4 行重复")
                .arg(QString::number(r + 1), m_columns.at(idColumn).title, id,
                     QString::number(firstRowOfId.value(id) + 1));
        }
        // Reached only for an id not seen before, so the map keeps the row where it first
        // appeared. Rows count from 0 here and from 1 in the message: a clash of rows 0 and 2 is
        // reported as rows 3 and 1.
        firstRowOfId.insert(id, r);
        if (text(r, nameColumn).trimmed().isEmpty()) {
            *where = index(r, nameColumn);
            return tr("第 %1 行的%2不能为空").arg(r + 1).arg(m_columns.at(nameColumn).title);
        }
    }
    return QString();
}

// Accepts "12", "12.", "12.5" and ".5", with spaces around them, and refuses ".", "-1" and
// "1.234". Seven digits before the point keep the amount within an int: 9999999.99 is 999999999
// hundredths, while one digit more could pass the limit of 2147483647.
QRegularExpression CatalogueModel::priceForm()
{
    return QRegularExpression(QStringLiteral("^\\s*(\\d{1,7}(\\.\\d{0,2})?|\\.\\d{1,2})\\s*$"));
}

// A cell has no children, so a valid parent has no rows; views and proxies count on this for a
// table.
int CatalogueModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int CatalogueModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns.size();
}

QVariant CatalogueModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return text(index.row(), index.column());
    // Tooltip, tint, icon and MarkedRole all ask markOf(), so they agree on which cells are
    // marked.
    case Qt::ToolTipRole:
        return markOf(index.row(), index.column());
    case Qt::BackgroundRole:
        return markOf(index.row(), index.column()).isEmpty() ? QVariant() : MarkedBackground;
    case Qt::DecorationRole:
        // The tint hides under the selection; the icon does not.
        if (markOf(index.row(), index.column()).isEmpty())
            return QVariant();
        return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    case Qt::TextAlignmentRole:
        if (m_columns.at(index.column()).kind == Kind::Money)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    case MarkedRole:
        return !markOf(index.row(), index.column()).isEmpty();
    case ChoicesRole:
        return m_columns.at(index.column()).kind == Kind::Template ? m_templates : QStringList();
    default:
        return QVariant();
    }
}

// Text that does not fit the column is refused before the row is touched, so the old value stays.
bool CatalogueModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const Column &column = m_columns.at(index.column());
    bool ok = false;
    const QJsonValue edited = valueFromEdit(column, value, &ok);
    if (!ok)
        return false;
    Row &row = m_rows[index.row()];
    // An editor closed without a change must not count as an edit.
    if (!row.notObject && row.entry.value(column.key) == edited)
        return true;
    row.entry.insert(column.key, edited);
    row.notObject = false;
    // The whole row is announced, not the one cell: a row that was no object had a mark in every
    // column, and this edit takes them all away.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), m_columns.size() - 1));
    return true;
}

Qt::ItemFlags CatalogueModel::flags(const QModelIndex &index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

// The tooltip gives the JSON key behind the title. Row headers and other roles fall through to the
// base class.
QVariant CatalogueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < m_columns.size()) {
        if (role == Qt::DisplayRole)
            return m_columns.at(section).title;
        if (role == Qt::ToolTipRole)
            return m_columns.at(section).key;
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

// row may equal the number of rows, which appends. The new rows start as equal copies of one blank
// object.
bool CatalogueModel::insertRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || row > m_rows.size() || count < 1)
        return false;
    // New rows spell out every key, so the file shows what the register will read.
    QJsonObject blank;
    const QVector<Column> &columns = m_columns;
    for (const Column &column : columns)
        blank.insert(column.key,
                     column.kind == Kind::Money ? QJsonValue(0) : QJsonValue(QString()));
    beginInsertRows(parent, row, row + count - 1);
    m_rows.insert(row, count, Row {blank, false});
    endInsertRows();
    return true;
}

bool CatalogueModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > m_rows.size())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    m_rows.remove(row, count);
    endRemoveRows();
    return true;
}

bool CatalogueModel::moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                              const QModelIndex &destinationParent, int destinationChild)
{
    if (sourceParent.isValid() || destinationParent.isValid() || count < 1 || sourceRow < 0
        || sourceRow + count > m_rows.size() || destinationChild < 0
        || destinationChild > m_rows.size())
        return false;
    // Qt refuses a destination inside the moved block or right behind it, where nothing would
    // move. In that case the rows must stay untouched and endMoveRows() must not be called.
    if (!beginMoveRows(sourceParent, sourceRow, sourceRow + count - 1, destinationParent,
                       destinationChild))
        return false;
    const QVector<Row> moved = m_rows.mid(sourceRow, count);
    m_rows.remove(sourceRow, count);
    // The destination is counted before the block is taken out, so a move downwards has to
    // subtract it. Moving the first two of A B C D to 3 leaves C D, gives target 1 and ends as C A
    // B D.
    const int target = destinationChild > sourceRow ? destinationChild - count : destinationChild;
    for (int i = 0; i < count; ++i)
        m_rows.insert(target + i, moved.at(i));
    endMoveRows();
    return true;
}

// A column of -1, which problem() uses for a key it did not find, reads as empty text.
QString CatalogueModel::text(int row, int column) const
{
    if (column < 0)
        return QString();
    const QJsonValue value = m_rows.at(row).entry.value(m_columns.at(column).key);
    if (m_columns.at(column).kind == Kind::Money)
        return Money::toText(JsonReader::toWholeNumber(value));
    return JsonReader::toString(value);
}

// Returns the warning for a cell, or an empty string. The order matters: a row that was no object
// is reported as such before its keys are looked at, and a missing key passes without a mark.
QString CatalogueModel::markOf(int row, int column) const
{
    const Row &entry = m_rows.at(row);
    if (entry.notObject)
        return tr("文件中这一项不是对象，收银机读作空对象");
    const Column &info = m_columns.at(column);
    const QJsonValue value = entry.entry.value(info.key);
    if (value.isUndefined())
        return QString();
    if (info.kind == Kind::Money) {
        if (!JsonReader::isWholeNumber(value))
            return tr("文件中的值 %1 不是以分为单位的整数，收银机读作 0.00")
                .arg(FieldMark::spelling(value));
        return QString();
    }
    if (!value.isString())
        return tr("文件中的值 %1 不是字符串，收银机读作空").arg(FieldMark::spelling(value));
    const QString name = value.toString();
    // An empty template name is allowed. Any other must pass the name check and be in the list, so
    // the answer can change with setTemplates().
    if (info.kind == Kind::Template && !name.isEmpty()
        && (!Setting::isSafeRequestName(name) || !m_templates.contains(name)))
        return tr("目录中没有请求模板 %1.json").arg(name);
    return QString();
}

// Text columns accept anything and store it as typed, spaces included. For money *ok turns false
// when the text is no price.
QJsonValue CatalogueModel::valueFromEdit(const Column &column, const QVariant &value,
                                         bool *ok) const
{
    const QString text = value.toString();
    *ok = true;
    if (column.kind != Kind::Money)
        return text;
    // The form is tested first, so Money::fromText() sees only text of that shape. "12.5" stands
    // for 1250 hundredths.
    const int hundredths
        = priceForm().match(text).hasMatch() ? Money::fromText(text) : Money::Invalid;
    *ok = hundredths != Money::Invalid;
    return hundredths;
}
