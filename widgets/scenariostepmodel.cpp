/*
 * Feeds a table view with scenario steps and what became of each. setSteps() replaces the rows; a
 * run then clears the old results and, for each step it reaches, calls setRunning() and later
 * setResult(). These change rows in place and announce them through dataChanged(), so a view keeps
 * its selection during a run. data() takes the cell text from display() and answers the other
 * roles itself.
 */
#include "scenariostepmodel.h"

#include "replystatus.h"

#include <QColor>
#include <algorithm>

ScenarioStepModel::ScenarioStepModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

// The reset makes attached views drop their current row and selection, since old row numbers mean
// nothing for the new steps.
void ScenarioStepModel::setSteps(const QVector<ScenarioStep> &steps)
{
    beginResetModel();
    m_rows.clear();
    for (const ScenarioStep &step : steps)
        m_rows.append({step, std::nullopt, false});
    endResetModel();
}

void ScenarioStepModel::clearResults()
{
    for (Row &row : m_rows) {
        row.result.reset();
        row.running = false;
    }
    // With no rows the last index would have row -1 and be invalid, so nothing is announced.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows.size() - 1, ColumnCount - 1));
}

// row must lie between 0 and rowCount() - 1; it is not checked here or in setResult().
void ScenarioStepModel::setRunning(int row)
{
    m_rows[row].running = true;
    rowChanged(row);
}

void ScenarioStepModel::setResult(int row, const StepResult &result)
{
    // display() puts the running mark before any result, so the mark has to go for the outcome to
    // show.
    m_rows[row].running = false;
    m_rows[row].result = result;
    rowChanged(row);
}

bool ScenarioStepModel::hasResults() const
{
    return std::any_of(m_rows.cbegin(), m_rows.cend(),
                       [](const Row &row) { return row.result.has_value(); });
}

QString ScenarioStepModel::requestText(const ScenarioStep &step)
{
    return step.raw.isEmpty() ? step.send : tr("原文");
}

// Broken leaves the switch for the shared return, which also gives a text to a value outside the
// enumerators.
QString ScenarioStepModel::outcomeText(StepResult::Outcome outcome)
{
    switch (outcome) {
    case StepResult::Outcome::Passed:
        return tr("通过");
    case StepResult::Outcome::Failed:
        return tr("失败");
    case StepResult::Outcome::Broken:
        break;
    }
    return tr("未完成");
}

// Cells of a table have no children, so a valid parent gives 0.
int ScenarioStepModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int ScenarioStepModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ScenarioStepModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return display(index.row(), index.column());
    case Qt::ToolTipRole:
        // Only a step that did not pass offers its message here.
        if (index.column() == Result && row.result && !row.result->passed())
            return row.result->message;
        if (index.column() == Request && !row.step.comment.isEmpty())
            return row.step.comment;
        break;
    case Qt::ForegroundRole:
        if (index.column() == Result && row.result)
            return row.result->passed() ? QColor(0, 128, 0) : QColor(200, 0, 0);
        break;
    case Qt::TextAlignmentRole:
        if (index.column() == Number || index.column() == StatusCode
            || index.column() == Milliseconds)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    default:
        break;
    }
    return QVariant();
}

// number is the zero-based row; the table shows it one higher, so row 0 is step 1.
QVariant ScenarioStepModel::display(int number, int column) const
{
    const Row &row = m_rows.at(number);
    switch (column) {
    case Number:
        return number + 1;
    case Request:
        return requestText(row.step);
    case Result:
        if (row.running)
            return tr("运行中");
        return row.result ? outcomeText(row.result->outcome) : tr("未运行");
    case StatusCode:
        // The cell stays blank without a result, and also when no status code can be read from the
        // reply.
        if (row.result) {
            if (const std::optional<int> code = ReplyStatus::statusCode(row.result->reply))
                return *code;
        }
        break;
    case Milliseconds:
        // A step for which nothing was sent shows no time. Microseconds become milliseconds with
        // one decimal: 12345 gives 12.3.
        if (row.result && !row.result->sent.isEmpty())
            return QString::number(row.result->durationUs / 1000.0, 'f', 1);
        break;
    default:
        break;
    }
    return QVariant();
}

QVariant ScenarioStepModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and other roles go to the base class, which numbers the rows itself.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Number:
        return tr("步骤");
    case Request:
        return tr("请求");
    case Result:
        return tr("结果");
    case StatusCode:
        return tr("状态码");
    case Milliseconds:
        return tr("毫秒");
    default:
        break;
    }
    return QVariant();
}

// The whole row is announced because a result touches several cells: outcome, status code and
// time.
void ScenarioStepModel::rowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}
