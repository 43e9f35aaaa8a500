#ifndef PAYWIDGET_H
#define PAYWIDGET_H

#include "items.h"
#include "selectedwidget.h"

namespace Ui {
class PayWidget;
}

// One payment method: left press pays, right press refunds.
class PayWidget : public SelectedWidget
{
    Q_OBJECT

public:
    PayWidget(PayItem item, QWidget *parent);
    ~PayWidget() override;

    void setPayAmount(int amount);

    // The payment handler writes pay_transId after a successful service payment.
    PayItem payItem;

private:
    Ui::PayWidget *ui;
};

#endif // PAYWIDGET_H
