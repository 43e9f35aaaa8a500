#include "productwidget.h"

ProductWidget::ProductWidget(ProductItem item, QWidget *parent) : SelectedWidget(parent), ui(nullptr), m_productItem(item) {}
ProductWidget::~ProductWidget() = default;
ProductItem ProductWidget::productItem() const { return m_productItem; }
void ProductWidget::onSelectChanged(int) {}
