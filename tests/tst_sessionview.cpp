/*
 * Checks the window that lists the session variables, and its add, edit and delete dialogs,
 * against the session map the register itself writes to. Each test or data row gets a cleared
 * session and a new main window, from which the view is opened by its action. Changes made from
 * outside go through publish, which writes the map and then notifies the view; changes made by the
 * operator go through a dialog answered by a script that is queued before the click opening it.
 * Results are then compared in the session and in the table, and at times also in an expanded
 * template. The guard armed in init must have seen no unexpected dialog by cleanup.
 */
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
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

namespace {

// The dialog holds both editors at once and hides the one that does not suit the type, so finding
// an editor does not mean that it is in use.
QPlainTextEdit *textEditor(QWidget *dialog)
{
    return dialog->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit_value"));
}

QLineEdit *numberEditor(QWidget *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_value"));
}

// The value as typed into whichever editor the dialog offers for its type.
QString typedValue(QWidget *dialog)
{
    // isHidden() tells whether the editor itself was hidden, whatever the state of the dialog
    // around it, which isVisible() would mix in.
    return textEditor(dialog)->isHidden() ? numberEditor(dialog)->text()
                                          : textEditor(dialog)->toPlainText();
}

void typeValue(QWidget *dialog, const QString &text)
{
    // setText() puts the text in without consulting a validator, so input such as "abc" does reach
    // the check behind the OK button.
    if (textEditor(dialog)->isHidden())
        numberEditor(dialog)->setText(text);
    else
        textEditor(dialog)->setPlainText(text);
}

QPushButton *okButton(QWidget *dialog)
{
    // Expects the dialog to have a button box; a message without one would give a null pointer
    // here.
    return dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
}

QLabel *problemLabel(QWidget *dialog)
{
    return dialog->findChild<QLabel *>(QStringLiteral("label_problem"));
}

// What the operator sees once OK was pressed: the dialog either closed or
// stayed open with a reason; one that stayed is then cancelled.
struct Outcome
{
    // Both fields keep these values when the dialog closes without complaint, so a test can tell
    // acceptance from refusal by stayedOpen alone.
    bool stayedOpen = false;
    QString problem;
};

void pressOk(QWidget *dialog, Outcome *outcome)
{
    // click() does nothing on a disabled button, so a dialog that has switched OK off counts as
    // one that stayed open.
    okButton(dialog)->click();
    // An accepted dialog is hidden at once, before its exec() has returned, so visibility already
    // tells whether OK was taken.
    outcome->stayedOpen = dialog->isVisible();
    if (!problemLabel(dialog)->isHidden())
        outcome->problem = problemLabel(dialog)->text();
    // A dialog left open would keep the click that opened it from returning, and the test with it.
    if (outcome->stayedOpen)
        qobject_cast<QDialog *>(dialog)->reject();
}

} // namespace

class TestSessionView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listsEveryKeyAtStart();
    void followsAMemberQueryAndAPayment();
    void changesGoThroughTheDialogOnly();
    void addsAVariable_data();
    void addsAVariable();
    void editsAValueOfItsOwnType_data();
    void editsAValueOfItsOwnType();
    void editButtonEditsTheCurrentRow();
    void deletesTheSelectedRows_data();
    void deletesTheSelectedRows();
    void aResetDuringAnEditWins_data();
    void aResetDuringAnEditWins();
    void copiesTheSelectedValue();
    void fitsTheScreen();
    void keepsWhereTheOperatorPutIt();

private:
    // Key, type and value of every row, in the table's order.
    QStringList rows() const;
    // The whole "key|type|value" line of a key, or an empty string when the key is not listed, so
    // a missing row fails a comparison with a readable difference.
    QString row(const QString &key) const;
    int rowOf(const QString &key) const;
    // Columns count from 0: key, type, value. Only the last one opens the edit dialog.
    void doubleClick(const QString &key, int column);
    void publish(const QString &key, const QVariant &value);
    QTableWidget *table() const
    {
        return view->findChild<QTableWidget *>(QStringLiteral("tableWidget_session"));
    }

    // Armed in init and read in cleanup, so a dialog that no script was waiting for makes the test
    // fail even if its own checks passed.
    DialogGuard noDialog;
    // Written once in initTestCase and then shared; the tests change the session, not these files.
    TempConfig config;
    // Made anew by init for each test and data row and deleted by cleanup.
    MainWindow *window = nullptr;
    // A child of the main window and deleted with it, so the pointer is of no use between cleanup
    // and the next init.
    SessionView *view = nullptr;
};

void TestSessionView::initTestCase()
{
    // Just enough for the register to have one product, one way to pay and one request. The tests
    // take the first tile of each layout and rely on there being no other before it; the price of
    // 1250 comes back as the order amount.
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
    // The session outlives the windows. It is cleared before the main window is made because the
    // register writes its starting keys while it is built; clearing afterwards would take those
    // away too.
    Setting::session()->clear();
    window = new MainWindow;
    window->show();
    // The tests send mouse events by position and compare frame geometry, both of which need a
    // window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->findChild<QAction *>(QStringLiteral("action_session"))->trigger();
    view = window->findChild<SessionView *>();
    QVERIFY(view);
    QVERIFY(view->isVisible());
    // The view is a child of the main window and still a window of its own, not a panel inside it.
    QVERIFY(view->isWindow());
    QCOMPARE(view->windowTitle(), QStringLiteral("会话变量"));
}

void TestSessionView::cleanup()
{
    // Deleted before the guard is disarmed, so a dialog raised while the window goes down is
    // reported as well.
    delete window;
    window = nullptr;
    const QString dialogs = noDialog.disarm();
    QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs));
}

// A title bar, borders and a panel on a 1280 x 720 screen still leave room;
// the window first appears over the register, inside the screen.
void TestSessionView::fitsTheScreen()
{
    // Made here and not shown, so its size is the one it gives itself. The margins allow at most
    // 1240 x 620.
    const SessionView made;
    QVERIFY2(made.width() + 40 <= 1280 && made.height() + 100 <= 720,
             qPrintable(QStringLiteral("%1 x %2").arg(made.width()).arg(made.height())));
    // The smallest size counts too: a minimum taller than 620 would force the window past the
    // screen whatever size it asked for.
    QVERIFY(made.minimumSizeHint().height() + 100 <= 720);

    const QRect available = view->screen()->availableGeometry();
    // frameGeometry() takes in the title bar and borders, which the size of the window alone would
    // leave out.
    QVERIFY(available.contains(view->frameGeometry()));
    QVERIFY(view->frameGeometry().intersects(window->frameGeometry()));
}

void TestSessionView::keepsWhereTheOperatorPutIt()
{
    // A small shift in both directions, so the position differs from the one the window chose when
    // it first appeared.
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
    // One string for each row, such as "order_amount|整数|1250", lets a whole table be compared at
    // once and read easily in a failure.
    for (int r = 0; r < table()->rowCount(); ++r)
        all << table()->item(r, 0)->text() + QLatin1Char('|') + table()->item(r, 1)->text()
                + QLatin1Char('|') + table()->item(r, 2)->text();
    return all;
}

QString TestSessionView::row(const QString &key) const
{
    // The separator is part of the prefix, so a key does not match a longer key that begins with
    // the same letters.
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
    // QMap walks its keys in ascending order, so comparing the lists also holds the table to that
    // order. The starting values are all expected as text.
    QStringList expected;
    for (auto it = session.cbegin(); it != session.cend(); ++it)
        expected << it.key() + QStringLiteral("|文本|") + it.value().toString();
    QCOMPARE(rows(), expected);
    QCOMPARE(table()->rowCount(), 2); // business_date and trans_id
    // The shortcut is written in the form the platform uses, so the expected hint is built from
    // the same key sequence and not spelled out.
    QCOMPARE(view->findChild<QLabel *>(QStringLiteral("label_hint"))->text(),
             QStringLiteral("双击值修改；%1 复制所选的值")
                 .arg(QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText)));
}

void TestSessionView::followsAMemberQueryAndAPayment()
{
    FakeService service;
    // One id stands at the top level and one inside the member object; both are expected in the
    // session under their plain names.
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
    // The product list is kept in the session as compact JSON text, so its type is shown as 文本 and
    // not as one of its own.
    QCOMPARE(row(QStringLiteral("products")),
             QStringLiteral(R"(products|文本|[{"consume_num":1,"pid":"P1","price":1250}])"));

    // Queued before the payment tile is clicked, because the amount dialog opens inside that
    // click.
    ModalScript script;
    script.then([](QWidget *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(QStringLiteral("10"));
        qobject_cast<QDialog *>(dialog)->accept();
    });
    auto *payments = window->findChild<QGridLayout *>(QStringLiteral("payListLayout"));
    QTest::mouseClick(payments->itemAt(0)->widget(), Qt::LeftButton);
    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join(QLatin1Char('\n'))));
    // The typed 10 is stored as 1000, the same hundredths in which the price of 1250 is given, so
    // this pays only part of the order.
    QCOMPARE(row(QStringLiteral("paid_amount")), QStringLiteral("paid_amount|整数|1000"));
    QCOMPARE(
        row(QStringLiteral("pay_ids")),
        QStringLiteral(
            R"(pay_ids|文本|[{"pay_amount":1000,"pay_id":"01","pay_str":"现金","pay_transId":""}])"));
    // As many rows as keys, so nothing was listed twice and no old row was left over after the
    // changes.
    QCOMPARE(table()->rowCount(), Setting::session()->size());
}

int TestSessionView::rowOf(const QString &key) const
{
    // Compares the whole key. Rows move when keys are added or removed, so a row number should be
    // looked up again after each change and not kept.
    for (int r = 0; r < table()->rowCount(); ++r)
        if (table()->item(r, 0)->text() == key)
            return r;
    return -1;
}

void TestSessionView::doubleClick(const QString &key, int column)
{
    const int r = rowOf(key);
    // This check ends the helper, not the test. The dialog then does not open, and the caller
    // notices through its unanswered script.
    QVERIFY(r >= 0);
    // visualItemRect() is given in the coordinates of the viewport, so the mouse events have to go
    // to the viewport and not to the table.
    const QPoint centre = table()->visualItemRect(table()->item(r, column)).center();
    // A double-click starts with a click, as an item view expects.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

void TestSessionView::publish(const QString &key, const QVariant &value)
{
    // Writing to the map tells nobody; the view changes on the notification that follows. Leaving
    // it out would keep the old rows in the table.
    Setting::session()->insert(key, value);
    Setting::notifySessionChanged();
}

// No cell turns into an editor of its own: every change passes the dialog's
// type check, and a double-click on the key or the type opens nothing.
void TestSessionView::changesGoThroughTheDialogOnly()
{
    QCOMPARE(table()->editTriggers(), QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < table()->rowCount(); ++r)
        for (int c = 0; c < 3; ++c)
            QVERIFY(!(table()->item(r, c)->flags() & Qt::ItemIsEditable));
    const QMap<QString, QVariant> before = *Setting::session();
    // No script is waiting here, so a dialog opened by the key or type column would be reported by
    // the guard in cleanup.
    doubleClick(QStringLiteral("trans_id"), 0);
    doubleClick(QStringLiteral("trans_id"), 1);
    QCOMPARE(*Setting::session(), before);

    QStringList seen;
    ModalScript script;
    // The inspecting action notes what the dialog shows before it passes on to the inner one,
    // which here backs out again.
    script.then(ModalScript::inspect(&seen, ModalScript::reject()));
    doubleClick(QStringLiteral("trans_id"), 2);
    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join(QLatin1Char('\n'))));
    QCOMPARE(seen, QStringList {QStringLiteral("修改会话变量")});
    QCOMPARE(*Setting::session(), before);
}

void TestSessionView::addsAVariable_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("expected"); // invalid: refused
    QTest::addColumn<QString>("expansion");

    const QString json = QStringLiteral(R"([{"consume_num":1,"pid":"P1","price":1250}])");
    // From here on come the accepted rows. " 42 " shows that spaces around a number are dropped,
    // and JSON stays a text and is not taken apart.
    QTest::newRow("text") << "note"
                          << "文本"
                          << "备注 1" << QVariant(QStringLiteral("备注 1")) << "备注 1";
    QTest::newRow("whole number") << "count"
                                  << "整数"
                                  << " 42 " << QVariant(42) << "42";
    QTest::newRow("decimal") << "rate"
                             << "小数"
                             << "0.29" << QVariant(0.29) << "0.29";
    QTest::newRow("JSON text") << "products"
                               << "文本" << json << QVariant(json) << json;
    // As text the leading zeros survive; as a whole number this would have become 7.
    QTest::newRow("digits as text") << "code"
                                    << "文本"
                                    << "007" << QVariant(QStringLiteral("007")) << "007";
    // A fraction is refused and not rounded to 12 or 13.
    QTest::newRow("fraction as whole number") << "count"
                                              << "整数"
                                              << "12.5" << QVariant() << "";
    QTest::newRow("letters as decimal") << "rate"
                                        << "小数"
                                        << "abc" << QVariant() << "";
    // A key of nothing but spaces counts as no key.
    QTest::newRow("no key") << " "
                            << "文本"
                            << "x" << QVariant() << "";
    // trans_id is there from the moment the register starts, so adding it again would overwrite a
    // value the register uses.
    QTest::newRow("key taken") << "trans_id"
                               << "文本"
                               << "x" << QVariant() << "";
    // Placeholders in templates are written %SESSION_key%, so a percent sign within the key would
    // end the placeholder early.
    QTest::newRow("percent in key") << "a%b"
                                    << "文本"
                                    << "x" << QVariant() << "";
    // The placeholder adds the prefix itself; this key would have to be written
    // %SESSION_SESSION_x%.
    QTest::newRow("prefix in key") << "SESSION_x"
                                   << "文本"
                                   << "x" << QVariant() << "";
}

void TestSessionView::addsAVariable()
{
    QFETCH(QString, key);
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(QVariant, expected);
    QFETCH(QString, expansion);

    const QMap<QString, QVariant> before = *Setting::session();
    Outcome outcome;
    QStringList seen;
    ModalScript script;
    // The lambda may capture locals by reference because it runs while the click below is still
    // waiting for the dialog.
    script.then(ModalScript::inspect(&seen, [&](QWidget *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_key"))->setText(key);
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("comboBox_type"));
        QCOMPARE(types->count(), 3);
        // Choosing the type has to swap the editors straight away, as the two checks that follow
        // run without a pass of the event loop.
        types->setCurrentIndex(types->findText(type));
        QCOMPARE(textEditor(dialog)->isHidden(), type != QStringLiteral("文本"));
        QCOMPARE(numberEditor(dialog)->isHidden(), type == QStringLiteral("文本"));
        typeValue(dialog, text);
        pressOk(dialog, &outcome);
    }));
    QTest::mouseClick(view->findChild<QPushButton *>(QStringLiteral("pushButton_add")),
                      Qt::LeftButton);
    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join(QLatin1Char('\n'))));
    QCOMPARE(seen.value(0), QStringLiteral("添加会话变量"));

    // A refusal must give a reason and leave the session exactly as it was, with no half-made
    // entry.
    if (!expected.isValid()) {
        QVERIFY(outcome.stayedOpen);
        QVERIFY2(!outcome.problem.isEmpty(), "a refusal says why");
        QCOMPARE(*Setting::session(), before);
        return;
    }
    QVERIFY(!outcome.stayedOpen);
    const QVariant stored = Setting::session()->value(key.trimmed());
    // Checked apart from the value, since QVariant can call numbers of different types equal: 42
    // stored as a decimal could otherwise pass for the whole number.
    QCOMPARE(stored.userType(), expected.userType());
    QCOMPARE(stored, expected);
    QCOMPARE(Setting::session()->size(), before.size() + 1);
    QCOMPARE(row(key), key + QLatin1Char('|') + type + QLatin1Char('|') + stored.toString());
    // The view moves to the new row, so the operator can go on and edit it at once.
    QCOMPARE(table()->item(table()->currentRow(), 0)->text(), key);
    // The last thing that counts is what a template gets: the " 42 " typed above has to arrive as
    // 42 between the quotes.
    QCOMPARE(Setting::parseTemplate(QStringLiteral("{\"v\": \"%SESSION_") + key
                                    + QStringLiteral("%\"}")),
             QStringLiteral("{\"v\": \"") + expansion + QStringLiteral("\"}"));
}

void TestSessionView::editsAValueOfItsOwnType_data()
{
    QTest::addColumn<QVariant>("initial");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("expected"); // invalid: refused, initial kept
    QTest::addColumn<QString>("expansion");

    const QString json = QStringLiteral(R"([{"pay_amount":1000,"pay_id":"01"}])");
    const QString edited = QStringLiteral(R"([{"pay_amount":1250,"pay_id":"01"}])");
    QTest::newRow("whole number") << QVariant(5) << "12" << QVariant(12) << "12";
    QTest::newRow("fraction into whole") << QVariant(5) << "12.5" << QVariant() << "";
    QTest::newRow("letters into whole") << QVariant(5) << "abc" << QVariant() << "";
    // One more than 2147483647, the largest 32-bit int, so it must be refused and not wrap round
    // to a negative number.
    QTest::newRow("whole out of range") << QVariant(5) << "2147483648" << QVariant() << "";
    QTest::newRow("empty whole") << QVariant(5) << "" << QVariant() << "";
    QTest::newRow("decimal") << QVariant(1.5) << "0.29" << QVariant(0.29) << "0.29";
    // Typing 3 keeps the variable a decimal; it is stored as 3.0 and written into templates as
    // "3".
    QTest::newRow("whole into decimal") << QVariant(1.5) << "3" << QVariant(3.0) << "3";
    // The decimal point is the one accepted sign; a comma is refused and not read as 0.29 or as
    // 29.
    QTest::newRow("decimal comma") << QVariant(1.5) << "0,29" << QVariant() << "";
    // Qt's own number parsing accepts "inf" and "nan", so a successful conversion is not enough
    // and both need a refusal of their own.
    QTest::newRow("infinite decimal") << QVariant(1.5) << "inf" << QVariant() << "";
    QTest::newRow("not a number") << QVariant(1.5) << "nan" << QVariant() << "";
    QTest::newRow("JSON text") << QVariant(json) << edited << QVariant(edited) << edited;
    // The variable's own type decides, not the look of the input: digits typed into a text stay
    // text.
    QTest::newRow("digits into text")
        << QVariant(QStringLiteral("abc")) << "12" << QVariant(QStringLiteral("12")) << "12";
    QTest::newRow("lines of text")
        << QVariant(QStringLiteral("a")) << "a\nb" << QVariant(QStringLiteral("a\nb")) << "a\nb";
}

void TestSessionView::editsAValueOfItsOwnType()
{
    QFETCH(QVariant, initial);
    QFETCH(QString, text);
    QFETCH(QVariant, expected);
    QFETCH(QString, expansion);

    const QString key = QStringLiteral("edited");
    // Written as the register would write it, so there is a row to double-click.
    publish(key, initial);
    const bool isText = initial.userType() == QMetaType::QString;
    Outcome outcome;
    ModalScript script;
    script.then([&](QWidget *dialog) {
        auto *keyEdit = dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_key"));
        QCOMPARE(keyEdit->text(), key);
        // Key and type are fixed while editing. Changing the type here would break what templates
        // and the register expect of the value.
        QVERIFY(keyEdit->isReadOnly());
        QVERIFY(!dialog->findChild<QComboBox *>(QStringLiteral("comboBox_type"))->isEnabled());
        // Texts, JSON ones above all, get a multi-line editor.
        QCOMPARE(textEditor(dialog)->isHidden(), !isText);
        QCOMPARE(typedValue(dialog), initial.toString());
        typeValue(dialog, text);
        pressOk(dialog, &outcome);
    });
    doubleClick(key, 2);
    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join(QLatin1Char('\n'))));

    const QVariant stored = Setting::session()->value(key);
    if (!expected.isValid()) {
        QVERIFY(outcome.stayedOpen);
        // The message has to quote the refused input, so the operator can see what was wrong with
        // it.
        QVERIFY2(outcome.problem.contains(text), qPrintable(outcome.problem));
        QCOMPARE(stored.userType(), initial.userType());
        QCOMPARE(stored, initial);
        return;
    }
    QVERIFY(!outcome.stayedOpen);
    // An accepted edit keeps the type as well; 12 typed into a whole number must not come back as
    // the text "12".
    QCOMPARE(stored.userType(), initial.userType());
    QCOMPARE(stored, expected);
    QCOMPARE(table()->item(rowOf(key), 2)->text(), stored.toString());
    QCOMPARE(Setting::parseTemplate(QStringLiteral("%SESSION_edited%")), expansion);
}

void TestSessionView::editButtonEditsTheCurrentRow()
{
    // Two variables, so that an edit which hit the wrong row would change a_first and be noticed.
    publish(QStringLiteral("a_first"), 1);
    publish(QStringLiteral("b_second"), 2);
    table()->setCurrentCell(rowOf(QStringLiteral("b_second")), 0);
    auto *edit = view->findChild<QPushButton *>(QStringLiteral("pushButton_edit"));
    QVERIFY(edit->isEnabled());
    ModalScript script;
    script.then([](QWidget *dialog) {
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_key"))->text(),
                 QStringLiteral("b_second"));
        typeValue(dialog, QStringLiteral("20"));
        okButton(dialog)->click();
    });
    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join(QLatin1Char('\n'))));
    QCOMPARE(Setting::session()->value(QStringLiteral("a_first")), QVariant(1));
    QCOMPARE(Setting::session()->value(QStringLiteral("b_second")), QVariant(20));

    // A current cell that is not selected is only the keyboard's place.
    table()->setCurrentCell(rowOf(QStringLiteral("a_first")), 0, QItemSelectionModel::Clear);
    QVERIFY(!table()->selectionModel()->hasSelection());
    QVERIFY(!edit->isEnabled());
    // Now there is no current cell at all, a case apart from a current cell that is not selected;
    // neither may leave a button enabled.
    table()->setCurrentItem(nullptr);
    QVERIFY(!edit->isEnabled());
    QVERIFY(!view->findChild<QPushButton *>(QStringLiteral("pushButton_delete"))->isEnabled());
}

void TestSessionView::deletesTheSelectedRows_data()
{
    // Tells whether the deletion is started with the Delete key or with the button; the answer is
    // the message box button the script presses.
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<int>("answer");

    QTest::newRow("button, confirmed") << false << int(QMessageBox::Yes);
    QTest::newRow("button, declined") << false << int(QMessageBox::No);
    QTest::newRow("Delete key, confirmed") << true << int(QMessageBox::Yes);
}

void TestSessionView::deletesTheSelectedRows()
{
    QFETCH(bool, byKey);
    QFETCH(int, answer);

    // By key the rows stand as a_one, a_three, a_two. The two to be deleted are not neighbours,
    // and a_three between them has to survive.
    publish(QStringLiteral("a_one"), 1);
    publish(QStringLiteral("a_two"), QStringLiteral("x"));
    publish(QStringLiteral("a_three"), 0.5);
    table()->clearSelection();
    // Selected in reverse on purpose of the check below: the question names them in table order,
    // a_one before a_two, not in the order of selection.
    for (const QString &key : {QStringLiteral("a_two"), QStringLiteral("a_one")})
        table()->selectionModel()->select(table()->model()->index(rowOf(key), 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // A key the register writes meanwhile moves the rows, not the selection.
    publish(QStringLiteral("a_0"), 0);
    // Copied after a_0 was written, so the key counts among those that must still be there.
    QMap<QString, QVariant> expected = *Setting::session();

    QStringList seen;
    ModalScript script;
    script.then(ModalScript::inspect(&seen, ModalScript::pressButton(answer)));
    if (byKey) {
        // Shortcuts go to the active window, which the register's may still be.
        view->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), view);
        // The key works wherever the focus is in the window, a button included.
        auto *add = view->findChild<QPushButton *>(QStringLiteral("pushButton_add"));
        add->setFocus();
        QTest::keyClick(add, Qt::Key_Delete);
    } else {
        QTest::mouseClick(view->findChild<QPushButton *>(QStringLiteral("pushButton_delete")),
                          Qt::LeftButton);
    }
    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join(QLatin1Char('\n'))));
    QCOMPARE(seen,
             (QStringList {QStringLiteral("删除会话变量"),
                           QStringLiteral("确认要删除会话变量：a_one、a_two吗")}));

    // With the answer No nothing is taken out of the expected map, so the whole session has to be
    // unchanged.
    if (answer == QMessageBox::Yes) {
        expected.remove(QStringLiteral("a_one"));
        expected.remove(QStringLiteral("a_two"));
    }
    QCOMPARE(*Setting::session(), expected);
    QCOMPARE(table()->rowCount(), expected.size());
    QCOMPARE(rowOf(QStringLiteral("a_one")) >= 0, answer != QMessageBox::Yes);
}

// The register resets while the operator edits: whatever the reset left
// under the key stands, and the dialog says why it will not write.
void TestSessionView::aResetDuringAnEditWins_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("initial"); // invalid: as the register wrote it
    QTest::addColumn<QString>("reset");

    // The rows differ in what is left under the key: nothing at all, a new text, or whatever the
    // register's own reset puts there.
    QTest::newRow("all keys removed") << "note" << QVariant(QStringLiteral("old")) << "clear";
    QTest::newRow("removed, then written afresh")
        << "note" << QVariant(QStringLiteral("old")) << "clear and write";
    QTest::newRow("register's reset, trans_id") << "trans_id" << QVariant() << "register";
    QTest::newRow("register's reset, order amount") << "order_amount" << QVariant(7) << "register";
}

void TestSessionView::aResetDuringAnEditWins()
{
    QFETCH(QString, key);
    QFETCH(QVariant, initial);
    QFETCH(QString, reset);

    if (initial.isValid())
        publish(key, initial);
    QVERIFY(Setting::session()->contains(key));
    // Asked before the dialog opens, as the reset may remove the key; it decides which text suits
    // the editor.
    const bool isText = Setting::session()->value(key).userType() == QMetaType::QString;
    QVariant afterReset;
    Outcome outcome;
    bool okEnabled = true;
    ModalScript script;
    script.then([&](QWidget *dialog) {
        typeValue(dialog, isText ? QStringLiteral("typed") : QStringLiteral("99"));
        if (reset == QLatin1String("register")) {
            // The open dialog keeps mouse input from the main window, so the reset is set off by
            // calling the button directly.
            window->findChild<QPushButton *>(QStringLiteral("btn_reset"))->click();
        } else {
            Setting::session()->clear();
            Setting::notifySessionChanged();
            if (reset == QLatin1String("clear and write"))
                publish(key, QStringLiteral("fresh"));
        }
        // Taken between the reset and the attempt to write, so it is the very value that has to
        // survive.
        afterReset = Setting::session()->value(key);
        okEnabled = okButton(dialog)->isEnabled();
        // Goes round the disabled OK button, so the dialog has to refuse in accept() as well and
        // not rely on the button alone.
        qobject_cast<QDialog *>(dialog)->accept();
        // The click has no effect on a disabled button; this notes that the dialog is still open,
        // reads the reason and cancels it so that the test can go on.
        pressOk(dialog, &outcome);
    });
    doubleClick(key, 2);
    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join(QLatin1Char('\n'))));

    QVERIFY(!okEnabled);
    QVERIFY(outcome.stayedOpen);
    QVERIFY2(outcome.problem.contains(key), qPrintable(outcome.problem));
    QCOMPARE(Setting::session()->value(key), afterReset);
    // Looking up a key that is not in the map gives an invalid QVariant, so isValid() stands for
    // "the reset left the key in place".
    QCOMPARE(Setting::session()->contains(key), afterReset.isValid());
    QCOMPARE(rowOf(key) >= 0, afterReset.isValid());
}

void TestSessionView::copiesTheSelectedValue()
{
    // The copy shortcut goes to the window that is active, so the view must have become that
    // before the key is sent.
    view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view));
    int transIdRow = -1;
    for (int r = 0; r < table()->rowCount(); ++r)
        if (table()->item(r, 0)->text() == QLatin1String("trans_id"))
            transIdRow = r;
    QVERIFY(transIdRow >= 0);
    table()->setFocus();
    // The key column is made current, and still the value is expected on the clipboard, not the
    // text of that cell.
    table()->setCurrentCell(transIdRow, 0);
    // Emptied first, so text left by something else cannot pass for the copied value.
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
