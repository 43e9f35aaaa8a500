#ifndef PRODUCTWIDGET_H
#define PRODUCTWIDGET_H

#include "items.h"
#include "selectedwidget.h"

namespace Ui {
class ProductWidget;
}

// One product of the catalogue; its count is the quantity in the order.
class ProductWidget : public SelectedWidget
{
    Q_OBJECT

public:
    ProductWidget(ProductItem item, QWidget *parent);
    ~ProductWidget() override;

    ProductItem productItem() const;

private slots:
    void onSelectChanged(int num);

private:
    Ui::ProductWidget *ui;
    ProductItem m_productItem;
};

#endif // PRODUCTWIDGET_H
