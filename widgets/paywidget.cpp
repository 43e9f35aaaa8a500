/*
 * Shows a payment item's name and amount. The name is read once, so later writes to payItem do not
 * reach the label.
 */
#include "paywidget.h"

#include "money.h"
#include "ui_paywidget.h"

PayWidget::PayWidget(PayItem item, QWidget *parent)
    : SelectedWidget(parent)
    , payItem(item)
    , ui(new Ui::PayWidget)
{
    ui->setupUi(this);
    ui->pay_name->setText(payItem.pay_name);
}

PayWidget::~PayWidget()
{
    delete ui;
}

void PayWidget::setPayAmount(int amount)
{
    ui->pay_amount->setText(Money::toText(amount));
}
