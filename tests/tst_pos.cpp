/*
 * Drives the window of a sales register as a user would, clicking product and payment tiles and
 * answering the prompts, and checks the outcome in the session, the labels and the console.
 * Product clicks change order_amount, payment clicks change paid_amount and pay_ids, and the need
 * label shows the difference. Payment goes either through a local prompt or through a service,
 * which FakeService plays here. The settings are written once, while init builds a new window for
 * each test and cleanup empties the session that the tests share. A ModalScript has to be filled
 * before the click that opens its prompt.
 */
#include "dialogguard.h"
#include "fakeservice.h"
#include "mainwindow.h"
#include "modalscript.h"
#include "paywidget.h"
#include "productwidget.h"
#include "tempconfig.h"
#include "testmain.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

namespace {

// Answers the amount prompt: optionally types a new amount, then confirms.
ModalScript::Action confirmAmount(const QString &typed = QString(), QStringList *seen = nullptr)
{
    // typed is copied into the action, but seen is kept as a bare pointer, so the list must live
    // until the prompt has been answered.
    return [typed, seen](QWidget *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
        // Recorded before anything is typed, so the four strings show the prompt as it was
        // offered: title, amount, "0" or "1" for read-only, and the selected text.
        if (seen)
            *seen << dialog->windowTitle() << edit->text() << QString::number(edit->isReadOnly())
                  << edit->selectedText();
        // A null string keeps the offered amount. An empty string that is not null would clear the
        // field instead.
        if (!typed.isNull())
            edit->setText(typed);
        qobject_cast<QDialog *>(dialog)->accept();
    };
}

// Reads what the window has published. The session belongs to Setting and not to the window, so
// tests can plant values in it and it outlives the window.
QVariant session(const QString &key)
{
    return Setting::session()->value(key);
}

} // namespace

// The tests address tiles by position, which follows the order in settings.json. Products 0 to 3
// cost 12.50, 3.00, 10.00 and 21474836.47; payments 0 and 1 are booked locally and payment 2 goes
// through the service.
class TestPos : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void productsMakeTheOrder();
    void localPayment_data();
    void localPayment();
    void localPaymentPromptShowsAmountToPay();
    void twoPaymentsWithOneMethodAddUp();
    void refundPromptIsReadOnly();
    void fullRefundKeepsEntryAtZero();
    void refundOfUnusedMethodBooksNothing();
    void removingProductsAfterPaymentGoesNegative();
    void resetOnPosTab();
    void resetOnRawTab();
    void resetWithMixedSignsChecksOnlyTheEnd();
    void rebuildStartsNewOrder();
    void orderOutOfRangeIsRefused();
    void servicePayment_data();
    void servicePayment();
    void serviceRefund_data();
    void serviceRefund();
    void cancelledRefundStillSends();

private:
    DialogGuard noDialog;
    ProductWidget *product(int index) const;
    PayWidget *payment(int index) const;
    QString label(const char *name) const;
    QString consoleText() const
    {
        return window->findChild<QTextEdit *>(QStringLiteral("console"))->toPlainText();
    }
    void press(QWidget *tile, Qt::MouseButton button = Qt::LeftButton) const;
    void payLocally(PayWidget *tile, const QString &typed = QString());

    TempConfig config;
    // Owned by the fixture: made in init, deleted and set to null in cleanup.
    MainWindow *window = nullptr;
};

void TestPos::initTestCase()
{
    // Prices are in hundredths, so 1250 is shown as 12.50. The last product costs the largest int,
    // so adding anything to it leaves the int range. Just pay_id 03 names request files, which is
    // what sends its payments and refunds to the service.
    config.writeFile(QStringLiteral("settings.json"), R"({
        "Log": {"Level": 1},
        "products": [
            {"pro_id": "P1", "pro_name": "咖啡", "pro_price": 1250},
            {"pro_id": "P2", "pro_name": "茶", "pro_price": 300},
            {"pro_id": "P3", "pro_name": "蛋糕", "pro_price": 1000},
            {"pro_id": "BIG", "pro_name": "金条", "pro_price": 2147483647}],
        "payList": [
            {"pay_id": "01", "pay_name": "现金"},
            {"pay_id": "02", "pay_name": "银行卡"},
            {"pay_id": "03", "pay_name": "会员余额", "req_pay": "pay_member", "req_refund": "refund_member"}]
    })");
    // The placeholders stand without quotes because their values go in as raw JSON: the number 29
    // and the list [] give {"pays":[],"undis":29}.
    config.writeFile(QStringLiteral("pay_member.json"), R"({
        "undis": %SESSION_undis_amount%,
        "pays": %SESSION_pay_ids%
    })");
    config.writeFile(QStringLiteral("refund_member.json"),
                     R"({"refund": %SESSION_refund_amount%})");
    config.use();
}

void TestPos::init()
{
    // Armed before the window is built, so the guard also covers its construction.
    noDialog.arm();
    window = new MainWindow;
}

void TestPos::cleanup()
{
    // The window goes before the session is cleared, so nothing it might still publish can reach
    // the next test. The check comes last because a failing QVERIFY2 returns at once, and the
    // cleaning must be done by then.
    delete window;
    window = nullptr;
    Setting::session()->clear();
    const QString dialogs = noDialog.disarm();
    QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs));
}

ProductWidget *TestPos::product(int index) const
{
    // itemAt gives null past the end, so index must be smaller than the number of tiles.
    auto *layout = window->findChild<QGridLayout *>(QStringLiteral("productLayout"));
    return qobject_cast<ProductWidget *>(layout->itemAt(index)->widget());
}

PayWidget *TestPos::payment(int index) const
{
    auto *layout = window->findChild<QGridLayout *>(QStringLiteral("payListLayout"));
    return qobject_cast<PayWidget *>(layout->itemAt(index)->widget());
}

QString TestPos::label(const char *name) const
{
    // Gives the text as displayed, such as "28.00", not the hundredths. The name is the object
    // name of a label in the window.
    return window->findChild<QLabel *>(QLatin1String(name))->text();
}

void TestPos::press(QWidget *tile, Qt::MouseButton button) const
{
    // A left click adds a product or pays; a right click takes a product away or refunds.
    QTest::mouseClick(tile, button);
}

// Makes one local payment. Without typed the offered amount is confirmed, which is all that is
// still due. A failing check returns from this helper only, so the failure is recorded while the
// calling test goes on.
void TestPos::payLocally(PayWidget *tile, const QString &typed)
{
    ModalScript script;
    script.then(confirmAmount(typed));
    press(tile);
    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join(QLatin1Char(';'))));
}

void TestPos::productsMakeTheOrder()
{
    QCOMPARE(window->findChild<QGridLayout *>(QStringLiteral("productLayout"))->count(), 4);
    QCOMPARE(window->findChild<QGridLayout *>(QStringLiteral("payListLayout"))->count(), 3);
    press(product(0));
    press(product(0));
    press(product(1));
    // Two of P1 and one of P2: 2 * 1250 + 300 = 2800.
    QCOMPARE(session(QStringLiteral("order_amount")), QVariant(2800));
    QCOMPARE(session(QStringLiteral("paid_amount")), QVariant(0));
    QCOMPARE(session(QStringLiteral("pay_ids")), QVariant(QStringLiteral("[]")));
    // The second click on P1 raises consume_num to 2 instead of adding a second entry.
    QCOMPARE(
        session(QStringLiteral("products")).toString(),
        QStringLiteral(
            R"([{"consume_num":2,"pid":"P1","price":1250},{"consume_num":1,"pid":"P2","price":300}])"));
    QCOMPARE(label("orderAmountLab"), QStringLiteral("28.00"));
    QCOMPARE(label("needAmountLab"), QStringLiteral("28.00"));

    // P1 drops from 2 to 1 and P2 from 1 to 0. The last click finds P2 at 0 already and must not
    // take it below, so 1250 is left.
    press(product(0), Qt::RightButton);
    press(product(1), Qt::RightButton);
    press(product(1), Qt::RightButton);
    QCOMPARE(session(QStringLiteral("order_amount")), QVariant(1250));
    QCOMPARE(session(QStringLiteral("products")).toString(),
             QStringLiteral(R"([{"consume_num":1,"pid":"P1","price":1250}])"));
}

// An order of cakes at 10.00 each gets one payment of typed, where a null string confirms the
// offer. An expected "[]" means that the payment was refused and the amount due stayed as it was.
void TestPos::localPayment_data()
{
    QTest::addColumn<int>("cakes");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("need");
    QTest::addColumn<QString>("payIds");

    const QString paid1000 = QStringLiteral(
        R"([{"pay_amount":1000,"pay_id":"01","pay_str":"现金","pay_transId":""}])");
    QTest::newRow("exactly what is due") << 1 << QString() << "0.00" << paid1000;
    // Two cakes make 20.00, and the typed 10 leaves 10.00 to pay.
    QTest::newRow("part of it") << 2 << "10"
                                << "10.00" << paid1000;
    // One hundredth above what is due refuses the whole payment; it is not lowered to 10.00.
    QTest::newRow("too much") << 1 << "10.01"
                              << "10.00"
                              << "[]";
    QTest::newRow("nothing due") << 0 << "5"
                                 << "0.00"
                                 << "[]";
    QTest::newRow("zero") << 1 << "0"
                          << "10.00"
                          << "[]";
    QTest::newRow("negative") << 1 << "-1"
                              << "10.00"
                              << "[]";
    // As amounts, "abc" converts to 0 and "1e400" in the next row to the smallest int, and neither
    // may be booked.
    QTest::newRow("not a number") << 1 << "abc"
                                  << "10.00"
                                  << "[]";
    QTest::newRow("out of range") << 1 << "1e400"
                                  << "10.00"
                                  << "[]";
}

void TestPos::localPayment()
{
    QFETCH(int, cakes);
    QFETCH(QString, typed);
    QFETCH(QString, need);
    QFETCH(QString, payIds);

    for (int i = 0; i < cakes; ++i)
        press(product(2));
    payLocally(payment(0), typed);
    QCOMPARE(label("needAmountLab"), need);
    QCOMPARE(session(QStringLiteral("pay_ids")).toString(), payIds);
    // A local payment does not publish undis_amount; the service payment does.
    QVERIFY(!Setting::session()->contains(QStringLiteral("undis_amount")));
}

void TestPos::localPaymentPromptShowsAmountToPay()
{
    press(product(0));
    QStringList seen;
    ModalScript script;
    // One script answers two prompts in turn: the first click pays 5.00 and the second is
    // cancelled.
    script.then(confirmAmount(QStringLiteral("5"), &seen));
    script.then(ModalScript::reject());
    press(payment(1));
    // The prompt offers all that is due, is editable, and has the amount selected so that typing
    // replaces it.
    QCOMPARE(seen,
             QStringList({QStringLiteral("支付"), QStringLiteral("12.50"), QStringLiteral("0"),
                          QStringLiteral("12.50")}));
    QCOMPARE(session(QStringLiteral("paid_amount")), QVariant(500));

    press(payment(1));
    QVERIFY(script.allAnswered());
    // The cancelled prompt books nothing, so 12.50 - 5.00 = 7.50 stays due.
    QCOMPARE(session(QStringLiteral("paid_amount")), QVariant(500));
    QCOMPARE(label("needAmountLab"), QStringLiteral("7.50"));
}

void TestPos::twoPaymentsWithOneMethodAddUp()
{
    press(product(0));
    press(product(0));
    // The first payment takes 5.00 of 25.00 and the second confirms the remaining 20.00. Both go
    // into one entry of 2500.
    payLocally(payment(0), QStringLiteral("5"));
    payLocally(payment(0));
    QCOMPARE(label("needAmountLab"), QStringLiteral("0.00"));
    QCOMPARE(
        session(QStringLiteral("pay_ids")).toString(),
        QStringLiteral(R"([{"pay_amount":2500,"pay_id":"01","pay_str":"现金","pay_transId":""}])"));
    QCOMPARE(payment(0)->findChild<QLabel *>(QStringLiteral("pay_amount"))->text(),
             QStringLiteral("25.00"));
}

void TestPos::refundPromptIsReadOnly()
{
    press(product(2));
    payLocally(payment(0));
    QStringList seen;
    ModalScript script;
    script.then([&seen](QWidget *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
        seen << dialog->windowTitle() << edit->text() << QString::number(edit->isReadOnly());
        // Key clicks pass through the field's own input handling, which ignores them while it is
        // read-only; setText would change the text regardless.
        QTest::keyClicks(edit, QStringLiteral("99"));
        qobject_cast<QDialog *>(dialog)->reject();
    });
    press(payment(0), Qt::RightButton);
    QCOMPARE(seen,
             QStringList({QStringLiteral("退款"), QStringLiteral("10.00"), QStringLiteral("1")}));
    QCOMPARE(session(QStringLiteral("paid_amount")), QVariant(1000));
}

void TestPos::fullRefundKeepsEntryAtZero()
{
    press(product(2));
    payLocally(payment(0));
    ModalScript script;
    script.then(confirmAmount());
    press(payment(0), Qt::RightButton);
    QVERIFY(script.allAnswered());
    QCOMPARE(session(QStringLiteral("paid_amount")), QVariant(0));
    // An entry that is back at zero is left out of pay_ids, although its tile goes on showing
    // 0.00.
    QCOMPARE(session(QStringLiteral("pay_ids")), QVariant(QStringLiteral("[]")));
    QCOMPARE(label("needAmountLab"), QStringLiteral("10.00"));
    QCOMPARE(payment(0)->findChild<QLabel *>(QStringLiteral("pay_amount"))->text(),
             QStringLiteral("0.00"));
}

void TestPos::refundOfUnusedMethodBooksNothing()
{
    press(product(2));
    payLocally(payment(0));
    QStringList seen;
    ModalScript script;
    script.then(confirmAmount(QString(), &seen));
    press(payment(1), Qt::RightButton);
    // The second recorded string is the offered amount. value() gives an empty string if no prompt
    // came, so the comparison fails instead of reading past the end.
    QCOMPARE(seen.value(1), QStringLiteral("0.00"));
    QCOMPARE(session(QStringLiteral("paid_amount")), QVariant(1000));
    // The 10.00 paid with the first method is untouched, and the unused method gets no entry.
    QCOMPARE(
        session(QStringLiteral("pay_ids")).toString(),
        QStringLiteral(R"([{"pay_amount":1000,"pay_id":"01","pay_str":"现金","pay_transId":""}])"));
}

void TestPos::removingProductsAfterPaymentGoesNegative()
{
    press(product(2));
    payLocally(payment(0));
    press(product(2), Qt::RightButton);
    QCOMPARE(session(QStringLiteral("order_amount")), QVariant(0));
    // The order falls to 0 while 1000 stays paid, so 0 - 1000 is shown as -10.00.
    QCOMPARE(label("needAmountLab"), QStringLiteral("-10.00"));
    QCOMPARE(label("orderAmountLab"), QStringLiteral("0.00"));
    // With nothing due, no payment is booked whatever the amount.
    payLocally(payment(1), QStringLiteral("1"));
    QCOMPARE(session(QStringLiteral("paid_amount")), QVariant(1000));
}

void TestPos::resetOnPosTab()
{
    press(product(0));
    press(product(1));
    payLocally(payment(0), QStringLiteral("3"));
    window->findChild<QLineEdit *>(QStringLiteral("lineEdit_undisAmount"))
        ->setText(QStringLiteral("2.5"));
    // Planted as a value that belongs to the old customer, to see that the reset removes it.
    Setting::session()->insert(QStringLiteral("yb_id"), QStringLiteral("M1"));

    window->findChild<QPushButton *>(QStringLiteral("btn_reset"))->click();

    // Comparing the whole key list shows that yb_id and products are gone, which checking single
    // values would miss.
    QCOMPARE(Setting::session()->keys(),
             QStringList({QStringLiteral("business_date"), QStringLiteral("order_amount"),
                          QStringLiteral("paid_amount"), QStringLiteral("pay_ids"),
                          QStringLiteral("trans_id")}));
    QCOMPARE(session(QStringLiteral("order_amount")), QVariant(0));
    QCOMPARE(session(QStringLiteral("pay_ids")), QVariant(QStringLiteral("[]")));
    QCOMPARE(product(0)->num(), 0);
    QCOMPARE(product(0)->findChild<QLabel *>(QStringLiteral("pro_numsLab"))->text(),
             QStringLiteral("0"));
    QCOMPARE(payment(0)->findChild<QLabel *>(QStringLiteral("pay_amount"))->text(),
             QStringLiteral("0.00"));
    QCOMPARE(window->findChild<QLineEdit *>(QStringLiteral("lineEdit_undisAmount"))->text(),
             QStringLiteral("0"));
    QCOMPARE(label("orderAmountLab"), QStringLiteral("0.00"));
    QCOMPARE(label("needAmountLab"), QStringLiteral("0.00"));

    // The order really is new: the whole of a fresh order can be paid with the same method.
    press(product(2));
    payLocally(payment(0));
    QCOMPARE(session(QStringLiteral("paid_amount")), QVariant(1000));
}

void TestPos::resetWithMixedSignsChecksOnlyTheEnd()
{
    // This test needs its own prices, so it builds a second window on a second settings folder.
    // The window is declared after the folder and is therefore destroyed first.
    TempConfig mixed;
    mixed.writeFile(QStringLiteral("settings.json"), R"({"Log": {"Level": 1}, "products": [
        {"pro_id": "UP", "pro_price": 2000000000}, {"pro_id": "DOWN", "pro_price": -2000000000}]})");
    mixed.use();
    MainWindow register_;
    auto *grid = register_.findChild<QGridLayout *>(QStringLiteral("productLayout"));
    QWidget *up = grid->itemAt(0)->widget();
    QWidget *down = grid->itemAt(1)->widget();
    // Every total on the way fits an int: 2e9, 0, 2e9, 0 hundredths.
    for (QWidget *tile : {up, down, up, down})
        press(tile);
    auto *console = register_.findChild<QTextEdit *>(QStringLiteral("console"));
    QVERIFY(console->toPlainText().isEmpty());
    QCOMPARE(session(QStringLiteral("order_amount")), QVariant(0));

    // Zeroing UP first passes through -4e9, which an int cannot hold.
    register_.findChild<QPushButton *>(QStringLiteral("btn_reset"))->click();
    QVERIFY2(console->toPlainText().isEmpty(), qPrintable(console->toPlainText()));
    QCOMPARE(session(QStringLiteral("order_amount")), QVariant(0));
    QCOMPARE(register_.findChild<QLabel *>(QStringLiteral("orderAmountLab"))->text(),
             QStringLiteral("0.00"));
    QVERIFY(!Setting::session()->contains(QStringLiteral("products")));
    // mixed ends with this function, so the shared settings are put back for the tests that
    // follow.
    config.use();
}

// On the second tab the reset empties the raw text, drops products from the session and makes a
// new trans_id, but the order and its payments stay.
void TestPos::resetOnRawTab()
{
    press(product(2));
    payLocally(payment(0), QStringLiteral("4"));
    const QString oldTransId = session(QStringLiteral("trans_id")).toString();
    // A known value is planted so that a newly made trans_id can be told from one left alone.
    Setting::session()->insert(QStringLiteral("trans_id"), QStringLiteral("stale"));
    window->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
    auto *raw = window->findChild<QTextEdit *>(QStringLiteral("textEdit_raw"));
    raw->setPlainText(QStringLiteral("{\"a\": 1}"));

    window->findChild<QPushButton *>(QStringLiteral("btn_reset"))->click();

    QVERIFY(raw->toPlainText().isEmpty());
    QCOMPARE(product(2)->num(), 1);
    QVERIFY(!Setting::session()->contains(QStringLiteral("products")));
    QCOMPARE(session(QStringLiteral("order_amount")), QVariant(1000));
    QCOMPARE(session(QStringLiteral("paid_amount")), QVariant(400));
    QVERIFY(session(QStringLiteral("trans_id")).toString() != QLatin1String("stale"));
    QVERIFY(!oldTransId.isEmpty());
    // The order of 10.00 and the 4.00 already paid have both survived the reset.
    QCOMPARE(label("needAmountLab"), QStringLiteral("6.00"));
}

void TestPos::rebuildStartsNewOrder()
{
    press(product(2));
    payLocally(payment(0), QStringLiteral("4"));
    // Called by name through Qt's meta-object system, which returns false if the window has no
    // such slot.
    QVERIFY(QMetaObject::invokeMethod(window, "onInitWnd"));

    QCOMPARE(label("orderAmountLab"), QStringLiteral("0.00"));
    QCOMPARE(label("needAmountLab"), QStringLiteral("0.00"));
    QCOMPARE(product(2)->num(), 0);
    // Published values stay until the next order event.
    QCOMPARE(session(QStringLiteral("paid_amount")), QVariant(400));

    press(product(2));
    payLocally(payment(0));
    // The old 400 is replaced and not added to: 1000 is paid, not 1400.
    QCOMPARE(session(QStringLiteral("paid_amount")), QVariant(1000));
    QCOMPARE(
        session(QStringLiteral("pay_ids")).toString(),
        QStringLiteral(R"([{"pay_amount":1000,"pay_id":"01","pay_str":"现金","pay_transId":""}])"));
}

void TestPos::orderOutOfRangeIsRefused()
{
    press(product(3));
    QCOMPARE(session(QStringLiteral("order_amount")), QVariant(2147483647));
    // A second one would make 4294967294. The session and the label keep the last total that fits,
    // and the console reports the error.
    press(product(3));
    QCOMPARE(session(QStringLiteral("order_amount")), QVariant(2147483647));
    QCOMPARE(label("orderAmountLab"), QStringLiteral("21474836.47"));
    QVERIFY(window->findChild<QTextEdit *>(QStringLiteral("console"))
                ->toPlainText()
                .contains(QStringLiteral("[Error] 订单金额超出范围")));

    // Taking the extra one away brings the order back in range.
    press(product(3), Qt::RightButton);
    // Adding 1250 leaves the range again, so the published total does not move. Once the big item
    // is gone, the 1250 alone remains.
    press(product(0));
    QCOMPARE(session(QStringLiteral("order_amount")), QVariant(2147483647));
    press(product(3), Qt::RightButton);
    QCOMPARE(session(QStringLiteral("order_amount")), QVariant(1250));
}

namespace {

// The amount and yb_transId sit inside "data" here, while other replies carry them at the top
// level; both forms are read. 1000 is the price of the one cake that the service tests order.
const QByteArray PaidInFull = R"({"statusCode": 100, "yb_id": "M1", "yb_open_id": "O1",
                                  "data": {"paid_total_amount": 1000, "yb_transId": "YT1"}})";

} // namespace

// Each row gives a reply and what must follow from it. An empty reply makes the service close the
// connection, and ybId is "OLD" where the planted value must survive.
void TestPos::servicePayment_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("paid");
    QTest::addColumn<QString>("ybId");
    QTest::addColumn<QString>("transId");
    QTest::addColumn<bool>("failed");

    QTest::newRow("success, nested amount") << PaidInFull << 1000 << "M1"
                                            << "YT1" << false;
    // Together with the next row this shows that 100 in either status field is enough, whatever
    // the other one says.
    QTest::newRow("status_code decides") << QByteArray(R"({"statusCode": 200, "status_code": 100,
        "paid_total_amount": 400, "yb_transId": "YT2"})")
                                         << 400 << ""
                                         << "YT2" << false;
    QTest::newRow("statusCode wins") << QByteArray(R"({"statusCode": 100, "status_code": 500,
        "paid_total_amount": 400})") << 400
                                     << ""
                                     << "" << false;
    // The status has to be a number; the text "100" counts as a failure and leaves yb_id alone.
    QTest::newRow("status as string")
        << QByteArray(R"({"statusCode": "100", "paid_total_amount": 400})") << 0 << "OLD"
        << "" << true;
    // The payment succeeded, so both ids are taken over, but 12.5 is not a whole number of
    // hundredths and nothing is booked.
    QTest::newRow("fractional amount") << QByteArray(R"({"statusCode": 100, "yb_id": "M2",
        "paid_total_amount": 12.5, "yb_transId": "YT3"})")
                                       << 0 << "M2"
                                       << "YT3" << false;
    // A successful reply without yb_id empties the old one, and an amount given as text is not
    // booked.
    QTest::newRow("amount as string")
        << QByteArray(R"({"statusCode": 100, "paid_total_amount": "1000"})") << 0 << ""
        << "" << false;
    QTest::newRow("no amount") << QByteArray(R"({"statusCode": 100, "yb_id": "M3"})") << 0 << "M3"
                               << "" << false;
    // 1001 is one more than the 1000 due, so nothing is booked, yet the tile keeps yb_transId.
    QTest::newRow("more than due") << QByteArray(R"({"statusCode": 100, "paid_total_amount": 1001,
        "yb_transId": "YT4"})") << 0
                                   << ""
                                   << "YT4" << false;
    QTest::newRow("failure") << QByteArray(R"({"statusCode": 500, "message": "no"})") << 0 << "OLD"
                             << "" << true;
    QTest::newRow("no answer") << QByteArray() << 0 << "OLD"
                               << "" << true;
}

void TestPos::servicePayment()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, paid);
    QFETCH(QString, ybId);
    QFETCH(QString, transId);
    QFETCH(bool, failed);

    FakeService service;
    if (reply.isEmpty())
        service.closeWithoutAnswer();
    else
        service.answer(reply);
    service.pointSettingsHere();
    press(product(2));
    Setting::session()->insert(QStringLiteral("yb_id"), QStringLiteral("OLD"));
    // Sent to the service as 29, but it does not lower what is due: with 971 due, a reply of 1000
    // would be refused as too much.
    window->findChild<QLineEdit *>(QStringLiteral("lineEdit_undisAmount"))
        ->setText(QStringLiteral("0.29"));

    // No script is set up, because a service payment does not ask for an amount.
    press(payment(2));

    // The request is built before the payment is booked, so its list of payments is still empty.
    QCOMPARE(service.requests().value(0), QByteArray(R"({"pays":[],"undis":29})"));
    QCOMPARE(session(QStringLiteral("undis_amount")), QVariant(29));
    QCOMPARE(session(QStringLiteral("paid_amount")), QVariant(paid));
    QCOMPARE(session(QStringLiteral("yb_id")).toString(), ybId);
    QCOMPARE(payment(2)->payItem.pay_transId, transId);
    QCOMPARE(consoleText().contains(QStringLiteral("[Error] 支付失败")), failed);
    if (paid)
        QCOMPARE(session(QStringLiteral("pay_ids")).toString(),
                 QStringLiteral(
                     R"([{"pay_amount":%1,"pay_id":"03","pay_str":"会员余额","pay_transId":"%2"}])")
                     .arg(paid)
                     .arg(transId));
    else
        QCOMPARE(session(QStringLiteral("pay_ids")).toString(), QStringLiteral("[]"));
}

// paid is what stays booked after the refund: nothing if the service agrees, the full 1000 if it
// refuses or its reply is not JSON.
void TestPos::serviceRefund_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("paid");
    QTest::addColumn<bool>("failed");
    QTest::newRow("refunded") << QByteArray(R"({"statusCode": 100})") << 0 << false;
    QTest::newRow("refused") << QByteArray(R"({"statusCode": 300})") << 1000 << true;
    QTest::newRow("not json") << QByteArray("<html>") << 1000 << true;
}

void TestPos::serviceRefund()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, paid);
    QFETCH(bool, failed);

    FakeService service;
    // The answers are used in order, the first for the payment and the second for the refund.
    service.answer(PaidInFull).answer(reply);
    service.pointSettingsHere();
    press(product(2));
    press(payment(2));
    QCOMPARE(session(QStringLiteral("paid_amount")), QVariant(1000));

    ModalScript script;
    script.then(confirmAmount());
    press(payment(2), Qt::RightButton);
    QVERIFY(script.allAnswered());

    QCOMPARE(service.requests().value(1), QByteArray(R"({"refund":1000})"));
    // The amount is published whether or not the service accepts the refund.
    QCOMPARE(session(QStringLiteral("refund_amount")), QVariant(1000));
    QCOMPARE(session(QStringLiteral("paid_amount")), QVariant(paid));
    QCOMPARE(consoleText().contains(QStringLiteral("[Error] 退款失败")), failed);
    // The tile keeps the id of the payment even after a successful refund.
    QCOMPARE(payment(2)->payItem.pay_transId, QStringLiteral("YT1"));
}

void TestPos::cancelledRefundStillSends()
{
    FakeService service;
    service.answer(R"({"statusCode": 100})");
    service.pointSettingsHere();
    ModalScript script;
    script.then(ModalScript::reject());
    press(payment(2), Qt::RightButton);
    QVERIFY(script.allAnswered());
    // Cancelling does not stop the request; it goes out with -1 as the amount. Nothing was paid
    // before, and the 100 in the reply leaves paid_amount at 0.
    QCOMPARE(service.requests(), QList<QByteArray>({R"({"refund":-1})"}));
    QCOMPARE(session(QStringLiteral("refund_amount")), QVariant(-1));
    QCOMPARE(session(QStringLiteral("paid_amount")), QVariant(0));
}

POS_TEST_MAIN(TestPos)
#include "tst_pos.moc"
