#include "dialogguard.h"
#include "filesaver.h"
#include "findbar.h"
#include "logconsole.h"
#include "mainwindow.h"
#include "modalscript.h"
#include "tempconfig.h"
#include "testmain.h"
#include "tmpfsmount.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextEdit>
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

private:
    QTextEdit *console() const { return window->findChild<QTextEdit *>(QStringLiteral("console")); }
    LogConsole *logConsole() const { return console()->findChild<LogConsole *>(); }
    FindBar *findBar() const { return logConsole()->findBar(); }
    template<typename T> T *barChild(const char *name) const
    {
        return findBar()->findChild<T *>(QLatin1String(name));
    }
    QString selection() const { return console()->textCursor().selectedText(); }
    QString countText() const { return barChild<QLabel>("label_count")->text(); }

    DialogGuard noDialog;
    TempConfig config;
    QTemporaryDir files;
    MainWindow *window = nullptr;
};

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestLogConsole::initTestCase()
{
    QVERIFY(config.isValid() && files.isValid());
    QVERIFY(config.writeSettings({{QStringLiteral("operator_id"), QStringLiteral("op1")}}));
    config.use();
}

void TestLogConsole::init()
{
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
    delete window;
    window = nullptr;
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
    QTest::newRow("ignoring case, forward and wrap") << lines << "pay"
                                                     << "nnnn" << QList<int> {2, 3, 4, 1} << 4;
    QTest::newRow("ignoring case, backward and wrap") << lines << "pay"
                                                      << "ppp" << QList<int> {4, 3, 2} << 4;
    QTest::newRow("matching case") << lines << "pay"
                                   << "cnnn" << QList<int> {1, 2, 1, 2} << 2;
    QTest::newRow("chinese") << lines << "支付"
                             << "np" << QList<int> {1, 1} << 1;
    QTest::newRow("no match") << lines << "absent"
                              << "np" << QList<int> {0, 0} << 0;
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

    console()->setPlainText(text);
    FindBar *bar = findBar();
    bar->open();
    bar->setSearchText(needle);
    for (int i = 0; i < steps.size(); ++i) {
        if (steps.at(i) == QLatin1Char('n'))
            barChild<QToolButton>("btn_next")->click();
        else if (steps.at(i) == QLatin1Char('p'))
            barChild<QToolButton>("btn_previous")->click();
        else
            barChild<QToolButton>("btn_matchCase")->click();
        QCOMPARE(bar->matchCount(), count);
        QCOMPARE(bar->currentMatch(), matches.at(i));
        if (count == 0) {
            QCOMPARE(countText(), QStringLiteral("无结果"));
            QVERIFY(selection().isEmpty());
            continue;
        }
        QCOMPARE(countText(), QStringLiteral("%1/%2").arg(matches.at(i)).arg(count));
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

    findBar()->setSearchText(QString());
    QCOMPARE(findBar()->matchCount(), 0);
    QCOMPARE(findBar()->currentMatch(), 0);
    QVERIFY(selection().isEmpty());
    QVERIFY(countText().isEmpty());
    barChild<QToolButton>("btn_next")->click();
    QVERIFY(selection().isEmpty());
}

void TestLogConsole::typingExtendsTheMatchInPlace()
{
    console()->setPlainText(QStringLiteral("pa\npay\npayment"));
    findBar()->open();
    QLineEdit *edit = barChild<QLineEdit>("lineEdit_find");
    QTest::keyClicks(edit, QStringLiteral("pay"));
    QCOMPARE(console()->textCursor().selectionStart(), 3);
    QTest::keyClicks(edit, QStringLiteral("m"));
    QCOMPARE(console()->textCursor().selectionStart(), 7);
    QCOMPARE(countText(), QStringLiteral("1/1"));
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(!findBar()->isVisible());
}

void TestLogConsole::appendedLinesAreCounted()
{
    window->appendLog(QStringLiteral("Recv Data: first"), 4);
    findBar()->open();
    findBar()->setSearchText(QStringLiteral("recv data"));
    QCOMPARE(findBar()->matchCount(), 1);
    window->appendLog(QStringLiteral("Recv Data: second"), 4);
    QCOMPARE(findBar()->matchCount(), 2);
    barChild<QToolButton>("btn_next")->click();
    QCOMPARE(findBar()->currentMatch(), 2);
    QVERIFY(console()->textCursor().block().text().endsWith(QStringLiteral("second")));
}

void TestLogConsole::ctrlFOpensTheBarWithTheSelection()
{
    console()->setPlainText(QStringLiteral("one trans_id two"));
    QTextCursor cursor = console()->textCursor();
    cursor.setPosition(4);
    cursor.setPosition(12, QTextCursor::KeepAnchor);
    console()->setTextCursor(cursor);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QVERIFY(!window->findChild<FindBar *>());
    // Narrow enough that the console is narrower than the bar would like.
    window->resize(600, window->height());
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect before = console()->geometry();
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);

    QVERIFY(window->findChild<FindBar *>());
    QVERIFY(findBar()->isVisible());
    QVERIFY(console()->isVisible());
    // Only the height changes: a new width would lay the whole log out again.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(console()->width(), before.width());
    QCOMPARE(console()->geometry().bottom(), before.bottom());
    QCOMPARE(findBar()->searchText(), QStringLiteral("trans_id"));
    QVERIFY(barChild<QLineEdit>("lineEdit_find")->hasFocus());
    // The bar stands above the console, not over its text.
    QVERIFY(findBar()->mapTo(window, QPoint(0, findBar()->height())).y()
            <= console()->mapTo(window, QPoint(0, 0)).y());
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
    barChild<QLineEdit>("lineEdit_find")->setText(needle);
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    QCOMPARE(findBar()->width(), console()->width());
    QCOMPARE(findBar()->mapTo(window, QPoint()).x(), console()->mapTo(window, QPoint()).x());
    QCOMPARE(barChild<QLabel>("label_count")->isVisible(), !needle.isEmpty());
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
    QCOMPARE(texts.last(), QStringLiteral("保存日志…"));
    menu->close();

    console()->clear();
    QScopedPointer<QMenu> empty(logConsole()->createContextMenu(QPoint(1, 1)));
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
    QApplication::clipboard()->clear();
    for (QAction *action : menu->actions()) {
        if (action->text() == QStringLiteral("复制全部"))
            action->trigger();
    }
    const QString copied = QApplication::clipboard()->text();
    QCOMPARE(copied, console()->toPlainText());
    QCOMPARE(copied.split(QLatin1Char('\n')).size(), 4);
}

void TestLogConsole::saveWritesTheTextWithTimeStamps()
{
    window->appendLog(QStringLiteral("Send Data: \n{\n    \"a\": 1\n}"), 4);
    window->appendLog(QStringLiteral("支付失败"), 1);
    const QString path = files.filePath(QStringLiteral("saved.log"));
    QVERIFY(logConsole()->saveTo(path));

    const QString saved = QString::fromUtf8(readAll(path));
    QCOMPARE(saved, console()->toPlainText());
    const QStringList lines = saved.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 7);
    const QRegularExpression stamp(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));
    QVERIFY2(stamp.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1), QStringLiteral("Send Data: "));
    QCOMPARE(lines.at(3), QStringLiteral("    \"a\": 1"));
    QVERIFY2(stamp.match(lines.at(5)).hasMatch(), qPrintable(lines.at(5)));
    QCOMPARE(lines.at(6), QStringLiteral("[Error] 支付失败"));
}

void TestLogConsole::saveAsksForTheFile()
{
    window->appendLog(QStringLiteral("asked"), 4);
    const QString path = files.filePath(QStringLiteral("asked.log"));
    QStringList seen;
    ModalScript script;
    script.then(ModalScript::inspect(&seen, [path](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(files);
        QVERIFY(files->selectedFiles().value(0).endsWith(QStringLiteral(".log")));
        // selectFile leaves the name field alone while it has the focus,
        // which it gets once the dialog's window is activated.
        if (QWidget *focused = files->focusWidget())
            focused->clearFocus();
        files->selectFile(path);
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
    std::unique_ptr<TmpfsMount> disk;
    if (fullDisk) {
        QVERIFY(QDir().mkpath(dir));
        disk = std::make_unique<TmpfsMount>(dir, QStringLiteral("16k"));
        if (!disk->isMounted())
            QSKIP("mounting a small tmpfs needs root");
    }
    const QString path = QDir(dir).filePath(QStringLiteral("console.log"));
    if (fullDisk)
        QCOMPARE(FileSaver::save(path, "earlier log\n"), FileSaver::Failure::None);
    for (int i = 0; i < 200; ++i)
        window->appendLog(QStringLiteral("line %1 ").arg(i).repeated(20), 4);

    QString shown;
    ModalScript script;
    script.then([&shown](QWidget *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            shown = box->text();
        ModalScript::accept()(dialog);
    });
    QVERIFY(!logConsole()->saveTo(path));
    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join('\n')));
    QVERIFY2(shown.contains(QDir::toNativeSeparators(path)), qPrintable(shown));
    const QString reason = fullDisk ? QStringLiteral("No space left on device")
                                    : QStringLiteral("No such file or directory");
    QVERIFY2(shown.contains(reason), qPrintable(shown));
    if (fullDisk)
        QCOMPARE(readAll(path), QByteArray("earlier log\n"));
}

POS_TEST_MAIN(TestLogConsole)
#include "tst_logconsole.moc"
