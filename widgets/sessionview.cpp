#include "sessionview.h"

#include "setting.h"
#include "ui_sessionview.h"
#include "windowplacement.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

namespace {

enum Column { KeyColumn, TypeColumn, ValueColumn };

QString typeText(const QVariant &value)
{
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

QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

SessionView::SessionView(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , ui(new Ui::SessionView)
{
    ui->setupUi(this);
    auto *copy = new QAction(tr("复制值"), this);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &SessionView::copyValue);
    ui->tableWidget_session->addAction(copy);
    ui->label_hint->setText(
        tr("只读；%1 复制所选的值").arg(copy->shortcut().toString(QKeySequence::NativeText)));
    // The table would copy whichever cell is current; the operator wants the value.
    ui->tableWidget_session->installEventFilter(this);
    connect(Setting::instance(), &Setting::sessionChanged, this, &SessionView::refresh);
    refresh();
}

SessionView::~SessionView()
{
    delete ui;
}

void SessionView::present()
{
    WindowPlacement::placeOver(this, parentWidget());
    show();
    raise();
    activateWindow();
}

void SessionView::refresh()
{
    const QMap<QString, QVariant> &session = *Setting::session();
    QTableWidget *table = ui->tableWidget_session;
    const QString current
        = table->currentItem() ? table->item(table->currentRow(), KeyColumn)->text() : QString();
    table->setRowCount(session.size());
    int row = 0;
    for (auto it = session.cbegin(); it != session.cend(); ++it, ++row) {
        table->setItem(row, KeyColumn, cell(it.key()));
        table->setItem(row, TypeColumn, cell(typeText(it.value())));
        table->setItem(row, ValueColumn, cell(it.value().toString()));
        table->item(row, ValueColumn)->setToolTip(it.value().toString());
        // The operator's place in the list survives the refresh.
        if (it.key() == current)
            table->setCurrentCell(row, ValueColumn);
    }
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
    if (const QTableWidgetItem *value = table->item(table->currentRow(), ValueColumn))
        QGuiApplication::clipboard()->setText(value->text());
}
