#include "dialogguard.h"
#include "fakeservice.h"
#include "mainwindow.h"
#include "modalscript.h"
#include "reqdatabtn.h"
#include "sessionview.h"
#include "tempconfig.h"
#include "testmain.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTableWidget>

class TestSessionView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listsEveryKeyAtStart();
    void followsAMemberQueryAndAPayment();
    void isReadOnly();
    void copiesTheSelectedValue();
    void fitsTheScreen();
    void keepsWhereTheOperatorPutIt();

private:
    // Key, type and value of every row, in the table's order.
    QStringList rows() const;
    QString row(const QString &key) const;
    QTableWidget *table() const
    {
        return view->findChild<QTableWidget *>(QStringLiteral("tableWidget_session"));
    }

    DialogGuard noDialog;
    TempConfig config;
    MainWindow *window = nullptr;
    SessionView *view = nullptr;
};

void TestSessionView::initTestCase()
{
    config.writeFile(QStringLiteral("settings.json"), R"({
        "operator_id": "op",
        "products": [{"pro_id": "P1", "pro_name": "咖啡", "pro_price": 1250}],
        "payList": [{"pay_id": "01", "pay_name": "现金"}]
    })");
    config.writeFile(QStringLiteral("ReqPOS_查会员.json"), R"({"action": "member_query"})");
    config.use();
}

void TestSessionView::init()
{
    noDialog.arm();
    Setting::session()->clear();
    window = new MainWindow;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->findChild<QAction *>(QStringLiteral("action_session"))->trigger();
    view = window->findChild<SessionView *>();
    QVERIFY(view);
    QVERIFY(view->isVisible());
    QVERIFY(view->isWindow());
    QCOMPARE(view->windowTitle(), QStringLiteral("会话变量"));
}

void TestSessionView::cleanup()
{
    delete window;
    window = nullptr;
    const QString dialogs = noDialog.disarm();
    QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs));
}

// A title bar, borders and a panel on a 1280 x 720 screen still leave room;
// the window first appears over the register, inside the screen.
void TestSessionView::fitsTheScreen()
{
    const SessionView made;
    QVERIFY2(made.width() + 40 <= 1280 && made.height() + 100 <= 720,
             qPrintable(QStringLiteral("%1 x %2").arg(made.width()).arg(made.height())));
    QVERIFY(made.minimumSizeHint().height() + 100 <= 720);

    const QRect available = view->screen()->availableGeometry();
    QVERIFY(available.contains(view->frameGeometry()));
    QVERIFY(view->frameGeometry().intersects(window->frameGeometry()));
}

void TestSessionView::keepsWhereTheOperatorPutIt()
{
    const QPoint placed = view->pos() + QPoint(-5, 7);
    view->move(placed);
    view->hide();
    window->findChild<QAction *>(QStringLiteral("action_session"))->trigger();
    QVERIFY(view->isVisible());
    QCOMPARE(view->pos(), placed);
}

QStringList TestSessionView::rows() const
{
    QStringList all;
    for (int r = 0; r < table()->rowCount(); ++r)
        all << table()->item(r, 0)->text() + QLatin1Char('|') + table()->item(r, 1)->text()
                + QLatin1Char('|') + table()->item(r, 2)->text();
    return all;
}

QString TestSessionView::row(const QString &key) const
{
    for (const QString &line : rows())
        if (line.startsWith(key + QLatin1Char('|')))
            return line;
    return QString();
}

void TestSessionView::listsEveryKeyAtStart()
{
    QCOMPARE(table()->columnCount(), 3);
    QCOMPARE(table()->horizontalHeaderItem(0)->text(), QStringLiteral("键"));
    QCOMPARE(table()->horizontalHeaderItem(1)->text(), QStringLiteral("类型"));
    QCOMPARE(table()->horizontalHeaderItem(2)->text(), QStringLiteral("值"));
    const QMap<QString, QVariant> &session = *Setting::session();
    QStringList expected;
    for (auto it = session.cbegin(); it != session.cend(); ++it)
        expected << it.key() + QStringLiteral("|文本|") + it.value().toString();
    QCOMPARE(rows(), expected);
    QCOMPARE(table()->rowCount(), 2); // business_date and trans_id
    QCOMPARE(view->findChild<QLabel *>(QStringLiteral("label_hint"))->text(),
             QStringLiteral("只读；%1 复制所选的值")
                 .arg(QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText)));
}

void TestSessionView::followsAMemberQueryAndAPayment()
{
    FakeService service;
    service.answer(R"({"statusCode": 100, "yb_open_id": "oYB-1", "member": {"yb_id": "YB10001"}})");
    service.pointSettingsHere();
    auto *reqPos
        = window->findChild<QLayout *>(QStringLiteral("reqPos_btns_widget"))->itemAt(0)->widget();
    QTest::mouseClick(reqPos, Qt::LeftButton);
    // No event loop pass in between: the view follows each writer at once.
    QCOMPARE(row(QStringLiteral("yb_id")), QStringLiteral("yb_id|文本|YB10001"));
    QCOMPARE(row(QStringLiteral("yb_open_id")), QStringLiteral("yb_open_id|文本|oYB-1"));

    auto *grid = window->findChild<QGridLayout *>(QStringLiteral("productLayout"));
    QTest::mouseClick(grid->itemAt(0)->widget(), Qt::LeftButton);
    QCOMPARE(row(QStringLiteral("order_amount")), QStringLiteral("order_amount|整数|1250"));
    QCOMPARE(row(QStringLiteral("products")),
             QStringLiteral(R"(products|文本|[{"consume_num":1,"pid":"P1","price":1250}])"));

    ModalScript script;
    script.then([](QWidget *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(QStringLiteral("10"));
        qobject_cast<QDialog *>(dialog)->accept();
    });
    auto *payments = window->findChild<QGridLayout *>(QStringLiteral("payListLayout"));
    QTest::mouseClick(payments->itemAt(0)->widget(), Qt::LeftButton);
    QVERIFY(script.allAnswered());
    QCOMPARE(row(QStringLiteral("paid_amount")), QStringLiteral("paid_amount|整数|1000"));
    QCOMPARE(
        row(QStringLiteral("pay_ids")),
        QStringLiteral(
            R"(pay_ids|文本|[{"pay_amount":1000,"pay_id":"01","pay_str":"现金","pay_transId":""}])"));
    QCOMPARE(table()->rowCount(), Setting::session()->size());
}

void TestSessionView::isReadOnly()
{
    QCOMPARE(table()->editTriggers(), QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < table()->rowCount(); ++r)
        for (int c = 0; c < 3; ++c)
            QVERIFY(!(table()->item(r, c)->flags() & Qt::ItemIsEditable));
}

void TestSessionView::copiesTheSelectedValue()
{
    view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view));
    int transIdRow = -1;
    for (int r = 0; r < table()->rowCount(); ++r)
        if (table()->item(r, 0)->text() == QLatin1String("trans_id"))
            transIdRow = r;
    QVERIFY(transIdRow >= 0);
    table()->setFocus();
    table()->setCurrentCell(transIdRow, 0);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(table(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             Setting::session()->value(QStringLiteral("trans_id")).toString());

    // The selection stays on its key across a refresh.
    Setting::session()->insert(QStringLiteral("a_first"), 1);
    Setting::notifySessionChanged();
    QCOMPARE(table()->item(table()->currentRow(), 0)->text(), QStringLiteral("trans_id"));
}

POS_TEST_MAIN(TestSessionView)
#include "tst_sessionview.moc"
