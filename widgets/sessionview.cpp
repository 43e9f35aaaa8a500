/*
 * Shows the session map of Setting as a table and lets the operator copy, add, edit and delete
 * entries. The table is only a picture of the map: refresh rebuilds it when
 * Setting::sessionChanged fires, so deleting changes the map and notifies instead of touching
 * rows, while adding and editing go through SessionValueDialog. Current row and selection are kept
 * apart: copying follows the current row, deleting the selected rows, and editing needs a row that
 * is both.
 */
#include "sessionview.h"

#include "sessionvaluedialog.h"
#include "setting.h"
#include "ui_sessionview.h"
#include "windowplacement.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>

namespace {

enum Column { KeyColumn, TypeColumn, ValueColumn };

QString typeText(const QVariant &value)
{
    // Both integer widths share one label. A type without a label shows Qt's own type name, and an
    // invalid value leaves the cell empty.
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return SessionView::tr("整数");
    case QMetaType::Double:
        return SessionView::tr("小数");
    case QMetaType::QString:
        return SessionView::tr("文本");
    default:
        return QString::fromLatin1(value.typeName());
    }
}

// Values change through the dialog, which checks them against their type.
QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

QAction *tableAction(const QString &text, const QKeySequence &shortcut, QWidget *table)
{
    auto *action = new QAction(text, table);
    action->setShortcut(shortcut);
    // The window holds nothing else that takes these keys; focus is often on a button.
    action->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only for an action that a widget holds. addAction takes no ownership; the
    // table deletes the action as its parent.
    table->addAction(action);
    return action;
}

} // namespace

SessionView::SessionView(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , ui(new Ui::SessionView)
{
    ui->setupUi(this);
    QTableWidget *table = ui->tableWidget_session;
    QAction *copy = tableAction(tr("复制值"), QKeySequence::Copy, table);
    m_edit = tableAction(tr("修改值…"), QKeySequence(Qt::Key_F2), table);
    QAction *add = tableAction(tr("添加变量…"), QKeySequence(), table);
    m_delete = tableAction(tr("删除"), QKeySequence::Delete, table);
    connect(copy, &QAction::triggered, this, &SessionView::copyValue);
    connect(m_edit, &QAction::triggered, this, &SessionView::editValue);
    connect(add, &QAction::triggered, this, &SessionView::addValue);
    connect(m_delete, &QAction::triggered, this, &SessionView::deleteValues);
    connect(ui->pushButton_add, &QPushButton::clicked, this, &SessionView::addValue);
    connect(ui->pushButton_edit, &QPushButton::clicked, this, &SessionView::editValue);
    connect(ui->pushButton_delete, &QPushButton::clicked, this, &SessionView::deleteValues);
    // Double clicks on the key or type column do nothing.
    connect(table, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
        if (column == ValueColumn)
            editValue();
    });
    // Both signals are needed, because the current row and the selection can each change without
    // the other and editing depends on both.
    connect(table, &QTableWidget::itemSelectionChanged, this, &SessionView::updateActions);
    connect(table, &QTableWidget::currentCellChanged, this, &SessionView::updateActions);
    ui->label_hint->setText(
        tr("双击值修改；%1 复制所选的值").arg(copy->shortcut().toString(QKeySequence::NativeText)));
    // The table would copy whichever cell is current; the operator wants the value.
    table->installEventFilter(this);
    connect(Setting::instance(), &Setting::sessionChanged, this, &SessionView::refresh);
    // The signal reports later changes only, so the first fill happens here. It must follow the
    // creation of m_edit and m_delete, which updateActions dereferences.
    refresh();
}

SessionView::~SessionView()
{
    delete ui;
}

void SessionView::present()
{
    // Placed before it is shown, so the window does not appear elsewhere and jump. Raising and
    // activating serve a window that is already open behind others.
    WindowPlacement::placeOver(this, parentWidget());
    show();
    raise();
    activateWindow();
}

void SessionView::refresh()
{
    const QMap<QString, QVariant> &session = *Setting::session();
    QTableWidget *table = ui->tableWidget_session;
    // The current key and the selected keys are noted as text before any row is rewritten;
    // afterwards the row numbers may stand for other keys.
    const QString current = currentKey();
    QStringList selected;
    const QModelIndexList rows = table->selectionModel()->selectedRows(KeyColumn);
    for (const QModelIndex &index : rows)
        selected << index.data().toString();
    // Rows shift as keys come and go; the selection goes with its keys, not
    // with row numbers, so a delete never hits a key the operator did not pick.
    table->clearSelection();
    // Without this, a current key that has vanished would leave its row number current on a
    // neighbour.
    table->setCurrentItem(nullptr);
    // The rows must exist first, since setItem ignores a row out of range. The map runs in key
    // order: with a current key b in row 1 of a, b, adding aa moves b to row 2, and the loop makes
    // row 2 current.
    table->setRowCount(session.size());
    int row = 0;
    for (auto it = session.cbegin(); it != session.cend(); ++it, ++row) {
        // The table owns its items, and setItem deletes the one it replaces.
        table->setItem(row, KeyColumn, cell(it.key()));
        table->setItem(row, TypeColumn, cell(typeText(it.value())));
        table->setItem(row, ValueColumn, cell(it.value().toString()));
        table->item(row, ValueColumn)->setToolTip(it.value().toString());
        if (it.key() == current)
            table->setCurrentCell(row, ValueColumn, QItemSelectionModel::NoUpdate);
        if (selected.contains(it.key()))
            table->selectionModel()->select(table->model()->index(row, KeyColumn),
                                            QItemSelectionModel::Select
                                                | QItemSelectionModel::Rows);
    }
    // The signals above fired while the table was half filled. This call settles the buttons on
    // the finished rows, and also covers an empty map, where no signal may come.
    updateActions();
}

bool SessionView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->tableWidget_session && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        copyValue();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SessionView::copyValue()
{
    const QTableWidget *table = ui->tableWidget_session;
    // Without a current row, currentRow is -1, item gives null and the clipboard keeps its
    // content.
    if (const QTableWidgetItem *value = table->item(table->currentRow(), ValueColumn))
        QGuiApplication::clipboard()->setText(value->text());
}

void SessionView::addValue()
{
    SessionValueDialog dialog(this);
    // selectKey searches the table, so the new row is found only if the change was reported, and
    // refresh ran, before exec returned.
    if (dialog.exec() == QDialog::Accepted)
        selectKey(dialog.key());
}

void SessionView::editValue()
{
    // Double clicks do not pass through the disabled button, so whether the row can be edited is
    // tested here too.
    const QString key = editableKey();
    if (key.isNull())
        return;
    SessionValueDialog dialog(key, this);
    dialog.exec();
}

void SessionView::deleteValues()
{
    QStringList keys;
    const QModelIndexList rows = ui->tableWidget_session->selectionModel()->selectedRows(KeyColumn);
    // Keys are copied out as text because the question below runs an event loop, in which a
    // refresh may delete the items.
    for (const QModelIndex &index : rows)
        keys << index.data().toString();
    if (keys.isEmpty())
        return;
    // selectedRows follows the order of selecting, not of the table.
    keys.sort();
    if (QMessageBox::question(this, tr("删除会话变量"),
                              tr("确认要删除会话变量：%1吗").arg(keys.join(tr("、"))),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    QMap<QString, QVariant> &session = *Setting::session();
    // Removing a key that went away during the question does nothing. One notification after the
    // loop gives one refresh for all the keys.
    for (const QString &key : qAsConst(keys))
        session.remove(key);
    Setting::notifySessionChanged();
}

void SessionView::updateActions()
{
    const bool editable = !editableKey().isNull();
    const bool selected = ui->tableWidget_session->selectionModel()->hasSelection();
    m_edit->setEnabled(editable);
    ui->pushButton_edit->setEnabled(editable);
    m_delete->setEnabled(selected);
    ui->pushButton_delete->setEnabled(selected);
}

QString SessionView::currentKey() const
{
    const QTableWidget *table = ui->tableWidget_session;
    // A null string means there is no current row; callers test isNull, not isEmpty.
    const QTableWidgetItem *key = table->item(table->currentRow(), KeyColumn);
    return key ? key->text() : QString();
}

// The current row is the one to edit only when it is selected too: a
// current cell alone is no more than the keyboard's place in the list.
QString SessionView::editableKey() const
{
    const QTableWidget *table = ui->tableWidget_session;
    const QString key = currentKey();
    // The value comes from the map rather than the cell, because the cell holds only text and
    // canEdit judges the typed value.
    if (key.isNull() || !table->selectionModel()->isRowSelected(table->currentRow(), QModelIndex())
        || !SessionValueDialog::canEdit(Setting::session()->value(key)))
        return QString();
    return key;
}

void SessionView::selectKey(const QString &key)
{
    // findItems searches every column, so a value or type that reads like the key matches too; the
    // column test drops those. Unlike the NoUpdate call in refresh, setCurrentCell here also
    // selects.
    const QList<QTableWidgetItem *> found
        = ui->tableWidget_session->findItems(key, Qt::MatchExactly);
    for (QTableWidgetItem *item : found)
        if (item->column() == KeyColumn)
            ui->tableWidget_session->setCurrentCell(item->row(), ValueColumn);
    ui->tableWidget_session->setFocus();
}
