/*
 * Puts a CatalogueModel in a table view and turns the buttons into model calls on the current row.
 * The view's current index is the one position the page works from: add, remove and move start
 * there, and updateButtons derives the enabled states from it. Edited, inserted, removed or moved
 * rows come back as changed(), while a model reset updates the buttons without emitting it.
 */
#include "cataloguepage.h"

#include "moneydelegate.h"
#include "templatedelegate.h"
#include "ui_cataloguepage.h"

#include <QHeaderView>

CataloguePage::CataloguePage(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CataloguePage)
    , m_model(new CatalogueModel(this))
{
    ui->setupUi(this);
    ui->tableView->setModel(m_model);
    connect(m_model, &CatalogueModel::dataChanged, this, &CataloguePage::changed);
    connect(m_model, &CatalogueModel::rowsInserted, this, &CataloguePage::changed);
    connect(m_model, &CatalogueModel::rowsRemoved, this, &CataloguePage::changed);
    connect(m_model, &CatalogueModel::rowsMoved, this, &CataloguePage::changed);
    connect(m_model, &CatalogueModel::modelReset, this, &CataloguePage::updateButtons);
    // The current row can shift before the rows are gone, while rowCount still has its old value,
    // so the buttons are worked out again after the removal.
    connect(m_model, &CatalogueModel::rowsRemoved, this, &CataloguePage::updateButtons);
    // setModel gives the view a new selection model, so this has to follow it.
    connect(ui->tableView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &CataloguePage::updateButtons);
    updateButtons();
}

CataloguePage::~CataloguePage()
{
    delete ui;
}

void CataloguePage::setColumns(const QVector<CatalogueModel::Column> &columns)
{
    m_model->setColumns(columns);
    for (int c = 0; c < columns.size(); ++c) {
        QAbstractItemDelegate *delegate = nullptr;
        if (columns.at(c).kind == CatalogueModel::Kind::Money)
            delegate = new MoneyDelegate(this);
        else if (columns.at(c).kind == CatalogueModel::Kind::Template)
            delegate = new TemplateDelegate(this);
        // A text column gets a null delegate and so the view's own editor; the view takes no
        // ownership, hence the page as parent.
        ui->tableView->setItemDelegateForColumn(c, delegate);
    }
    ui->tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

QString CataloguePage::check(const QString &idKey, const QString &nameKey)
{
    QModelIndex where;
    const QString problem = m_model->problem(idKey, nameKey, &where);
    if (!problem.isEmpty())
        ui->tableView->setCurrentIndex(where);
    return problem;
}

void CataloguePage::on_btn_add_clicked()
{
    // Without a current row this is -1 + 1 = 0, the top; after row 2 it is 3.
    const int row = currentRow() + 1;
    m_model->insertRow(row);
    const QModelIndex first = m_model->index(row, 0);
    ui->tableView->setCurrentIndex(first);
    ui->tableView->edit(first);
}

void CataloguePage::on_btn_remove_clicked()
{
    const int row = currentRow();
    if (row >= 0)
        m_model->removeRow(row);
}

void CataloguePage::on_btn_up_clicked()
{
    moveCurrent(-1);
}

void CataloguePage::on_btn_down_clicked()
{
    moveCurrent(1);
}

int CataloguePage::currentRow() const
{
    const QModelIndex current = ui->tableView->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// In three rows, moving row 1 down gives target 2 and destination 3; moving it up gives 0 for
// both.
void CataloguePage::moveCurrent(int step)
{
    const int row = currentRow();
    const int target = row + step;
    // With no current row and step 1 the target would be 0, so row needs its own test.
    if (row < 0 || target < 0 || target >= m_model->rowCount())
        return;
    // moveRow names the row before which the moved one lands.
    m_model->moveRow(QModelIndex(), row, QModelIndex(), step > 0 ? target + 1 : target);
    // The current index moved along with its row.
    updateButtons();
}

void CataloguePage::updateButtons()
{
    const int row = currentRow();
    ui->btn_remove->setEnabled(row >= 0);
    ui->btn_up->setEnabled(row > 0);
    ui->btn_down->setEnabled(row >= 0 && row < m_model->rowCount() - 1);
}
