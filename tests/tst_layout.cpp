/*
 * Measures the tile panels of a shown MainWindow at fixed pixel sizes: whether a large catalogue
 * still fits a small screen, how tiles flow into columns, and whether scrolling reaches them all.
 * One settings directory is filled once in initTestCase and shared by the tests, so a test that
 * switches to other settings ends by making it current again. A test opens its window through
 * openWindow and reads geometry after settle(), because columns and window layout come to rest in
 * the event loop. Afterwards cleanup deletes the window and fails the test if a dialog came up.
 */
#include "dialogguard.h"
#include "mainwindow.h"
#include "reqdatabtn.h"
#include "tempconfig.h"
#include "testmain.h"
#include "tileflowarea.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFont>
#include <QGridLayout>
#include <QJsonArray>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

namespace {

// The index goes into id, name and price, so products(60) runs from id 1000, price 100 to id 1059,
// price 159, with no two alike.
QJsonArray products(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject {{QStringLiteral("pro_id"), QString::number(1000 + i)},
                                 {QStringLiteral("pro_name"), QStringLiteral("商品%1").arg(i)},
                                 {QStringLiteral("pro_price"), 100 + i}});
    return list;
}

QJsonArray payments(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(
            QJsonObject {{QStringLiteral("pay_id"), QString::number(i)},
                         {QStringLiteral("pay_name"), QStringLiteral("支付方式%1").arg(i)}});
    return list;
}

// Returns the widgets in the order of the layout's items, which the tests take as catalogue order.
// The layout must hold widgets only: a spacer would enter the list as null, and callers use the
// entries unchecked.
QList<QWidget *> tiles(const QLayout *layout)
{
    QList<QWidget *> found;
    for (int i = 0; i < layout->count(); ++i)
        found << layout->itemAt(i)->widget();
    return found;
}

// Wholly on screen: not clipped by a scroll area or by the window's edge.
bool whollyVisible(const QWidget *widget)
{
    // visibleRegion() is in the widget's own coordinates and shrinks where a parent clips it. A
    // tile 80 pixels high with 30 scrolled away has a bounding rectangle 50 high, which differs
    // from its rect().
    return widget->isVisible() && widget->visibleRegion().boundingRect() == widget->rect()
        && widget->window()->rect().contains(
            QRect(widget->mapTo(widget->window(), QPoint()), widget->size()));
}

// A change of columns can take a pass or two of the event loop to reach the window's layout.
void settle()
{
    QTest::qWait(20);
}

// Climbs from the tile through its parents, among them the area's contents and viewport, to the
// nearest enclosing scroll area; null if there is none.
QScrollArea *scrollAreaOf(QWidget *tile)
{
    for (QWidget *parent = tile->parentWidget(); parent; parent = parent->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(parent))
            return area;
    return nullptr;
}

} // namespace

class TestLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void largeCatalogueFitsSmallScreens();
    void everyTileCanBeScrolledIntoView_data();
    void everyTileCanBeScrolledIntoView();
    void tilesFlowIntoColumns_data();
    void tilesFlowIntoColumns();
    void widerWindowHoldsMoreProducts();
    void rebuiltPanelFlowsAgain();
    void exampleFitsInitialSize();

private:
    QWidget *openWindow(const QSize &size);
    // Looks the layout up by object name in the open window, so it must be called after
    // openWindow; between tests the window is null.
    QLayout *layout(const char *name) const
    {
        return window->findChild<QLayout *>(QLatin1String(name));
    }

    DialogGuard noDialog;
    TempConfig large;
    // Set by openWindow and deleted by cleanup. A test opens one window at most, since a second
    // would overwrite the pointer to the first.
    MainWindow *window = nullptr;
};

void TestLayout::initTestCase()
{
    // The sizes below are measured with 12 pt text, the default of Qt 5's offscreen
    // platform; Qt 6's is 9 pt, at which twelve payment tiles fit without scrolling.
    QFont font = QApplication::font();
    font.setPointSize(12);
    QApplication::setFont(font);
    large.writeSettings(
        {{QStringLiteral("products"), products(60)}, {QStringLiteral("payList"), payments(12)}});
    // Twenty files of each prefix; largeCatalogueFitsSmallScreens expects them back as twenty
    // tiles in each of the two request panels.
    for (int i = 0; i < 20; ++i) {
        large.writeFile(QStringLiteral("ReqPOS_查询%1.json").arg(i), "{}");
        large.writeFile(QStringLiteral("ReqData_保存%1.json").arg(i), "{}");
    }
    large.use();
}

void TestLayout::init()
{
    noDialog.arm();
}

void TestLayout::cleanup()
{
    // Deleted while the guard is still armed, so a dialog raised during destruction counts as
    // well. After a test that failed before opening a window this deletes null, which does
    // nothing.
    delete window;
    window = nullptr;
    const QString dialogs = noDialog.disarm();
    QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs));
}

QWidget *TestLayout::openWindow(const QSize &size)
{
    window = new MainWindow;
    window->resize(size);
    window->show();
    // QVERIFY cannot be used here, as it returns without a value. Null makes the caller's QVERIFY
    // fail instead, and the member is already set, so cleanup still deletes the window.
    if (!QTest::qWaitForWindowExposed(window))
        return nullptr;
    settle();
    return window;
}

void TestLayout::largeCatalogueFitsSmallScreens()
{
    QVERIFY(openWindow(QSize(967, 670)));
    QCOMPARE(layout("productLayout")->count(), 60);
    QCOMPARE(layout("payListLayout")->count(), 12);
    QCOMPARE(layout("reqPos_btns_widget")->count(), 20);
    QCOMPARE(layout("reqData_btns_widget")->count(), 20);
    // Takes the larger of the layout's demand and the explicitly set minimum in each direction: a
    // hint of 800 x 620 and a set minimum of 967 x 500 count as 967 x 620, which is too high.
    const QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize());
    QVERIFY2(
        minimum.width() <= 1000 && minimum.height() <= 600,
        qPrintable(QStringLiteral("minimum %1 x %2").arg(minimum.width()).arg(minimum.height())));

    // At that smallest size the bottom buttons and the status bar are still there.
    window->resize(1000, 600);
    settle();
    // Qt raises a size below the minimum to that minimum, so an unchanged size shows that the
    // window really accepts 1000 x 600.
    QCOMPARE(window->size(), QSize(1000, 600));
    for (const char *name : {"btn_reset", "btn_resetTransId", "btn_clear"})
        QVERIFY2(whollyVisible(window->findChild<QPushButton *>(QLatin1String(name))), name);
    QVERIFY(whollyVisible(window->findChild<QWidget *>(QStringLiteral("label_member"))));
}

void TestLayout::everyTileCanBeScrolledIntoView_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<int>("tab");
    QTest::newRow("products") << "productLayout" << 0;
    QTest::newRow("payments") << "payListLayout" << 0;
    QTest::newRow("ReqPOS") << "reqPos_btns_widget" << 0;
    QTest::newRow("ReqData") << "reqData_btns_widget" << 1;
}

void TestLayout::everyTileCanBeScrolledIntoView()
{
    QFETCH(QString, panel);
    QFETCH(int, tab);
    QVERIFY(openWindow(QSize(1000, 600)));
    // Tiles on a page that is not shown are invisible whatever the scroll position, so the panel's
    // page comes to the front first.
    window->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(tab);
    settle();
    const QList<QWidget *> row = tiles(window->findChild<QLayout *>(panel));
    // The last tile has to start out of sight; otherwise the loop could pass without any
    // scrolling.
    QVERIFY(!whollyVisible(row.last()));
    for (QWidget *tile : row) {
        QScrollArea *area = scrollAreaOf(tile);
        QVERIFY(area);
        // Margins of 0 scroll no further than the tile itself needs.
        area->ensureWidgetVisible(tile, 0, 0);
        QVERIFY2(whollyVisible(tile), qPrintable(panel + QString::number(row.indexOf(tile))));
    }
}

void TestLayout::tilesFlowIntoColumns_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<int>("width");
    QTest::newRow("products, narrow") << "productLayout" << 967;
    QTest::newRow("products, wide") << "productLayout" << 1366;
    QTest::newRow("payments, narrow") << "payListLayout" << 967;
    QTest::newRow("payments, wide") << "payListLayout" << 1366;
}

void TestLayout::tilesFlowIntoColumns()
{
    QFETCH(QString, panel);
    QFETCH(int, width);
    QVERIFY(openWindow(QSize(width, 700)));
    auto *grid = window->findChild<QGridLayout *>(panel);
    const QList<QWidget *> row = tiles(grid);
    const QWidget *viewport = scrollAreaOf(row.first())->viewport();
    // The first tile gives the measures for the whole grid; the loop below then holds all others
    // to them.
    const int tileWidth = row.first()->width();
    const int spacing = grid->horizontalSpacing();
    const int left = row.first()->x();
    QCOMPARE(left, grid->contentsMargins().left());

    // Catalogue order, left to right and then down; every column fits and one more would not.
    int columns = 0;
    while (columns < row.size() && row.at(columns)->y() == row.first()->y())
        ++columns;
    const int room
        = viewport->width() - grid->contentsMargins().left() - grid->contentsMargins().right();
    // n columns need n tile widths and n - 1 gaps. With tiles of 120, gaps of 6 and room for 500,
    // four take 498 and fit, while five would take 624. A single column is accepted even where the
    // tile is wider than the room.
    QVERIFY(columns == 1 || columns * tileWidth + (columns - 1) * spacing <= room);
    QVERIFY((columns + 1) * tileWidth + columns * spacing > room);
    for (int i = 0; i < row.size(); ++i) {
        // Index to cell: with four columns, tile 6 stands in column 6 % 4 = 2 and row 6 / 4 = 1.
        QCOMPARE(row.at(i)->x(), left + (i % columns) * (tileWidth + spacing));
        QCOMPARE(row.at(i)->y(),
                 row.first()->y()
                     + (i / columns) * (row.first()->height() + grid->verticalSpacing()));
    }
    QCOMPARE(qobject_cast<TileFlowArea *>(scrollAreaOf(row.first()))->columns(), columns);
}

void TestLayout::widerWindowHoldsMoreProducts()
{
    QVERIFY(openWindow(QSize(967, 670)));
    auto *area = window->findChild<TileFlowArea *>(QStringLiteral("productScrollArea"));
    const int narrow = area->columns();
    // The same window grows here, so the existing tiles have to be arranged anew, unlike in
    // tilesFlowIntoColumns, where each width gets a new window.
    window->resize(1366, 670);
    settle();
    QVERIFY2(area->columns() > narrow, qPrintable(QString::number(narrow)));
    const QList<QWidget *> row = tiles(layout("productLayout"));
    // Counting from 0, the tile at index columns() is the first of the second row.
    QCOMPARE(row.at(area->columns())->x(), row.first()->x());
    QVERIFY(row.at(area->columns())->y() > row.first()->y());
}

void TestLayout::rebuiltPanelFlowsAgain()
{
    TempConfig few;
    few.writeSettings({{QStringLiteral("products"), products(5)}});
    QVERIFY(openWindow(QSize(1366, 700)));
    // The window was built from the 60 products; the smaller catalogue has to be current before
    // the panel is rebuilt.
    few.use();
    // Called by name through the meta-object. If the name no longer resolved, the 60 tiles would
    // stay and the size check below would fail.
    QMetaObject::invokeMethod(window, "onInitWnd");
    settle();
    const QList<QWidget *> row = tiles(layout("productLayout"));
    QCOMPARE(row.size(), 5);
    QCOMPARE(row.at(1)->y(), row.at(0)->y());
    QVERIFY(row.at(1)->x() > row.at(0)->x());
    large.use();
}

void TestLayout::exampleFitsInitialSize()
{
    Setting::useSettingDir(QStringLiteral(POS_EXAMPLE_DIR));
    Setting::loadSettings();
    QVERIFY(openWindow(QSize(967, 670)));
    // Contents needing more room would have pushed the window beyond the size asked for.
    QCOMPARE(window->size(), QSize(967, 670));
    QList<QWidget *> shown = tiles(layout("payListLayout")) + tiles(layout("reqPos_btns_widget"));
    // Keeps the visibility loop from passing on panels that turned out empty.
    QVERIFY(shown.size() >= 6);
    for (const char *name : {"btn_reset", "btn_resetTransId", "btn_clear", "orderAmountLab",
                             "needAmountLab", "lineEdit_undisAmount"})
        shown << window->findChild<QWidget *>(QLatin1String(name));
    for (const QWidget *widget : shown)
        QVERIFY2(whollyVisible(widget), qPrintable(widget->objectName()));

    // The ReqData tiles are on the second page, so they are checked apart, after the first page's
    // widgets.
    window->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
    settle();
    for (const QWidget *tile : tiles(layout("reqData_btns_widget")))
        QVERIFY(whollyVisible(tile));
    large.use();
}

POS_TEST_MAIN(TestLayout)
#include "tst_layout.moc"
