/*
 * Shows a product's id, name and price, set once from the item given at construction, and a
 * quantity that follows the selectChanged signal of SelectedWidget. productItem() returns a copy,
 * so a caller changing it alters neither the widget nor its labels.
 */
#include "productwidget.h"

#include "money.h"
#include "ui_productwidget.h"

ProductWidget::ProductWidget(ProductItem item, QWidget *parent)
    : SelectedWidget(parent)
    , ui(new Ui::ProductWidget)
    , m_productItem(item)
{
    ui->setupUi(this);
    ui->pro_idLab->setText(m_productItem.pro_id);
    ui->pro_nameLab->setText(m_productItem.pro_name);
    ui->pro_priceLab->setText(QStringLiteral("%1").arg(Money::toText(m_productItem.pro_price)));
    // Connected first, so the quantity label is current when the order is recomputed.
    connect(this, &SelectedWidget::selectChanged, this, &ProductWidget::onSelectChanged);
}

ProductWidget::~ProductWidget()
{
    delete ui;
}

ProductItem ProductWidget::productItem() const
{
    return m_productItem;
}

void ProductWidget::onSelectChanged(int num)
{
    ui->pro_numsLab->setText(QString::number(num));
}
