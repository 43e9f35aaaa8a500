/*
 * Exercises a real main window: its widgets and layouts, the console's log entries, shortcuts,
 * dialogs, and the exchange history behind it. init builds a new window for each test row; cleanup
 * deletes it, puts the shared settings directory back in force and empties the session, because
 * Setting outlives the window. Functions ending in _data supply the rows for the test of the same
 * name. A test that expects a modal dialog queues its answer in a ModalScript before triggering
 * the action, and a guard armed in init must have nothing to report in cleanup.
 */
#include "dialogguard.h"
#include "exchangeevents.h"
#include "fakeservice.h"
#include "history.h"
#include "historymodel.h"
#include "historywindow.h"
#include "mainwindow.h"
#include "modalscript.h"
#include "tempconfig.h"
#include "testmain.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>

namespace {

// The console as appendLog used to write it, one HTML paragraph or plain
// append each: the reference for the console's own, cheaper appends.
void appendAsHtml(QTextEdit *edit, const QString &stamp, const QString &text, int level)
{
    // The stamp is passed in rather than read from the clock, since a second reading could differ
    // by milliseconds and make the two documents unequal.
    edit->append(QStringLiteral("<p style=\"font-family:verdana;color:blue\">%1</p>").arg(stamp));
    // Levels 1 to 3 are appended as HTML, so their text has to be escaped or its own tags would be
    // interpreted.
    const QString escaped = text.toHtmlEscaped();
    switch (level) {
    case 1:
        edit->append(QStringLiteral("<p style=\"font-family:verdana;color:red\">[Error] %1</p>")
                         .arg(escaped));
        break;
    case 2:
        edit->append(
            QStringLiteral("<p style=\"font-family:verdana;color:#FF00FF\">[Warning] %1</p>")
                .arg(escaped));
        break;
    case 3:
        edit->append(QStringLiteral("<p style=\"font-family:verdana;color:black\">[Debug] %1</p>")
                         .arg(escaped));
        break;
    default:
        // The text goes in unescaped and QTextEdit::append decides whether it is rich text.
        // "<b>bold</b>" therefore comes out bold at level 4, while at level 1 the tags stay
        // readable.
        edit->append(text);
    }
}

// Every block's text, block format and block char format, and every
// fragment's text and char format; empty when the two documents agree.
QString documentDifference(const QTextDocument *actual, const QTextDocument *expected)
{
    // With equal block counts established here, the loop below can test only the actual block for
    // validity while stepping through both documents.
    if (actual->blockCount() != expected->blockCount())
        return QStringLiteral("%1 blocks, expected %2")
            .arg(actual->blockCount())
            .arg(expected->blockCount());
    for (QTextBlock a = actual->begin(), e = expected->begin(); a.isValid();
         a = a.next(), e = e.next()) {
        // Each message starts with the block number and the expected text, so a failure can be
        // placed without dumping both documents.
        const QString where
            = QStringLiteral("block %1 \"%2\": ").arg(a.blockNumber()).arg(e.text());
        if (a.text() != e.text())
            return where + QStringLiteral("text \"%1\"").arg(a.text());
        if (a.blockFormat() != e.blockFormat())
            return where + QStringLiteral("block format");
        if (a.charFormat() != e.charFormat())
            return where + QStringLiteral("block char format");
        // A fragment is a run of characters sharing one format, so walking fragments finds a
        // colour or weight change inside a line, which comparing the block's text would miss.
        QTextBlock::iterator af = a.begin();
        QTextBlock::iterator ef = e.begin();
        for (; !af.atEnd() && !ef.atEnd(); ++af, ++ef) {
            if (af.fragment().text() != ef.fragment().text())
                return where + QStringLiteral("fragment \"%1\"").arg(af.fragment().text());
            if (af.fragment().charFormat() != ef.fragment().charFormat())
                return where + QStringLiteral("char format of \"%1\"").arg(ef.fragment().text());
        }
        // The loop above stops at the shorter block. If either iterator still has fragments left,
        // one block is split into more runs than the other.
        if (!af.atEnd() || !ef.atEnd())
            return where + QStringLiteral("fragment count");
    }
    return QString();
}

} // namespace

// Qt Test calls init and cleanup around each data row as well as each plain test, so no row sees
// widgets changed by another. What does carry over is Setting, the session and the history store,
// and tests must either restore these or use data that tells their own run apart.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowProperties();
    void opensWhateverTheSettings_data();
    void opensWhateverTheSettings();
    void widgetTree_data();
    void widgetTree();
    void layoutGeometry_data();
    void layoutGeometry();
    void furniture();
    void initialState();

    void appendLogAddsStampAndMessage_data();
    void appendLogAddsStampAndMessage();
    void consoleMatchesTheHtmlAppend_data();
    void consoleMatchesTheHtmlAppend();
    void consoleFollowsNewEntriesFromTheBottom_data();
    void consoleFollowsNewEntriesFromTheBottom();
    void markupFromOutsideShowsLiterally();
    void filteredRecordsReachConsole();
    void clearEmptiesConsole();
    void settingDialogRebuildsOnlyWhenAccepted_data();
    void settingDialogRebuildsOnlyWhenAccepted();
    void panelsScroll_data();
    void panelsScroll();
    void panelMinimumsSurviveTheFlow();
    void fixedPitchEditors();
    void toolTipsShowShortcuts_data();
    void toolTipsShowShortcuts();
    void clearShortcutEmptiesConsole();
    void rawTabShortcutsPressButtons_data();
    void rawTabShortcutsPressButtons();
    void preferencesShortcutOpensSettings();
    void toolBarActionsWork();

    void announcedBeforeTheHistoryOpensIsRecorded_data();
    void announcedBeforeTheHistoryOpensIsRecorded();
    void exchangeAtOnceAfterShowIsRecorded();
    void historyWindowOpensTheStore();
    void sessionViewOpensWithTheSession();
    void settingDialogOpensWithTheSettings();

private:
    // Armed in init and disarmed in cleanup, where any text it returns fails the test.
    DialogGuard noDialog;
    // Looks the console up by object name on each call instead of keeping a pointer, because the
    // window it belongs to is replaced for every row.
    QTextEdit *console() const { return window->findChild<QTextEdit *>(QStringLiteral("console")); }

    TempConfig config;
    MainWindow *window = nullptr;
    // The date as yyyyMMdd just before the window is constructed. initialState accepts this date
    // or the one after construction: a window begun on 20240131 and finished past midnight may
    // carry 20240131 or 20240201.
    QString dayBeforeWindow;
};

void TestMainWindow::initTestCase()
{
    // The operator id shows up again as the prefix of trans_id and in the setting dialog, so
    // initialState and settingDialogOpensWithTheSettings depend on "op1". No products or payments
    // are listed, which keeps those panels empty at the start.
    config.writeSettings({{QStringLiteral("Log"), QJsonObject {{QStringLiteral("Level"), 2}}},
                          {QStringLiteral("operator_id"), QStringLiteral("op1")}});
    config.use();
    // Reading the level now fixes it at 2 for the whole process. Later tests switch to directories
    // that configure no level, and filteredRecordsReachConsole still counts on 2.
    QCOMPARE(Setting::logLevel(), 2);
}

void TestMainWindow::init()
{
    // Armed before the window is constructed, so that a dialog opened during construction is
    // noticed too.
    noDialog.arm();
    dayBeforeWindow = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    window = new MainWindow;
}

// Restored here rather than at the end of a test, so a failed check cannot
// leave another directory or session behind for the next test.
void TestMainWindow::cleanup()
{
    // The window goes first, so that it no longer exists when the settings and session it used are
    // changed beneath it.
    delete window;
    window = nullptr;
    config.use();
    // Without this, amounts or payments stored by one test would still be in the session when the
    // next window starts, and initialState requires them to be absent.
    Setting::session()->clear();
    const QString dialogs = noDialog.disarm();
    // Checked last because a failing QVERIFY2 returns from the function at once, which would skip
    // any restoring placed after it.
    QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs));
}

void TestMainWindow::windowProperties()
{
    QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
    // The window has not been shown at this point, so this is the size it was built with and not
    // one a window manager has adjusted.
    QCOMPARE(window->size(), QSize(967, 670));
    QCOMPARE(window->windowTitle(), QStringLiteral("Lumora测试POS"));
    QCOMPARE(
        window->styleSheet(),
        QStringLiteral(
            "ProductWidget, PayWidget {\n\tborder: 2 solid;\n\tborder-color: rgb(0, 170, 255);\n"
            "\tcolor: rgb(85, 255, 255);\n\tbackground-color: rgb(170, 255, 255);\n}"));
}

void TestMainWindow::opensWhateverTheSettings_data()
{
    QTest::addColumn<QByteArray>("content");
    // A default-constructed QByteArray is null, which the test reads as an instruction to write no
    // settings file at all. The other rows are not null and do write one.
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("not json") << QByteArray("{\"products\": [");
    QTest::newRow("array") << QByteArray("[{\"pro_id\": \"1\"}]");
    // The length is given explicitly because the data ends in two zero bytes; without it the array
    // would stop at the first of them and hold 8 bytes instead of 10.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\x00\x00", 10);
    // This is well-formed JSON, but products is a string and payList an object where arrays
    // belong, so the test expects both panels to stay empty.
    QTest::newRow("wrong types") << QByteArray(R"({"products": "many", "payList": {"pay_id": "1"},
        "Log": [2], "ip": 1, "port": "8080", "NeedSocketHeader": "true", "WaitReadTime": "5",
        "pos_id": 3, "store_id": null, "operator_id": ["op"]})");
    // Here both values are arrays, and each element takes a place in its panel whatever its type:
    // null, 1, "x", [] and one object make 5 products, and true and one object make 2 payments.
    QTest::newRow("wrong element types")
        << QByteArray(R"({"products": [null, 1, "x", [], {"pro_price": "9"}],
        "payList": [true, {"pay_name": 5, "req_pay": 7}]})");
}

void TestMainWindow::opensWhateverTheSettings()
{
    QFETCH(QByteArray, content);
    TempConfig bad;
    if (!content.isNull())
        QVERIFY(bad.writeFile(QStringLiteral("settings.json"), content));
    bad.use();
    // The settings read earlier are emptied first. If loading the bad file yields nothing, the
    // window then meets really empty settings and not the values left from config.
    Setting::settings() = QJsonObject();
    Setting::loadSettings();

    // The window from init was constructed while config was in force, so a second one is needed to
    // start under the bad settings.
    MainWindow opened;
    opened.show();
    QVERIFY(QTest::qWaitForWindowExposed(&opened));
    auto *products = opened.findChild<QGridLayout *>(QStringLiteral("productLayout"));
    auto *payments = opened.findChild<QGridLayout *>(QStringLiteral("payListLayout"));
    const bool elements = QTest::currentDataTag() == QLatin1String("wrong element types");
    QCOMPARE(products->count(), elements ? 5 : 0);
    QCOMPARE(payments->count(), elements ? 2 : 0);
    // None of these settings holds an operator id as a string, so the id is 14 bare digits. The
    // window from init gave the session an id starting with "op1", so a match also shows that the
    // new window stored its own.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{14}$"))
                .match(Setting::session()->value(QStringLiteral("trans_id")).toString())
                .hasMatch());
}

void TestMainWindow::widgetTree_data()
{
    // Qt Test turns a const char * streamed into a row into a QString, so the literals below fit
    // these QString columns.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QString>("text");

    QTest::newRow("centralWidget") << "centralWidget"
                                   << "QWidget"
                                   << "MainWindow"
                                   << "";
    QTest::newRow("tabWidget") << "tabWidget"
                               << "QTabWidget"
                               << "centralWidget"
                               << "";
    QTest::newRow("console") << "console"
                             << "QTextEdit"
                             << "centralWidget"
                             << "";
    QTest::newRow("btn_reset") << "btn_reset"
                               << "QPushButton"
                               << "centralWidget"
                               << "重置";
    QTest::newRow("btn_resetTransId") << "btn_resetTransId"
                                      << "QPushButton"
                                      << "centralWidget"
                                      << "重置trans_id";
    QTest::newRow("btn_clear") << "btn_clear"
                               << "QPushButton"
                               << "centralWidget"
                               << "清空输出";
    QTest::newRow("proListWidget") << "proListWidget"
                                   << "QWidget"
                                   << "tab_pos"
                                   << "";
    QTest::newRow("orderAmountDescLab") << "orderAmountDescLab"
                                        << "QLabel"
                                        << "tab_pos"
                                        << "订单总额：";
    QTest::newRow("orderAmountLab") << "orderAmountLab"
                                    << "QLabel"
                                    << "tab_pos"
                                    << "0.00";
    QTest::newRow("lab_undisAmountDesc") << "lab_undisAmountDesc"
                                         << "QLabel"
                                         << "tab_pos"
                                         << "不可优惠金额：";
    QTest::newRow("lineEdit_undisAmount") << "lineEdit_undisAmount"
                                          << "QLineEdit"
                                          << "tab_pos"
                                          << "";
    QTest::newRow("needAmountDesLab") << "needAmountDesLab"
                                      << "QLabel"
                                      << "tab_pos"
                                      << "待付金额：";
    QTest::newRow("needAmountLab") << "needAmountLab"
                                   << "QLabel"
                                   << "tab_pos"
                                   << "0.00";
    QTest::newRow("payListWidget") << "payListWidget"
                                   << "QWidget"
                                   << "tab_pos"
                                   << "";
    QTest::newRow("textEdit_raw") << "textEdit_raw"
                                  << "QTextEdit"
                                  << "tab_raw"
                                  << "";
    QTest::newRow("btn_save_req") << "btn_save_req"
                                  << "QPushButton"
                                  << "tab_raw"
                                  << "保存";
    QTest::newRow("btn_send_raw") << "btn_send_raw"
                                  << "QPushButton"
                                  << "tab_raw"
                                  << "发送";
}

void TestMainWindow::widgetTree()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QString, text);

    QWidget *widget = window->findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    // Climbs through all ancestors instead of checking only the direct parent, because containers
    // may lie between. proListWidget, for example, is held by productScrollArea, so its direct
    // parent is that area's viewport, and the climb has to go on until it meets tab_pos.
    QWidget *ancestor = widget->parentWidget();
    while (ancestor && ancestor->objectName() != parentName)
        ancestor = ancestor->parentWidget();
    QVERIFY2(ancestor, qPrintable(name + " is not inside " + parentName));
    // Only labels, push buttons and line edits have their text compared. For plain widgets, the
    // tab widget and the text editors the text column has no effect.
    if (auto *label = qobject_cast<QLabel *>(widget))
        QCOMPARE(label->text(), text);
    else if (auto *button = qobject_cast<QPushButton *>(widget))
        QCOMPARE(button->text(), text);
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        QCOMPARE(edit->text(), text);
    QCOMPARE(widget->isEnabled(), true);
}

void TestMainWindow::layoutGeometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("margin");

    // A margin of -1 marks a nested layout, whose margins the form leaves at 0.
    QTest::newRow("verticalLayout_5") << "verticalLayout_5"
                                      << "QVBoxLayout" << 6 << 11;
    QTest::newRow("horizontalLayout_5") << "horizontalLayout_5"
                                        << "QHBoxLayout" << 6 << -1;
    QTest::newRow("horizontalLayout_9") << "horizontalLayout_9"
                                        << "QHBoxLayout" << 6 << -1;
    QTest::newRow("verticalLayout_2") << "verticalLayout_2"
                                      << "QVBoxLayout" << 6 << 11;
    QTest::newRow("horizontalLayout_4") << "horizontalLayout_4"
                                        << "QHBoxLayout" << 6 << -1;
    QTest::newRow("productLayout") << "productLayout"
                                   << "QGridLayout" << 0 << 11;
    QTest::newRow("verticalLayout") << "verticalLayout"
                                    << "QVBoxLayout" << 0 << -1;
    QTest::newRow("horizontalLayout") << "horizontalLayout"
                                      << "QHBoxLayout" << 0 << -1;
    QTest::newRow("horizontalLayout_2") << "horizontalLayout_2"
                                        << "QHBoxLayout" << 0 << -1;
    QTest::newRow("payListLayout") << "payListLayout"
                                   << "QGridLayout" << 6 << 11;
    // A QHBoxLayout despite the ending of its name, as is reqData_btns_widget below; the widgets
    // that hold these rows are looked up under other names in panelsScroll.
    QTest::newRow("reqPos_btns_widget") << "reqPos_btns_widget"
                                        << "QHBoxLayout" << 10 << -1;
    QTest::newRow("verticalLayout_3") << "verticalLayout_3"
                                      << "QVBoxLayout" << 6 << 11;
    QTest::newRow("horizontalLayout_6") << "horizontalLayout_6"
                                        << "QHBoxLayout" << 6 << -1;
    QTest::newRow("verticalLayout_4") << "verticalLayout_4"
                                      << "QVBoxLayout" << 6 << -1;
    QTest::newRow("reqData_btns_widget") << "reqData_btns_widget"
                                         << "QHBoxLayout" << 6 << -1;
    QTest::newRow("horizontalLayout_8") << "horizontalLayout_8"
                                        << "QHBoxLayout" << 6 << -1;
}

void TestMainWindow::layoutGeometry()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(int, spacing);
    QFETCH(int, margin);

    QLayout *layout = window->findChild<QLayout *>(name);
    QVERIFY(layout);
    QCOMPARE(QString::fromLatin1(layout->metaObject()->className()), className);
    QCOMPARE(layout->spacing(), spacing);
    // A margin of 11 stands for 11 on all four sides. A negative one selects the comparison with
    // QMargins(), which is 0 on each side.
    if (margin >= 0)
        QCOMPARE(layout->contentsMargins(), QMargins(margin, margin, margin, margin));
    else
        QCOMPARE(layout->contentsMargins(), QMargins());
    // These layouts take their contents from the settings directory, so under the bare settings of
    // initTestCase they have to be empty. settingDialogRebuildsOnlyWhenAccepted shows
    // productLayout and reqData_btns_widget being filled.
    const QStringList panels {QStringLiteral("productLayout"), QStringLiteral("payListLayout"),
                              QStringLiteral("reqPos_btns_widget"),
                              QStringLiteral("reqData_btns_widget")};
    if (panels.contains(name))
        QCOMPARE(layout->count(), 0);
}

void TestMainWindow::furniture()
{
    auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->widget(0)->objectName(), QStringLiteral("tab_pos"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("模拟POS"));
    QCOMPARE(tabs->widget(1)->objectName(), QStringLiteral("tab_raw"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("原始数据"));

    QVERIFY(console()->isReadOnly());
    QCOMPARE(console()->maximumWidth(), 300);
    QCOMPARE(console()->minimumSize(), QSize(0, 0));
    QCOMPARE(console()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(!window->findChild<QTextEdit *>(QStringLiteral("textEdit_raw"))->isReadOnly());
    QCOMPARE(window->findChild<QWidget *>(QStringLiteral("proListWidget"))->minimumWidth(), 100);
    QCOMPARE(window->findChild<QWidget *>(QStringLiteral("payListWidget"))->minimumHeight(), 50);
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("orderAmountLab"))->maximumHeight(), 20);

    QCOMPARE(window->menuBar()->objectName(), QStringLiteral("menuBar"));
    auto *menu = window->findChild<QMenu *>(QStringLiteral("menu"));
    QVERIFY(menu);
    QCOMPARE(menu->title(), QStringLiteral("选项"));
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions().at(0)->objectName(), QStringLiteral("action_setting"));
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("设置"));
    QCOMPARE(menu->actions().at(1)->objectName(), QStringLiteral("action_history"));
    QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("历史"));
    QCOMPARE(menu->actions().at(1)->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
    // Name and text are joined so that one comparison covers which actions the tool bar has, what
    // they are called and their order. The order matters to toolBarActionsWork, which triggers the
    // actions at positions 1 and 2.
    QStringList tools;
    for (const QAction *action :
         window->findChild<QToolBar *>(QStringLiteral("mainToolBar"))->actions())
        tools << action->objectName() + QLatin1Char(' ') + action->text();
    QCOMPARE(tools,
             QStringList(
                 {QStringLiteral("action_setting 设置"), QStringLiteral("action_session 会话变量"),
                  QStringLiteral("action_clear 清空输出"), QStringLiteral("action_history 历史"),
                  QStringLiteral("action_scenario 场景")}));
    QCOMPARE(window->toolBarArea(window->findChild<QToolBar *>(QStringLiteral("mainToolBar"))),
             Qt::TopToolBarArea);
    QCOMPARE(window->statusBar()->objectName(), QStringLiteral("statusBar"));
}

void TestMainWindow::initialState()
{
    // A reference to the live session, not a copy, holding what the window from init put there.
    const QMap<QString, QVariant> &session = *Setting::session();
    // Midnight may pass while the window is made.
    const QString dayAfterWindow = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    const QString businessDate = session.value(QStringLiteral("business_date")).toString();
    QVERIFY2(businessDate == dayBeforeWindow || businessDate == dayAfterWindow,
             qPrintable(businessDate));
    QVERIFY(QRegularExpression(QStringLiteral("^op1\\d{14}$"))
                .match(session.value(QStringLiteral("trans_id")).toString())
                .hasMatch());
    // Both keys must be absent right after construction, which holds only because cleanup emptied
    // the session after the preceding test.
    QVERIFY(!session.contains(QStringLiteral("order_amount")));
    QVERIFY(!session.contains(QStringLiteral("pay_ids")));
    QVERIFY(console()->toPlainText().isEmpty());
}

void TestMainWindow::appendLogAddsStampAndMessage_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("error") << 1 << "[Error] lost" << QColor(Qt::red);
    QTest::newRow("warning") << 2 << "[Warning] lost" << QColor(0xFF, 0x00, 0xFF);
    QTest::newRow("debug") << 3 << "[Debug] lost" << QColor(Qt::black);
    // An invalid QColor marks a level that gets no colour of its own; levels outside 1 to 3 also
    // get no prefix.
    QTest::newRow("plain 4") << 4 << "lost" << QColor();
    QTest::newRow("plain 0") << 0 << "lost" << QColor();
    QTest::newRow("plain negative") << -1 << "lost" << QColor();
}

void TestMainWindow::appendLogAddsStampAndMessage()
{
    QFETCH(int, level);
    QFETCH(QString, shown);
    QFETCH(QColor, colour);

    // An empty document already has one block, which the first entry fills, so that entry would
    // raise the count by only 1. With this one in place the count is 2, and the entry under test
    // takes it to 4.
    window->appendLog(QStringLiteral("first"), 4);
    const int before = console()->document()->blockCount();
    window->appendLog(QStringLiteral("lost"), level);
    QTextDocument *document = console()->document();
    QCOMPARE(document->blockCount(), before + 2);

    // Block numbers start at 0, so the old count is the number of the first new block: with 2
    // blocks before, the stamp is block 2 and the message block 3.
    const QTextBlock stamp = document->findBlockByNumber(before);
    QVERIFY(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
            .match(stamp.text())
            .hasMatch());
    QCOMPARE(stamp.begin().fragment().charFormat().foreground().color(), QColor(Qt::blue));

    const QTextBlock message = document->lastBlock();
    QCOMPARE(message.text(), shown);
    const QTextCharFormat format = message.begin().fragment().charFormat();
    // For an uncoloured level it is not enough that the text looks black. The format must carry no
    // foreground at all, so that the blue of the stamp or the colour of an earlier message has not
    // leaked into it.
    if (colour.isValid())
        QCOMPARE(format.foreground().color(), colour);
    else
        QVERIFY(!format.hasProperty(QTextFormat::ForegroundBrush));
}

// Where the operator's cursor is decides the formats an append gives its
// new block, so each row moves it, in both consoles alike, part way through.
void TestMainWindow::consoleMatchesTheHtmlAppend_data()
{
    // The value tells the test what to do with the cursor before entry 3; "cleared" empties both
    // editors instead.
    QTest::addColumn<QString>("cursor");
    QTest::newRow("untouched") << "untouched";
    QTest::newRow("in a stamp") << "in a stamp";
    QTest::newRow("in bold markup") << "in bold markup";
    QTest::newRow("in an error") << "in an error";
    QTest::newRow("selection") << "selection";
    QTest::newRow("at the end") << "at the end";
    QTest::newRow("cleared") << "cleared";
}

void TestMainWindow::consoleMatchesTheHtmlAppend()
{
    QFETCH(QString, cursor);
    QTextEdit reference;
    reference.setReadOnly(true);
    reference.setUndoRedoEnabled(false);
    reference.setFont(console()->font());
    // The entries mix plain text, markup, tabs, repeated spaces, both kinds of line break and
    // empty messages over levels 0 to 4. Entries 1 and 2 must keep the word "bold" and entry 0
    // must not contain it, since the cursor positions below are found by searching for it.
    const QVector<QPair<QString, int>> entries = {
        {QStringLiteral("Send Data: \n{\n    \"statusCode\": \"0000\"\n}"), 4},
        {QStringLiteral("reply <b>bold</b> & \"quoted\""), 1},
        {QStringLiteral("<b>bold</b> markup at level four"), 4},
        {QStringLiteral("  spaced\ttext "), 2},
        {QStringLiteral("支付失败\r\n第二行"), 3},
        {QString(), 4},
        {QStringLiteral("Recv Data: \n{\r\n}"), 0},
        {QString(), 1},
        {QStringLiteral("/* block */ QString \"x\" call()"), 4},
    };
    for (int i = 0; i < entries.size(); ++i) {
        // By now entries 0 to 2 are in both editors, so the searches succeed, and the six entries
        // that follow are appended with the cursor in its new place.
        if (i == 3) {
            for (QTextEdit *edit : {console(), &reference}) {
                QTextCursor moved(edit->document());
                // A successful search returns a cursor that selects the match, with position() at
                // its end. This first match is the escaped one in the level 1 entry; searching on
                // from it finds the word rendered bold at level 4, and one position back from its
                // end lies inside that word.
                const QTextCursor found = edit->document()->find(QStringLiteral("bold"));
                // Position 3 falls within the first block, which is a stamp. For "selection" the
                // anchor stays at the document start where the new cursor began, and the end is
                // put two characters before the first "bold", so the selection spans several
                // blocks of different formats.
                if (cursor == QLatin1String("in a stamp"))
                    moved.setPosition(3);
                else if (cursor == QLatin1String("in bold markup"))
                    moved.setPosition(
                        edit->document()->find(QStringLiteral("bold"), found).position() - 1);
                else if (cursor == QLatin1String("in an error"))
                    moved.setPosition(found.position());
                else if (cursor == QLatin1String("selection"))
                    moved.setPosition(found.position() - 6, QTextCursor::KeepAnchor);
                else if (cursor == QLatin1String("at the end"))
                    moved.movePosition(QTextCursor::End);
                // After clearing, the moved cursor is not applied, so the editor keeps the cursor
                // clear() left it with. "untouched" does nothing in either branch.
                if (cursor == QLatin1String("cleared"))
                    edit->clear();
                else if (cursor != QLatin1String("untouched"))
                    edit->setTextCursor(moved);
            }
        }
        QTextDocument *document = console()->document();
        // Says where the next stamp will land. An empty document still counts one block, which the
        // append fills, hence 0; otherwise the stamp opens a new block whose number equals the
        // present count. It must be worked out before appendLog changes the count.
        const int stampBlock = document->isEmpty() ? 0 : document->blockCount();
        // The window has to append first, because its stamp is then read back from the console and
        // handed to the reference.
        window->appendLog(entries.at(i).first, entries.at(i).second);
        appendAsHtml(&reference, document->findBlockByNumber(stampBlock).text(),
                     entries.at(i).first, entries.at(i).second);
        // Comparing after each entry, not once at the end, makes the message name the first entry
        // where the two part.
        const QString difference = documentDifference(document, reference.document());
        QVERIFY2(difference.isEmpty(),
                 qPrintable(QStringLiteral("entry %1: %2").arg(i).arg(difference)));
        // The format at the cursor belongs to the editor and not to the document's blocks, so
        // documentDifference cannot see it.
        QVERIFY(console()->currentCharFormat() == reference.currentCharFormat());
    }
}

// New entries keep a console scrolled to its end in view, even after the
// console was narrowed and re-wrapped its text, but leave an operator who
// scrolled up to read where they are.
void TestMainWindow::consoleFollowsNewEntriesFromTheBottom_data()
{
    QTest::addColumn<bool>("narrowed");
    QTest::addColumn<bool>("scrolledUp");
    QTest::newRow("at the end") << false << false;
    QTest::newRow("narrowed at the end") << true << false;
    QTest::newRow("scrolled up") << false << true;
    QTest::newRow("narrowed, scrolled up") << true << true;
}

void TestMainWindow::consoleFollowsNewEntriesFromTheBottom()
{
    QFETCH(bool, narrowed);
    QFETCH(bool, scrolledUp);
    window->show();
    // The window has to be on screen, since the scroll bar's range depends on the text being laid
    // out at a real viewport size.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QScrollBar *bar = console()->verticalScrollBar();
    const QString words = QStringLiteral("a reply long enough to wrap at any width ").repeated(4);
    for (int i = 0; i < 200; ++i)
        window->appendLog(QStringLiteral("Recv Data: \n%1%2").arg(words).arg(i), 4);
    // Makes sure the text overflows the view. If it did not, value and maximum would both be 0 and
    // the comparisons below would hold without proving anything.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());

    if (scrolledUp)
        bar->setValue(bar->maximum() / 2);
    // Taken before the narrowing, so the scrolled-up rows require the position to survive both the
    // new wrapping and the new entry.
    const int before = bar->value();
    if (narrowed) {
        const int height = bar->maximum();
        console()->setFixedWidth(console()->width() - 60);
        // Taking 60 pixels off the width breaks the text into more lines, which raises the
        // maximum. The new layout may come only with later events, so it is waited for; appending
        // sooner would test the console before it had wrapped again.
        QTRY_VERIFY(bar->maximum() > height);
    }
    window->appendLog(QStringLiteral("one more"), 4);
    if (scrolledUp)
        QCOMPARE(bar->value(), before);
    else
        QCOMPARE(bar->value(), bar->maximum());
}

void TestMainWindow::markupFromOutsideShowsLiterally()
{
    window->appendLog(QStringLiteral("reply <b>bold</b> & <img src=\"x.png\">"), 1);
    const QTextBlock message = console()->document()->lastBlock();
    QCOMPARE(message.text(), QStringLiteral("[Error] reply <b>bold</b> & <img src=\"x.png\">"));
    // Interpreted markup would have split the message into fragments with a bold or an image
    // format, so each fragment is checked and not only the plain text.
    for (QTextBlock::iterator it = message.begin(); !it.atEnd(); ++it) {
        QCOMPARE(it.fragment().charFormat().foreground().color(), QColor(Qt::red));
        QVERIFY(it.fragment().charFormat().fontWeight() != QFont::Bold);
        QVERIFY(!it.fragment().charFormat().isImageFormat());
    }
}

void TestMainWindow::filteredRecordsReachConsole()
{
    // Goes through Setting::log instead of calling appendLog, so both the level filter and the
    // connection to the console are covered. With the level at 2 the warning passes and the level
    // 3 record is dropped.
    Setting::log({2, QStringLiteral("shown warning")});
    Setting::log({3, QStringLiteral("hidden debug")});
    const QString text = console()->toPlainText();
    QVERIFY(text.contains(QStringLiteral("[Warning] shown warning")));
    QVERIFY(!text.contains(QStringLiteral("hidden debug")));
}

void TestMainWindow::clearEmptiesConsole()
{
    window->appendLog(QStringLiteral("one"), 1);
    window->findChild<QPushButton *>(QStringLiteral("btn_clear"))->click();
    QVERIFY(console()->toPlainText().isEmpty());
    window->appendLog(QStringLiteral("two"), 4);
    QTextDocument *document = console()->document();
    // One block for the stamp and one for the message: an empty block left over from clearing
    // would make it 3.
    QCOMPARE(document->blockCount(), 2);
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-"))
                .match(document->firstBlock().text())
                .hasMatch());
    QCOMPARE(document->lastBlock().text(), QStringLiteral("two"));
}

void TestMainWindow::settingDialogRebuildsOnlyWhenAccepted_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("products");
    // The number also says whether a rebuild is expected: 2 matches the products in the other
    // directory, while 0 means that the panels stay as they were.
    QTest::newRow("save") << "btn_save" << 2;
    QTest::newRow("apply then quit") << "btn_apply" << 0;
}

void TestMainWindow::settingDialogRebuildsOnlyWhenAccepted()
{
    QFETCH(QString, button);
    QFETCH(int, products);

    TempConfig other;
    // This directory differs from config in its products, its operator id and its request file, so
    // a rebuild shows in the product panel, the request row and the transaction id.
    other.writeFile(QStringLiteral("settings.json"),
                    R"({"products": [{"pro_id": "1"}, {"pro_id": "2"}], "operator_id": "op2"})");
    other.writeFile(QStringLiteral("ReqData_x.json"), "{}");
    const QString transIdBefore = Setting::session()->value(QStringLiteral("trans_id")).toString();

    // The answer must be queued before the action is triggered, because the dialog is dealt with
    // inside trigger(); allAnswered() is checked right after it without waiting.
    ModalScript script;
    script.then([&](QWidget *dialog) {
        dialog->findChild<QComboBox *>(QStringLiteral("comboBox_settingDir"))
            ->setCurrentText(other.path());
        dialog->findChild<QPushButton *>(button)->click();
        // Saving closes the dialog by itself. Applying leaves it open, and it then has to be quit
        // or trigger() would not return.
        if (dialog->isVisible())
            dialog->findChild<QPushButton *>(QStringLiteral("btn_quit"))->click();
    });
    window->findChild<QAction *>(QStringLiteral("action_setting"))->trigger();
    QVERIFY(script.allAnswered());

    // The chosen directory is in force either way; only an accepted dialog rebuilds the panels.
    QCOMPARE(Setting::settingDir(), other.path());
    QCOMPARE(window->findChild<QGridLayout *>(QStringLiteral("productLayout"))->count(), products);
    // The directory has a single request file, ReqData_x.json, so a rebuild gives one item.
    QCOMPARE(window->findChild<QLayout *>(QStringLiteral("reqData_btns_widget"))->count(),
             products ? 1 : 0);
    const QString transId = Setting::session()->value(QStringLiteral("trans_id")).toString();
    QCOMPARE(transId.startsWith(QLatin1String("op2")), products != 0);
    // The prefix alone would not reveal a fresh id made for the same operator, so without a
    // rebuild the whole id must be unchanged.
    if (!products)
        QCOMPARE(transId, transIdBefore);
}

void TestMainWindow::panelsScroll_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("area");
    QTest::newRow("products") << "proListWidget"
                              << "productScrollArea";
    QTest::newRow("payments") << "payListWidget"
                              << "payScrollArea";
    QTest::newRow("ReqPOS") << "reqPosRow"
                            << "reqPosRowArea";
    QTest::newRow("ReqData") << "reqDataRow"
                             << "reqDataRowArea";
}

// The panels keep their names and layouts; each now sits in a scroll area of its own.
void TestMainWindow::panelsScroll()
{
    QFETCH(QString, panel);
    QFETCH(QString, area);
    auto *scroll = window->findChild<QScrollArea *>(area);
    QVERIFY(scroll);
    // Compares the widget itself and not just its name, so the panel found by name must be the
    // very one this area scrolls.
    QCOMPARE(scroll->widget(), window->findChild<QWidget *>(panel));
    // A resizable area stretches its panel to the available width; otherwise the panel would keep
    // its own size and not follow the window.
    QVERIFY(scroll->widgetResizable());
}

void TestMainWindow::panelMinimumsSurviveTheFlow()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Gives layout work that is queued on showing the window time to run. furniture checks the
    // same two minimums on a window never shown, so only this test would notice a layout pass
    // overwriting them.
    QTest::qWait(20);
    QCOMPARE(window->findChild<QWidget *>(QStringLiteral("proListWidget"))->minimumWidth(), 100);
    QCOMPARE(window->findChild<QWidget *>(QStringLiteral("payListWidget"))->minimumHeight(), 50);
}

void TestMainWindow::fixedPitchEditors()
{
    // QFontInfo describes the font the system actually chose, whereas QFont would only repeat what
    // was asked for.
    QVERIFY(QFontInfo(console()->font()).fixedPitch());
    QVERIFY(QFontInfo(window->findChild<QTextEdit *>(QStringLiteral("textEdit_raw"))->font())
                .fixedPitch());
}

void TestMainWindow::toolTipsShowShortcuts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tip");
    QTest::newRow("send") << "btn_send_raw"
                          << "发送编辑器中的请求";
    QTest::newRow("save") << "btn_save_req"
                          << "保存该请求";
    QTest::newRow("clear") << "action_clear"
                           << "清空输出窗口";
    QTest::newRow("settings") << "action_setting"
                              << "选择配置文件夹";
}

void TestMainWindow::toolTipsShowShortcuts()
{
    QFETCH(QString, name);
    QFETCH(QString, tip);
    // The rows mix push buttons and actions, whose nearest common base is QObject, so the shortcut
    // and tool tip are read as properties, which both kinds have under the same names.
    QObject *control = window->findChild<QObject *>(name);
    QVERIFY(control);
    const QKeySequence key = control->property("shortcut").value<QKeySequence>();
    QVERIFY(!key.isEmpty());
    // The key's spelling differs between platforms, so it is built from the shortcut itself. With
    // Ctrl+S on Windows or Linux, the save row expects "保存该请求 (Ctrl+S)".
    QCOMPARE(control->property("toolTip").toString(),
             QStringLiteral("%1 (%2)").arg(tip, key.toString(QKeySequence::NativeText)));
}

namespace {

void press(QWidget *widget, const QKeySequence &key)
{
    // Sends only the first key combination of the sequence, so the caller has to pass one that is
    // not empty; a binding made of several steps would not be completed.
    QTest::keySequence(widget, QKeySequence(key[0]));
}

} // namespace

void TestMainWindow::clearShortcutEmptiesConsole()
{
    window->show();
    // Being exposed is not enough here: Qt matches shortcuts against the active window, so the key
    // would be lost before activation.
    QVERIFY(QTest::qWaitForWindowActive(window));
    window->appendLog(QStringLiteral("one"), 4);
    // The key goes to the amount field on the POS tab, which shows that the shortcut works without
    // the console having focus.
    press(window->findChild<QLineEdit *>(QStringLiteral("lineEdit_undisAmount")),
          QKeySequence(QStringLiteral("Ctrl+L")));
    QVERIFY(console()->toPlainText().isEmpty());
}

void TestMainWindow::rawTabShortcutsPressButtons_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("button");
    QTest::newRow("send") << "Ctrl+Return"
                          << "btn_send_raw";
    QTest::newRow("save") << "Ctrl+S"
                          << "btn_save_req";
}

void TestMainWindow::rawTabShortcutsPressButtons()
{
    QFETCH(QString, key);
    QFETCH(QString, button);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto *editor = window->findChild<QTextEdit *>(QStringLiteral("textEdit_raw"));
    auto *target = window->findChild<QPushButton *>(button);
    QSignalSpy clicked(target, &QPushButton::clicked);

    // Only on the raw tab: the keys do nothing while the POS tab shows.
    press(window->findChild<QLineEdit *>(QStringLiteral("lineEdit_undisAmount")),
          QKeySequence(key));
    // Proving that nothing happens takes a fixed wait. A polling check for 0 would succeed at once
    // and miss a click that comes a moment later.
    QTest::qWait(300);
    QCOMPARE(clicked.count(), 0);

    window->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
    editor->setFocus();
    editor->setPlainText(QStringLiteral("{}"));
    // Saving opens a dialog, which this script rejects. It is queued for both rows, but only the
    // save row requires it to have been used.
    ModalScript script;
    script.then(ModalScript::reject());
    press(editor, QKeySequence(key));
    // The count is polled because the click may follow the key press with a delay.
    QTRY_COMPARE(clicked.count(), 1);
    // The key must act only as a shortcut: had the editor also handled Ctrl+Return, the text could
    // have gained a line break.
    QCOMPARE(editor->toPlainText(), QStringLiteral("{}"));
    if (button == QLatin1String("btn_save_req"))
        QTRY_VERIFY(script.allAnswered());
    else
        QVERIFY(console()->toPlainText().contains(QStringLiteral("Send Data")));
}

void TestMainWindow::preferencesShortcutOpensSettings()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));
    const QList<QKeySequence> keys
        = window->findChild<QAction *>(QStringLiteral("action_setting"))->shortcuts();
    const QList<QKeySequence> standard = QKeySequence::keyBindings(QKeySequence::Preferences);
    QVERIFY(!keys.isEmpty());
    // Some platforms define no standard key for preferences. There the list is empty and it is
    // enough that the action has some shortcut, which the check above ensures.
    if (!standard.isEmpty())
        QCOMPARE(keys, standard);
    QStringList seen;
    ModalScript script;
    script.then(ModalScript::inspect(&seen, ModalScript::reject()));
    press(window->findChild<QLineEdit *>(QStringLiteral("lineEdit_undisAmount")), keys.first());
    QTRY_VERIFY(script.allAnswered());
    // value(0) gives an empty string when nothing was recorded, so a missing dialog fails this
    // comparison where at(0) would go out of range.
    QCOMPARE(seen.value(0), QStringLiteral("Dialog"));
}

void TestMainWindow::toolBarActionsWork()
{
    auto *bar = window->findChild<QToolBar *>(QStringLiteral("mainToolBar"));
    window->appendLog(QStringLiteral("one"), 4);
    // Actions are taken by position, in the order furniture checks: 2 is action_clear and 1 is
    // action_session.
    bar->actions().at(2)->trigger();
    QVERIFY(console()->toPlainText().isEmpty());
    bar->actions().at(1)->trigger();
    QWidget *view = window->findChild<QWidget *>(QStringLiteral("SessionView"));
    QVERIFY(view && view->isVisible());
}

namespace {

// The newest row the history holds; an entry with id 0 when it holds none.
HistoryEntry newestRow(const History &history)
{
    // The default filter is used and only the first row is read, so the result rests on the query
    // returning the newest row first. The row supplies just the id, with which the full entry is
    // then fetched.
    QSqlQuery query = history.reader().select(HistoryFilter());
    if (!query.next())
        return HistoryEntry();
    return history.reader().entry(query.value(HistoryReader::Id).toLongLong());
}

} // namespace

void TestMainWindow::announcedBeforeTheHistoryOpensIsRecorded_data()
{
    QTest::addColumn<bool>("windowFirst");
    QTest::newRow("history window once the store is ready") << false;
    QTest::newRow("history window before the store is ready") << true;
}

// The store opens once the first frame is drawn, which this window, neither
// shown nor given an event loop yet, is still waiting for; an exchange told
// meanwhile is kept, and the history window shows it, whether it opens
// before the store is ready or after.
void TestMainWindow::announcedBeforeTheHistoryOpensIsRecorded()
{
    QFETCH(bool, windowFirst);
    auto *history = window->findChild<History *>();
    QVERIFY(history);
    // An empty path is how a store that has not been opened yet shows itself;
    // historyWindowOpensTheStore sees the default path there once it is ready.
    QVERIFY(history->path().isEmpty());
    ExchangeRecord record;
    record.startMs = QDateTime::currentMSecsSinceEpoch();
    record.host = QStringLiteral("127.0.0.1");
    record.port = 9;
    // The row's flag is part of the payload, so a record left in the history by the other row
    // cannot be mistaken for this one.
    record.sent = QByteArray("{\"before\":\"opening\",\"windowFirst\":")
        + (windowFirst ? "true}" : "false}");
    record.outcome = ExchangeRecord::Outcome::ConnectFailed;
    // Both signals are emitted by hand, in the order of a real exchange, so no connection is
    // attempted and the history hears of the exchange only through ExchangeEvents.
    emit ExchangeEvents::instance()->exchangeStarted(record.host, record.port);
    emit ExchangeEvents::instance()->exchangeFinished(record);

    QAction *action = window->findChild<QAction *>(QStringLiteral("action_history"));
    if (windowFirst)
        action->trigger();
    // Polling runs the event loop, which gives the store its chance to open. The flush has to come
    // before the read, so that the exchange kept in the meantime is written when newestRow looks
    // for it.
    QTRY_VERIFY(history->isReady());
    history->flush();
    QCOMPARE(newestRow(*history).record.sent, record.sent);
    if (!windowFirst)
        action->trigger();
    auto *shown = window->findChild<HistoryWindow *>();
    QVERIFY(shown && shown->isVisible());
    // The model may fill after the window opens, so its row count is polled against the store's.
    // The check that follows rules out the two agreeing merely because both are 0.
    QTRY_COMPARE(shown->model()->rowCount(), int(history->reader().count()));
    QVERIFY(shown->model()->rowCount() > 0);
}

// Shown and sending at once, before its first frame is drawn: the exchange
// lands in the history all the same.
void TestMainWindow::exchangeAtOnceAfterShowIsRecorded()
{
    FakeService service;
    service.answer(R"({"statusCode":100})");
    // The service must be in the settings before the button is clicked; cleanup later puts config
    // back in force.
    service.pointSettingsHere();
    window->show();
    window->findChild<QTextEdit *>(QStringLiteral("textEdit_raw"))
        ->setPlainText(QStringLiteral("{\"at\":\"once\"}"));
    window->findChild<QPushButton *>(QStringLiteral("btn_send_raw"))->click();
    // Checked without waiting, so the request must have reached the service by the time click()
    // returns.
    QCOMPARE(service.requests(), QList<QByteArray>({"{\"at\":\"once\"}"}));

    auto *history = window->findChild<History *>();
    QTRY_VERIFY(history->isReady());
    history->flush();
    const HistoryEntry newest = newestRow(*history);
    QCOMPARE(newest.record.sent, QByteArray("{\"at\":\"once\"}"));
    QCOMPARE(newest.record.received, QByteArray(R"({"statusCode":100})"));
}

// A shown window that has not drawn its first frame yet leaves the store
// closed until the history window is asked for.
void TestMainWindow::historyWindowOpensTheStore()
{
    // With updates disabled the window can be exposed but paints nothing, which holds it in the
    // state before its first frame for as long as the test needs.
    window->setUpdatesEnabled(false);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *history = window->findChild<History *>();
    QVERIFY(history->path().isEmpty());
    window->findChild<QAction *>(QStringLiteral("action_history"))->trigger();
    QVERIFY(window->findChild<HistoryWindow *>()->isVisible());
    // The history window is visible at once, while the store may become ready only later, so the
    // former is checked directly and the latter polled.
    QTRY_VERIFY(history->isReady());
    QCOMPARE(history->path(), History::defaultPath());
}

void TestMainWindow::sessionViewOpensWithTheSession()
{
    // The view is made on demand, so finding it after the action shows that the action created it.
    QVERIFY(!window->findChild<QWidget *>(QStringLiteral("SessionView")));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->findChild<QAction *>(QStringLiteral("action_session"))->trigger();
    auto *table = window->findChild<QTableWidget *>(QStringLiteral("tableWidget_session"));
    QVERIFY(table && table->isVisible());
    QStringList keys;
    for (int row = 0; row < table->rowCount(); ++row)
        keys << table->item(row, 0)->text();
    QStringList expected = Setting::session()->keys();
    // Both lists are sorted because only the set of keys matters here, not the order of the
    // table's rows.
    keys.sort();
    expected.sort();
    QCOMPARE(keys, expected);
    // Rules out a match between two empty lists.
    QVERIFY(keys.contains(QStringLiteral("trans_id")));
}

void TestMainWindow::settingDialogOpensWithTheSettings()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QString shownDir;
    QString shownOperator;
    ModalScript script;
    // The callback only copies what the dialog shows, and the comparisons wait until it has
    // closed. A failing QCOMPARE inside the callback would return from the callback alone, leaving
    // the dialog open and the test running.
    script.then([&](QWidget *dialog) {
        shownDir
            = dialog->findChild<QComboBox *>(QStringLiteral("comboBox_settingDir"))->currentText();
        shownOperator
            = dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_operatorId"))->text();
        dialog->findChild<QPushButton *>(QStringLiteral("btn_quit"))->click();
    });
    window->findChild<QAction *>(QStringLiteral("action_setting"))->trigger();
    QVERIFY(script.allAnswered());
    QCOMPARE(shownDir, config.path());
    QCOMPARE(shownOperator, QStringLiteral("op1"));
}

POS_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
