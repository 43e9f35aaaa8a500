/*
 * Drives the settings dialog through its widgets, found by object name, and checks what the pages
 * show, what reaches settings.json and which message boxes come up. A typical test fills a
 * temporary directory, makes it current with use(), builds a SettingDialog, edits fields or table
 * cells, clicks a button and compares the file on disk with expected JSON. Setting keeps its state
 * in statics shared by the whole process, so init() empties its paths before a test and use() has
 * to come before the dialog is built. Message boxes run inside the click that opens them, so the
 * script answering a box must exist before the click.
 */
#include "cataloguemodel.h"
#include "dialogguard.h"
#include "fakeservice.h"
#include "jsonparser.h"
#include "mainwindow.h"
#include "modalscript.h"
#include "paywidget.h"
#include "productwidget.h"
#include "setting.h"
#include "settingdialog.h"
#include "tempconfig.h"
#include "testmain.h"
#include "tmpfsmount.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolBox>

namespace {

// Searches the whole subtree for an object with both this type and this name. Button names such as
// btn_add occur on more than one page, so pass the page instead of the dialog to pick one of them.
// A miss is logged by name and comes back as null.
template<class T> T *child(const QWidget &parent, const QString &name)
{
    T *found = parent.findChild<T *>(name);
    if (!found)
        qWarning() << "no" << name;
    return found;
}

void click(const QWidget &parent, const QString &name)
{
    // QPushButton::click() does nothing on a disabled button and otherwise returns after the
    // connected slots have run, including any modal box they open.
    child<QPushButton>(parent, name)->click();
}

// Takes the table view found under the named page and casts its model, so a page is expected to
// hold one table. The cast gives null for a model of another type.
CatalogueModel *modelOf(const SettingDialog &dialog, const QString &page)
{
    return qobject_cast<CatalogueModel *>(
        child<QWidget>(dialog, page)->findChild<QTableView *>()->model());
}

// Writes through setData() with its default edit role, as a table editor does. The result tells
// whether the model took the text; a refused price gives false.
bool setCell(CatalogueModel *model, int row, int column, const QString &text)
{
    return model->setData(model->index(row, column), text);
}

// Reads the display text, not the stored value: a price stored as 300 comes back as "3.00". Use
// entries() on the model to see the stored JSON.
QString cell(const CatalogueModel *model, int row, int column)
{
    return model->index(row, column).data().toString();
}

// A file that cannot be opened reads as empty. Comparing raw bytes also catches a rewrite that
// changes only key order or spacing, which a comparison of parsed objects would miss.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parses the file from disk again instead of asking Setting, so a test sees what was really
// written. Comparing the resulting objects ignores key order and spacing.
QJsonObject readSettings(const TempConfig &config)
{
    return JsonParser::parse(readBytes(config.filePath(QStringLiteral("settings.json")))).object();
}

// Filled by answer() while the box is open. Both strings stay empty when no message box was
// answered.
struct SeenBox
{
    QString title;
    QString text;
};

// Records what a message box says and answers it with the given button.
ModalScript::Action answer(SeenBox *seen, QMessageBox::StandardButton button = QMessageBox::Ok)
{
    // The lambda keeps the bare pointer, so the SeenBox has to outlive the script that runs it. A
    // dialog that is not a message box is left alone and nothing is recorded.
    return [seen, button](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (!box)
            return;
        // Title and text are read before the click, because the click closes the box.
        seen->title = box->windowTitle();
        seen->text = box->text();
        // button() gives null when the box does not offer that standard button; then nothing is
        // pressed.
        if (QAbstractButton *pressed = box->button(button))
            pressed->click();
    };
}

// Clicks the button and answers the one message box that follows; a
// ModalScript of its own, since a live one would take every later box too.
bool clickAnswering(const QWidget &parent, const QString &button, SeenBox *seen,
                    QMessageBox::StandardButton reply = QMessageBox::Ok)
{
    ModalScript script;
    script.then(answer(seen, reply));
    // The box is opened and closed within this call, so the script can be asked for its outcome
    // right after it.
    click(parent, button);
    if (!script.allAnswered())
        qWarning() << script.failures();
    return script.allAnswered();
}

// Closes a dialog with unsaved pages, answering its question.
bool discardAndClose(SettingDialog &dialog)
{
    ModalScript script;
    script.then(ModalScript::pressButton(QMessageBox::Yes));
    // QDialog sends the Escape key to reject() too, so this leaves the dialog the way a user
    // would. The helper expects the question to come, so use it on a dialog with unsaved edits.
    dialog.reject();
    return script.allAnswered() && !dialog.isVisible();
}

// Parsed once and shared by the tests as a const reference; a test that needs a variant copies it
// first. It mixes edited keys with ones the pages do not show, such as "terminal", "Rotate",
// "icon" and "tax", and leaves req_pay and req_refund out of the first payment entry, so a save
// that drops or adds keys is noticed.
const QJsonObject &fullSettings()
{
    static const QJsonObject settings = JsonParser::parse(R"({
        "ip": "10.0.0.7", "port": 9100, "NeedSocketHeader": true, "WaitReadTime": 7,
        "pos_id": "P9", "store_id": "S9", "operator_id": "O9",
        "Log": {"Level": 2, "Rotate": "daily"},
        "terminal": {"vendor": "ACME", "lanes": [1, 2]},
        "payList": [
            {"pay_id": "1", "pay_name": "现金", "icon": "cash.png"},
            {"pay_id": "2", "pay_name": "会员", "req_pay": "pay_m", "req_refund": "refund_m"}],
        "products": [
            {"pro_id": "A1", "pro_name": "茶", "pro_price": 300, "tax": 6},
            {"pro_id": "A2", "pro_name": "面", "pro_price": 1250}]
    })")
                                            .object();
    return settings;
}

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each run, once per
// data row. A slot ending in _data feeds the test of the same name without the ending; the pairing
// goes by name, so the order of the declarations does not matter for it.
class TestSettingPages : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pagesShowTheFile();
    void everyFieldRoundTrips();
    void untouchedKeysSurvive_data();
    void consoleLimitSavedInLog_data();
    void consoleLimitSavedInLog();
    void untouchedKeysSurvive();
    void unusableValuesShownAsReadAndMarked_data();
    void unusableValuesShownAsReadAndMarked();
    void pricesInYuan_data();
    void pricesInYuan();
    void rowActions();
    void templatesOfTheDirectory();

    void validationFailures_data();
    void validationFailures();
    void portTypedPastItsRange();
    void unwritableDirectory_data();
    void unwritableDirectory();
    void unchangedPagesWriteNothing();
    void applyShowsTheAppliedDirectory();
    void otherDirectoryAsksBeforeSaving_data();
    void otherDirectoryAsksBeforeSaving();

    void loadReadsTypedDirectory();
    void unreadableFileIsNotOverwritten();
    void quitAsksBeforeDroppingChanges_data();
    void quitAsksBeforeDroppingChanges();

    void configurationFromNothing();
    void mainWindowRebuiltAfterSave();

private:
    // Armed in init() and disarmed in cleanup(), so it spans one test run. Tests that open boxes
    // on purpose answer them with a ModalScript and still need an empty report at the end.
    DialogGuard noDialog;
};

void TestSettingPages::init()
{
    noDialog.arm();
    // Paths set by an earlier test would otherwise survive in the static state and decide which
    // directory the next dialog reads.
    Setting::setFilePaths({});
}

void TestSettingPages::cleanup()
{
    const QString dialogs = noDialog.disarm();
    // disarm() returns a description of dialogs that nobody expected; a failure here is charged to
    // the test that has just run, with that text as its message.
    QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs));
}

void TestSettingPages::pagesShowTheFile()
{
    TempConfig config;
    QVERIFY(config.writeSettings(fullSettings()));
    config.use();

    SettingDialog dialog(nullptr);
    QCOMPARE(child<QLineEdit>(dialog, "lineEdit_ip")->text(), QStringLiteral("10.0.0.7"));
    QCOMPARE(child<QLineEdit>(dialog, "lineEdit_port")->text().toInt(), 9100);
    QVERIFY(child<QCheckBox>(dialog, "checkBox_needSocketHeader")->isChecked());
    QCOMPARE(child<QLineEdit>(dialog, "lineEdit_waitReadTime")->text(), QStringLiteral("7"));
    QCOMPARE(child<QLineEdit>(dialog, "lineEdit_posId")->text(), QStringLiteral("P9"));
    QCOMPARE(child<QLineEdit>(dialog, "lineEdit_storeId")->text(), QStringLiteral("S9"));
    QCOMPARE(child<QLineEdit>(dialog, "lineEdit_operatorId")->text(), QStringLiteral("O9"));
    // The level doubles as the list index: "Level": 2 selects index 2, whose text starts with the
    // same digit.
    QCOMPARE(child<QComboBox>(dialog, "comboBox_level")->currentIndex(), 2);
    QCOMPARE(child<QComboBox>(dialog, "comboBox_level")->currentText(),
             QStringLiteral("2 错误和警告"));

    const CatalogueModel *pay = modelOf(dialog, "payListPage");
    QCOMPARE(pay->rowCount(), 2);
    // The payment columns are id, name, req_pay and req_refund, in that order. The other tests
    // address cells by these numbers, so moving a column breaks them as well.
    QCOMPARE(pay->columnCount(), 4);
    QStringList second;
    for (int c = 0; c < 4; ++c)
        second << cell(pay, 1, c);
    QCOMPARE(second, QStringList({"2", "会员", "pay_m", "refund_m"}));
    const CatalogueModel *products = modelOf(dialog, "productsPage");
    QCOMPARE(products->rowCount(), 2);
    // Prices are stored as whole hundredths of a yuan and shown with two decimals: 300 becomes
    // 3.00 and 1250 becomes 12.50.
    QCOMPARE(cell(products, 0, 2), QStringLiteral("3.00"));
    QCOMPARE(cell(products, 1, 2), QStringLiteral("12.50"));
    // The header's tooltip gives the JSON key behind the column.
    QCOMPARE(products->headerData(2, Qt::Horizontal, Qt::ToolTipRole).toString(),
             QStringLiteral("pro_price"));
}

// Changes the fields on the pages, applies, and compares the whole file, so that a value written
// under a wrong key, or one lost on the way, shows up as a difference.
void TestSettingPages::everyFieldRoundTrips()
{
    TempConfig config;
    QVERIFY(config.writeSettings(fullSettings()));
    // Gives the name "pay_new", typed below, a template file in the directory; a name without one
    // is marked in the table.
    QVERIFY(config.writeFile(QStringLiteral("pay_new.json"), "{}"));
    config.use();

    SettingDialog dialog(nullptr);
    dialog.show();
    child<QLineEdit>(dialog, "lineEdit_ip")->setText(QStringLiteral("pos.example"));
    child<QLineEdit>(dialog, "lineEdit_port")->setText(QString::number(65535));
    child<QCheckBox>(dialog, "checkBox_needSocketHeader")->setChecked(false);
    child<QLineEdit>(dialog, "lineEdit_waitReadTime")->setText(QString());
    child<QLineEdit>(dialog, "lineEdit_posId")->setText(QStringLiteral("收银 1"));
    child<QLineEdit>(dialog, "lineEdit_storeId")->setText(QStringLiteral("S 10"));
    child<QLineEdit>(dialog, "lineEdit_operatorId")->setText(QString());
    child<QComboBox>(dialog, "comboBox_level")->setCurrentIndex(3);
    CatalogueModel *pay = modelOf(dialog, "payListPage");
    QVERIFY(setCell(pay, 0, 0, "10"));
    QVERIFY(setCell(pay, 0, 1, "现金券"));
    QVERIFY(setCell(pay, 0, 2, "pay_new"));
    QVERIFY(setCell(pay, 1, 3, ""));
    CatalogueModel *products = modelOf(dialog, "productsPage");
    QVERIFY(setCell(products, 0, 0, "B1"));
    QVERIFY(setCell(products, 0, 1, "绿茶"));
    QVERIFY(setCell(products, 1, 2, "19.99"));
    click(dialog, "btn_apply");

    QJsonObject expected = fullSettings();
    // An emptied wait field removes its key, while an emptied operator id is kept as an empty
    // string. The two cases must not be merged.
    expected.remove("WaitReadTime");
    expected["ip"] = "pos.example";
    expected["port"] = 65535;
    expected["NeedSocketHeader"] = false;
    expected["pos_id"] = "收银 1";
    expected["store_id"] = "S 10";
    expected["operator_id"] = "";
    // Level changes from 2 to 3 and the neighbouring "Rotate", which no page shows, stays.
    expected["Log"] = QJsonObject {{"Level", 3}, {"Rotate", "daily"}};
    // The first entry had no req_refund and was not given one, so the key stays absent, and its
    // icon is carried along. In the second entry the cell was cleared, which leaves the key with
    // an empty string.
    expected["payList"] = JsonParser::parse(R"([
        {"pay_id": "10", "pay_name": "现金券", "icon": "cash.png", "req_pay": "pay_new"},
        {"pay_id": "2", "pay_name": "会员", "req_pay": "pay_m", "req_refund": ""}])")
                              .array();
    // The typed 19.99 is stored as 1999. The first product was renamed and keeps its price of 300
    // and its "tax".
    expected["products"] = JsonParser::parse(R"([
        {"pro_id": "B1", "pro_name": "绿茶", "pro_price": 300, "tax": 6},
        {"pro_id": "A2", "pro_name": "面", "pro_price": 1999}])")
                               .array();
    QCOMPARE(readSettings(config), expected);
    // Applying also refreshes the settings held in memory, so file and running program agree while
    // the dialog stays open.
    QCOMPARE(Setting::settings(), expected);
    QVERIFY(dialog.isVisible());

    // Back from the file into a fresh dialog, and saved again unchanged.
    SettingDialog again(nullptr);
    QCOMPARE(child<QLineEdit>(again, "lineEdit_waitReadTime")->text(), QString());
    QCOMPARE(child<QLineEdit>(again, "lineEdit_port")->text().toInt(), 65535);
    QCOMPARE(child<QComboBox>(again, "comboBox_level")->currentIndex(), 3);
    QCOMPARE(cell(modelOf(again, "productsPage"), 1, 2), QStringLiteral("19.99"));
    // The field passes through "x" and ends at the text it started with. Whether or not the dialog
    // counts that as an edit, the saved content has to be the same.
    child<QLineEdit>(again, "lineEdit_posId")->setText(QStringLiteral("收银 1"));
    child<QLineEdit>(again, "lineEdit_posId")->setText(QStringLiteral("x"));
    child<QLineEdit>(again, "lineEdit_posId")->setText(QStringLiteral("收银 1"));
    click(again, "btn_save");
    QCOMPARE(again.result(), int(QDialog::Accepted));
    QCOMPARE(readSettings(config), expected);
}

// Rows hold files with keys the dialog does not edit or values it must not normalise. None has a
// top-level "ip", since the test itself sets that one.
void TestSettingPages::untouchedKeysSurvive_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("top level, nested and in elements") << QByteArray(R"({
        "port": 1, "extra": [1, {"deep": null}], "Log": {"Level": 1, "keep": true},
        "payList": [{"pay_id": "1", "pay_name": "a", "rate": 0.5}],
        "products": [{"pro_id": "1", "pro_name": "b", "pro_price": 1, "pro_image": "x"}]})");
    // A WaitReadTime of 0 is present and must stay 0; treating it like the empty field would
    // remove the key. The marker in merchant_key has to be kept as plain text.
    QTest::newRow("keys the store never reads") << QByteArray(R"({
        "port": 1, "WaitReadTime": 0, "merchant_key": "%SESSION_trans_id%", "版本": "二"})");
    // "Level2" and the nested "ip" look like known keys but sit under another name or at another
    // depth, so the save has to leave them as they are.
    QTest::newRow("wrongly typed keys of other readers") << QByteArray(R"({
        "port": 1, "Log": {"Level": 0, "Level2": "x"}, "payList": [], "products": [],
        "other": {"ip": 5}})");
}

void TestSettingPages::untouchedKeysSurvive()
{
    QFETCH(QByteArray, file);
    TempConfig config;
    QVERIFY(config.writeFile(QStringLiteral("settings.json"), file));
    config.use();
    QJsonObject expected = JsonParser::parse(file).object();

    SettingDialog dialog(nullptr);
    dialog.show();
    // One edit is needed, because a dialog without changes writes nothing and the test would then
    // prove nothing about saving.
    child<QLineEdit>(dialog, "lineEdit_ip")->setText(QStringLiteral("host"));
    click(dialog, "btn_save");
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    // The comparison runs one way: what was in the file must still be there with an equal value,
    // while added top-level keys are allowed. Nested objects are compared whole, so an extra key
    // inside an existing "Log" would fail.
    const QJsonObject saved = readSettings(config);
    QCOMPARE(saved.value("ip").toString(), QStringLiteral("host"));
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        QCOMPARE(saved.value(it.key()), it.value());
}

// The limit has a key of its own in "Log"; a file that never had one gets
// none while the console stays unlimited.
void TestSettingPages::consoleLimitSavedInLog_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("set");
    QTest::addColumn<QJsonObject>("savedLog");

    // The first file has no limit, the second has 500. Between them the rows show that absent and
    // zero look the same in the dialog but are saved differently.
    const QByteArray without = R"({"port": 1, "Log": {"Level": 1, "keep": true}})";
    const QByteArray with = R"({"port": 1, "Log": {"Level": 1, "ConsoleLimit": 500}})";
    QTest::newRow("set where there was none")
        << without << 0 << 1000
        << QJsonObject {{"Level", 1}, {"keep", true}, {"ConsoleLimit", 1000}};
    QTest::newRow("left unlimited adds nothing")
        << without << 0 << 0 << QJsonObject {{"Level", 1}, {"keep", true}};
    QTest::newRow("changed") << with << 500 << 20
                             << QJsonObject {{"Level", 1}, {"ConsoleLimit", 20}};
    // Once the key exists, going back to unlimited writes 0 and does not remove the key. Compare
    // the row above that starts without the key and ends without it.
    QTest::newRow("back to unlimited")
        << with << 500 << 0 << QJsonObject {{"Level", 1}, {"ConsoleLimit", 0}};
    QTest::newRow("kept") << with << 500 << 500
                          << QJsonObject {{"Level", 1}, {"ConsoleLimit", 500}};
}

void TestSettingPages::consoleLimitSavedInLog()
{
    QFETCH(QByteArray, file);
    QFETCH(int, shown);
    QFETCH(int, set);
    QFETCH(QJsonObject, savedLog);
    TempConfig config;
    QVERIFY(config.writeFile(QStringLiteral("settings.json"), file));
    config.use();

    SettingDialog dialog(nullptr);
    dialog.show();
    auto *limit = child<QSpinBox>(dialog, "spinBox_consoleLimit");
    QCOMPARE(limit->value(), shown);
    // Zero is shown as words instead of a number; 500 would read "500 条".
    QCOMPARE(limit->text(),
             shown == 0 ? QStringLiteral("不限") : QStringLiteral("%1 条").arg(shown));
    // An absent limit is a normal state and is not marked, unlike one of the wrong type or below
    // zero.
    QVERIFY(!limit->property("marked").toBool());
    limit->setValue(set);
    // Rows such as "kept" set the value already shown, which is no change. This edit makes sure
    // the save writes the file in those rows too.
    child<QLineEdit>(dialog, "lineEdit_ip")->setText(QStringLiteral("host"));
    click(dialog, "btn_save");
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(readSettings(config).value("Log").toObject(), savedLog);
    QCOMPARE(Setting::settings().value("Log").toObject(), savedLog);

    SettingDialog again(nullptr);
    QCOMPARE(child<QSpinBox>(again, "spinBox_consoleLimit")->value(), set);
}

// Each row holds a value that cannot be used as it stands, the place where it is shown and the
// text expected there. Most fall back to a default such as 0 or an empty string; names and levels
// that can still be displayed are shown as read.
void TestSettingPages::unusableValuesShownAsReadAndMarked_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("field"); // object name, or "page/row/column" for a cell
    QTest::addColumn<QString>("shown");

    // Text is not converted to a number, even when it holds a valid port.
    QTest::newRow("port as text") << QByteArray(R"({"port": "18765"})") << "lineEdit_port"
                                  << "0";
    // A fraction is not cut down to 80, which would turn it into a port nobody configured.
    QTest::newRow("port fractional") << QByteArray(R"({"port": 80.5})") << "lineEdit_port"
                                     << "0";
    // 70000 lies above 65535 and is replaced by 0; squeezed into 16 bits it would have become
    // 4464. This concerns values read from the file: one typed into the field stays as typed.
    QTest::newRow("port out of range") << QByteArray(R"({"port": 70000})") << "lineEdit_port"
                                       << "0";
    QTest::newRow("ip a number") << QByteArray(R"({"ip": 127})") << "lineEdit_ip"
                                 << "";
    QTest::newRow("header a number")
        << QByteArray(R"({"NeedSocketHeader": 1})") << "checkBox_needSocketHeader"
        << "false";
    QTest::newRow("wait as text") << QByteArray(R"({"WaitReadTime": "5"})")
                                  << "lineEdit_waitReadTime"
                                  << "";
    QTest::newRow("pos id null") << QByteArray(R"({"pos_id": null})") << "lineEdit_posId"
                                 << "";
    QTest::newRow("level as text") << QByteArray(R"({"Log": {"Level": "2"}})") << "comboBox_level"
                                   << "0 不显示";
    QTest::newRow("log not an object") << QByteArray(R"({"Log": 3})") << "comboBox_level"
                                       << "0 不显示";
    // There is no list entry for 7, so the bare number is shown and the user can see what the file
    // holds.
    QTest::newRow("level beyond the list")
        << QByteArray(R"({"Log": {"Level": 7}})") << "comboBox_level"
        << "7";
    QTest::newRow("console limit as text")
        << QByteArray(R"({"Log": {"ConsoleLimit": "500"}})") << "spinBox_consoleLimit"
        << "不限";
    QTest::newRow("console limit below zero")
        << QByteArray(R"({"Log": {"ConsoleLimit": -5}})") << "spinBox_consoleLimit"
        << "不限";
    // The stored price counts hundredths, so 12.5 is not a whole count and reads as 0. It does not
    // mean 12.50 yuan.
    QTest::newRow("fractional price")
        << QByteArray(R"({"products": [{"pro_id": "1", "pro_name": "a", "pro_price": 12.5}]})")
        << "productsPage/0/2"
        << "0.00";
    QTest::newRow("price as text")
        << QByteArray(R"({"products": [{"pro_id": "1", "pro_name": "a", "pro_price": "1250"}]})")
        << "productsPage/0/2"
        << "0.00";
    QTest::newRow("numeric id") << QByteArray(R"({"products": [{"pro_id": 1001}]})")
                                << "productsPage/0/0"
                                << "";
    // The element still takes up a row with empty cells, so row numbers keep matching the
    // positions in the array.
    QTest::newRow("element not an object")
        << QByteArray(R"({"products": [5]})") << "productsPage/0/1"
        << "";
    QTest::newRow("template without a file")
        << QByteArray(R"({"payList": [{"pay_id": "1", "pay_name": "a", "req_pay": "nosuch"}]})")
        << "payListPage/0/2"
        << "nosuch";
    QTest::newRow("template name leaving the directory")
        << QByteArray(R"({"payList": [{"pay_id": "1", "pay_name": "a", "req_refund": "../x"}]})")
        << "payListPage/0/3"
        << "../x";
}

void TestSettingPages::unusableValuesShownAsReadAndMarked()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, field);
    QFETCH(QString, shown);
    TempConfig config;
    QVERIFY(config.writeFile(QStringLiteral("settings.json"), file));
    // With x.json in place, "../x" cannot be marked merely because no file has that base name; the
    // path in it has to be the reason.
    QVERIFY(config.writeFile(QStringLiteral("x.json"), "{}"));
    config.use();

    SettingDialog dialog(nullptr);
    // "productsPage/0/2" splits into page, row 0 and column 2. A plain widget name has no slash
    // and gives a single part, which leads to the second half of the test.
    const QStringList parts = field.split('/');
    if (parts.size() == 3) {
        const CatalogueModel *model = modelOf(dialog, parts.at(0));
        const QModelIndex index = model->index(parts.at(1).toInt(), parts.at(2).toInt());
        QCOMPARE(index.data().toString(), shown);
        QVERIFY(index.data(CatalogueModel::MarkedRole).toBool());
        QVERIFY(!index.data(Qt::ToolTipRole).toString().isEmpty());
        // Still seen when the row is selected and the tint is not.
        QVERIFY(!index.data(Qt::DecorationRole).value<QIcon>().isNull());
        return;
    }
    QWidget *widget = child<QWidget>(dialog, field);
    // "marked" is read as a property by name, so the same check works for line edits, check boxes,
    // combo boxes and the spin box.
    QVERIFY(widget->property("marked").toBool());
    QVERIFY(!widget->toolTip().isEmpty());
    // The "text" property of a check box is its label, so its state is read separately. Line edits
    // and the spin box both offer "text", and the last branch serves the two of them.
    QString text;
    if (auto *box = qobject_cast<QCheckBox *>(widget))
        text = box->isChecked() ? "true" : "false";
    else if (auto *combo = qobject_cast<QComboBox *>(widget))
        text = combo->currentText();
    else
        text = widget->property("text").toString();
    QCOMPARE(text, shown);

    // What the user sets instead is no longer marked.
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setText(QStringLiteral("9"));
    else if (auto *box = qobject_cast<QCheckBox *>(widget))
        box->setChecked(true);
    else if (auto *combo = qobject_cast<QComboBox *>(widget))
        combo->setCurrentIndex(1);
    else if (auto *spin = qobject_cast<QSpinBox *>(widget))
        spin->setValue(1);
    QVERIFY(!widget->property("marked").toBool());
}

// Typed amounts are in yuan and stored ones in hundredths. Refused rows expect 100 and "1.00", the
// price the entry started with, so a refusal has to leave the old value alone.
void TestSettingPages::pricesInYuan_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("shown");

    QTest::newRow("whole") << "3" << true << 300 << "3.00";
    QTest::newRow("one decimal") << "12.5" << true << 1250 << "12.50";
    // In binary floating point 0.29 * 100 is slightly below 29 and 19.99 * 100 slightly below
    // 1999, so multiplying and truncating would store 28 and 1998. These two rows catch that.
    QTest::newRow("no float loss 0.29") << "0.29" << true << 29 << "0.29";
    QTest::newRow("no float loss 19.99") << "19.99" << true << 1999 << "19.99";
    QTest::newRow("leading point") << ".5" << true << 50 << "0.50";
    QTest::newRow("blanks") << " 7.10 " << true << 710 << "7.10";
    // The top of the range is 999999999 hundredths, which still fits a 32-bit int. The first whole
    // amount above it, 10000000, is refused in the last row.
    QTest::newRow("largest") << "9999999.99" << true << 999999999 << "9999999.99";
    QTest::newRow("zero") << "0" << true << 0 << "0.00";
    // A third decimal is refused instead of being rounded to 12.35 or cut to 12.34.
    QTest::newRow("three decimals") << "12.345" << false << 100 << "1.00";
    QTest::newRow("negative") << "-1" << false << 100 << "1.00";
    // Clearing the cell is not the same as typing 0, which is taken as a price of zero.
    QTest::newRow("empty") << "" << false << 100 << "1.00";
    QTest::newRow("letters") << "abc" << false << 100 << "1.00";
    QTest::newRow("exponent") << "1e3" << false << 100 << "1.00";
    QTest::newRow("too large") << "10000000" << false << 100 << "1.00";
}

void TestSettingPages::pricesInYuan()
{
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    QFETCH(int, stored);
    QFETCH(QString, shown);
    // The model works without a dialog or a settings directory; one money column and one entry are
    // enough.
    CatalogueModel model;
    model.setColumns({{"pro_price", "价格", CatalogueModel::Kind::Money}});
    model.setEntries(JsonParser::parse(R"([{"pro_price": 100}])").array());

    QCOMPARE(setCell(&model, 0, 0, typed), taken);
    QCOMPARE(model.entries().at(0).toObject().value("pro_price"), QJsonValue(stored));
    QCOMPARE(cell(&model, 0, 0), shown);
    // The pattern and setData() have to agree in each row, surrounding blanks included. When one
    // of them changes, the other must follow.
    QCOMPARE(CatalogueModel::priceForm().match(typed).hasMatch(), taken);
}

// Follows one new row through add, up, down and remove. The buttons act on the current row, so the
// test also depends on the current index moving along with the row.
void TestSettingPages::rowActions()
{
    TempConfig config;
    QVERIFY(config.writeSettings(fullSettings()));
    config.use();
    SettingDialog dialog(nullptr);
    dialog.show();
    QWidget *page = child<QWidget>(dialog, "productsPage");
    auto *view = page->findChild<QTableView *>();
    CatalogueModel *model = modelOf(dialog, "productsPage");
    // Reads the ids from the model at each call, so the checks below see the order at that moment.
    const auto ids = [model] {
        QStringList list;
        for (int r = 0; r < model->rowCount(); ++r)
            list << cell(model, r, 0);
        return list;
    };

    // A new row goes below the current one: with row 0 current it lands at row 1 and becomes
    // current itself.
    view->setCurrentIndex(model->index(0, 1));
    click(*page, "btn_add");
    QCOMPARE(ids(), QStringList({"A1", "", "A2"}));
    QCOMPARE(view->currentIndex().row(), 1);
    // A new entry starts with its three column keys, the price as the number 0 and not as an empty
    // string, and takes no "tax" from its neighbour.
    QCOMPARE(model->entries().at(1).toObject(),
             QJsonObject({{"pro_id", ""}, {"pro_name", ""}, {"pro_price", 0}}));
    QVERIFY(setCell(model, 1, 0, "N"));
    click(*page, "btn_up");
    QCOMPARE(ids(), QStringList({"N", "A1", "A2"}));
    // The new row is now the first, so it cannot go further up.
    QVERIFY(!child<QPushButton>(*page, "btn_up")->isEnabled());
    // Two clicks take the row from 0 to 1 to 2. The second one only does that if the row moved by
    // the first is still current.
    click(*page, "btn_down");
    click(*page, "btn_down");
    QCOMPARE(ids(), QStringList({"A1", "A2", "N"}));
    QVERIFY(!child<QPushButton>(*page, "btn_down")->isEnabled());
    QCOMPARE(view->currentIndex().row(), 2);
    click(*page, "btn_remove");
    QCOMPARE(ids(), QStringList({"A1", "A2"}));
    // The moved rows carry their other keys with them.
    QCOMPARE(model->entries().at(0).toObject().value("tax"), QJsonValue(6));

    // An invalid index has row -1, and adding below it gives row 0, so without a selection the new
    // entry becomes the first.
    view->setCurrentIndex(QModelIndex());
    click(*page, "btn_add");
    QCOMPARE(ids(), QStringList({"", "A1", "A2"}));
}

void TestSettingPages::templatesOfTheDirectory()
{
    TempConfig config;
    for (const char *name : {"settings.json", "pay_b.json", "pay_a.json", "ReqPOS_查.json",
                             "ReqData_x.json", "notes.txt", "退款.json"})
        QVERIFY(config.writeFile(QString::fromUtf8(name), "{}"));
    // A directory with a matching name must not be offered as a template.
    QVERIFY(QDir(config.path()).mkdir(QStringLiteral("dir.json")));
    config.use();
    SettingDialog dialog(nullptr);
    CatalogueModel *model = modelOf(dialog, "payListPage");
    // The settings file is an empty object, so the page has no rows and one is needed to ask for
    // the choices of its cells.
    model->insertRow(0);
    // Offered are base names without ".json", sorted: pay_b was created before pay_a but comes
    // after it. settings.json, the ReqPOS_ and ReqData_ files, the text file and the directory are
    // left out.
    QCOMPARE(model->index(0, 2).data(CatalogueModel::ChoicesRole).toStringList(),
             QStringList({"pay_a", "pay_b", "退款"}));
    QVERIFY(model->index(0, 0).data(CatalogueModel::ChoicesRole).toStringList().isEmpty());
    QVERIFY(setCell(model, 0, 2, "退款"));
    QVERIFY(!model->index(0, 2).data(CatalogueModel::MarkedRole).toBool());
    // The file exists but is not among the choices, so the name is accepted and marked. Accepting
    // a text and finding it usable are separate answers.
    QVERIFY(setCell(model, 0, 2, "ReqData_x"));
    QVERIFY(model->index(0, 2).data(CatalogueModel::MarkedRole).toBool());
    // An empty cell means no template at all and is not marked.
    QVERIFY(setCell(model, 0, 2, ""));
    QVERIFY(!model->index(0, 2).data(CatalogueModel::MarkedRole).toBool());
}

void TestSettingPages::validationFailures_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("wait"); // typed into the reply wait field, when not empty
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("message");

    // Both lists are in order here, so in the rows using this text the port or the wait time is
    // the one thing that can be refused.
    const QByteArray fine = R"("payList": [{"pay_id": "1", "pay_name": "现金"}],
        "products": [{"pro_id": "1", "pro_name": "茶", "pro_price": 1}])";
    QTest::newRow("port absent") << "{" + fine + "}"
                                 << ""
                                 << "基础信息"
                                 << "基础信息：端口（port）须在 1 到 65535 之间";
    QTest::newRow("port as text") << R"({"port": "80", )" + fine + "}"
                                  << ""
                                  << "基础信息"
                                  << "基础信息：端口（port）须在 1 到 65535 之间";
    QTest::newRow("negative wait")
        << R"({"port": 80, )" + fine + "}"
        << "-5"
        << "基础信息"
        << "基础信息：等待回复秒数（WaitReadTime）须是 0 或更大的整数，或留空";
    // The value passes 2147483647, the largest 32-bit int, and gets the same message as a negative
    // one.
    QTest::newRow("wait beyond int")
        << R"({"port": 80, )" + fine + "}"
        << "99999999999"
        << "基础信息"
        << "基础信息：等待回复秒数（WaitReadTime）须是 0 或更大的整数，或留空";
    // Rows in messages count from 1: the entries at index 2 and 0 are reported as row 3 and row 1.
    QTest::newRow("pay id twice") << QByteArray(
        R"({"port": 80, "payList": [{"pay_id": "1", "pay_name": "a"},
            {"pay_id": "2", "pay_name": "b"}, {"pay_id": "1", "pay_name": "c"}]})")
                                  << ""
                                  << "支付方式"
                                  << "支付方式：第 3 行的编号（pay_id）“1”与第 1 行重复";
    // The id looks like a QString::arg() place marker. If the message were built by chained arg()
    // calls, a later one could replace the "%4" brought in by an earlier one, so the id must come
    // out unchanged.
    QTest::newRow("pay id with a place marker")
        << QByteArray(R"({"port": 80, "payList": [{"pay_id": "%4", "pay_name": "a"},
            {"pay_id": "%4", "pay_name": "b"}]})")
        << ""
        << "支付方式"
        << "支付方式：第 2 行的编号（pay_id）“%4”与第 1 行重复";
    // A name made of a blank counts as empty, and so does an absent one in the next row.
    QTest::newRow("pay name empty")
        << QByteArray(R"({"port": 80, "payList": [{"pay_id": "1", "pay_name": " "}]})") << ""
        << "支付方式"
        << "支付方式：第 1 行的名称（pay_name）不能为空";
    QTest::newRow("pay name absent")
        << QByteArray(R"({"port": 80, "payList": [{"pay_id": "1"}]})") << ""
        << "支付方式"
        << "支付方式：第 1 行的名称（pay_name）不能为空";
    // The numeric id 5 reads as an empty string, and the second id is empty as well, so the two
    // collide and the message quotes an empty id.
    QTest::newRow("pro id twice, one a number")
        << QByteArray(R"({"port": 80, "products": [{"pro_id": 5, "pro_name": "a"},
            {"pro_id": "", "pro_name": "b"}]})")
        << ""
        << "商品信息"
        << "商品信息：第 2 行的编号（pro_id）“”与第 1 行重复";
    QTest::newRow("pro name empty")
        << QByteArray(R"({"port": 80, "products": [{"pro_id": "1", "pro_name": "a"},
            {"pro_id": "2", "pro_name": ""}]})")
        << ""
        << "商品信息"
        << "商品信息：第 2 行的名称（pro_name）不能为空";
}

void TestSettingPages::validationFailures()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, wait);
    QFETCH(QString, page);
    QFETCH(QString, message);
    TempConfig config;
    QVERIFY(config.writeFile(QStringLiteral("settings.json"), file));
    config.use();
    const QByteArray before = readBytes(config.filePath("settings.json"));

    // Apply and save must refuse in the same way. Each gets a dialog of its own, so the first
    // refusal leaves nothing behind for the second.
    for (const QString button : {"btn_apply", "btn_save"}) {
        SettingDialog dialog(nullptr);
        dialog.show();
        // Makes the dialog count as changed; without an edit an invalid file is left alone and no
        // message comes.
        child<QLineEdit>(dialog, "lineEdit_operatorId")->setText(QStringLiteral("op"));
        if (!wait.isEmpty())
            child<QLineEdit>(dialog, "lineEdit_waitReadTime")->setText(wait);
        SeenBox seen;
        QVERIFY(clickAnswering(dialog, button, &seen));
        QCOMPARE(seen.title, QStringLiteral("无法保存"));
        QCOMPARE(seen.text, message);
        // The dialog turns to the page with the failing value, the same page whose title opens the
        // message.
        auto *toolBox = child<QToolBox>(dialog, "toolBox");
        QCOMPARE(toolBox->itemText(toolBox->currentIndex()), page);
        QVERIFY(dialog.isVisible());
        QCOMPARE(readBytes(config.filePath("settings.json")), before);
        QCOMPARE(Setting::filePaths(), QStringList {config.path()});
        // A refused save keeps the edits, so closing still has to ask.
        QVERIFY(discardAndClose(dialog));
    }
}

// Typed past 65535, the port stays as typed and marked with its range, and
// nothing is saved: no digit is dropped into another port.
void TestSettingPages::portTypedPastItsRange()
{
    TempConfig config;
    QVERIFY(config.writeSettings({{"port", 18765}}));
    config.use();
    const QByteArray before = readBytes(config.filePath("settings.json"));

    SettingDialog dialog(nullptr);
    dialog.show();
    auto *port = child<QLineEdit>(dialog, "lineEdit_port");
    // The typed digits have to replace 18765 and not be added to it.
    port->selectAll();
    // Key clicks pass through the field's validator, if it has one, whereas setText() goes round
    // it. Refusing the last digit would leave 7000, a valid port that was not meant.
    QTest::keyClicks(port, QStringLiteral("70000"));
    QCOMPARE(port->text(), QStringLiteral("70000"));
    QVERIFY(port->property("marked").toBool());
    QCOMPARE(port->toolTip(), QStringLiteral("端口（port）须在 1 到 65535 之间"));
    SeenBox seen;
    QVERIFY(clickAnswering(dialog, "btn_save", &seen));
    QCOMPARE(seen.text, QStringLiteral("基础信息：端口（port）须在 1 到 65535 之间"));
    QCOMPARE(readBytes(config.filePath("settings.json")), before);

    // Removing the last digit gives 7000, which is within the range, so the mark has to go without
    // a save in between.
    QTest::keyClick(port, Qt::Key_Backspace);
    QCOMPARE(port->text(), QStringLiteral("7000"));
    QVERIFY(!port->property("marked").toBool());
    QVERIFY(discardAndClose(dialog));
}

void TestSettingPages::unwritableDirectory_data()
{
    QTest::addColumn<bool>("full");
    QTest::newRow("read-only") << false;
    QTest::newRow("full disk") << true;
}

// Makes saving fail in one of three ways, depending on the row and the user running the test, and
// checks that the old file survives whole and the dialog stays open with its edits.
void TestSettingPages::unwritableDirectory()
{
    QFETCH(bool, full);
    // Declared before the mount and therefore destroyed after it, since local objects go in
    // reverse order.
    QTemporaryDir root;
    const QString dir = root.filePath(QStringLiteral("mounted"));
    QVERIFY(QDir().mkpath(dir));
    // The mount has to come before settings.json is written, because mounting over a directory
    // hides what it already holds.
    TmpfsMount disk(dir, QStringLiteral("64k"));
#ifndef Q_OS_UNIX
    QSKIP("a read-only directory is made with POSIX permissions or a tmpfs");
#endif
    // Root ignores permission bits, so as root the read-only case needs a mount. Other users
    // cannot mount one and are left with chmod for that case, and with no way to test a full disk.
    const bool asRoot = TmpfsMount::runsAsRoot();
    if (asRoot && !disk.isMounted())
        QSKIP("root, but no tmpfs could be mounted here (chmod would not stop root's writes)");
    if (!asRoot && full)
        QSKIP("filling a disk needs a small tmpfs, which only root can mount");

    const QByteArray original = QJsonDocument(fullSettings()).toJson();
    const QString path = QDir(dir).filePath(QStringLiteral("settings.json"));
    {
        // The inner block closes the file, and so flushes it, before the directory is filled or
        // locked. Comparing the size makes sure the original is complete.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(original) == original.size());
    }
    Setting::useSettingDir(dir);
    Setting::loadSettings();
    // Filling leaves no room for new data, while a read-only mount refuses writes. The chmod
    // branch leaves the owner read and enter permission, so no file can be created or replaced in
    // the directory.
    if (full)
        QVERIFY(disk.fill());
    else if (asRoot)
        QVERIFY(disk.makeReadOnly());
    else
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner));

    SettingDialog dialog(nullptr);
    dialog.show();
    // Enough new text that it cannot fit in what is left of a full disk.
    child<QLineEdit>(dialog, "lineEdit_storeId")->setText(QString(8192, QLatin1Char('s')));
    SeenBox seen;
    // The outcome is only stored here, because a failing QVERIFY returns at once and would skip
    // giving back the write permission, which the temporary directory needs to remove its
    // contents.
    const bool answered = clickAnswering(dialog, "btn_save", &seen);
    if (!asRoot)
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(answered);
    QCOMPARE(seen.title, QStringLiteral("错误"));
    QVERIFY2(
        seen.text.startsWith(QStringLiteral("无法保存 %1：").arg(QDir::toNativeSeparators(path))),
        qPrintable(seen.text));
    // The text must be longer than the fixed part with the path, so that some reason for the
    // failure follows the colon.
    QVERIFY2(seen.text.size() > QStringLiteral("无法保存 %1：").arg(path).size(),
             qPrintable(seen.text));
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(readBytes(path), original);
    // Hidden files are counted too, so a leftover temporary file would be noticed. Expected is
    // settings.json alone, or one more entry on the disk that fill() used up.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), full ? 2 : 1);
    QVERIFY(discardAndClose(dialog));
}

void TestSettingPages::unchangedPagesWriteNothing()
{
    TempConfig config;
    // The port is invalid and the keys are out of alphabetical order. Writing the object out again
    // through QJsonDocument would sort them, so the byte comparison at the end shows any rewrite.
    const QByteArray file = R"({"port": "not even valid", "z": 1, "a": 2})";
    QVERIFY(config.writeFile(QStringLiteral("settings.json"), file));
    config.use();

    SettingDialog dialog(nullptr);
    dialog.show();
    // An editor opened and closed without a change is no edit.
    CatalogueModel *pay = modelOf(dialog, "payListPage");
    QVERIFY(pay->rowCount() == 0);
    // With nothing changed, neither button validates the port or opens a box; a box here would be
    // reported in cleanup().
    click(dialog, "btn_apply");
    click(dialog, "btn_save");
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(readBytes(config.filePath("settings.json")), file);
}

void TestSettingPages::applyShowsTheAppliedDirectory()
{
    TempConfig first;
    QVERIFY(first.writeSettings({{"ip", "first"}, {"port", 1}}));
    first.use();
    // Filled but not made current with use(), so the dialog below starts on the first directory.
    TempConfig second;
    QVERIFY(second.writeSettings({{"ip", "second"}, {"port", 2}}));

    SettingDialog dialog(nullptr);
    dialog.show();
    child<QComboBox>(dialog, "comboBox_settingDir")->setEditText(second.path());
    // The pages hold no edits, so applying just switches to the typed directory and reads its file
    // into them. No question is expected.
    click(dialog, "btn_apply");
    QCOMPARE(Setting::settingDir(), second.path());
    QCOMPARE(child<QLineEdit>(dialog, "lineEdit_ip")->text(), QStringLiteral("second"));

    // The pages now belong to the applied directory: a save asks nothing.
    child<QLineEdit>(dialog, "lineEdit_port")->setText(QString::number(3));
    click(dialog, "btn_save");
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The new port goes to the second directory, and the first keeps the value it started with.
    QCOMPARE(readSettings(second).value("port"), QJsonValue(3));
    QCOMPARE(readSettings(first).value("port"), QJsonValue(1));
}

void TestSettingPages::otherDirectoryAsksBeforeSaving_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("written");
    QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("no") << int(QMessageBox::No) << false;
}

// The pages were read from one directory and the path names another, so saving would put the
// content of the first over the file of the second. The box has to name both files before that
// happens.
void TestSettingPages::otherDirectoryAsksBeforeSaving()
{
    QFETCH(int, button);
    QFETCH(bool, written);
    TempConfig source;
    QVERIFY(source.writeSettings(fullSettings()));
    source.use();
    TempConfig target;
    const QByteArray targetFile = R"({"port": 1})";
    QVERIFY(target.writeFile(QStringLiteral("settings.json"), targetFile));

    SettingDialog dialog(nullptr);
    dialog.show();
    child<QLineEdit>(dialog, "lineEdit_posId")->setText(QStringLiteral("copied"));
    child<QComboBox>(dialog, "comboBox_settingDir")->setEditText(target.path());
    SeenBox seen;
    QVERIFY(clickAnswering(dialog, "btn_save", &seen, QMessageBox::StandardButton(button)));
    QVERIFY(seen.text.contains(source.filePath("settings.json")));
    QVERIFY(seen.text.contains(target.filePath("settings.json")));
    QCOMPARE(dialog.result(), int(written ? QDialog::Accepted : QDialog::Rejected));
    QCOMPARE(readSettings(source), fullSettings());
    if (written) {
        QJsonObject expected = fullSettings();
        expected["pos_id"] = "copied";
        // The target takes over the complete source settings plus the edit; its own port 1 gives
        // way to 9100.
        QCOMPARE(readSettings(target), expected);
        QCOMPARE(Setting::settingDir(), target.path());
    } else {
        // After "no" the target is byte for byte as before, the current directory has not moved,
        // and the edits are still in the open dialog.
        QCOMPARE(readBytes(target.filePath("settings.json")), targetFile);
        QCOMPARE(Setting::settingDir(), source.path());
        QVERIFY(discardAndClose(dialog));
    }
}

void TestSettingPages::loadReadsTypedDirectory()
{
    TempConfig current;
    QVERIFY(current.writeSettings(fullSettings()));
    current.use();
    TempConfig other;
    // The port and the payment list are absent, and the one product is an empty object, which
    // still has to appear as a row.
    QVERIFY(other.writeSettings({{"ip", "other"}, {"products", QJsonArray {QJsonObject {}}}}));

    SettingDialog dialog(nullptr);
    dialog.show();
    child<QComboBox>(dialog, "comboBox_settingDir")->setEditText(other.path());
    click(dialog, "btn_settingLoad");
    QCOMPARE(child<QLineEdit>(dialog, "lineEdit_ip")->text(), QStringLiteral("other"));
    // toInt() gives 0 for an empty text as well as for "0", so this checks that the 9100 is gone
    // without fixing how an absent port is displayed.
    QCOMPARE(child<QLineEdit>(dialog, "lineEdit_port")->text().toInt(), 0);
    QCOMPARE(modelOf(dialog, "productsPage")->rowCount(), 1);
    QCOMPARE(modelOf(dialog, "payListPage")->rowCount(), 0);
    // Loading fills the pages only. Unlike applying, it leaves the current directory of the
    // program where it was.
    QCOMPARE(Setting::settingDir(), current.path());

    // Edited pages are not dropped for a load without asking.
    child<QLineEdit>(dialog, "lineEdit_ip")->setText(QStringLiteral("edited"));
    child<QComboBox>(dialog, "comboBox_settingDir")->setEditText(current.path());
    SeenBox kept;
    // "No" keeps both the edited text and the pending question, so the same click asks again below
    // and "Yes" then loads the file.
    QVERIFY(clickAnswering(dialog, "btn_settingLoad", &kept, QMessageBox::No));
    QCOMPARE(child<QLineEdit>(dialog, "lineEdit_ip")->text(), QStringLiteral("edited"));
    SeenBox dropped;
    QVERIFY(clickAnswering(dialog, "btn_settingLoad", &dropped, QMessageBox::Yes));
    QCOMPARE(dropped.text, QStringLiteral("放弃修改？"));
    QCOMPARE(child<QLineEdit>(dialog, "lineEdit_ip")->text(), QStringLiteral("10.0.0.7"));

    // A directory without settings.json gives empty pages.
    TempConfig bare;
    child<QComboBox>(dialog, "comboBox_settingDir")->setEditText(bare.path());
    click(dialog, "btn_settingLoad");
    QCOMPARE(child<QLineEdit>(dialog, "lineEdit_ip")->text(), QString());
    QCOMPARE(modelOf(dialog, "productsPage")->rowCount(), 0);
    QCOMPARE(child<QComboBox>(dialog, "comboBox_level")->currentIndex(), 0);
}

void TestSettingPages::unreadableFileIsNotOverwritten()
{
    TempConfig config;
    // The comma before the closing brace makes this invalid JSON, although the port in it could be
    // read by eye.
    const QByteArray broken = R"({"port": 80, "products": [],})";
    QVERIFY(config.writeFile(QStringLiteral("settings.json"), broken));
    config.use();
    SettingDialog dialog(nullptr);
    dialog.show();
    child<QComboBox>(dialog, "comboBox_settingDir")->setEditText(config.path());

    SeenBox loaded;
    QVERIFY(clickAnswering(dialog, "btn_settingLoad", &loaded));
    QVERIFY2(loaded.text.startsWith(
                 QStringLiteral("无法读取 %1：").arg(config.filePath("settings.json"))),
             qPrintable(loaded.text));

    // There has to be an edit, or the save would have nothing to write. The pages do not hold the
    // content of the broken file, so saving them over it would lose that content, and the dialog
    // has to refuse.
    child<QLineEdit>(dialog, "lineEdit_port")->setText(QString::number(81));
    SeenBox refused;
    QVERIFY(clickAnswering(dialog, "btn_save", &refused));
    QVERIFY(refused.text.contains(QStringLiteral("没有保存")));
    QCOMPARE(readBytes(config.filePath("settings.json")), broken);
    QVERIFY(dialog.isVisible());
    QVERIFY(discardAndClose(dialog));
}

void TestSettingPages::quitAsksBeforeDroppingChanges_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("how");
    // The button expected to be pressed, or 0 where no question should come.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");

    // The quit button and the Escape key have to behave alike, so both run through the same three
    // cases.
    for (const QString how : {"btn_quit", "escape"}) {
        const QByteArray by = " by " + how.toLatin1();
        QTest::newRow("unchanged" + by) << false << how << 0 << true;
        QTest::newRow("changed, discard" + by) << true << how << int(QMessageBox::Yes) << true;
        QTest::newRow("changed, keep" + by) << true << how << int(QMessageBox::No) << false;
    }
}

void TestSettingPages::quitAsksBeforeDroppingChanges()
{
    QFETCH(bool, edit);
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(bool, closed);
    TempConfig config;
    QVERIFY(config.writeSettings(fullSettings()));
    config.use();
    const QByteArray before = readBytes(config.filePath("settings.json"));

    SettingDialog dialog(nullptr);
    dialog.show();
    if (edit)
        QVERIFY(setCell(modelOf(dialog, "productsPage"), 0, 2, "1"));
    QStringList seen;
    {
        // The script lives in its own block and is gone before discardAndClose() below creates
        // another one; two live scripts would compete for the same box.
        ModalScript script;
        // With no step added, the script expects no box, and the list of seen texts stays empty.
        if (answer)
            script.then(ModalScript::inspect(&seen, ModalScript::pressButton(answer)));
        if (how == QLatin1String("escape"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            click(dialog, how);
        QVERIFY2(script.allAnswered(), qPrintable(script.failures().join('\n')));
    }
    // inspect() records the title and then the text of the box.
    QCOMPARE(seen, answer ? QStringList({"退出", "放弃修改？"}) : QStringList());
    QCOMPARE(dialog.isVisible(), !closed);
    QCOMPARE(readBytes(config.filePath("settings.json")), before);
    if (!closed)
        QVERIFY(discardAndClose(dialog));
}

// Builds a complete configuration in a directory that has only a template file, and checks both
// the new settings.json and the program's view of it.
void TestSettingPages::configurationFromNothing()
{
    TempConfig old;
    QVERIFY(old.writeSettings(fullSettings()));
    old.use();
    TempConfig fresh;
    QVERIFY(fresh.writeFile(QStringLiteral("pay_card.json"), "{}"));

    SettingDialog dialog(nullptr);
    dialog.show();
    child<QComboBox>(dialog, "comboBox_settingDir")->setEditText(fresh.path());
    // Loading first makes the empty pages belong to the new directory. If the path were only
    // typed, the pages would still hold the old settings and saving would ask about copying them.
    click(dialog, "btn_settingLoad");
    QCOMPARE(modelOf(dialog, "productsPage")->rowCount(), 0);
    child<QLineEdit>(dialog, "lineEdit_ip")->setText(QStringLiteral("127.0.0.1"));
    child<QLineEdit>(dialog, "lineEdit_port")->setText(QString::number(18765));
    QWidget *payPage = child<QWidget>(dialog, "payListPage");
    // Searched from the page, since the product page has a button of the same name.
    click(*payPage, "btn_add");
    CatalogueModel *pay = modelOf(dialog, "payListPage");
    QVERIFY(setCell(pay, 0, 0, "7"));
    QVERIFY(setCell(pay, 0, 1, "银行卡"));
    QVERIFY(setCell(pay, 0, 2, "pay_card"));
    QWidget *productPage = child<QWidget>(dialog, "productsPage");
    CatalogueModel *products = modelOf(dialog, "productsPage");
    const QStringList rows[] = {{"1", "咖啡", "12.5"}, {"2", "茶", "0.29"}, {"3", "水", "3"}};
    for (const QStringList &row : rows) {
        click(*productPage, "btn_add");
        // A row is added below the current one and becomes current, so repeated adds go to the end
        // and the newest row is the last.
        const int r = products->rowCount() - 1;
        for (int c = 0; c < 3; ++c)
            QVERIFY(setCell(products, r, c, row.at(c)));
    }
    click(dialog, "btn_save");

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The wait time was left empty and the console limit unlimited, so neither key appears. The
    // other untouched fields are written with their empty values, and 12.5, 0.29 and 3 yuan become
    // 1250, 29 and 300.
    const QJsonObject expected = JsonParser::parse(R"({
        "ip": "127.0.0.1", "port": 18765, "NeedSocketHeader": false,
        "pos_id": "", "store_id": "", "operator_id": "", "Log": {"Level": 0},
        "payList": [{"pay_id": "7", "pay_name": "银行卡", "req_pay": "pay_card", "req_refund": ""}],
        "products": [{"pro_id": "1", "pro_name": "咖啡", "pro_price": 1250},
                     {"pro_id": "2", "pro_name": "茶", "pro_price": 29},
                     {"pro_id": "3", "pro_name": "水", "pro_price": 300}]})")
                                     .object();
    QCOMPARE(readSettings(fresh), expected);
    QCOMPARE(Setting::settingDir(), fresh.path());
    // The typed accessors must reflect the save at once, without a separate load by the test.
    QCOMPARE(Setting::products().size(), 3);
    QCOMPARE(Setting::products().at(1).pro_price, 29);
    QCOMPARE(Setting::payList().at(0).req_pay, QStringLiteral("pay_card"));
    QCOMPARE(readSettings(old), fullSettings());
}

// Goes the whole way: opens the dialog from the main window, saves changes, then checks the
// rebuilt buttons and makes a payment with the new settings.
void TestSettingPages::mainWindowRebuiltAfterSave()
{
    TempConfig config;
    QVERIFY(config.writeSettings(fullSettings()));
    // The marker stands without quotes, so the amount put in its place becomes a JSON number.
    // Until then the file is not valid JSON.
    QVERIFY(
        config.writeFile(QStringLiteral("pay_card.json"), R"({"amount": %SESSION_undis_amount%})"));
    config.use();
    MainWindow window;
    FakeService service;
    service.answer(R"({"statusCode": 100, "paid_total_amount": 500})");

    ModalScript script;
    // Runs while trigger() below is still waiting for the modal dialog, so the edits have to be
    // made and saved in here. The references captured stay valid because script and service live
    // in the same function.
    script.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<SettingDialog *>(modal);
        if (!dialog)
            return;
        child<QLineEdit>(*dialog, "lineEdit_port")->setText(QString::number(service.port()));
        child<QLineEdit>(*dialog, "lineEdit_ip")->setText(QStringLiteral("127.0.0.1"));
        child<QLineEdit>(*dialog, "lineEdit_waitReadTime")->setText(QStringLiteral("2"));
        child<QCheckBox>(*dialog, "checkBox_needSocketHeader")->setChecked(false);
        CatalogueModel *pay = modelOf(*dialog, "payListPage");
        setCell(pay, 0, 1, "银行卡");
        setCell(pay, 0, 2, "pay_card");
        CatalogueModel *products = modelOf(*dialog, "productsPage");
        // Removing A1 moves A2 to row 0; the entry inserted at row 1 then comes after it, which
        // gives the order checked below.
        products->removeRow(0);
        products->insertRow(1);
        setCell(products, 1, 0, "C3");
        setCell(products, 1, 1, "蛋糕");
        setCell(products, 1, 2, "5");
        click(*dialog, "btn_save");
    });
    window.findChild<QAction *>(QStringLiteral("action_setting"))->trigger();
    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join('\n')));

    const auto *productLayout = window.findChild<QGridLayout *>(QStringLiteral("productLayout"));
    QStringList shown;
    // Reads the items back from the widgets in the layout, so product buttons left over from
    // before the save would appear as extra entries.
    for (int i = 0; i < productLayout->count(); ++i) {
        const ProductItem item
            = qobject_cast<ProductWidget *>(productLayout->itemAt(i)->widget())->productItem();
        shown << item.pro_id + ' ' + item.pro_name + ' ' + QString::number(item.pro_price);
    }
    // A2 keeps its stored 1250, and the typed 5 yuan of the new product arrives as 500.
    QCOMPARE(shown, QStringList({"A2 面 1250", "C3 蛋糕 500"}));
    const auto *payLayout = window.findChild<QGridLayout *>(QStringLiteral("payListLayout"));
    QCOMPARE(payLayout->count(), 2);
    auto *card = qobject_cast<PayWidget *>(payLayout->itemAt(0)->widget());
    QCOMPARE(card->payItem.pay_name, QStringLiteral("银行卡"));

    // The register pays through the service with the edited method.
    QTest::mouseClick(productLayout->itemAt(1)->widget(), Qt::LeftButton);
    window.findChild<QLineEdit *>(QStringLiteral("lineEdit_undisAmount"))
        ->setText(QStringLiteral("1"));
    QTest::mouseClick(card, Qt::LeftButton);
    // One yuan typed as the amount is sent as 100, although the product costs 500. value(0) gives
    // an empty array if no request came, so the comparison fails cleanly instead of reading past
    // the end.
    QCOMPARE(service.requests().value(0), QByteArray(R"({"amount":100})"));
    // The paid amount comes from paid_total_amount in the service's reply, 500, and not from the
    // 100 that was requested.
    QCOMPARE(Setting::session()->value(QStringLiteral("paid_amount")), QVariant(500));
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
POS_TEST_MAIN(TestSettingPages)
#include "tst_settingpages.moc"
