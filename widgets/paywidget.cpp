#include "paywidget.h"

PayWidget::PayWidget(PayItem item, QWidget *parent) : SelectedWidget(parent), payItem(item), ui(nullptr) {}
PayWidget::~PayWidget() = default;
void PayWidget::setPayAmount(int) {}
