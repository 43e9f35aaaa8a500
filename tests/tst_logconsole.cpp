/*
 * Exercises the log console inside a real MainWindow: searching, the context menu, copying and
 * saving, the shortening of long texts, and the limit on kept entries. init gives each test a new
 * window, and cleanup deletes it, makes the common settings current again and fails the test if an
 * unexpected dialog came up. Dialogs that are expected are answered by a ModalScript, which has to
 * be set up before the call that opens them, since that call does not return until the dialog is
 * closed. Shortening is first checked on ConsoleExcerpt alone, against the full text, and then
 * along the whole way from a fake service's reply to the console.
 */
#include "consoleexcerpt.h"
#include "dialogguard.h"
#include "exchangeevents.h"
#include "exchangerecord.h"
#include "fakeservice.h"
#include "filesaver.h"
#include "findbar.h"
#include "highlighter.h"
#include "jsonutil.h"
#include "logconsole.h"
#include "mainwindow.h"
#include "modalscript.h"
#include "tempconfig.h"
#include "testmain.h"
#include "tmpfsmount.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <memory>

class TestLogConsole : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void findSteps_data();
    void findSteps();
    void emptyTextFindsNothing();
    void typingExtendsTheMatchInPlace();
    void appendedLinesAreCounted();
    void ctrlFOpensTheBarWithTheSelection();
    void searchFieldTakesTheRoom_data();
    void searchFieldTakesTheRoom();

    void contextMenuOffersTheConsoleActions();
    void copyAllTakesEveryLine();
    void saveWritesTheTextWithTimeStamps();
    void saveAsksForTheFile();
    void failedSaveNamesFileAndReason_data();
    void failedSaveNamesFileAndReason();

    void shortTextsShowWhole_data();
    void shortTextsShowWhole();
    void indentedReplyShowsItsBeginning_data();
    void indentedReplyShowsItsBeginning();
    void receivedBytesShowTheirBeginning_data();
    void receivedBytesShowTheirBeginning();
    void largeRepliesKeepTheWindowLive_data();
    void largeRepliesKeepTheWindowLive();

    void limitDropsTheOldestEntries_data();
    void limitDropsTheOldestEntries();
    void limitKeepsTheColoursOfTheRest_data();
    void limitKeepsTheColoursOfTheRest();
    void limitComesWithTheSettings();
    void clearedConsoleStartsAfresh();

private:
    // These helpers look things up anew on each call, so no pointer outlives the window of one
    // test. They need an open window, and init has checked that the console has its LogConsole.
    QTextEdit *console() const { return window->findChild<QTextEdit *>(QStringLiteral("console")); }
    LogConsole *logConsole() const { return console()->findChild<LogConsole *>(); }
    // Asking for the bar brings it into being if it is not there yet. Checks that no bar exists
    // therefore use window->findChild and must come before the first call of this.
    FindBar *findBar() const { return logConsole()->findBar(); }
    template<typename T> T *barChild(const char *name) const
    {
        return findBar()->findChild<T *>(QLatin1String(name));
    }
    // selectedText() gives line breaks as U+2029 rather than '\n'; the matches selected here lie
    // within one line.
    QString selection() const { return console()->textCursor().selectedText(); }
    QString countText() const { return barChild<QLabel>("label_count")->text(); }

    DialogGuard noDialog;
    TempConfig config;
    // A member and not a local, so that its directory still exists when cleanup switches back to
    // config, even after a test that stopped halfway.
    TempConfig limited;
    // Shared by the tests that write files, which therefore use different names in it.
    QTemporaryDir files;
    MainWindow *window = nullptr;
};

namespace {

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestLogConsole::initTestCase()
{
    // A failure in initTestCase keeps Qt Test from running any of the tests.
    QVERIFY(config.isValid() && files.isValid());
    QVERIFY(config.writeSettings({{QStringLiteral("operator_id"), QStringLiteral("op1")}}));
    config.use();
}

void TestLogConsole::init()
{
    // Armed before the window is built, so that a dialog during start-up is caught too.
    noDialog.arm();
    window = new MainWindow;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(logConsole());
    // Start-up does not pay for the find bar.
    QVERIFY(!window->findChild<FindBar *>());
}

void TestLogConsole::cleanup()
{
    // Settings made current reach an open window, as limitComesWithTheSettings shows, so the
    // window goes before the switch back to config. The guard is disarmed last and covers both
    // steps.
    delete window;
    window = nullptr;
    config.use();
    const QString dialogs = noDialog.disarm();
    QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs));
}

// Each step is n (next), p (previous) or c (match case on); after each the
// selected match, counted from 1, and the count label.
void TestLogConsole::findSteps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QList<int>>("matches");
    QTest::addColumn<int>("count");

    const QString lines = QStringLiteral("Pay ok\npay failed\nrefund PAY\n支付 pay");
    // Setting the search text already selects match 1, so the first step forward reaches 2 and the
    // fourth wraps from 4 to 1.
    QTest::newRow("ignoring case, forward and wrap") << lines << "pay"
                                                     << "nnnn" << QList<int> {2, 3, 4, 1} << 4;
    // Backward from match 1 wraps at once to the last, 4.
    QTest::newRow("ignoring case, backward and wrap") << lines << "pay"
                                                      << "ppp" << QList<int> {4, 3, 2} << 4;
    QTest::newRow("matching case") << lines << "pay"
                                   << "cnnn" << QList<int> {1, 2, 1, 2} << 2;
    QTest::newRow("chinese") << lines << "支付"
                             << "np" << QList<int> {1, 1} << 1;
    QTest::newRow("no match") << lines << "absent"
                              << "np" << QList<int> {0, 0} << 0;
    // In "aaaaa" the matches start at 0 and 2 and the fifth letter is left over; overlapping
    // matches would make four.
    QTest::newRow("matches do not overlap") << QStringLiteral("aaaaa") << "aa"
                                            << "nn" << QList<int> {2, 1} << 2;
}

void TestLogConsole::findSteps()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(QString, steps);
    QFETCH(QList<int>, matches);
    QFETCH(int, count);

    // Set directly and not through appendLog, so no time stamps or prefixes get in between the
    // matches.
    console()->setPlainText(text);
    FindBar *bar = findBar();
    bar->open();
    bar->setSearchText(needle);
    // The steps click the bar's buttons instead of calling its methods, so the buttons'
    // connections are tested along with the search.
    for (int i = 0; i < steps.size(); ++i) {
        if (steps.at(i) == QLatin1Char('n'))
            barChild<QToolButton>("btn_next")->click();
        else if (steps.at(i) == QLatin1Char('p'))
            barChild<QToolButton>("btn_previous")->click();
        else
            barChild<QToolButton>("btn_matchCase")->click();
        QCOMPARE(bar->matchCount(), count);
        QCOMPARE(bar->currentMatch(), matches.at(i));
        // A search without a match also has to drop an earlier selection, or the console would
        // still mark text that does not fit the needle.
        if (count == 0) {
            QCOMPARE(countText(), QStringLiteral("无结果"));
            QVERIFY(selection().isEmpty());
            continue;
        }
        QCOMPARE(countText(), QStringLiteral("%1/%2").arg(matches.at(i)).arg(count));
        // Read anew after each step, as a c step toggles it: "PAY" is a right selection for "pay"
        // while case is ignored and a wrong one otherwise.
        const bool matchCase = barChild<QToolButton>("btn_matchCase")->isChecked();
        QCOMPARE(selection().compare(needle, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive),
                 0);
    }
}

void TestLogConsole::emptyTextFindsNothing()
{
    console()->setPlainText(QStringLiteral("pay\npay"));
    findBar()->open();
    findBar()->setSearchText(QStringLiteral("pay"));
    QCOMPARE(selection(), QStringLiteral("pay"));

    // Clearing the field is not a search without result: the selection goes and the label stays
    // blank instead of saying 无结果.
    findBar()->setSearchText(QString());
    QCOMPARE(findBar()->matchCount(), 0);
    QCOMPARE(findBar()->currentMatch(), 0);
    QVERIFY(selection().isEmpty());
    QVERIFY(countText().isEmpty());
    // Stepping with nothing to look for must leave the console as it is.
    barChild<QToolButton>("btn_next")->click();
    QVERIFY(selection().isEmpty());
}

void TestLogConsole::typingExtendsTheMatchInPlace()
{
    console()->setPlainText(QStringLiteral("pa\npay\npayment"));
    findBar()->open();
    QLineEdit *edit = barChild<QLineEdit>("lineEdit_find");
    // The three lines start at positions 0, 3 and 7. "p" and "pa" match at 0, and "pay" moves on
    // to 3. Each key has to search from the start of the current match: searching from its end
    // would put "pa" at 3 and "pay" already at 7.
    QTest::keyClicks(edit, QStringLiteral("pay"));
    QCOMPARE(console()->textCursor().selectionStart(), 3);
    QTest::keyClicks(edit, QStringLiteral("m"));
    QCOMPARE(console()->textCursor().selectionStart(), 7);
    QCOMPARE(countText(), QStringLiteral("1/1"));
    // Sent to the field, where the user's focus is while typing; it has to close the whole bar.
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(!findBar()->isVisible());
}

void TestLogConsole::appendedLinesAreCounted()
{
    window->appendLog(QStringLiteral("Recv Data: first"), 4);
    findBar()->open();
    findBar()->setSearchText(QStringLiteral("recv data"));
    QCOMPARE(findBar()->matchCount(), 1);
    // The bar is open with a search running, so the new entry has to be counted without any action
    // in the bar.
    window->appendLog(QStringLiteral("Recv Data: second"), 4);
    QCOMPARE(findBar()->matchCount(), 2);
    // One step forward must reach the match in the entry added after the search began, not just a
    // number that was counted up.
    barChild<QToolButton>("btn_next")->click();
    QCOMPARE(findBar()->currentMatch(), 2);
    QVERIFY(console()->textCursor().block().text().endsWith(QStringLiteral("second")));
}

void TestLogConsole::ctrlFOpensTheBarWithTheSelection()
{
    console()->setPlainText(QStringLiteral("one trans_id two"));
    QTextCursor cursor = console()->textCursor();
    // "one " is 4 characters and "trans_id" 8, so the selection runs from 4 to 12.
    cursor.setPosition(4);
    cursor.setPosition(12, QTextCursor::KeepAnchor);
    console()->setTextCursor(cursor);
    // Keyboard shortcuts work in the active window, so the key press below has to wait for the
    // activation.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QVERIFY(!window->findChild<FindBar *>());
    // Narrow enough that the console is narrower than the bar would like.
    window->resize(600, window->height());
    // Delivers the pending layout requests now, so the geometry read next is final.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect before = console()->geometry();
    // Sent to the window and not to the console: the shortcut has to work wherever the focus is.
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);

    QVERIFY(window->findChild<FindBar *>());
    QVERIFY(findBar()->isVisible());
    QVERIFY(console()->isVisible());
    // Only the height changes: a new width would lay the whole log out again.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(console()->width(), before.width());
    // The bottom edge stays, so the bar takes its height from the console's top.
    QCOMPARE(console()->geometry().bottom(), before.bottom());
    QCOMPARE(findBar()->searchText(), QStringLiteral("trans_id"));
    QVERIFY(barChild<QLineEdit>("lineEdit_find")->hasFocus());
    // The bar stands above the console, not over its text.
    QVERIFY(findBar()->mapTo(window, QPoint(0, findBar()->height())).y()
            <= console()->mapTo(window, QPoint(0, 0)).y());
    // A bar that gained its room by lifting the cap on the console's width would fail here.
    QVERIFY(console()->maximumWidth() <= 300);
}

// The bar spans the console; its buttons are no wider than their arrows or
// text need, and an empty count takes no room: the rest is the search field's.
void TestLogConsole::searchFieldTakesTheRoom_data()
{
    QTest::addColumn<QString>("needle");
    QTest::newRow("nothing typed") << QString();
    QTest::newRow("matches counted") << QStringLiteral("pay");
}

void TestLogConsole::searchFieldTakesTheRoom()
{
    QFETCH(QString, needle);
    console()->setPlainText(QStringLiteral("pay once\npay twice"));
    window->resize(1366, window->height());
    logConsole()->openFind();
    // Typed into the field itself, so that the label changes the way it does for a user.
    barChild<QLineEdit>("lineEdit_find")->setText(needle);
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    QCOMPARE(findBar()->width(), console()->width());
    // Compared in window coordinates, because a widget's own x counts from its parent.
    QCOMPARE(findBar()->mapTo(window, QPoint()).x(), console()->mapTo(window, QPoint()).x());
    QCOMPARE(barChild<QLabel>("label_count")->isVisible(), !needle.isEmpty());
    // The arrow button is the yardstick for the others. With an arrow button 24 wide, a text of 9
    // allows max(24, 19) = 24, and a text of 30 allows 40.
    const int arrow = barChild<QToolButton>("btn_next")->width();
    for (const char *name : {"btn_matchCase", "btn_close"}) {
        const auto *button = barChild<QToolButton>(name);
        const int text = button->fontMetrics().boundingRect(button->text()).width();
        QVERIFY2(button->width() <= qMax(arrow, text + 10), name);
    }
}

void TestLogConsole::contextMenuOffersTheConsoleActions()
{
    window->appendLog(QStringLiteral("entry"), 4);
    QWidget *viewport = console()->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                            viewport->mapToGlobal(QPoint(10, 10)));
    // The test goes on while the menu is open, so the menu has to be shown without an event loop
    // of its own; with exec() this call would not return until the menu closed.
    QApplication::sendEvent(viewport, &event);

    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    QVERIFY2(texts.contains(QStringLiteral("复制全部")), qPrintable(texts.join('|')));
    QVERIFY2(texts.contains(QStringLiteral("保存日志…")), qPrintable(texts.join('|')));
    QVERIFY2(texts.contains(QStringLiteral("查找…")), qPrintable(texts.join('|')));
    // The standard actions (copy, select all) stay in front of ours.
    QVERIFY(texts.size() > 3);
    // More than three texts means that at least one standard action is there besides ours; ours
    // being last puts it in front. The standard texts are not compared.
    QCOMPARE(texts.last(), QStringLiteral("保存日志…"));
    menu->close();

    console()->clear();
    // The caller owns the menu that createContextMenu returns, hence the scoped pointer here and
    // in copyAllTakesEveryLine.
    QScopedPointer<QMenu> empty(logConsole()->createContextMenu(QPoint(1, 1)));
    // With nothing logged there is nothing to copy or save, so these two actions are disabled.
    for (QAction *action : empty->actions()) {
        if (action->text() == QStringLiteral("复制全部")
            || action->text() == QStringLiteral("保存日志…"))
            QVERIFY(!action->isEnabled());
    }
}

void TestLogConsole::copyAllTakesEveryLine()
{
    window->appendLog(QStringLiteral("first"), 4);
    window->appendLog(QStringLiteral("second"), 1);
    QScopedPointer<QMenu> menu(logConsole()->createContextMenu(QPoint(1, 1)));
    // Emptied first, so that text left from before cannot pass for the copy.
    QApplication::clipboard()->clear();
    for (QAction *action : menu->actions()) {
        if (action->text() == QStringLiteral("复制全部"))
            action->trigger();
    }
    const QString copied = QApplication::clipboard()->text();
    QCOMPARE(copied, console()->toPlainText());
    // Two entries, each with a line for its time stamp and one for its message.
    QCOMPARE(copied.split(QLatin1Char('\n')).size(), 4);
}

void TestLogConsole::saveWritesTheTextWithTimeStamps()
{
    window->appendLog(QStringLiteral("Send Data: \n{\n    \"a\": 1\n}"), 4);
    window->appendLog(QStringLiteral("支付失败"), 1);
    const QString path = files.filePath(QStringLiteral("saved.log"));
    QVERIFY(logConsole()->saveTo(path));

    const QString saved = QString::fromUtf8(readAll(path));
    // The file is the console's text as UTF-8 and nothing more, not even a newline at the end.
    QCOMPARE(saved, console()->toPlainText());
    const QStringList lines = saved.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 7);
    const QRegularExpression stamp(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));
    QVERIFY2(stamp.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1), QStringLiteral("Send Data: "));
    QCOMPARE(lines.at(3), QStringLiteral("    \"a\": 1"));
    QVERIFY2(stamp.match(lines.at(5)).hasMatch(), qPrintable(lines.at(5)));
    // Level 1 puts the prefix in front of the message; level 4, used above, adds none.
    QCOMPARE(lines.at(6), QStringLiteral("[Error] 支付失败"));
}

void TestLogConsole::saveAsksForTheFile()
{
    window->appendLog(QStringLiteral("asked"), 4);
    const QString path = files.filePath(QStringLiteral("asked.log"));
    QStringList seen;
    ModalScript script;
    // Queued before saveLog(), which blocks on the dialog until this step has answered it.
    script.then(ModalScript::inspect(&seen, [path](QWidget *dialog) {
        // This name hides the member `files`; the path was made from the member beforehand.
        auto *files = qobject_cast<QFileDialog *>(dialog);
        // A check that fails in here marks the test as failed but leaves just the lambda.
        QVERIFY(files);
        // The dialog must propose a file name of its own; value(0) is an empty string if it
        // proposes none.
        QVERIFY(files->selectedFiles().value(0).endsWith(QStringLiteral(".log")));
        // selectFile leaves the name field alone while it has the focus,
        // which it gets once the dialog's window is activated.
        if (QWidget *focused = files->focusWidget())
            focused->clearFocus();
        files->selectFile(path);
        // QFileDialog declares accept() protected while QDialog has it public. The call through
        // the base is virtual and still runs the file dialog's version.
        static_cast<QDialog *>(files)->accept();
    }));
    logConsole()->saveLog();
    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join('\n')));
    QCOMPARE(seen.value(0), QStringLiteral("保存日志"));
    QVERIFY(QString::fromUtf8(readAll(path)).endsWith(QStringLiteral("\nasked")));
}

void TestLogConsole::failedSaveNamesFileAndReason_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("missing directory") << false;
    QTest::newRow("full disk") << true;
}

void TestLogConsole::failedSaveNamesFileAndReason()
{
    QFETCH(bool, fullDisk);
    const QString dir = files.filePath(fullDisk ? "small" : "absent");
    // Declared outside the branch, so the small disk lasts until the file on it is read at the
    // end.
    std::unique_ptr<TmpfsMount> disk;
    if (fullDisk) {
        QVERIFY(QDir().mkpath(dir));
        disk = std::make_unique<TmpfsMount>(dir, QStringLiteral("16k"));
        // Without the right to mount there is no full disk to test, so the row is skipped and not
        // failed.
        if (!disk->isMounted())
            QSKIP("mounting a small tmpfs needs root");
    }
    const QString path = QDir(dir).filePath(QStringLiteral("console.log"));
    // An earlier log is put in place first: the failed save must neither truncate nor replace it.
    if (fullDisk)
        QCOMPARE(FileSaver::save(path, "earlier log\n"), FileSaver::Failure::None);
    // The messages alone come to 33,800 characters (10 of 140, 90 of 160 and 100 of 180), about
    // twice what the 16k disk can hold.
    for (int i = 0; i < 200; ++i)
        window->appendLog(QStringLiteral("line %1 ").arg(i).repeated(20), 4);

    QString shown;
    ModalScript script;
    // Takes down the message before closing the box, as its text can no longer be read once the
    // dialog is gone.
    script.then([&shown](QWidget *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            shown = box->text();
        ModalScript::accept()(dialog);
    });
    // saveTo reports the failure in a message box and returns false once that is closed.
    QVERIFY(!logConsole()->saveTo(path));
    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join('\n')));
    QVERIFY2(shown.contains(QDir::toNativeSeparators(path)), qPrintable(shown));
    // The operating system's own words for the two errors, so a general message about a failed
    // save is not enough.
    const QString reason = fullDisk ? QStringLiteral("No space left on device")
                                    : QStringLiteral("No such file or directory");
    QVERIFY2(shown.contains(reason), qPrintable(shown));
    if (fullDisk)
        QCOMPARE(readAll(path), QByteArray("earlier log\n"));
}

namespace {

qint64 utf8Size(const QString &text)
{
    return text.toUtf8().size();
}

// What the console shows of full: a beginning of it, then the note with the
// bytes it leaves out; empty when that is so, otherwise what is wrong.
QString excerptDifference(const QString &shown, const QString &full)
{
    // The note is the last line, so the split is at the last newline; the beginning may itself
    // have many lines.
    const int end = shown.lastIndexOf(QLatin1Char('\n'));
    const QString beginning = shown.left(end);
    const QString note = shown.mid(end + 1);
    // With no newline at all there is no note, and left(-1) has taken the whole text; the test for
    // end < 0 reports that case.
    if (end < 0 || !full.startsWith(beginning))
        return QStringLiteral("not a beginning of the text: ") + shown.left(80);
    // The note counts UTF-8 bytes and not characters: leaving out 支付 counts as 6, though it is 2
    // in a QString.
    const QString expected = ConsoleExcerpt::note(utf8Size(full) - utf8Size(beginning));
    if (note != expected)
        return QStringLiteral("note \"%1\", expected \"%2\"").arg(note, expected);
    if (!note.contains(QStringLiteral("历史")))
        return QStringLiteral("the note does not point at the history");
    // The limit covers heading, beginning and note together.
    if (shown.size() > ConsoleExcerpt::WholeChars)
        return QStringLiteral("%1 characters shown").arg(shown.size());
    return QString();
}

// A JSON object of about size characters in indented form, of many members
// of every kind, with escapes and text beyond Latin-1.
QJsonObject mixedObject(int size)
{
    QJsonObject object;
    int written = 0;
    for (int i = 0; written < size; ++i) {
        // QJsonObject sorts its keys, so the six-digit number keeps the members in the order of i:
        // k000010 comes after k000009. The quotes and the tab make the keys need escaping as well.
        const QString key = QStringLiteral("k%1 \"q\"\t").arg(i, 6, 10, QLatin1Char('0'));
        switch (i % 6) {
        case 0:
            object.insert(key, QStringLiteral("支付 \u00e9 \U0001F600 \\ \n \x01 %1").arg(i));
            break;
        case 1:
            object.insert(key, i * -1.25e7);
            break;
        case 2:
            object.insert(key, QJsonArray {i, true, QJsonValue::Null, QJsonArray(), 0.1});
            break;
        case 3:
            object.insert(key, QJsonObject {{QStringLiteral("in"), QJsonObject()}, {"n", i}});
            break;
        case 4:
            // A high surrogate with no low one after it, which has no UTF-8 form of its own and
            // has to be replaced when the text is encoded.
            object.insert(key, QString(QChar(0xd800)) + QStringLiteral("lone"));
            break;
        default:
            object.insert(key, false);
        }
        // Counts 60 characters a member whatever its kind, so the size is an estimate: 1000 gives
        // 17 members.
        written += 60;
    }
    return object;
}

} // namespace

void TestLogConsole::shortTextsShowWhole_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::newRow("empty") << QJsonObject();
    QTest::newRow("mixed, 1 kB") << mixedObject(1000);
    // Asks for half of WholeChars, which leaves room for members longer than the 60 characters
    // counted for each.
    QTest::newRow("mixed, just under the size") << mixedObject(ConsoleExcerpt::WholeChars / 2);
    // A line without a break has a limit of its own; 2,000 letters have to stay under it.
    QTest::newRow("a run of 2,000 letters")
        << QJsonObject {{QStringLiteral("data"), QString(2000, QLatin1Char('a'))}};
}

// Under the size, the console's text is the dispatch's as it always was.
void TestLogConsole::shortTextsShowWhole()
{
    QFETCH(QJsonObject, object);
    const QString heading = QStringLiteral("Recv Data: \n");
    const QString full = heading + jsonToString(object, false);
    // Three ways lead to the same text: from the object, from the finished text, and from UTF-8
    // bytes, which come without the heading.
    QCOMPARE(ConsoleExcerpt::ofIndented(heading, object), full);
    QCOMPARE(ConsoleExcerpt::of(full), full);
    QCOMPARE(ConsoleExcerpt::ofUtf8(heading, full.mid(heading.size()).toUtf8()), full);
}

// Only the beginning is written out; the rest is counted, to the byte.
void TestLogConsole::indentedReplyShowsItsBeginning_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::newRow("mixed members, twice the size") << mixedObject(2 * ConsoleExcerpt::WholeChars);
    // The value has no place to break, so the limit on unbroken runs decides and not the one on
    // the whole text.
    QTest::newRow("one member of 1 MB")
        << QJsonObject {{QStringLiteral("data"), QString(1000000, QLatin1Char('a'))},
                        {QStringLiteral("statusCode"), 100}};
    QTest::newRow("a long Chinese text")
        << QJsonObject {{QStringLiteral("memo"), QStringLiteral("会员 支付 ").repeated(30000)}};
    // The opposite case: no line is long, there are just very many of them.
    QTest::newRow("many short lines") << QJsonObject {
        {QStringLiteral("rows"),
         QJsonArray::fromStringList(QVector<QString>(40000, QStringLiteral("a b")).toList())}};
    // Each of the 200 levels indents by four more spaces, so the innermost lines start about 800
    // columns in. The tail is as long as the whole limit, so the text is certain to be cut.
    QJsonObject deep = mixedObject(100);
    for (int i = 0; i < 200; ++i)
        deep = QJsonObject {{QStringLiteral("level"), deep}, {QStringLiteral("pad"), i}};
    deep.insert(QStringLiteral("tail"), QString(ConsoleExcerpt::WholeChars, QLatin1Char('x')));
    QTest::newRow("deeply nested") << deep;
}

void TestLogConsole::indentedReplyShowsItsBeginning()
{
    QFETCH(QJsonObject, object);
    const QString heading = QStringLiteral("Recv Data: \n");
    const QString full = heading + jsonToString(object, false);
    // Made from the object and not from the text, so the bytes left out must be counted without
    // the full text at hand; excerptDifference compares that count with the real one.
    const QString shown = ConsoleExcerpt::ofIndented(heading, object);
    const QString difference = excerptDifference(shown, full);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // Guards against cutting too early: a bare note with hardly any text would otherwise pass.
    QVERIFY(shown.size() >= ConsoleExcerpt::UnbrokenChars - 1);
    QCOMPARE(ConsoleExcerpt::of(full), shown);
    // The console cuts no further what the dispatch has cut.
    QCOMPARE(ConsoleExcerpt::of(shown), shown);
}

void TestLogConsole::receivedBytesShowTheirBeginning_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The least that must be shown depends on the row: a run without breaks may end near
    // UnbrokenChars, while the other rows have to fill at least half of WholeChars.
    QTest::addColumn<int>("shownAtLeast");
    QTest::newRow("1 MB of one letter")
        << QByteArray(1000000, 'a') << ConsoleExcerpt::UnbrokenChars - 1;
    QTest::newRow("a run after short words") << QByteArray("short words first ")
            + QByteArray(5000, 'x') << ConsoleExcerpt::UnbrokenChars - 1;
    // Three characters take 7 bytes here, so a limit in characters and an offset in bytes drift
    // apart: 120,000 characters against 280,000 bytes.
    QTest::newRow("three-byte characters past the size")
        << QStringLiteral("支付 ").repeated(40000).toUtf8() << ConsoleExcerpt::WholeChars / 2;
    // One such character is four bytes in the input and two units in a QString. A cut inside
    // either would leave half a character behind and throw off the count of bytes.
    QTest::newRow("a four-byte character at the cut")
        << QStringLiteral("\U0001F600").repeated(40000).toUtf8() << ConsoleExcerpt::WholeChars / 2;
    QTest::newRow("lines of 100 letters")
        << (QByteArray(99, 'b') + '\n').repeated(3000) << ConsoleExcerpt::WholeChars / 2;
}

void TestLogConsole::receivedBytesShowTheirBeginning()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, shownAtLeast);
    const QString heading = QStringLiteral("Recv Data: \n");
    // Decoding all the bytes gives the reference; the excerpt has to begin just like it.
    const QString full = heading + QString::fromUtf8(bytes);
    const QString shown = ConsoleExcerpt::ofUtf8(heading, bytes);
    const QString difference = excerptDifference(shown, full);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QVERIFY(shown.size() >= shownAtLeast);
    QCOMPARE(ConsoleExcerpt::of(full), shown);
    QCOMPARE(ConsoleExcerpt::of(shown), shown);
}

// The window's timers keep firing while a reply that would take the console
// minutes to lay out arrives and is shown; the history's record keeps every
// byte, and the console says what it left out.
void TestLogConsole::largeRepliesKeepTheWindowLive_data()
{
    QTest::addColumn<bool>("raw");
    QTest::addColumn<int>("size");
    // 64 << 20 is 67,108,864 bytes.
    QTest::newRow("64 MiB to a template") << false << (64 << 20);
    QTest::newRow("1 MB one-letter line to a template") << false << 1000000;
    QTest::newRow("1 MB one-letter line, raw") << true << 1000000;
}

void TestLogConsole::largeRepliesKeepTheWindowLive()
{
    QFETCH(bool, raw);
    QFETCH(int, size);
    const QByteArray head = R"({"data":")";
    const QByteArray tail = R"(","statusCode":100})";
    // The letters fill the reply up to exactly `size` bytes. Head and tail take 9 and 19, so a
    // reply of 1,000,000 has 999,972 letters.
    const QByteArray letters(raw ? size : size - head.size() - tail.size(), 'a');
    const QByteArray reply = raw ? letters : head + letters + tail;
    QCOMPARE(reply.size(), size);
    // A reply that parses as JSON is shown indented, while raw letters are shown as received; the
    // expected text differs accordingly.
    const QString indented
        = QStringLiteral("{\n    \"data\": \"%1\",\n    \"statusCode\": 100\n}\n");
    const QString full = QStringLiteral("Recv Data: \n")
        + (raw ? QString::fromLatin1(letters) : indented.arg(QString::fromLatin1(letters)));
    // The template that sendRequest names below has to exist before the request is sent.
    QVERIFY(config.writeFile(QStringLiteral("ReqPOS_large.json"), R"({"query": "large"})"));
    FakeService service;
    service.answer(reply);
    service.pointSettingsHere(30);

    QByteArray recorded;
    // Keeps the bytes the history is given, to show that the console's excerpt does not shorten
    // the record.
    connect(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished, this,
            [&recorded](const ExchangeRecord &record) { recorded = record.received; });
    QTimer ticker;
    ticker.setInterval(10);
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    // restart() returns the milliseconds since the last tick. Whatever blocks the event loop holds
    // the tick back and shows up as a long gap.
    connect(&ticker, &QTimer::timeout, this,
            [&] { longestGap = qMax(longestGap, sinceTick.restart()); });
    QEventLoop loop;
    // Started from a timer so that the request runs inside loop.exec(), with the ticker already
    // going.
    QTimer::singleShot(0, this, [&] {
        if (raw) {
            window->findChild<QTextEdit *>(QStringLiteral("textEdit_raw"))
                ->setPlainText(QStringLiteral("{\"query\": \"large\"}"));
            window->findChild<QPushButton *>(QStringLiteral("btn_send_raw"))->click();
        } else {
            QJsonObject response;
            window->sendRequest(QStringLiteral("ReqPOS_large"), response);
            // The caller gets the whole value too; the cut concerns what is shown and nothing
            // else.
            QCOMPARE(response.value(QStringLiteral("data")).toString().size(), letters.size());
        }
        // A few more ticks, so that the console's painting is measured too.
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
    });
    // Started before the ticker, because restart() needs a timer that is already running.
    sinceTick.start();
    ticker.start();
    loop.exec();
    // The connection is bound to the test object, which outlives this function, while its lambda
    // refers to the local `recorded`. It has to go before that variable does.
    disconnect(ExchangeEvents::instance(), nullptr, this, nullptr);

    QVERIFY(recorded == reply);
    const QString text = console()->toPlainText();
    // From the last heading to the end, so the reply has to be the console's last text.
    const QString shown = text.mid(text.lastIndexOf(QStringLiteral("Recv Data: \n")));
    const QString difference = excerptDifference(shown, full);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // Generous: a frozen window shows no tick for minutes.
    QVERIFY2(longestGap < 3000, qPrintable(QStringLiteral("%1 ms without a tick").arg(longestGap)));
}

namespace {

// Each entry's message; the fifth opens a block comment that the eighth
// closes, so that the comment state crosses every cut in between.
QString numberedEntry(int i)
{
    if (i == 5)
        return QStringLiteral("entry %1 /* opened\nstill inside").arg(i);
    if (i == 8)
        return QStringLiteral("entry %1 closed */ QString \"quoted\"\ncall()").arg(i);
    // All three forms have two lines, so with its stamp an entry takes three blocks; the tests
    // below calculate block numbers from that.
    return QStringLiteral("entry %1 QString \"quoted\"\nsecond line").arg(i);
}

// Every block's text with the highlighter's formats, as one line each.
QStringList colouredLines(const QTextDocument *document, int fromBlock)
{
    QStringList lines;
    for (QTextBlock block = document->findBlockByNumber(fromBlock); block.isValid();
         block = block.next()) {
        QString line = block.text();
        // The highlighter's colours are kept in the block's layout and not in the text's own
        // format. A range of 5 characters from the start in red adds " [0+5 #ff0000]" to the line.
        for (const QTextLayout::FormatRange &range : block.layout()->formats())
            line += QStringLiteral(" [%1+%2 %3]")
                        .arg(range.start)
                        .arg(range.length)
                        .arg(range.format.foreground().color().name());
        lines << line;
    }
    return lines;
}

} // namespace

void TestLogConsole::limitDropsTheOldestEntries_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("entries");
    QTest::newRow("unlimited") << 0 << 12;
    QTest::newRow("under the limit") << 20 << 12;
    QTest::newRow("at the limit") << 12 << 12;
    QTest::newRow("one past") << 11 << 12;
    QTest::newRow("many past") << 3 << 12;
    QTest::newRow("one entry") << 1 << 12;
    // The slack is limit / 16 in whole numbers, 2 for a limit of 32. So 34 entries stay, the 35th
    // cuts back to 32, and with the 37th there are 34 again. Limits under 16 have no slack and are
    // cut at each entry beyond them.
    QTest::newRow("a sixteenth over, not cut yet") << 32 << 34;
    QTest::newRow("cut back to the limit") << 32 << 35;
    QTest::newRow("a sixteenth over again") << 32 << 37;
}

void TestLogConsole::limitDropsTheOldestEntries()
{
    QFETCH(int, limit);
    QFETCH(int, entries);
    logConsole()->setLimit(limit);
    // Every third entry is logged at level 1, so both kinds are among those dropped and those
    // kept.
    for (int i = 1; i <= entries; ++i)
        window->appendLog(numberedEntry(i), i % 3 == 0 ? 1 : 4);

    // Cut back to the limit once it holds a sixteenth more.
    int kept = 0;
    // Follows the count entry by entry. With a limit of 3 the fourth entry makes 4 > 3 + 0, so 3
    // stay, and the same happens for each later one.
    for (int i = 1; i <= entries; ++i)
        kept = limit > 0 && kept + 1 > limit + limit / 16 ? limit : kept + 1;
    QCOMPARE(logConsole()->entryCount(), kept);
    const QString text = console()->toPlainText();
    // The space after the number keeps "entry 1 " from being found in "entry 11 ".
    for (int i = 1; i <= entries; ++i)
        QCOMPARE(text.contains(QStringLiteral("entry %1 ").arg(i)), i > entries - kept);
    const QString first = console()->document()->firstBlock().text();
    // Once something has been dropped, the notice is the first line, and it stands there once
    // however many cuts there were.
    if (kept < entries) {
        QCOMPARE(first, QStringLiteral("更早的记录已移出控制台，可在 历史 中查看"));
        QCOMPARE(text.count(QStringLiteral("历史")), 1);
    } else {
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-")).match(first).hasMatch());
    }
    // The limit lowered later takes effect at once.
    logConsole()->setLimit(1);
    QCOMPARE(logConsole()->entryCount(), 1);
    QVERIFY(console()->toPlainText().contains(QStringLiteral("entry %1 ").arg(entries)));
}

// The entries that stay are coloured as they were before the cut, a block
// comment opened in a dropped entry included.
void TestLogConsole::limitKeepsTheColoursOfTheRest_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("entries");
    QTest::newRow("comment open across the cut") << 3 << 7;
    // Six entries go and the seventh is the first kept, so the comment opened in the fifth has
    // lost its start but still reaches to the eighth.
    QTest::newRow("cut inside the comment, later closed") << 4 << 10;
    QTest::newRow("comment dropped whole") << 2 << 10;
    // With a limit of 1 there is a cut at each entry from the second on, so the comment's state is
    // carried across many cuts in a row.
    QTest::newRow("cut entry by entry") << 1 << 9;
}

void TestLogConsole::limitKeepsTheColoursOfTheRest()
{
    QFETCH(int, limit);
    QFETCH(int, entries);
    for (int i = 1; i <= entries; ++i)
        window->appendLog(numberedEntry(i), 4);
    // The window's console has no limit here and keeps all entries, so its last lines serve as the
    // reference colours.
    QTextDocument *document = console()->document();
    // Each entry here is a stamp and a message of two lines.
    const QStringList before = colouredLines(document, (entries - limit) * 3);

    QTextEdit limitedConsole;
    new Highlighter(limitedConsole.document());
    // Declared after the text edit it works on, so that it is destroyed first.
    LogConsole cutting(&limitedConsole);
    cutting.setLimit(limit);
    for (int i = 1; i <= entries; ++i)
        cutting.appendEntry(QStringLiteral("stamp"), numberedEntry(i), 4);
    QCOMPARE(cutting.entryCount(), limit);
    // The stamps differ; the rest must not.
    QStringList after = colouredLines(limitedConsole.document(), 1);
    // Block 0 is the notice, so the lines are taken from block 1 and start with a stamp. Every
    // third line is again a stamp and is emptied on both sides.
    QStringList expected = before;
    for (int i = 0; i < after.size(); i += 3) {
        after[i].clear();
        expected[i].clear();
    }
    QCOMPARE(after, expected);
    // The first kept line is red from its start when the cut fell inside the comment.
    const QTextLayout::FormatRange first
        = limitedConsole.document()->findBlockByNumber(2).layout()->formats().value(0);
    // The comment opens in entry 5 and closes in entry 8. If entry 5, 6 or 7 is the last one
    // dropped, the first kept line starts inside it.
    const bool inside = entries - limit >= 5 && entries - limit < 8;
    QCOMPARE(first.start == 0 && first.format.foreground().color() == QColor(Qt::red), inside);
}

void TestLogConsole::limitComesWithTheSettings()
{
    // The common settings name no limit, which counts as 0, unlimited.
    QCOMPARE(logConsole()->limit(), 0);
    QVERIFY(limited.writeSettings(
        {{QStringLiteral("Log"),
          QJsonObject {{QStringLiteral("Level"), 2}, {QStringLiteral("ConsoleLimit"), 2}}}}));
    // The open window has to take the new limit at once, without being built again.
    limited.use();
    QCOMPARE(logConsole()->limit(), 2);
    for (int i = 1; i <= 4; ++i)
        window->appendLog(numberedEntry(i), 4);
    QCOMPARE(logConsole()->entryCount(), 2);
    config.use();
    QCOMPARE(logConsole()->limit(), 0);
}

void TestLogConsole::clearedConsoleStartsAfresh()
{
    // Four entries against a limit of 2 leave entries 3 and 4 under the notice, so the button has
    // both entries and notice to clear.
    logConsole()->setLimit(2);
    for (int i = 1; i <= 4; ++i)
        window->appendLog(numberedEntry(i), 4);
    window->findChild<QPushButton *>(QStringLiteral("btn_clear"))->click();
    QCOMPARE(logConsole()->entryCount(), 0);
    // Exactly as many as the limit allows: entries still counted from before the clearing would
    // cause a cut and bring the notice back.
    for (int i = 5; i <= 6; ++i)
        window->appendLog(numberedEntry(i), 4);
    QVERIFY(!console()->toPlainText().contains(QStringLiteral("历史")));
    // One entry more than the limit drops entry 5, so the notice must return even though an
    // earlier one was cleared.
    window->appendLog(numberedEntry(7), 4);
    QCOMPARE(console()->document()->firstBlock().text(),
             QStringLiteral("更早的记录已移出控制台，可在 历史 中查看"));
    // The notice and two entries of three blocks each, 7 in all.
    QCOMPARE(console()->document()->blockCount(), 1 + 2 * 3);
}

POS_TEST_MAIN(TestLogConsole)
#include "tst_logconsole.moc"
