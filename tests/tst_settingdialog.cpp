/*
 * Drives SettingDialog through its named child widgets and compares the outcome with the static
 * state of Setting: the recorded paths, the current directory and the loaded settings. That state
 * outlives a single test, so init() empties the recorded paths and the tests build what they need
 * with TempConfig or Setting::setFilePaths(). A typical test puts text into the editable combo
 * box, clicks a button by object name and reads Setting back. Where the click opens a modal dialog
 * it returns only after that dialog has closed, so the answer is queued in a ModalScript
 * beforehand and allAnswered() is checked afterwards. cleanup() fails the test if the dialog guard
 * has anything to report.
 */
#include "dialogguard.h"
#include "modalscript.h"
#include "setting.h"
#include "settingdialog.h"
#include "tempconfig.h"
#include "testmain.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolBox>

class TestSettingDialog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() once before the tests, and init() and cleanup() around each
    // test, once per data row. A slot ending in _data supplies the rows for the slot of the same
    // name without that ending.
    void initTestCase();
    void init();
    void cleanup();

    void formTexts_data();
    void formTexts();
    void formStructure();

    void offersRecordedNewestFirst_data();
    void offersRecordedNewestFirst();

    void savedPathIsAbsolute_data();
    void savedPathIsAbsolute();
    void saveAcceptsAndLoadsSettings();
    void failedReloadKeepsSettingsQuietly_data();
    void failedReloadKeepsSettingsQuietly();
    void applyTwiceKeepsOneEntryAndStaysOpen();
    void execEndsAcceptedOnlyThroughSave_data();
    void execEndsAcceptedOnlyThroughSave();
    void unusableTextRefused_data();
    void unusableTextRefused();

    void deleteRecord_data();
    void deleteRecord();
    void deleteKeepsCurrentDirectoryUntilReload();
    void vanishedDirectoryRefusedButDeletable();

    void pickerStartsAtFieldAndFillsIt();
    void cancelledPickerKeepsField();
    void loadButtonKeepsDirectoryChoice();

private:
    DialogGuard noDialog;
    // Kept out of the private slots section, since Qt Test would run a slot there as a test if it
    // took no arguments.
    QString makeDir(const QString &name) const;

    // Shared by all tests and removed with the test object, so a directory made by one test is
    // still there for the next.
    QTemporaryDir m_root;
    // Working directory at start, which cleanup() restores because savedPathIsAbsolute() moves
    // into m_root.
    QString m_originalCwd;
};

namespace {

// Copy of what a message box showed. The box is closed by the time the test can compare, so the
// values have to be taken while it is open. NoIcon as the default cannot be mistaken for the
// Critical icon the tests expect.
struct SeenBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Records what the box shows, then answers it with its OK button.
ModalScript::Action answerBox(SeenBox *seen)
{
    // The action keeps the bare pointer, so the SeenBox must live until the script has run;
    // callers declare it before the script.
    return [seen](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        // For a dialog of another class nothing is recorded and no button is pressed, so the
        // comparisons on the SeenBox fail.
        if (!box)
            return;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->buttons = box->standardButtons();
        // The click closes the box, so it comes after the values have been read.
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
    };
}

QComboBox *comboOf(const SettingDialog &dialog)
{
    return dialog.findChild<QComboBox *>(QStringLiteral("comboBox_settingDir"));
}

// The name must belong to a QPushButton inside the dialog, because the pointer from findChild() is
// used directly. If the button opens a modal dialog, this call blocks until that dialog is
// answered.
void click(const QWidget &dialog, const QString &button)
{
    dialog.findChild<QPushButton *>(button)->click();
}

QStringList itemsOf(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Setting stores the paths oldest first and the combo box lists them newest first, so tests turn
// the stored list round before comparing: A, B, C becomes C, B, A.
QStringList reversed(const QStringList &list)
{
    QStringList result;
    for (int i = list.size() - 1; i >= 0; --i)
        result << list.at(i);
    return result;
}

// The paths are numbered from 0, so a count of 1000 ends with "/pos/config 999". They need not
// exist on disk, as the tests using them only list and delete records.
QStringList manyPaths(int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << QStringLiteral("/pos/config %1").arg(i);
    return paths;
}

} // namespace

void TestSettingDialog::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Errors reach newLog only at a level of 1 or more, fixed by the first settings.
    TempConfig logged;
    // These must be the first settings the process loads, because the log level is fixed then. A
    // later test that expects no newLog records would prove nothing if the level kept errors out
    // anyway.
    QVERIFY(logged.writeSettings({{"Log", QJsonObject {{"Level", 1}}}}));
    logged.use();
    QCOMPARE(Setting::logLevel(), 1);
    // Taken before any test runs, while the working directory is still unchanged.
    m_originalCwd = QDir::currentPath();
}

void TestSettingDialog::init()
{
    noDialog.arm();
    // Drops the paths left by the previous test or row, including the one recorded in
    // initTestCase(), so a test can compare the whole list and not just look for its own entry.
    Setting::setFilePaths({});
}

void TestSettingDialog::cleanup()
{
    // Qt Test calls cleanup() after a failed test too, so the directory is restored here and not
    // at the end of the test that changed it. It comes before the check below, which returns early
    // on failure.
    QDir::setCurrent(m_originalCwd);
    const QString dialogs = noDialog.disarm();
    QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs));
}

QString TestSettingDialog::makeDir(const QString &name) const
{
    // mkpath() creates missing parents, so "conf/sub" also yields "conf", and it succeeds if the
    // path already exists. Two tests can therefore both ask for "start".
    QDir(m_root.path()).mkpath(name);
    return QDir(m_root.path()).filePath(name);
}

void TestSettingDialog::formTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // One text serves for both the tool tip and the What's This help, which have to be equal.
    QTest::addColumn<QString>("help");

    QTest::newRow("label") << "label_settingDir"
                           << "配置文件路径："
                           << "";
    QTest::newRow("open") << "btn_settingOpenDir"
                          << "打开"
                          << "打开本地配置文件夹";
    QTest::newRow("load") << "btn_settingLoad"
                          << "加载"
                          << "";
    QTest::newRow("delete") << "btn_delCurrentDir"
                            << "删除此记录"
                            << "";
    QTest::newRow("save") << "btn_save"
                          << "保存"
                          << "保存并退出";
    QTest::newRow("quit") << "btn_quit"
                          << "退出"
                          << "直接退出不保存";
    QTest::newRow("apply") << "btn_apply"
                           << "应用"
                           << "保存配置信息";
}

void TestSettingDialog::formTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, help);

    SettingDialog dialog(nullptr);
    auto *widget = dialog.findChild<QWidget *>(name);
    QVERIFY(widget);
    // Read as a property because the rows mix a label with push buttons, and QWidget, their common
    // base here, has no text() of its own.
    QCOMPARE(widget->property("text").toString(), text);
    QCOMPARE(widget->toolTip(), help);
    QCOMPARE(widget->whatsThis(), help);
}

void TestSettingDialog::formStructure()
{
    SettingDialog dialog(nullptr);
    QCOMPARE(dialog.objectName(), QStringLiteral("SettingDialog"));
    QCOMPARE(dialog.size(), QSize(772, 576));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    QVERIFY(comboOf(dialog)->isEditable());

    // The cast gives null if the top layout is of another class, so the check below covers both
    // its presence and its type.
    const auto *top = qobject_cast<QVBoxLayout *>(dialog.layout());
    QVERIFY(top);
    QCOMPARE(top->objectName(), QStringLiteral("verticalLayout"));
    QCOMPARE(top->count(), 2);
    QCOMPARE(top->itemAt(0)->layout()->objectName(), QStringLiteral("verticalLayout_2"));

    const auto *row = dialog.findChild<QHBoxLayout *>(QStringLiteral("horizontalLayout"));
    const auto *buttons = dialog.findChild<QHBoxLayout *>(QStringLiteral("horizontalLayout_2"));
    QVERIFY(row && buttons);
    QCOMPARE(top->itemAt(1)->layout(), buttons);
    // Expected items from left to right by object name; an empty name stands for a spacer, as the
    // loop below reads it.
    const QStringList rowOrder = {"label_settingDir",   "comboBox_settingDir", "",
                                  "btn_settingOpenDir", "btn_settingLoad",     "btn_delCurrentDir"};
    const QStringList buttonOrder = {"", "btn_save", "btn_quit", "btn_apply"};
    const QList<QPair<const QHBoxLayout *, QStringList>> rows
        = {{row, rowOrder}, {buttons, buttonOrder}};
    for (const auto &layout : rows) {
        // The counts are compared first, so itemAt(i) is valid for every index in the loop and an
        // extra item in the form is noticed.
        QCOMPARE(layout.first->count(), layout.second.size());
        for (int i = 0; i < layout.second.size(); ++i) {
            QLayoutItem *item = layout.first->itemAt(i);
            if (layout.second.at(i).isEmpty()) {
                QSpacerItem *spacer = item->spacerItem();
                QVERIFY(spacer);
                QCOMPARE(spacer->sizeHint(), QSize(40, 20));
                QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
                QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
            } else {
                QVERIFY(item->widget());
                QCOMPARE(item->widget()->objectName(), layout.second.at(i));
            }
        }
    }

    auto *toolBox = dialog.findChild<QToolBox *>(QStringLiteral("toolBox"));
    QVERIFY(toolBox);
    const QStringList pages = {"page_base", "page_log", "page_payList", "page_products"};
    const QStringList titles = {"基础信息", "日志", "支付方式", "商品信息"};
    QCOMPARE(toolBox->count(), pages.size());
    QCOMPARE(toolBox->currentIndex(), 0);
    for (int i = 0; i < pages.size(); ++i) {
        QWidget *page = toolBox->widget(i);
        QCOMPARE(page->objectName(), pages.at(i));
        QCOMPARE(toolBox->itemText(i), titles.at(i));
        QVERIFY(toolBox->itemIcon(i).isNull());
        // Direct children only: each page holds a single widget, whatever that widget contains
        // itself.
        QCOMPARE(page->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    }
}

void TestSettingDialog::offersRecordedNewestFirst_data()
{
    QTest::addColumn<QStringList>("stored");
    // With nothing recorded the combo box has no current item, so its index is -1 and not 0.
    QTest::newRow("none") << QStringList();
    QTest::newRow("three") << QStringList {"/pos/A", "/pos/B", "/pos/C"};
    // The trailing separator must survive: recorded paths are shown as stored and not tidied up on
    // the way into the list.
    QTest::newRow("blanks and Chinese") << QStringList {"/pos/配置 一", "/pos/two words/"};
    QTest::newRow("a thousand") << manyPaths(1000);
}

void TestSettingDialog::offersRecordedNewestFirst()
{
    QFETCH(QStringList, stored);
    Setting::setFilePaths(stored);

    SettingDialog dialog(nullptr);
    const QComboBox *combo = comboOf(dialog);
    // For the stored paths A, B, C the list reads C, B, A, with C at index 0 and in the field.
    QCOMPARE(itemsOf(combo), reversed(stored));
    QCOMPARE(combo->currentIndex(), stored.isEmpty() ? -1 : 0);
    QCOMPARE(combo->currentText(), stored.isEmpty() ? QString() : stored.last());
}

void TestSettingDialog::savedPathIsAbsolute_data()
{
    QTest::addColumn<QString>("text");
    // When true, the test puts the working directory in front of the text, since that path is not
    // known until the test runs.
    QTest::addColumn<bool>("fromRoot");
    QTest::addColumn<QString>("expected");

    // The expected value is relative to the working directory. If that is /tmp/x, then
    // "./conf/../conf/." has to be saved as /tmp/x/conf and "conf//sub" as /tmp/x/conf/sub.
    QTest::newRow("relative") << "conf" << false << "conf";
    QTest::newRow("trailing separator") << "conf/" << false << "conf";
    QTest::newRow("dot segments") << "./conf/../conf/." << false << "conf";
    QTest::newRow("doubled separators") << "conf//sub" << false << "conf/sub";
    QTest::newRow("blanks and Chinese") << "配置 目录" << false << "配置 目录";
    QTest::newRow("dot") << "." << false << "";
    QTest::newRow("dot dot") << "conf/sub/.." << false << "conf";
    QTest::newRow("absolute with trailing separator") << "conf/sub/" << true << "conf/sub";
}

void TestSettingDialog::savedPathIsAbsolute()
{
    QFETCH(QString, text);
    QFETCH(bool, fromRoot);
    QFETCH(QString, expected);
    // The directories must exist before saving, because the dialog refuses a path that does not.
    makeDir(QStringLiteral("conf/sub"));
    makeDir(QStringLiteral("配置 目录"));
    QVERIFY(QDir::setCurrent(m_root.path()));
    // Read back instead of using m_root.path(), since the two can differ in spelling when the
    // temporary directory is reached through a symbolic link.
    const QString cwd = QDir::currentPath();
    // An empty expected value means the working directory itself, without a separator at the end.
    const QString wanted = expected.isEmpty() ? cwd : cwd + QLatin1Char('/') + expected;

    SettingDialog dialog(nullptr);
    dialog.show();
    comboOf(dialog)->setEditText(fromRoot ? cwd + QLatin1Char('/') + text : text);
    click(dialog, QStringLiteral("btn_save"));

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(Setting::filePaths(), QStringList {wanted});
    QCOMPARE(Setting::settingDir(), wanted);
}

void TestSettingDialog::saveAcceptsAndLoadsSettings()
{
    TempConfig previous;
    QVERIFY(previous.writeSettings({{"marker", "previous"}}));
    previous.use();
    TempConfig chosen;
    QVERIFY(chosen.writeSettings({{"marker", "chosen"}}));
    // Gets no settings.json, for the second half of the test.
    TempConfig bare;

    SettingDialog dialog(nullptr);
    dialog.show();
    comboOf(dialog)->setEditText(chosen.path());
    click(dialog, QStringLiteral("btn_save"));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(Setting::settingDir(), chosen.path());
    QCOMPARE(Setting::settings().value("marker").toString(), QStringLiteral("chosen"));

    // A directory without settings.json is taken; the settings stay as they were.
    SettingDialog second(nullptr);
    second.show();
    comboOf(second)->setEditText(bare.path());
    click(second, QStringLiteral("btn_save"));
    QCOMPARE(second.result(), int(QDialog::Accepted));
    // Saving appends to the record, so the newest path is last. The first entry comes from
    // previous.use(), which records its directory as well.
    QCOMPARE(Setting::filePaths(), QStringList({previous.path(), chosen.path(), bare.path()}));
    QCOMPARE(Setting::settingDir(), bare.path());
    QCOMPARE(Setting::settings().value("marker").toString(), QStringLiteral("chosen"));
}

void TestSettingDialog::failedReloadKeepsSettingsQuietly_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("asDirectory");
    QTest::addColumn<QString>("cause");
    QTest::newRow("missing") << QByteArray() << false << "No such file or directory";
    // The content is seven bytes long, so offset 7 lies just past its end, where the closing brace
    // is still awaited.
    QTest::newRow("not JSON") << QByteArray("{\"ip\": ") << false
                              << "unterminated object at offset 7";
    // A directory takes the place of settings.json, so the name exists but cannot be read as a
    // file.
    QTest::newRow("unreadable") << QByteArray() << true << "";
}

// The previous settings stay and the load error names the file and the cause;
// the status bar shows it, so the console stays silent.
void TestSettingDialog::failedReloadKeepsSettingsQuietly()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, asDirectory);
    QFETCH(QString, cause);
    TempConfig previous;
    QVERIFY(previous.writeSettings({{"marker", "previous"}}));
    previous.use();
    TempConfig broken;
    // Makes either a directory called settings.json or a file with the row's bytes. A null array,
    // as in the "missing" row, creates neither.
    if (asDirectory)
        QVERIFY(QDir(broken.path()).mkdir(QStringLiteral("settings.json")));
    else if (!content.isNull())
        QVERIFY(broken.writeFile(QStringLiteral("settings.json"), content));
    // Set before the spies exist, so that they count nothing from this call. If the text is still
    // there at the end, the failed load has not replaced the last error.
    Setting::instance()->setError(QStringLiteral("earlier"));
    QSignalSpy records(Setting::instance(), &Setting::newLog);
    QSignalSpy errors(Setting::instance(), &Setting::hasError);

    SettingDialog dialog(nullptr);
    dialog.show();
    comboOf(dialog)->setEditText(broken.path());
    click(dialog, QStringLiteral("btn_apply"));

    // The chosen directory becomes current although its settings could not be loaded; the two are
    // kept apart.
    QCOMPARE(Setting::settingDir(), broken.path());
    QCOMPARE(Setting::settings().value("marker").toString(), QStringLiteral("previous"));
    QCOMPARE(records.count(), 0);
    const QString loadError = Setting::loadError();
    QVERIFY2(loadError.contains(broken.filePath(QStringLiteral("settings.json")))
                 && loadError.endsWith(cause),
             qPrintable(loadError));
    QCOMPARE(errors.count(), 0);
    QCOMPARE(Setting::lastError(), QStringLiteral("earlier"));
}

void TestSettingDialog::applyTwiceKeepsOneEntryAndStaysOpen()
{
    TempConfig a, b;
    QVERIFY(a.writeSettings({{"marker", "a"}}));
    Setting::setFilePaths({a.path(), b.path()});

    SettingDialog dialog(nullptr);
    dialog.show();
    // The stored order a, b is listed as b, a, so index 1 is the older path a.
    comboOf(dialog)->setCurrentIndex(1);
    QCOMPARE(comboOf(dialog)->currentText(), a.path());
    click(dialog, QStringLiteral("btn_apply"));
    click(dialog, QStringLiteral("btn_apply"));

    QVERIFY(dialog.isVisible());
    // Rejected is also the initial result of a dialog that has not finished, so the visibility
    // check above is what shows that it is still open.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Applying moves a to the newest place without adding a second entry, so a, b turns into b, a
    // even after two clicks.
    QCOMPARE(Setting::filePaths(), QStringList({b.path(), a.path()}));
    QCOMPARE(Setting::settingDir(), a.path());
    QCOMPARE(Setting::settings().value("marker").toString(), QStringLiteral("a"));
    // The open list keeps the order it had. Rebuilt newest first from the record b, a, it would
    // read a, b.
    QCOMPARE(itemsOf(comboOf(dialog)), QStringList({b.path(), a.path()}));
}

void TestSettingDialog::execEndsAcceptedOnlyThroughSave_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("recorded");

    // The result 1 is QDialog::Accepted and 0 is QDialog::Rejected. Applying records the path even
    // if the dialog is then left with quit, whereas loading does not.
    QTest::newRow("save") << QStringList {"btn_save"} << 1 << true;
    QTest::newRow("quit") << QStringList {"btn_quit"} << 0 << false;
    QTest::newRow("apply then quit") << QStringList {"btn_apply", "btn_quit"} << 0 << true;
    QTest::newRow("load then escape") << QStringList {"btn_settingLoad", "escape"} << 0 << false;
}

void TestSettingDialog::execEndsAcceptedOnlyThroughSave()
{
    QFETCH(QStringList, buttons);
    QFETCH(int, result);
    QFETCH(bool, recorded);
    TempConfig config;

    SettingDialog dialog(nullptr);
    comboOf(dialog)->setEditText(config.path());
    ModalScript script;
    // Runs while exec() below is blocking, so the row's list captured by reference is still alive.
    // "escape" is no button name but stands for the key press.
    script.then([&buttons](QWidget *modal) {
        for (const QString &button : buttons) {
            if (button == QLatin1String("escape"))
                QTest::keyClick(modal, Qt::Key_Escape);
            else
                click(*modal, button);
        }
    });

    QCOMPARE(dialog.exec(), result);
    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join('\n')));
    QCOMPARE(Setting::filePaths().contains(config.path()), recorded);
}

void TestSettingDialog::unusableTextRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("button");

    const QString root = m_root.path();
    // Opening for writing creates the file and closing leaves it empty, which is enough for a path
    // that exists but is not a directory.
    QFile file(QDir(root).filePath(QStringLiteral("settings.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    for (const QString &button : {QStringLiteral("btn_save"), QStringLiteral("btn_apply")}) {
        // Makes the row names unique for the two buttons, as in "blank by btn_apply"; five texts
        // and two buttons give ten rows.
        const QByteArray suffix = " by " + button.toLatin1();
        QTest::newRow("empty" + suffix) << "" << button;
        QTest::newRow("blank" + suffix) << "   " << button;
        QTest::newRow("missing" + suffix) << root + "/no such 目录" << button;
        QTest::newRow("file" + suffix) << file.fileName() << button;
        QTest::newRow("file with separator" + suffix) << file.fileName() + "/" << button;
    }
}

void TestSettingDialog::unusableTextRefused()
{
    QFETCH(QString, text);
    QFETCH(QString, button);
    TempConfig current;
    QVERIFY(current.writeSettings({{"marker", "current"}}));
    current.use();

    SettingDialog dialog(nullptr);
    dialog.show();
    comboOf(dialog)->setEditText(text);
    SeenBox seen;
    ModalScript script;
    // Queued before the click, which does not return until the message box has been answered.
    script.then(answerBox(&seen));
    click(dialog, button);

    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join('\n')));
    QCOMPARE(seen.title, QStringLiteral("错误"));
    QCOMPARE(seen.text, QStringLiteral("配置文件路径不存在"));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // A refusal changes nothing: the earlier path stays the sole record and the current directory,
    // and the field keeps the rejected text so that it can be corrected.
    QCOMPARE(Setting::filePaths(), QStringList {current.path()});
    QCOMPARE(Setting::settingDir(), current.path());
    QCOMPARE(comboOf(dialog)->currentText(), text);
}

void TestSettingDialog::deleteRecord_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<QString>("field");

    const QStringList abc = {"/pos/alpha", "/pos/beta", "/pos/配置 gamma"};
    // The last stored path is the newest and therefore the current item. Once it is deleted, the
    // field moves to the newest path left, here abc[1].
    QTest::newRow("current item") << abc << "/pos/配置 gamma" << QStringList {abc[0], abc[1]}
                                  << abc[1];
    // The text in the field decides what is deleted, not the selected item: abc[0] goes although
    // abc[2] is current, and the field then shows abc[2].
    QTest::newRow("text differs from current item")
        << abc << abc[0] << QStringList {abc[1], abc[2]} << abc[2];
    QTest::newRow("last entry") << QStringList {abc[0]} << abc[0] << QStringList() << "";
    // Entries are matched as exact text. Without an equal entry, a different case or a trailing
    // separator included, both the record and the field stay as they are.
    QTest::newRow("no equal entry") << abc << "/pos/delta" << abc << "/pos/delta";
    QTest::newRow("case differs") << abc << "/pos/Alpha" << abc << "/pos/Alpha";
    QTest::newRow("trailing separator differs") << abc << "/pos/alpha/" << abc << "/pos/alpha/";
    QTest::newRow("empty field") << abc << "" << abc << "";
    QStringList many = manyPaths(1000);
    // The entry "/pos/config 500"; without it 999 paths remain and the field shows "/pos/config
    // 999".
    const QString middle = many.at(500);
    QStringList manyLeft = many;
    manyLeft.removeAt(500);
    QTest::newRow("among a thousand") << many << middle << manyLeft << many.last();
}

void TestSettingDialog::deleteRecord()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, text);
    QFETCH(QStringList, remaining);
    QFETCH(QString, field);
    Setting::setFilePaths(stored);

    SettingDialog dialog(nullptr);
    QComboBox *combo = comboOf(dialog);
    combo->setEditText(text);
    click(dialog, QStringLiteral("btn_delCurrentDir"));

    QCOMPARE(Setting::filePaths(), remaining);
    QCOMPARE(itemsOf(combo), reversed(remaining));
    QCOMPARE(combo->currentText(), field);
}

void TestSettingDialog::deleteKeepsCurrentDirectoryUntilReload()
{
    TempConfig config;
    config.use();

    SettingDialog dialog(nullptr);
    // No text is typed, because the dialog opens with the newest record, config.path(), in its
    // field.
    click(dialog, QStringLiteral("btn_delCurrentDir"));
    QCOMPARE(Setting::filePaths(), QStringList());
    QCOMPARE(comboOf(dialog)->count(), 0);
    // Deleting touches the record alone; the directory in use changes with the next load.
    QCOMPARE(Setting::settingDir(), config.path());

    // With no path recorded, loading falls back to the directory of the application.
    Setting::loadSettings();
    QCOMPARE(Setting::settingDir(), QCoreApplication::applicationDirPath());
}

void TestSettingDialog::vanishedDirectoryRefusedButDeletable()
{
    TempConfig kept;
    const QString gone = makeDir(QStringLiteral("gone"));
    // The directory to be removed goes last, so it is the newest record and the dialog offers it
    // on opening although it is gone by then.
    Setting::setFilePaths({kept.path(), gone});
    QVERIFY(QDir(gone).removeRecursively());

    SettingDialog dialog(nullptr);
    dialog.show();
    QCOMPARE(comboOf(dialog)->currentText(), gone);
    SeenBox seen;
    ModalScript script;
    script.then(answerBox(&seen));
    click(dialog, QStringLiteral("btn_save"));
    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join('\n')));
    QCOMPARE(seen.text, QStringLiteral("配置文件路径不存在"));
    QVERIFY(dialog.isVisible());

    // Deleting has to work without the directory existing, or a vanished path could never be taken
    // off the list.
    click(dialog, QStringLiteral("btn_delCurrentDir"));
    QCOMPARE(Setting::filePaths(), QStringList {kept.path()});
    QCOMPARE(itemsOf(comboOf(dialog)), QStringList {kept.path()});
    QCOMPARE(comboOf(dialog)->currentText(), kept.path());
}

void TestSettingDialog::pickerStartsAtFieldAndFillsIt()
{
    const QString start = makeDir(QStringLiteral("start"));
    const QString picked = makeDir(QStringLiteral("picked 选择"));
    Setting::setFilePaths({start});

    SettingDialog dialog(nullptr);
    dialog.show();
    QString title;
    QString opened;
    bool dirsOnly = false;
    ModalScript script;
    // Captures by reference are fine here, as the action runs inside the click below. The picker's
    // state is read before it is changed, so opened holds the directory it started in.
    script.then([&](QWidget *modal) {
        auto *picker = qobject_cast<QFileDialog *>(modal);
        if (!picker)
            return;
        title = picker->windowTitle();
        opened = picker->directory().absolutePath();
        dirsOnly = picker->testOption(QFileDialog::ShowDirsOnly);
        // No entry is selected, so the directory the picker stands in becomes its answer.
        picker->setDirectory(picked);
        // QFileDialog hides accept(); through QDialog it still checks the choice.
        static_cast<QDialog *>(picker)->accept();
    });
    click(dialog, QStringLiteral("btn_settingOpenDir"));

    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join('\n')));
    QCOMPARE(title, QStringLiteral("打开配置文件夹"));
    QCOMPARE(opened, start);
    QVERIFY(dirsOnly);
    QCOMPARE(comboOf(dialog)->currentText(), picked);
    // Picking fills the field but does not add to the list or the record; that is left to saving
    // or applying.
    QCOMPARE(itemsOf(comboOf(dialog)), QStringList {start});
    QCOMPARE(Setting::filePaths(), QStringList {start});
}

void TestSettingDialog::cancelledPickerKeepsField()
{
    const QString start = makeDir(QStringLiteral("start"));
    SettingDialog dialog(nullptr);
    dialog.show();
    // Typed and not recorded, so the empty record at the end shows that cancelling stores nothing
    // either.
    comboOf(dialog)->setEditText(start);
    ModalScript script;
    script.then(ModalScript::reject());
    click(dialog, QStringLiteral("btn_settingOpenDir"));

    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join('\n')));
    QCOMPARE(comboOf(dialog)->currentText(), start);
    QCOMPARE(Setting::filePaths(), QStringList());
}

void TestSettingDialog::loadButtonKeepsDirectoryChoice()
{
    TempConfig config;
    config.use();
    // Differs from the recorded path, so the checks below can tell the typed choice from the
    // directory in use.
    const QString typed = makeDir(QStringLiteral("typed"));
    SettingDialog dialog(nullptr);
    dialog.show();
    comboOf(dialog)->setEditText(typed);
    click(dialog, QStringLiteral("btn_settingLoad"));

    QVERIFY(dialog.isVisible());
    QCOMPARE(comboOf(dialog)->currentText(), typed);
    QCOMPARE(itemsOf(comboOf(dialog)), QStringList {config.path()});
    QCOMPARE(Setting::filePaths(), QStringList {config.path()});
    // Loading works from the recorded path; the typed one does not take effect until it is saved
    // or applied.
    QCOMPARE(Setting::settingDir(), config.path());
}

// The moc output is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
POS_TEST_MAIN(TestSettingDialog)
#include "tst_settingdialog.moc"
