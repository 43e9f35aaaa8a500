/*
 * Checks three tile widgets, ProductWidget, PayWidget and ReqDataBtn, through their shared
 * SelectedWidget interface: how mouse presses change the count, which signals come out in which
 * order, and how the labels, forms and style sheets look. Helpers at the top build a tile by class
 * name, send it synthetic presses and log its signals as text, so a test can compare a whole press
 * sequence with one list. Most tests are table driven: a _data slot fills rows and the slot of the
 * same name runs once per row. Tests that set a start count do so before the recorder is attached,
 * because setNum emits selectChanged too.
 */
#include "paywidget.h"
#include "productwidget.h"
#include "reqdatabtn.h"
#include "testmain.h"
#include "ui_paywidget.h"
#include "ui_productwidget.h"
#include "ui_reqdatabtn.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <limits>
#include <memory>

namespace {

// The values index the button array in press(), so the order here and there must stay the same.
enum Press { Left, Right, Middle, Back, LeftDoubleClick, RightDoubleClick };

// formTopLevel compares this with the tile's style sheet character by character, so the tabs and
// line breaks count. The # selector matches by object name, not by class.
const QString productSheet = QStringLiteral("#ProductWidget {\n"
                                            "\tborder: 2 solid;\n"
                                            "\tborder-color: rgb(0, 170, 255);\n"
                                            "\tbackground-color: rgb(170, 255, 255);\n"
                                            "}");
const QString requestSheet = QStringLiteral("#ReqDataBtn {\n"
                                            "\tbackground-color: rgb(85, 255, 255);\n"
                                            "}");
// The main window's rule for the two tile kinds of the POS tab.
const QString panelSheet = QStringLiteral("ProductWidget, PayWidget {\n"
                                          "\tborder: 2 solid;\n"
                                          "\tborder-color: rgb(0, 170, 255);\n"
                                          "\tcolor: rgb(85, 255, 255);\n"
                                          "\tbackground-color: rgb(170, 255, 255);\n"
                                          "}");

// Prices are whole hundredths: 1250 is shown as "12.50".
ProductItem apple()
{
    ProductItem item;
    item.pro_id = QStringLiteral("P01");
    item.pro_name = QStringLiteral("苹果");
    item.pro_price = 1250;
    return item;
}

// pay_transId is deliberately not set here, since recordsAndNames expects it to be empty on a new
// tile.
PayItem cash()
{
    PayItem item;
    item.pay_id = QStringLiteral("01");
    item.pay_name = QStringLiteral("现金");
    item.req_pay = QStringLiteral("pay");
    item.req_refund = QStringLiteral("refund");
    return item;
}

// Without a parent the caller owns the tile and must delete it, as the unique_ptr users do; with
// one, the parent deletes it. Any kind other than the two named gives a ReqDataBtn, so a misspelt
// kind doesn't fail here.
SelectedWidget *makeTile(const QString &kind, QWidget *parent = nullptr)
{
    if (kind == QLatin1String("ProductWidget"))
        return new ProductWidget(apple(), parent);
    if (kind == QLatin1String("PayWidget"))
        return new PayWidget(cash(), parent);
    return new ReqDataBtn(QStringLiteral("ReqPOS_login"), parent);
}

// The bare form as Designer built it, before a tile fills in its record.
void buildForm(const QString &kind, QWidget *onto)
{
    // The Ui object can be a temporary because it only holds pointers. The labels and layout it
    // creates belong to the widget passed in and outlive it.
    if (kind == QLatin1String("ProductWidget"))
        Ui::ProductWidget().setupUi(onto);
    else if (kind == QLatin1String("PayWidget"))
        Ui::PayWidget().setupUi(onto);
    else
        Ui::ReqDataBtn().setupUi(onto);
}

// Sends complete press and release pairs. The double-click kinds first send an ordinary pair, then
// a double-click event with its own release, so one such Press can change the count twice.
void press(QWidget *tile, Press kind)
{
    // One entry per Press value, in enum order. The last two repeat left and right for the double
    // clicks.
    const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton,
                                       Qt::BackButton, Qt::LeftButton,  Qt::RightButton};
    const Qt::MouseButton button = buttons[kind];
    QTest::mousePress(tile, button);
    QTest::mouseRelease(tile, button);
    // A second press within the interval reaches the widget as a double-click event.
    if (kind == LeftDoubleClick || kind == RightDoubleClick) {
        QTest::mouseDClick(tile, button);
        QTest::mouseRelease(tile, button);
    }
}

// Records the tile's signals in the order they come.
QStringList *recordSignals(SelectedWidget *tile)
{
    // The list lives on the heap so that the lambdas can share it, and it is freed when the tile
    // is destroyed. Callers must read it while the tile still exists and must not delete it
    // themselves.
    auto *seen = new QStringList;
    // destroyed comes from the QObject destructor, after the SelectedWidget part is gone, so no
    // later selected or selectChanged can write to the freed list.
    QObject::connect(tile, &QObject::destroyed, [seen] { delete seen; });
    QObject::connect(tile, &SelectedWidget::selected, [seen] { *seen << "selected"; });
    QObject::connect(tile, &SelectedWidget::disSelected, [seen] { *seen << "disSelected"; });
    // The count is stored in the text, so comparing the lists checks the emitted value as well as
    // the order.
    QObject::connect(tile, &SelectedWidget::selectChanged,
                     [seen](int num) { *seen << QStringLiteral("selectChanged(%1)").arg(num); });
    return seen;
}

// Stands in as a tile's parent and logs the presses that reach it. It doesn't call the base
// handler, so the event stops here.
class PressCounter : public QWidget
{
public:
    QList<Qt::MouseButton> pressed;

protected:
    void mousePressEvent(QMouseEvent *event) override { pressed << event->button(); }
};

QColor colourInside(QWidget *tile)
{
    // Grabbed through its window: a widget grabbed on its own always gets its
    // palette as background, drawn or not. The point lies inside the 2-pixel
    // border and the layout margin, where no label covers the tile.
    QWidget *window = tile->window();
    // mapTo turns the tile's point into window coordinates: a tile moved to (20, 10) is sampled at
    // (25, 15) of the window's image.
    return window->grab().toImage().pixelColor(tile->mapTo(window, QPoint(5, 5)));
}

} // namespace

// Lets QList<Press> be stored in a test table, which keeps its cells by meta-type. The macro
// specialises a Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(QList<Press>)

class TestTiles : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: it calls the _data slot first to fill the table, then the
    // matching test once per row.
    void pressProtocol_data();
    void pressProtocol();
    void pressPassesToParent_data();
    void pressPassesToParent();
    void setNumEmitsOnlySelectChanged_data();
    void setNumEmitsOnlySelectChanged();
    void tileDeletedLaterFromItsOwnSignal();

    void quantityLabelIsCurrentForLaterSlots();
    void amountFormatting_data();
    void amountFormatting();
    void recordsAndNames();

    void formTopLevel_data();
    void formTopLevel();
    void formLabels_data();
    void formLabels();
    void styleSheetBackground_data();
    void styleSheetBackground();
    void unconnectedStyleSlot();
};

// The rows fix the protocol: left emits selected and adds one, right emits disSelected and
// subtracts one but stops at 0, other buttons leave the count alone. In each case selectChanged
// follows with the resulting count, even if it hasn't changed.
void TestTiles::pressProtocol_data()
{
    // Cells are streamed in the order the columns are added, and their types must match, as must
    // the QFETCH names and types in the test.
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<Press>>("presses");
    QTest::addColumn<int>("num");
    QTest::addColumn<QStringList>("emitted");

    QTest::newRow("left") << 0 << QList<Press> {Left} << 1
                          << QStringList {"selected", "selectChanged(1)"};
    QTest::newRow("left from 3, twice")
        << 3 << QList<Press> {Left, Left} << 5
        << QStringList {"selected", "selectChanged(4)", "selected", "selectChanged(5)"};
    QTest::newRow("right above 0")
        << 2 << QList<Press> {Right} << 1 << QStringList {"disSelected", "selectChanged(1)"};
    QTest::newRow("right at 0") << 0 << QList<Press> {Right} << 0
                                << QStringList {"disSelected", "selectChanged(0)"};
    // The second press finds the count at 0 already, yet both signals are expected again.
    QTest::newRow("right from 1, twice")
        << 1 << QList<Press> {Right, Right} << 0
        << QStringList {"disSelected", "selectChanged(0)", "disSelected", "selectChanged(0)"};
    QTest::newRow("middle") << 4 << QList<Press> {Middle} << 4 << QStringList {"selectChanged(4)"};
    QTest::newRow("back button") << 0 << QList<Press> {Back} << 0
                                 << QStringList {"selectChanged(0)"};
    // The first press takes 0 to 1 and the double-click event takes 1 to 2, so quick clicking
    // loses no counts.
    QTest::newRow("left double click")
        << 0 << QList<Press> {LeftDoubleClick} << 2
        << QStringList {"selected", "selectChanged(1)", "selected", "selectChanged(2)"};
    QTest::newRow("right double click from 1")
        << 1 << QList<Press> {RightDoubleClick} << 0
        << QStringList {"disSelected", "selectChanged(0)", "disSelected", "selectChanged(0)"};
    QTest::newRow("left, right, middle")
        << 0 << QList<Press> {Left, Right, Middle} << 0
        << QStringList {"selected", "selectChanged(1)", "disSelected", "selectChanged(0)",
                        "selectChanged(0)"};
    // Starting one below the largest int, a single press lands exactly on it, which shows that no
    // smaller cap applies and keeps the sum within int.
    QTest::newRow("no upper limit")
        << std::numeric_limits<int>::max() - 1 << QList<Press> {Left}
        << std::numeric_limits<int>::max()
        << QStringList {"selected",
                        QStringLiteral("selectChanged(%1)").arg(std::numeric_limits<int>::max())};
}

void TestTiles::pressProtocol()
{
    QFETCH(int, start);
    QFETCH(QList<Press>, presses);
    QFETCH(int, num);
    QFETCH(QStringList, emitted);

    for (const char *kind : {"ProductWidget", "PayWidget", "ReqDataBtn"}) {
        std::unique_ptr<SelectedWidget> tile(makeTile(kind));
        // Comes before recordSignals so that its own selectChanged doesn't end up in the list.
        tile->setNum(start);
        // Taken before the presses, to prove below that selecting a tile doesn't touch its style
        // sheet.
        const QString sheet = tile->styleSheet();
        QStringList *seen = recordSignals(tile.get());
        for (Press p : presses)
            press(tile.get(), p);
        QCOMPARE(*seen, emitted);
        QCOMPARE(tile->num(), num);
        QCOMPARE(tile->styleSheet(), sheet);
    }
}

void TestTiles::pressPassesToParent_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

// Qt passes a mouse press on to the parent widget when the child leaves it unaccepted. The parent
// must see exactly one press with the same button, so a tile handler that swallows the event, or
// passes it on twice, fails here.
void TestTiles::pressPassesToParent()
{
    QFETCH(int, button);
    PressCounter panel;
    auto *tile = new PayWidget(cash(), &panel);
    QTest::mousePress(tile, Qt::MouseButton(button));
    QCOMPARE(panel.pressed, QList<Qt::MouseButton> {Qt::MouseButton(button)});
}

// Rows that set the value already held, 0 at 0 and 2 at 2, require the signal too: setNum may not
// return early when nothing changes.
void TestTiles::setNumEmitsOnlySelectChanged_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("value");
    QTest::newRow("0 at 0") << 0 << 0;
    QTest::newRow("3 at 0") << 0 << 3;
    QTest::newRow("0 at 5") << 5 << 0;
    QTest::newRow("2 at 2") << 2 << 2;
}

void TestTiles::setNumEmitsOnlySelectChanged()
{
    QFETCH(int, start);
    QFETCH(int, value);
    ProductWidget tile(apple(), nullptr);
    tile.setNum(start);
    QStringList *seen = recordSignals(&tile);
    tile.setNum(value);
    QCOMPARE(*seen, QStringList {QStringLiteral("selectChanged(%1)").arg(value)});
    QCOMPARE(tile.num(), value);
    QCOMPARE(tile.findChild<QLabel *>("pro_numsLab")->text(), QString::number(value));
}

// A slot on selected may schedule the tile's deletion while the press is still being handled. The
// tile must survive long enough to emit selectChanged, and go away only when deferred deletes are
// processed.
void TestTiles::tileDeletedLaterFromItsOwnSignal()
{
    QWidget panel;
    // QPointer turns null once the tile is destroyed, which is what the last check relies on.
    QPointer<SelectedWidget> tile = new ReqDataBtn(QStringLiteral("ReqData_a"), &panel);
    QStringList *seen = recordSignals(tile);
    QStringList after;
    connect(tile, &SelectedWidget::selected, tile, &QObject::deleteLater);
    connect(tile, &SelectedWidget::selectChanged,
            [&after](int num) { after << QString::number(num); });
    QTest::mousePress(tile, Qt::LeftButton);
    QVERIFY(tile);
    // Has to be read before the deferred delete runs, because destroying the tile frees this list.
    QCOMPARE(*seen, (QStringList {"selected", "selectChanged(1)"}));
    QCOMPARE(after, QStringList {"1"});
    // No event loop is running here to carry out deleteLater, so the pending deletes are flushed
    // by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!tile);
}

// Directly connected slots run in the order they were connected. The label must therefore be up to
// date before a slot connected after construction runs, or it would read the previous count.
void TestTiles::quantityLabelIsCurrentForLaterSlots()
{
    ProductWidget tile(apple(), nullptr);
    auto *label = tile.findChild<QLabel *>("pro_numsLab");
    QVERIFY(label);
    QStringList shown;
    connect(&tile, &SelectedWidget::selectChanged, [&shown, label] { shown << label->text(); });
    press(&tile, Left);
    press(&tile, Left);
    press(&tile, Right);
    press(&tile, Middle);
    tile.setNum(0);
    // Left, left, right give 1, 2, 1; the middle button repeats 1; setNum(0) gives the final 0.
    QCOMPARE(shown, (QStringList {"1", "2", "1", "1", "0"}));
}

// Amounts are hundredths shown with two decimals and a dot: 5 needs padding to "0.05", and -150
// keeps its sign in front as "-1.50".
void TestTiles::amountFormatting_data()
{
    QTest::addColumn<int>("hundredths");
    QTest::addColumn<QString>("text");
    QTest::newRow("5") << 5 << "0.05";
    QTest::newRow("-150") << -150 << "-1.50";
    QTest::newRow("100000") << 100000 << "1000.00";
    QTest::newRow("1250") << 1250 << "12.50";
    QTest::newRow("0") << 0 << "0.00";
    QTest::newRow("no grouping") << 123456789 << "1234567.89";
}

void TestTiles::amountFormatting()
{
    QFETCH(int, hundredths);
    QFETCH(QString, text);

    ProductItem item = apple();
    item.pro_price = hundredths;
    // A product takes its price from the record at construction, while a payment tile gets its
    // amount later through setPayAmount. Both must format it alike.
    ProductWidget product(item, nullptr);
    QCOMPARE(product.findChild<QLabel *>("pro_priceLab")->text(), text);

    PayWidget pay(cash(), nullptr);
    pay.setPayAmount(hundredths);
    QCOMPARE(pay.findChild<QLabel *>("pay_amount")->text(), text);
}

void TestTiles::recordsAndNames()
{
    ProductWidget product(apple(), nullptr);
    QCOMPARE(product.productItem().pro_id, QStringLiteral("P01"));
    QCOMPARE(product.productItem().pro_name, QStringLiteral("苹果"));
    QCOMPARE(product.productItem().pro_price, 1250);

    PayWidget pay(cash(), nullptr);
    QCOMPARE(pay.payItem.pay_id, QStringLiteral("01"));
    QCOMPARE(pay.payItem.req_pay, QStringLiteral("pay"));
    QCOMPARE(pay.payItem.req_refund, QStringLiteral("refund"));
    QVERIFY(pay.payItem.pay_transId.isEmpty());
    // payItem is a public member that callers write to directly, whereas the product record is
    // read through productItem().
    pay.payItem.pay_transId = QStringLiteral("T42");
    QCOMPARE(pay.payItem.pay_transId, QStringLiteral("T42"));

    ReqDataBtn request(QStringLiteral("ReqPOS_login"), nullptr);
    QCOMPARE(request.name(), QStringLiteral("ReqPOS_login"));
}

void TestTiles::formTopLevel_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("labels");

    const QSize none(0, 0);
    // Qt's own default maximum for a widget's width and height, meaning no limit was set.
    const QSize unlimited(16777215, 16777215);
    // Minimum, maximum and size are equal, so a layout can't stretch or shrink this tile; the
    // other two kinds can be resized.
    QTest::newRow("product") << "ProductWidget" << QSize(200, 100) << QSize(200, 100)
                             << QSize(200, 100) << "Form" << productSheet << "gridLayout_2" << 6;
    QTest::newRow("payment") << "PayWidget" << QSize(274, 41) << none << unlimited << "Form"
                             << QString() << "gridLayout" << 2;
    QTest::newRow("request") << "ReqDataBtn" << QSize(137, 97) << none << unlimited << "Dialog"
                             << requestSheet << "gridLayout" << 1;
}

void TestTiles::formTopLevel()
{
    QFETCH(QString, kind);
    QFETCH(QSize, size);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);
    QFETCH(QString, title);
    QFETCH(QString, sheet);
    QFETCH(QString, layout);
    QFETCH(int, labels);

    QWidget panel;
    // The parent matters: a widget without one is a window, and the isWindow check below would
    // fail.
    SelectedWidget *tile = makeTile(kind, &panel);
    // Type selectors such as those in panelSheet match the meta-object's class name, so a tile
    // class lacking Q_OBJECT would report its base class and miss the rule.
    QCOMPARE(QString(tile->metaObject()->className()), kind);
    QCOMPARE(tile->objectName(), kind);
    QCOMPARE(tile->windowType(), Qt::Widget);
    QVERIFY(!tile->isWindow());
    QCOMPARE(tile->size(), size);
    QCOMPARE(tile->minimumSize(), minimum);
    QCOMPARE(tile->maximumSize(), maximum);
    QCOMPARE(tile->windowTitle(), title);
    QCOMPARE(tile->styleSheet(), sheet);
    QVERIFY(qobject_cast<QGridLayout *>(tile->layout()));
    QCOMPARE(tile->layout()->objectName(), layout);
    QCOMPARE(tile->findChildren<QLabel *>().size(), labels);
    QCOMPARE(tile->num(), 0);

    // A name given before the form is built stays.
    QWidget named;
    // The generated setupUi names the widget only if its object name is still empty.
    named.setObjectName(QStringLiteral("kept"));
    buildForm(kind, &named);
    QCOMPARE(named.objectName(), QStringLiteral("kept"));
}

// formText is what the bare form holds, shown what the finished tile displays. They differ where
// the constructor fills in the record, as with the price going from "0.00" to "12.50", and agree
// for captions and for values that start at zero.
void TestTiles::formLabels_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("formText");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("maxHeight");
    QTest::addColumn<bool>("centred");

    const int unlimited = 16777215;
    QTest::newRow("product number caption") << "ProductWidget"
                                            << "label" << 0 << 0 << "商品编号："
                                            << "商品编号：" << 20 << false;
    QTest::newRow("product number") << "ProductWidget"
                                    << "pro_idLab" << 0 << 1 << "TextLabel"
                                    << "P01" << 20 << false;
    QTest::newRow("product name caption") << "ProductWidget"
                                          << "label_3" << 1 << 0 << "商品名："
                                          << "商品名：" << unlimited << false;
    QTest::newRow("product name") << "ProductWidget"
                                  << "pro_nameLab" << 1 << 1 << "TextLabel"
                                  << "苹果" << unlimited << false;
    QTest::newRow("product price") << "ProductWidget"
                                   << "pro_priceLab" << 2 << 0 << "0.00"
                                   << "12.50" << 30 << true;
    QTest::newRow("product quantity") << "ProductWidget"
                                      << "pro_numsLab" << 2 << 1 << "0"
                                      << "0" << 30 << true;
    QTest::newRow("payment name") << "PayWidget"
                                  << "pay_name" << 0 << 0 << "其他"
                                  << "现金" << unlimited << false;
    QTest::newRow("payment amount") << "PayWidget"
                                    << "pay_amount" << 0 << 1 << "0.00"
                                    << "0.00" << unlimited << false;
    QTest::newRow("request name") << "ReqDataBtn"
                                  << "label_text" << 0 << 0 << "TextLabel"
                                  << "ReqPOS_login" << unlimited << true;
}

void TestTiles::formLabels()
{
    QFETCH(QString, kind);
    QFETCH(QString, label);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, formText);
    QFETCH(QString, shown);
    QFETCH(int, maxHeight);
    QFETCH(bool, centred);

    QWidget form;
    buildForm(kind, &form);
    auto *formLabel = form.findChild<QLabel *>(label);
    QVERIFY(formLabel);
    QCOMPARE(formLabel->text(), formText);

    std::unique_ptr<SelectedWidget> tile(makeTile(kind));
    auto *text = tile->findChild<QLabel *>(label);
    QVERIFY(text);
    QCOMPARE(text->text(), shown);
    QCOMPARE(text->maximumHeight(), maxHeight);
    QCOMPARE(text->maximumWidth(), 16777215);
    const Qt::Alignment alignment = centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
    QCOMPARE(text->alignment(), alignment);

    auto *grid = qobject_cast<QGridLayout *>(tile->layout());
    QVERIFY(grid);
    // These start values match no expected row, column or span, so a label that isn't in the grid
    // fails the comparisons below.
    int r = -1, c = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(text), &r, &c, &rowSpan, &columnSpan);
    QCOMPARE(r, row);
    QCOMPARE(c, column);
    QCOMPARE(rowSpan, 1);
    QCOMPARE(columnSpan, 1);
}

// PayWidget has no sheet of its own, so its colour can only come from the panel rule. ReqDataBtn
// isn't named in that rule and must keep its own colour under it.
void TestTiles::styleSheetBackground_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("payment under the panel rule")
        << "PayWidget" << panelSheet << QColor(170, 255, 255);
    QTest::newRow("product under the panel rule")
        << "ProductWidget" << panelSheet << QColor(170, 255, 255);
    QTest::newRow("product by its own rule")
        << "ProductWidget" << QString() << QColor(170, 255, 255);
    QTest::newRow("request by its own rule") << "ReqDataBtn" << QString() << QColor(85, 255, 255);
    QTest::newRow("request not named by the panel rule")
        << "ReqDataBtn" << panelSheet << QColor(85, 255, 255);
}

// Qt doesn't paint a style sheet background for a plain QWidget subclass unless the class draws it
// or sets WA_StyledBackground. Checking real pixels catches a tile that has the right sheet but
// never paints it.
void TestTiles::styleSheetBackground()
{
    QFETCH(QString, kind);
    QFETCH(QString, panel);
    QFETCH(QColor, colour);

    QWidget window;
    // Large enough for each tile at (20, 10): the widest ends at x = 294 and the tallest at y =
    // 110.
    window.resize(300, 120);
    window.setStyleSheet(panel);
    SelectedWidget *tile = makeTile(kind, &window);
    tile->move(20, 10);
    QCOMPARE(colourInside(tile), colour);
    // The count leaves the look alone.
    press(tile, Left);
    QCOMPARE(colourInside(tile), colour);
}

// Calls the slot by name through the meta-object, so no connection is needed; pressProtocol shows
// that presses leave the sheet unchanged. Each call replaces the whole sheet, including the form's
// own rule: 1 gives the blue background, 0 and -1 both give black.
void TestTiles::unconnectedStyleSlot()
{
    ReqDataBtn tile(QStringLiteral("ReqData_a"), nullptr);
    QVERIFY(QMetaObject::invokeMethod(&tile, "onSelectedChanged", Q_ARG(int, 1)));
    QCOMPARE(tile.styleSheet(), QStringLiteral("background-color: rgb(0, 170, 255);"));
    QVERIFY(QMetaObject::invokeMethod(&tile, "onSelectedChanged", Q_ARG(int, 0)));
    QCOMPARE(tile.styleSheet(), QStringLiteral("background-color: rgb(0, 0, 0);"));
    QVERIFY(QMetaObject::invokeMethod(&tile, "onSelectedChanged", Q_ARG(int, -1)));
    QCOMPARE(tile.styleSheet(), QStringLiteral("background-color: rgb(0, 0, 0);"));
}

POS_TEST_MAIN(TestTiles)
#include "tst_tiles.moc"
