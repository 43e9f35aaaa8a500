/*
 * Plays one order through the real main window against a running demo service: choose products,
 * pay part in cash, look up a member, pay the rest from the balance, refund that payment, reset.
 * The steps share the window, the session and the service's state, so they must run in this order,
 * and the amounts checked in one follow from those before it. Clicks go in as mouse events or
 * button clicks, dialogs are answered by scripts set up beforehand, and results are read from
 * labels, session values and new console text.
 */
#include "demoserviceprocess.h"
#include "mainwindow.h"
#include "modalscript.h"
#include "paywidget.h"
#include "productwidget.h"
#include "reqdatabtn.h"
#include "tempconfig.h"
#include "testmain.h"

#include <QDialog>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

// One register session against the real demo service, with the example
// configuration: one order, step by step, in a single test.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void oneOrderFromProductsToReset();

private:
    // The steps of the order; each builds on the one before.
    void chooseProducts();
    void payPartWithCash();
    void queryMemberByPhone();
    void payTheRestFromBalance();
    void refundTheBalancePayment();
    void resetStartsNewOrder();

    QString label(const char *name) const
    {
        return window->findChild<QLabel *>(QLatin1String(name))->text();
    }
    QString session(const QString &key) const { return Setting::session()->value(key).toString(); }
    ProductWidget *product(int index) const;
    PayWidget *payment(int index) const;
    // Gives null when no tile has that name.
    ReqDataBtn *requestTile(const QString &name) const;
    // The console text written since the last call.
    QString newConsoleText();
    QJsonObject paymentEntry(const QString &payId) const;

    DemoServiceProcess service;
    TempConfig config;
    MainWindow *window = nullptr;
    // How many characters of the console newConsoleText has already handed out.
    int consoleSeen = 0;
};

namespace {

// Builds the answer to an amount dialog. It notes the title and the amount offered before typing
// over it, so seen holds the dialog's own suggestion; an empty typed accepts that suggestion. seen
// is kept as a pointer and must live until the dialog has been answered.
ModalScript::Action confirmAmount(const QString &typed, QStringList *seen)
{
    return [typed, seen](QWidget *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
        *seen << dialog->windowTitle() << edit->text();
        if (!typed.isEmpty())
            edit->setText(typed);
        qobject_cast<QDialog *>(dialog)->accept();
    };
}

} // namespace

void TestEndToEnd::initTestCase()
{
    // The order is fixed: the copied configuration needs the port of the started service, and it
    // is put to use before the window is built.
    QVERIFY(service.start());
    QVERIFY(config.copyExample(service.port()));
    config.use();
    window = new MainWindow;
    window->show();
}

void TestEndToEnd::cleanupTestCase()
{
    delete window;
    service.stop();
}

void TestEndToEnd::oneOrderFromProductsToReset()
{
    using Step = void (TestEndToEnd::*)();
    // A table of member functions rather than separate test slots keeps the order explicit and
    // lets the first failure end the run, as later steps can't hold without the earlier ones.
    const QList<QPair<const char *, Step>> steps {
        {"choose products", &TestEndToEnd::chooseProducts},
        {"pay part with cash", &TestEndToEnd::payPartWithCash},
        {"query a member by phone", &TestEndToEnd::queryMemberByPhone},
        {"pay the rest from the balance", &TestEndToEnd::payTheRestFromBalance},
        {"refund the balance payment", &TestEndToEnd::refundTheBalancePayment},
        {"reset for a new order", &TestEndToEnd::resetStartsNewOrder},
    };
    // Steps that expect a dialog script it themselves; any other dialog fails.
    ModalScript noDialog;
    for (const auto &step : steps) {
        qInfo("step: %s", step.first);
        (this->*step.second)();
        // A failed check inside a step returns from that step alone, so the loop has to look for
        // the failure itself.
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(noDialog.failures().isEmpty(),
                 qPrintable(noDialog.failures().join(QStringLiteral("; "))));
    }
}

// Tiles are addressed by their position in the layout. The index must exist, because itemAt
// returns null past the end and its result is used directly.
ProductWidget *TestEndToEnd::product(int index) const
{
    return qobject_cast<ProductWidget *>(
        window->findChild<QGridLayout *>(QStringLiteral("productLayout"))->itemAt(index)->widget());
}

PayWidget *TestEndToEnd::payment(int index) const
{
    return qobject_cast<PayWidget *>(
        window->findChild<QGridLayout *>(QStringLiteral("payListLayout"))->itemAt(index)->widget());
}

ReqDataBtn *TestEndToEnd::requestTile(const QString &name) const
{
    for (ReqDataBtn *tile : window->findChildren<ReqDataBtn *>()) {
        if (tile->name() == name)
            return tile;
    }
    return nullptr;
}

QString TestEndToEnd::newConsoleText()
{
    const QString text = window->findChild<QTextEdit *>(QStringLiteral("console"))->toPlainText();
    // Each call consumes what it returns, so a step that reads the console sees just the text
    // added since the last read. This counts on the console growing at its end and not being
    // cleared in between.
    const QString added = text.mid(consoleSeen);
    consoleSeen = text.size();
    return added;
}

// The session keeps the payments as the text of a JSON array under pay_ids, which is parsed anew
// here. An id not in it gives an empty object, which the refund step uses to show that a payment
// is gone.
QJsonObject TestEndToEnd::paymentEntry(const QString &payId) const
{
    for (const QJsonValue &entry :
         QJsonDocument::fromJson(session(QStringLiteral("pay_ids")).toUtf8()).array()) {
        if (entry.toObject().value(QStringLiteral("pay_id")).toString() == payId)
            return entry.toObject();
    }
    return {};
}

void TestEndToEnd::chooseProducts()
{
    // Two of the first product and one of the second: in the smallest currency unit 2 × 1250 + 300
    // = 2800, shown as 28.00.
    QTest::mouseClick(product(0), Qt::LeftButton);
    QTest::mouseClick(product(0), Qt::LeftButton);
    QTest::mouseClick(product(1), Qt::LeftButton);
    QCOMPARE(product(0)->findChild<QLabel *>(QStringLiteral("pro_numsLab"))->text(),
             QStringLiteral("2"));
    QCOMPARE(label("orderAmountLab"), QStringLiteral("28.00"));
    QCOMPARE(label("needAmountLab"), QStringLiteral("28.00"));
    QCOMPARE(
        session(QStringLiteral("products")),
        QStringLiteral(
            R"([{"consume_num":2,"pid":"1001","price":1250},{"consume_num":1,"pid":"1002","price":300}])"));
    // Choosing products is local work: nothing is sent, so nothing is logged.
    QVERIFY(newConsoleText().isEmpty());
}

void TestEndToEnd::payPartWithCash()
{
    QStringList seen;
    ModalScript script;
    // Scripted before the click, because the click does not return until the modal dialog has been
    // closed.
    script.then(confirmAmount(QStringLiteral("10"), &seen));
    QTest::mouseClick(payment(0), Qt::LeftButton);
    QVERIFY(script.allAnswered());
    // The dialog offers the whole open amount, 28.00. Typing 10 over it leaves 28.00 - 10.00 =
    // 18.00 open, and the payment is stored as 1000.
    QCOMPARE(seen, QStringList({QStringLiteral("支付"), QStringLiteral("28.00")}));
    QCOMPARE(label("needAmountLab"), QStringLiteral("18.00"));
    QCOMPARE(payment(0)->findChild<QLabel *>(QStringLiteral("pay_amount"))->text(),
             QStringLiteral("10.00"));
    QCOMPARE(paymentEntry(QStringLiteral("1")).value(QStringLiteral("pay_amount")).toInt(), 1000);
    QVERIFY(newConsoleText().isEmpty());
}

void TestEndToEnd::queryMemberByPhone()
{
    QStringList seen;
    ModalScript script;
    script.then(
        ModalScript::inspect(&seen, ModalScript::acceptInput(QStringLiteral("13800000001"))));
    QTest::mouseClick(requestTile(QStringLiteral("手机号查会员")), Qt::LeftButton);
    QVERIFY(script.allAnswered());
    QCOMPARE(seen, QStringList({QStringLiteral("请输入：手机号"), QStringLiteral("手机号")}));

    // The member's ids come from the service's reply and stay in the session, where the balance
    // payment finds them.
    QCOMPARE(session(QStringLiteral("yb_id")), QStringLiteral("YB10001"));
    QCOMPARE(session(QStringLiteral("yb_open_id")), QStringLiteral("oYB-7f3a9c01"));
    const QString console = newConsoleText();
    QVERIFY2(console.contains(QStringLiteral("Send Data: ")), qPrintable(console));
    QVERIFY(console.contains(QStringLiteral("\"mobile\": \"13800000001\"")));
    QVERIFY(console.contains(QStringLiteral("Recv Data: ")));
    QVERIFY(!console.contains(QStringLiteral("[Error]")));
    QVERIFY(!console.contains(QStringLiteral("[Warning]")));
}

void TestEndToEnd::payTheRestFromBalance()
{
    // No script here: paying from the balance must ask nothing, and a dialog would be reported by
    // the guard in the step loop. It takes the whole remaining 18.00.
    QTest::mouseClick(payment(1), Qt::LeftButton);

    QCOMPARE(label("needAmountLab"), QStringLiteral("0.00"));
    // The total is cash plus balance, 1000 + 1800 = 2800, while the request's paid_total_amount
    // below carries 1800, the part left to this payment.
    QCOMPARE(session(QStringLiteral("paid_amount")), QStringLiteral("2800"));
    QCOMPARE(payment(1)->findChild<QLabel *>(QStringLiteral("pay_amount"))->text(),
             QStringLiteral("18.00"));
    const QJsonObject entry = paymentEntry(QStringLiteral("2"));
    QCOMPARE(entry.value(QStringLiteral("pay_amount")).toInt(), 1800);
    QCOMPARE(entry.value(QStringLiteral("pay_str")).toString(), QStringLiteral("会员余额"));
    QVERIFY(!entry.value(QStringLiteral("pay_transId")).toString().isEmpty());
    QCOMPARE(session(QStringLiteral("yb_id")), QStringLiteral("YB10001"));

    const QString console = newConsoleText();
    QVERIFY(console.contains(QStringLiteral("\"action\": \"pay\"")));
    QVERIFY(console.contains(QStringLiteral("\"paid_total_amount\": 1800")));
    QVERIFY2(!console.contains(QStringLiteral("[Error]")), qPrintable(console));
    QVERIFY(!console.contains(QStringLiteral("[Warning]")));
}

void TestEndToEnd::refundTheBalancePayment()
{
    QStringList seen;
    ModalScript script;
    // An empty text accepts the amount offered, which is the full 18.00 paid before.
    script.then(confirmAmount(QString(), &seen));
    QTest::mouseClick(payment(1), Qt::RightButton);
    QVERIFY(script.allAnswered());
    QCOMPARE(seen, QStringList({QStringLiteral("退款"), QStringLiteral("18.00")}));

    // The open amount goes back from 0.00 to 18.00. The balance payment's entry is removed from
    // the list, while the cash entry keeps its 1000.
    QCOMPARE(label("needAmountLab"), QStringLiteral("18.00"));
    QCOMPARE(session(QStringLiteral("refund_amount")), QStringLiteral("1800"));
    QCOMPARE(payment(1)->findChild<QLabel *>(QStringLiteral("pay_amount"))->text(),
             QStringLiteral("0.00"));
    QVERIFY(paymentEntry(QStringLiteral("2")).isEmpty());
    QCOMPARE(paymentEntry(QStringLiteral("1")).value(QStringLiteral("pay_amount")).toInt(), 1000);

    const QString console = newConsoleText();
    QVERIFY(console.contains(QStringLiteral("\"action\": \"refund\"")));
    QVERIFY(console.contains(QStringLiteral("\"statusCode\": 100")));
    QVERIFY2(!console.contains(QStringLiteral("[Error]")), qPrintable(console));
}

void TestEndToEnd::resetStartsNewOrder()
{
    window->findChild<QPushButton *>(QStringLiteral("btn_reset"))->click();
    QCOMPARE(label("orderAmountLab"), QStringLiteral("0.00"));
    QCOMPARE(label("needAmountLab"), QStringLiteral("0.00"));
    QCOMPARE(product(0)->num(), 0);
    QCOMPARE(payment(0)->findChild<QLabel *>(QStringLiteral("pay_amount"))->text(),
             QStringLiteral("0.00"));
    // The list is exact and in sorted order. It shows that the member ids, the products and the
    // refund amount of the old order have gone, and that a reset leaves these five keys behind.
    QCOMPARE(Setting::session()->keys(),
             QStringList({QStringLiteral("business_date"), QStringLiteral("order_amount"),
                          QStringLiteral("paid_amount"), QStringLiteral("pay_ids"),
                          QStringLiteral("trans_id")}));
    QVERIFY(session(QStringLiteral("trans_id")).startsWith(QLatin1String("OP01S0001P01")));
    QVERIFY(newConsoleText().isEmpty());
}

POS_TEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
