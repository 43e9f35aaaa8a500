/*
 * Keeps the order, paid and remaining amounts in step with the product and pay tiles. Product
 * changes recompute the order from all tiles, while a payment or refund moves an amount in or out
 * of paidAmount and of the tile's entry in payAmounts. Each accepted change derives needAmount
 * again as orderAmount less paidAmount, then goes through updateAmounts(), which refreshes the
 * labels and tiles and publishes the figures to the session.
 */
#include "inputamountdialog.h"
#include "jsonreader.h"
#include "jsonutil.h"
#include "mainwindow.h"
#include "money.h"
#include "paywidget.h"
#include "productwidget.h"
#include "replymembers.h"
#include "replystatus.h"
#include "ui_mainwindow.h"

#include <QJsonArray>
#include <limits>

namespace {

// Tested in 64 bits before the total is narrowed to int, because a value outside the int range
// would come out of the cast as a different amount.
bool fitsAmount(qint64 amount)
{
    return amount >= std::numeric_limits<int>::min() && amount <= std::numeric_limits<int>::max();
}

} // namespace

// Rebuilt panels hold new tiles, so the order booked against the old ones starts again.
void MainWindow::startNewOrder()
{
    // The keys are raw tile pointers and updateAmounts() calls through them, so the map has to be
    // emptied before initPayWidgets() deletes the tiles. onInitWnd() keeps that order.
    payAmounts.clear();
    orderAmount = 0;
    paidAmount = 0;
    needAmount = 0;
    ui->orderAmountLab->setText(Money::toText(orderAmount));
    ui->needAmountLab->setText(Money::toText(needAmount));
}

// Tiles are born in their panel: moving them there later would apply the
// style sheets to each tile's widget tree a second time.
void MainWindow::initProductWidgets()
{
    // The tiles are deleted at once, unlike the request tiles, so this must not run inside a slot
    // that one of them is emitting.
    for (ProductWidget *tile : qAsConst(productWidgets)) {
        ui->productLayout->removeWidget(tile);
        delete tile;
    }
    productWidgets.clear();
    for (const ProductItem &item : Setting::products()) {
        auto *tile = new ProductWidget(item, ui->productLayout->parentWidget());
        ui->productLayout->addWidget(tile);
        productWidgets.append(tile);
        connect(tile, &SelectedWidget::selectChanged, this, &MainWindow::onProductSelectedChanged);
    }
    update();
}

void MainWindow::initPayWidgets()
{
    for (PayWidget *tile : qAsConst(payWidgets)) {
        ui->payListLayout->removeWidget(tile);
        delete tile;
    }
    payWidgets.clear();
    for (const PayItem &item : Setting::payList()) {
        auto *tile = new PayWidget(item, ui->payListLayout->parentWidget());
        ui->payListLayout->addWidget(tile);
        payWidgets.append(tile);
        connect(tile, &SelectedWidget::selected, this, &MainWindow::onPaySelected);
        connect(tile, &SelectedWidget::disSelected, this, &MainWindow::onPayDisSelected);
    }
    update();
}

int MainWindow::inputAmount(int amount, bool isPay)
{
    InputAmountDialog dialog(nullptr);
    if (isPay) {
        dialog.setWindowTitle(tr("支付"));
    } else {
        dialog.setWindowTitle(tr("退款"));
        dialog.setReadOnly(true);
    }
    dialog.setAmount(amount);
    // The -1 of a cancelled prompt is below every amount the callers book: both demand more than 0
    // before they touch the totals.
    return dialog.exec() == QDialog::Accepted ? dialog.amount() : -1;
}

void MainWindow::updateAmounts()
{
    ui->orderAmountLab->setText(Money::toText(orderAmount));
    ui->needAmountLab->setText(Money::toText(needAmount));

    QJsonArray payments;
    for (auto it = payAmounts.cbegin(); it != payAmounts.cend(); ++it) {
        // A fully refunded tile keeps its entry with the value 0, so it is still told to show 0
        // here, but it is left out of the payments published as pay_ids.
        it.key()->setPayAmount(it.value());
        if (it.value() > 0) {
            const PayItem &item = it.key()->payItem;
            payments.append(QJsonObject {{QStringLiteral("pay_id"), item.pay_id},
                                         {QStringLiteral("pay_str"), item.pay_name},
                                         {QStringLiteral("pay_amount"), it.value()},
                                         {QStringLiteral("pay_transId"), item.pay_transId}});
        }
    }
    QMap<QString, QVariant> &session = *Setting::session();
    session.insert(QStringLiteral("order_amount"), orderAmount);
    session.insert(QStringLiteral("paid_amount"), paidAmount);
    session.insert(QStringLiteral("pay_ids"), jsonToString(payments, true));
    Setting::notifySessionChanged();
}

void MainWindow::onProductSelectedChanged()
{
    // A reset zeroes the tiles one by one; only the total it ends with counts.
    if (resettingOrder)
        return;
    // With 2 pieces at 1250 and 1 at 300 the total is 2800; if 1000 is already paid, needAmount
    // becomes 1800. The sum is made afresh from the tiles each time, so no earlier rounding or
    // missed change can linger in it.
    qint64 total = 0;
    QJsonArray products;
    for (const ProductWidget *tile : qAsConst(productWidgets)) {
        const ProductItem item = tile->productItem();
        total += qint64(item.pro_price) * tile->num();
        if (tile->num() > 0)
            products.append(QJsonObject {{QStringLiteral("pid"), item.pro_id},
                                         {QStringLiteral("price"), item.pro_price},
                                         {QStringLiteral("consume_num"), tile->num()}});
    }
    // An order whose total or remainder an int cannot hold keeps its last amounts.
    if (!fitsAmount(total) || !fitsAmount(total - paidAmount)) {
        appendLog(tr("订单金额超出范围"), 1);
        return;
    }
    orderAmount = int(total);
    needAmount = orderAmount - paidAmount;
    updateAmounts();
    // updateAmounts() has already announced the amounts by now, so the product list needs its own
    // notification to reach the listeners.
    Setting::session()->insert(QStringLiteral("products"), jsonToString(products, true));
    Setting::notifySessionChanged();
}

void MainWindow::onPaySelected()
{
    auto *tile = qobject_cast<PayWidget *>(sender());
    if (!tile)
        return;
    int amount = 0;
    // A tile with a payment request takes its amount from the service's reply; one without asks
    // the operator, with the whole remainder filled in.
    if (!tile->payItem.req_pay.isEmpty()) {
        QMap<QString, QVariant> &session = *Setting::session();
        // Stored before sendRequest() loads the template, so the session already holds this amount
        // when the request is built.
        session.insert(QStringLiteral("undis_amount"),
                       Money::fromText(ui->lineEdit_undisAmount->text()));
        Setting::notifySessionChanged();
        QJsonObject response;
        sendRequest(tile->payItem.req_pay, response,
                    QStringLiteral("pay:") + tile->payItem.pay_name);
        if (ReplyStatus::isSuccess(response)) {
            session.insert(QStringLiteral("yb_id"),
                           JsonReader::toString(response.value(ReplyMember::YbId)));
            session.insert(QStringLiteral("yb_open_id"),
                           JsonReader::toString(response.value(ReplyMember::YbOpenId)));
            amount = JsonReader::toWholeNumber(
                Setting::findJsonValue(response, ReplyMember::PaidTotalAmount));
            tile->payItem.pay_transId
                = JsonReader::toString(Setting::findJsonValue(response, ReplyMember::YbTransId));
        } else {
            appendLog(tr("支付失败"), 1);
        }
    } else {
        amount = inputAmount(needAmount, true);
    }
    // Only 1 up to needAmount is booked. With 1800 open, 1800 closes the order and 1801 changes
    // nothing; a failed request leaves amount at 0 and a cancelled prompt gives -1, so neither is
    // booked.
    if (amount > 0 && amount <= needAmount) {
        paidAmount += amount;
        needAmount = orderAmount - paidAmount;
        // The first payment on a tile creates its entry at 0, and later ones add to it.
        payAmounts[tile] += amount;
    }
    updateAmounts();
}

void MainWindow::onPayDisSelected()
{
    auto *tile = qobject_cast<PayWidget *>(sender());
    if (!tile)
        return;
    const int paid = payAmounts.value(tile, 0);
    int amount = inputAmount(paid, false);
    if (!tile->payItem.req_refund.isEmpty()) {
        Setting::session()->insert(QStringLiteral("refund_amount"), amount);
        Setting::notifySessionChanged();
        QJsonObject response;
        sendRequest(tile->payItem.req_refund, response,
                    QStringLiteral("refund:") + tile->payItem.pay_name);
        if (!ReplyStatus::isSuccess(response)) {
            // Zero fails the check below, so a refused refund leaves the totals and the tile's
            // entry as they were.
            amount = 0;
            appendLog(tr("退款失败"), 1);
        }
    }
    // A refund cannot exceed what this tile has paid. Taking back 500 from an order of 2800 with
    // 500 paid raises needAmount from 2300 to 2800.
    if (amount > 0 && amount <= paid) {
        paidAmount -= amount;
        needAmount = orderAmount - paidAmount;
        payAmounts[tile] -= amount;
    }
    updateAmounts();
}

void MainWindow::on_btn_reset_clicked()
{
    if (ui->tabWidget->currentWidget() == ui->tab_pos) {
        // Zeroed before the recount, which subtracts paidAmount from the new total: an old payment
        // of 1000 would otherwise turn the empty order into a remainder of -1000.
        paidAmount = 0;
        needAmount = 0;
        orderAmount = 0;
        resettingOrder = true;
        for (ProductWidget *tile : qAsConst(productWidgets))
            tile->setNum(0);
        resettingOrder = false;
        onProductSelectedChanged();
        // The tiles are set to 0 while the map still lists them; once it is cleared,
        // updateAmounts() no longer reaches them.
        for (auto it = payAmounts.cbegin(); it != payAmounts.cend(); ++it)
            it.key()->setPayAmount(0);
        payAmounts.clear();
        ui->lineEdit_undisAmount->setText(QStringLiteral("0"));
    } else {
        ui->textEdit_raw->clear();
    }
    // Clearing has to come before the calls below, since they put back the amounts, pay_ids,
    // trans_id and business_date.
    Setting::session()->clear();
    updateAmounts();
    newTransId();
    publishBusinessDate();
}
