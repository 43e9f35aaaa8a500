/*
 * Drives the scenario window of a live register through its buttons and file dialogs and holds
 * what it shows, records and reports against the command line runner given the same file. One main
 * window serves the whole class, so its history and the loaded scenario carry over from test to
 * test, and a test that needs another service switches the settings with use() before it opens a
 * file. A scenario goes from a data row to disk through writeScenario, into the window through
 * openThroughDialog, and its outcome is read back from the step model, the labels, the history and
 * the JUnit report. A dialog guard is armed before each test and must report nothing after it.
 */
#include "clirun.h"
#include "demoserviceprocess.h"
#include "dialogguard.h"
#include "fakeservice.h"
#include "history.h"
#include "mainwindow.h"
#include "modalscript.h"
#include "paywidget.h"
#include "productwidget.h"
#include "reqdatabtn.h"
#include "scenarioexport.h"
#include "scenariostepmodel.h"
#include "scenariowindow.h"
#include "tempconfig.h"
#include "testmain.h"
#include "waitbar.h"

#include <QAction>
#include <QFileDialog>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QXmlStreamReader>
#include <memory>

namespace {

// An upper bound in milliseconds, not a delay: the waits that use it return as soon as their
// condition holds.
constexpr int WaitMs = 20000;
// The altered copies are written under this name too, so the file label and the history sources
// expected by the test are the same for each data row.
const QString ExampleName = QStringLiteral("scenario_member_pay_refund.json");

// The demo service on a port of its own, and a copy of the example pointed at it.
class DemoService
{
public:
    // The order matters: the copied config needs the port of the running process, and && skips the
    // copy when the process did not start.
    bool start()
    {
        return m_process.start()
            && m_config.copyExample(m_process.port(), {{QStringLiteral("WaitReadTime"), 5}});
    }

    // The reference is good only as long as this object lives, so a test keeps its DemoService in
    // scope until the last run that uses the config.
    const TempConfig &config() const { return m_config; }

private:
    // Declared before the config, so it is destroyed after it: the config goes first, then the
    // process it points to.
    DemoServiceProcess m_process;
    TempConfig m_config;
};

// A JUnit report as its elements and attributes in order, without the times
// and the exchanged bytes, which differ from run to run.
QStringList junitShape(const QByteArray &xml, QStringList *cases = nullptr)
{
    // Works on the bytes in memory, so two reports can be compared without caring about their
    // layout or white space between elements.
    QXmlStreamReader reader(xml);
    QStringList shape;
    while (!reader.atEnd()) {
        // Text content is passed over here, and with it the message bodies; only the opening of an
        // element adds a line to the shape.
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        QStringList attributes;
        for (const QXmlStreamAttribute &attribute : reader.attributes()) {
            // An element such as <testcase name="a" time="0.2"> comes out as "testcase name=a", so
            // runs of different length still compare equal.
            if (attribute.name() != QLatin1String("time")
                && attribute.name() != QLatin1String("timestamp"))
                attributes << attribute.name().toString() + QLatin1Char('=')
                        + attribute.value().toString();
        }
        shape << reader.name().toString() + QLatin1Char(' ') + attributes.join(QLatin1Char(' '));
        if (!cases)
            continue;
        // A case counts as passed until an element inside it says otherwise. The reader meets the
        // testcase before its children, so last() is the case they belong to: a plain case
        // followed by one holding a failure gives "passed", "failure". A failure, error or skipped
        // element ahead of the first testcase would find the list empty.
        if (reader.name() == QLatin1String("testcase"))
            cases->append(QStringLiteral("passed"));
        else if (reader.name() == QLatin1String("failure")
                 || reader.name() == QLatin1String("error")
                 || reader.name() == QLatin1String("skipped"))
            cases->last() = reader.name().toString();
    }
    // A report cut short gets an extra line and no longer matches a whole one. Empty input, as
    // readFile gives for a missing file, ends here as well.
    if (reader.hasError())
        shape << QStringLiteral("unreadable: ") + reader.errorString();
    return shape;
}

// A file that cannot be opened and an empty file both give an empty array, so a caller that needs
// the content has to check for that.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds the answer to a file dialog that is not open yet. The path is captured by value because
// the action runs later, from inside the dialog's own event loop.
ModalScript::Action chooseFile(const QString &path)
{
    return [path](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        // A failed check in here leaves the lambda, not the test; the test function goes on once
        // the dialog has ended.
        QVERIFY(files);
        // The dialog types a chosen name into its name field only while the field is not being
        // typed in.
        if (QWidget *focus = files->focusWidget())
            focus->clearFocus();
        files->selectFile(path);
        QCOMPARE(files->selectedFiles(), QStringList {path});
        // QFileDialog declares accept() protected, so it is called by name through the
        // meta-object, where it is still reachable as a slot.
        QMetaObject::invokeMethod(files, "accept");
    };
}

// Every exchange recorded since startMs, oldest first.
QVector<HistoryEntry> entriesSince(const History &history, qint64 startMs)
{
    // The empty filter selects the whole history; the time limit is applied further down, on the
    // loaded entries.
    QSqlQuery query = history.reader().select(HistoryFilter());
    QList<qint64> ids;
    // Prepending reverses the order of the query, so the oldest-first result rests on the select
    // giving the newest rows first.
    while (query.next())
        ids.prepend(query.value(HistoryReader::Id).toLongLong());
    QVector<HistoryEntry> since;
    for (const HistoryEntry &entry : history.reader().entries(ids)) {
        // Inclusive, so an exchange that starts in the very millisecond the test took its start
        // time still counts.
        if (entry.record.startMs >= startMs)
            since << entry;
    }
    return since;
}

// Keeps the exchanges whose source carries the scenario prefix and leaves out what the register
// sent from its other controls, in the order entriesSince gives.
QStringList scenarioSources(const History &history, qint64 startMs)
{
    QStringList sources;
    for (const HistoryEntry &entry : entriesSince(history, startMs)) {
        if (entry.record.source.startsWith(QLatin1String("scenario:")))
            sources << entry.record.source;
    }
    return sources;
}

} // namespace

// The register's 场景 window: a scenario file run step by step in the
// register's own event loop, judged as lumora-pos-cli scenario judges it.
class TestScenarioWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Qt Test runs the slots in the order they are declared, and this one has to come first: it
    // expects an empty step list, which later tests fill by loading files into the same window.
    void actionOpensOneWindow();
    void windowAgreesWithTheRunner_data();
    void windowAgreesWithTheRunner();
    void refusedFileShowsTheRunnersMessage_data();
    void refusedFileShowsTheRunnersMessage();
    void stalledStepIsStopped_data();
    void stalledStepIsStopped();
    void recordedOrderReplaysInTheRunner();

private:
    // Null until action_scenario has been triggered once. button() and label() use the result
    // unchecked, so a test triggers the action before it calls them.
    ScenarioWindow *scenarioWindow();
    QPushButton *button(const char *name)
    {
        return scenarioWindow()->findChild<QPushButton *>(name);
    }
    QString label(const char *name) { return scenarioWindow()->findChild<QLabel *>(name)->text(); }
    void openThroughDialog(const QString &path);
    QStringList shownResults();
    QString writeScenario(const QString &name, const QByteArray &json);

    // The service the main window is started with. The test of refused files goes back to it;
    // tests that send bring services of their own.
    DemoService m_first;
    // Owned here and deleted in cleanupTestCase, before the service and the temporary files go
    // with the members.
    MainWindow *m_window = nullptr;
    // Found among the main window's children, so it is not owned here and must not be used once
    // the window is deleted.
    History *m_history = nullptr;
    // Shared by the tests: a file written under a used name replaces the one before it, and the
    // directory is removed with this object.
    QTemporaryDir m_files;
    DialogGuard m_noDialog;
};

void TestScenarioWindow::initTestCase()
{
    // The settings are switched before the main window is built, so that it is constructed with
    // the example's config in use.
    QVERIFY(m_files.isValid());
    QVERIFY(m_first.start());
    m_first.config().use();
    m_window = new MainWindow;
    m_window->show();
    m_history = m_window->findChild<History *>();
    QVERIFY(m_history);
    // The history is not taken to be ready when the window appears. Later tests flush it and read
    // it back, so nothing starts before it is.
    QVERIFY(QTest::qWaitFor([this] { return m_history->isReady(); }, WaitMs));
}

void TestScenarioWindow::cleanupTestCase()
{
    // If initTestCase stopped before the window was made, this is a null pointer and the delete
    // does nothing.
    delete m_window;
}

void TestScenarioWindow::init()
{
    m_noDialog.arm();
}

void TestScenarioWindow::cleanup()
{
    // Disarmed before the check, because a failing QVERIFY2 returns at once and would leave the
    // guard armed.
    const QString dialogs = m_noDialog.disarm();
    QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs));
}

ScenarioWindow *TestScenarioWindow::scenarioWindow()
{
    return m_window->findChild<ScenarioWindow *>();
}

void TestScenarioWindow::openThroughDialog(const QString &path)
{
    // The answer has to be queued before the click: the click does not return until the file
    // dialog is closed, and the script is what closes it.
    ModalScript script;
    script.then(chooseFile(path));
    button("btn_open")->click();
    // A click that opened no dialog, or an answer that failed, is caught here and not in some
    // later check on the file label.
    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join(QLatin1Char(';'))));
}

QStringList TestScenarioWindow::shownResults()
{
    // Read from the model and not from the table view, so the list covers each step whether or not
    // its row is scrolled into sight.
    const ScenarioStepModel *model = scenarioWindow()->model();
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row)
        shown << model->index(row, ScenarioStepModel::Result).data().toString();
    return shown;
}

QString TestScenarioWindow::writeScenario(const QString &name, const QByteArray &json)
{
    QFile file(m_files.filePath(name));
    // An empty name tells the caller that opening failed or that fewer bytes were taken than
    // given. WriteOnly truncates, so nothing of a longer earlier file is left behind the new text.
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
        return QString();
    // The file is closed when the function returns, which flushes it before the window or the
    // runner opens it by this name.
    return file.fileName();
}

void TestScenarioWindow::actionOpensOneWindow()
{
    QAction *action = m_window->findChild<QAction *>(QStringLiteral("action_scenario"));
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("场景"));
    // The scenario action must sit directly after the history action in the tool bar, so both are
    // looked up in the bar's own list of actions.
    const QList<QAction *> tools
        = m_window->findChild<QToolBar *>(QStringLiteral("mainToolBar"))->actions();
    const int history
        = tools.indexOf(m_window->findChild<QAction *>(QStringLiteral("action_history")));
    QVERIFY(history >= 0);
    // value() gives a null pointer past the end of the list, so a missing neighbour fails the
    // comparison and does not read out of range.
    QCOMPARE(tools.value(history + 1), action);

    action->trigger();
    ScenarioWindow *first = scenarioWindow();
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QCOMPARE(first->windowTitle(), QStringLiteral("场景"));
    // Closing and triggering again must bring back a window without piling up a second one under
    // the main window; the count of 1 below tells the two apart.
    first->close();
    action->trigger();
    QCOMPARE(m_window->findChildren<ScenarioWindow *>().size(), 1);
    QVERIFY(scenarioWindow()->isVisible());

    // Nothing to run yet, nothing to stop or report.
    QCOMPARE(scenarioWindow()->model()->rowCount(), 0);
    QVERIFY(button("btn_open")->isEnabled());
    QVERIFY(!button("btn_run")->isEnabled());
    QVERIFY(!button("btn_stop")->isEnabled());
    QVERIFY(!button("btn_junit")->isEnabled());
}

void TestScenarioWindow::windowAgreesWithTheRunner_data()
{
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("cases");

    // The rows after the first are made from the example by replacing text. If the text is not
    // found, replace() changes nothing and the row would run as the passing example, which its
    // expected results then reject.
    const QByteArray example = readFile(QStringLiteral(POS_EXAMPLE_DIR "/") + ExampleName);
    QVERIFY(!example.isEmpty());
    const QStringList steps {"ReqPOS_手机号查会员", "pay_balance", "refund_balance"};
    QTest::newRow("all pass") << example << steps << QStringList {"通过", "通过", "通过"}
                              << QStringList {"passed", "passed", "passed"};
    // The service answers with member YB10001, so expecting YB99999 fails the first step after its
    // exchange, and the two steps that follow are not run.
    QByteArray wrongMember = example;
    wrongMember.replace("\"member.yb_id\": \"YB10001\"", "\"member.yb_id\": \"YB99999\"");
    QTest::newRow("first fails") << wrongMember << steps << QStringList {"失败", "未运行", "未运行"}
                                 << QStringList {"failure", "skipped", "skipped"};
    // Without the phone number the first request cannot be filled in. That is an error in the
    // report, not a failure, because no reply was there to be judged.
    QByteArray missingInput = example;
    missingInput.replace("\"input\": {\"手机号\": \"13800000001\"},", "");
    QTest::newRow("first cannot be made")
        << missingInput << steps << QStringList {"未完成", "未运行", "未运行"}
        << QStringList {"error", "skipped", "skipped"};
    // The first step still passes here, so the row shows a run that stops in the middle: one
    // passed, one failed, one not run.
    QByteArray wrongPayment = example;
    wrongPayment.replace("\"payment.pay_type\": \"balance\"", "\"payment.pay_type\": \"cash\"");
    QTest::newRow("second fails") << wrongPayment << steps << QStringList {"通过", "失败", "未运行"}
                                  << QStringList {"passed", "failure", "skipped"};
    // A step given as raw text has no request file to be named after and is listed as 原文. The
    // second step names a request but brings no phone number, so it ends as an error after a first
    // step that passed.
    QTest::newRow("text as it stands")
        << QByteArray(
               R"([{"raw": "{\"action\": \"member_query\", \"mobile\": \"13800000002\"}",)"
               R"( "expect": {"member.yb_id": "YB10002"}}, {"send": "ReqPOS_手机号查会员"}])")
        << QStringList {"原文", "ReqPOS_手机号查会员"} << QStringList {"通过", "未完成"}
        << QStringList {"passed", "error"};
}

// The same file in the window and in the runner, each against a demo service
// of its own, gives the same outcome step by step and the same report.
void TestScenarioWindow::windowAgreesWithTheRunner()
{
    QFETCH(QByteArray, scenario);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, cases);

    const QString file = writeScenario(ExampleName, scenario);
    QVERIFY(!file.isEmpty());
    // Two services, so that whatever the window's run leaves behind in one, such as a payment,
    // cannot change what the runner gets from the other.
    DemoService forWindow;
    DemoService forRunner;
    QVERIFY(forWindow.start());
    QVERIFY(forRunner.start());
    // Only the window reads the settings in use; the runner gets the path of its own config on its
    // command line.
    forWindow.config().use();

    m_window->findChild<QAction *>(QStringLiteral("action_scenario"))->trigger();
    ScenarioWindow *window = scenarioWindow();
    openThroughDialog(file);
    QCOMPARE(label("label_file"), ExampleName);
    QStringList shownRequests;
    QStringList notRun;
    // A freshly loaded file must show each step as not run, also when the data row before it left
    // results in this same window.
    for (int row = 0; row < window->model()->rowCount(); ++row) {
        shownRequests << window->model()->index(row, ScenarioStepModel::Request).data().toString();
        notRun << QStringLiteral("未运行");
    }
    QCOMPARE(shownRequests, requests);
    QCOMPARE(shownResults(), notRun);
    QVERIFY(button("btn_run")->isEnabled());
    QVERIFY(!button("btn_stop")->isEnabled());
    QVERIFY(!button("btn_junit")->isEnabled());

    // A copy of the map, not a pointer to it, so it keeps the state before the run for the
    // comparison afterwards.
    const QMap<QString, QVariant> registerSession = *Setting::session();
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
    // Connected before the click, so a run that finishes quickly is not missed.
    QSignalSpy finished(window, &ScenarioWindow::runFinished);
    button("btn_run")->click();
    // The click must return with the run still going, even for the row whose first step sends
    // nothing. If the run ended inside the click, Run would be enabled again here and the wait
    // below would see no signal.
    QVERIFY(!button("btn_run")->isEnabled());
    QVERIFY(button("btn_stop")->isEnabled());
    QVERIFY(finished.wait(WaitMs));
    QCOMPARE(shownResults(), shown);
    QVERIFY(button("btn_run")->isEnabled());
    QVERIFY(!button("btn_stop")->isEnabled());
    QVERIFY(button("btn_junit")->isEnabled());
    // The run's captures and member stay in its own session.
    QCOMPARE(*Setting::session(), registerSession);

    // What went out went through the history, named by file and step.
    QStringList sources;
    int exitCode = 0;
    // The expected history is worked out from the results: a step that sent something leaves one
    // entry with a number counted from 1, so row 0 gives
    // "scenario:scenario_member_pay_refund.json#1". At most one step has a result that did not
    // pass, since the steps after it are not run, and its code is the one the runner must exit
    // with; with no such step it stays 0.
    for (int row = 0; row < window->model()->rowCount(); ++row) {
        const std::optional<StepResult> &result = window->model()->result(row);
        if (result && !result->sent.isEmpty())
            sources << QStringLiteral("scenario:%1#%2").arg(ExampleName).arg(row + 1);
        if (result && !result->passed())
            exitCode = result->exitCode();
    }
    // Flushed first, so that entries still waiting to be written are in the database when it is
    // read.
    m_history->flush();
    QCOMPARE(scenarioSources(*m_history, startMs), sources);

    // A chosen step shows its exchange as the console does, and why it failed.
    auto *table = window->findChild<QTableView *>(QStringLiteral("tableView_steps"));
    for (int row = 0; row < cases.size(); ++row) {
        table->selectRow(row);
        const std::optional<StepResult> &result = window->model()->result(row);
        const QString request
            = window->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit_request"))
                  ->toPlainText();
        const QString reply
            = window->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit_reply"))
                  ->toPlainText();
        QCOMPARE(label("label_step_message"),
                 result && !result->passed() ? result->message : QString());
        // A step that did not run has to clear the request pane; text left there from the step
        // selected before it would fail here.
        QVERIFY(result || request.isEmpty());
        if (result && !result->sent.isEmpty()) {
            // The panes hold the JSON indented, so the raw bytes are parsed and written out the
            // same way before they are compared.
            QCOMPARE(request, QString::fromUtf8(QJsonDocument::fromJson(result->sent).toJson()));
            QCOMPARE(reply, QString::fromUtf8(QJsonDocument::fromJson(result->received).toJson()));
            QCOMPARE(window->model()->index(row, ScenarioStepModel::StatusCode).data().toInt(),
                     QJsonDocument::fromJson(result->received)
                         .object()
                         .value(QStringLiteral("statusCode"))
                         .toInt());
        }
    }

    const QString windowJunit = m_files.filePath(QStringLiteral("window-junit.xml"));
    const QString runnerJunit = m_files.filePath(QStringLiteral("runner-junit.xml"));
    // Each data row uses these two paths. A report left from the row before could be taken for a
    // new one if this run wrote none.
    QFile::remove(windowJunit);
    QFile::remove(runnerJunit);
    {
        ModalScript script;
        script.then(chooseFile(windowJunit));
        button("btn_junit")->click();
        QVERIFY(script.allAnswered());
    }
    const CliRun run
        = CliRun::of({QStringLiteral("scenario"), QStringLiteral("--config"),
                      forRunner.config().path(), QStringLiteral("--junit"), runnerJunit, file});
    // Not simply 0: a failing scenario must end the runner with the very code the window holds for
    // the failed step. The runner's output is shown on a mismatch.
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.err + run.out));
    QStringList runnerCases;
    const QStringList runnerShape = junitShape(readFile(runnerJunit), &runnerCases);
    // Comes before the comparison of the two shapes, since two unreadable reports would match each
    // other but give no cases.
    QCOMPARE(runnerCases, cases);
    QCOMPARE(junitShape(readFile(windowJunit)), runnerShape);
}

void TestScenarioWindow::refusedFileShowsTheRunnersMessage_data()
{
    QTest::addColumn<QByteArray>("scenario");

    QTest::newRow("not JSON") << QByteArray("[{\"send\": ");
    QTest::newRow("not a list") << QByteArray("{\"send\": \"pay_balance\"}");
    QTest::newRow("step without a request") << QByteArray("[{\"expect\": {\"statusCode\": 100}}]");
    // The first step is fine and the second names a request that does not exist. The file is
    // refused as a whole, so not even the good step is listed.
    QTest::newRow("request file missing")
        << QByteArray("[{\"send\": \"pay_balance\"}, {\"send\": \"ReqPOS_没有这个\"}]");
}

void TestScenarioWindow::refusedFileShowsTheRunnersMessage()
{
    QFETCH(QByteArray, scenario);

    // The example is loaded first so that there are three steps to lose; otherwise the empty list
    // at the end would prove nothing.
    const QString good = writeScenario(QStringLiteral("good.json"),
                                       readFile(QStringLiteral(POS_EXAMPLE_DIR "/") + ExampleName));
    const QString file = writeScenario(QStringLiteral("refused.json"), scenario);
    QVERIFY(!file.isEmpty());
    m_first.config().use();
    m_window->findChild<QAction *>(QStringLiteral("action_scenario"))->trigger();
    openThroughDialog(good);
    QCOMPARE(scenarioWindow()->model()->rowCount(), 3);
    QVERIFY(label("label_error").isEmpty());

    openThroughDialog(file);
    const CliRun run = CliRun::of(
        {QStringLiteral("scenario"), QStringLiteral("--config"), m_first.config().path(), file});
    // The runner exits with 2 for a file it refuses.
    QCOMPARE(run.exitCode, 2);
    const QString message = label("label_error");
    QVERIFY(!message.isEmpty());
    // Contained, not equal: the runner may print more around the message, but the window's text
    // must appear in it unchanged.
    QVERIFY2(run.err.contains(message), qPrintable(run.err + QLatin1Char('|') + message));
    QVERIFY(scenarioWindow()->findChild<QLabel *>(QStringLiteral("label_error"))->isVisible());
    QCOMPARE(label("label_file"), QStringLiteral("refused.json"));
    // The file before it is not run in its name.
    QCOMPARE(scenarioWindow()->model()->rowCount(), 0);
    QVERIFY(!button("btn_run")->isEnabled());
    QVERIFY(!button("btn_junit")->isEnabled());
}

void TestScenarioWindow::stalledStepIsStopped_data()
{
    // The value picks the branch taken inside the timer below: the Stop button, the wait bar's
    // cancel button, or closing the window.
    QTest::addColumn<QString>("how");

    QTest::newRow("停止") << QStringLiteral("stop");
    QTest::newRow("the wait bar's cancel") << QStringLiteral("cancel");
    QTest::newRow("closing the window") << QStringLiteral("close");
}

// A service that takes the request and never answers: the register keeps
// turning its event loop, its input stays locked but for the wait bar, and
// the way out ends the run there.
void TestScenarioWindow::stalledStepIsStopped()
{
    QFETCH(QString, how);

    TempConfig config;
    QVERIFY(config.writeSettings({}));
    QVERIFY(config.writeFile(QStringLiteral("ReqPOS_查询.json"), "{\"action\": \"query\"}"));
    config.use();
    FakeService service;
    // The first connection is held open and the answer queued behind it is there for a second one.
    // As no second connection may come, stepsLeft() is still 1 at the end.
    service.holdOpen().answer(R"({"statusCode":100})");
    service.pointSettingsHere(60);
    // Two equal steps, so that a run which went on after being stopped would show up as a second
    // connection.
    const QString file = writeScenario(
        QStringLiteral("stall.json"), "[{\"send\": \"ReqPOS_查询\"}, {\"send\": \"ReqPOS_查询\"}]");

    m_window->findChild<QAction *>(QStringLiteral("action_scenario"))->trigger();
    ScenarioWindow *window = scenarioWindow();
    openThroughDialog(file);
    QCOMPARE(window->model()->rowCount(), 2);
    auto *waitBar = m_window->findChild<WaitBar *>();
    QVERIFY(waitBar);
    auto *sendRaw = m_window->findChild<QPushButton *>(QStringLiteral("btn_send_raw"));
    m_window->findChild<QTextEdit *>(QStringLiteral("textEdit_raw"))
        ->setPlainText(QStringLiteral("{\"a\":1}"));
    auto *console = m_window->findChild<QTextEdit *>(QStringLiteral("console"));
    // The text must be absent before the run, or finding it absent afterwards would say nothing
    // about the dropped send.
    QVERIFY(!console->toPlainText().contains(QStringLiteral("{\"a\":1}")));

    // What happens while the step waits runs from timers of the register's
    // event loop, which the wait turns.
    int turns = 0;
    QStringList duringStep;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        ++turns;
        // Waits until the request has reached the service, so the step is really under way. For
        // the cancel row the wait bar must be showing too, as its button cannot be clicked before
        // that.
        if (service.connectionCount() < 1
            || (how == QLatin1String("cancel") && !waitBar->isVisible()))
            return;
        // Stopped first, so a later tick cannot go through the actions below a second time.
        poll.stop();
        // Collected here and compared after the run. A failing macro inside the lambda would
        // return before the way out is taken and leave the run waiting.
        duringStep << shownResults().join(QLatin1Char(','));
        // One digit for each of Stop, Run and Open: "100" means that Stop is the one button
        // enabled.
        duringStep << QString::number(button("btn_stop")->isEnabled())
                + QString::number(button("btn_run")->isEnabled())
                + QString::number(button("btn_open")->isEnabled());
        // The register's own send is dropped while the step waits.
        QTest::mouseClick(sendRaw, Qt::LeftButton);
        if (how == QLatin1String("stop")) {
            QTest::mouseClick(button("btn_stop"), Qt::LeftButton);
        } else if (how == QLatin1String("cancel")) {
            QTest::mouseClick(waitBar->findChild<QPushButton *>(QStringLiteral("btn_cancel")),
                              Qt::LeftButton);
        } else {
            window->close();
        }
    });
    QSignalSpy finished(window, &ScenarioWindow::runFinished);
    poll.start();
    button("btn_run")->click();
    QVERIFY(finished.wait(WaitMs));
    // Ticks of the timer prove that the event loop kept turning while the step waited.
    QVERIFY(turns > 0);
    QCOMPARE(duringStep, QStringList({QStringLiteral("运行中,未运行"), QStringLiteral("100")}));
    QVERIFY(!window->isRunning());
    const std::optional<StepResult> &first = window->model()->result(0);
    QVERIFY(first);
    // A cancelled exchange is Broken, not a failed expectation, so it is shown as 未完成.
    QCOMPARE(first->outcome, StepResult::Outcome::Broken);
    QCOMPARE(first->message, QStringLiteral("Exchange cancelled."));
    QCOMPARE(shownResults(), QStringList({"未完成", "未运行"}));
    QVERIFY(!button("btn_stop")->isEnabled());
    QVERIFY(button("btn_run")->isEnabled());
    // A run that was stopped can still be reported, with the step it ended on.
    QVERIFY(button("btn_junit")->isEnabled());

    // No further step, and the register's send stayed dropped.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(!window->model()->result(1));
    // Covers both things that must not happen: the second step and the register's own send would
    // each have added a connection.
    QCOMPARE(service.connectionCount(), 1);
    QCOMPARE(service.stepsLeft(), 1);
    QVERIFY(!console->toPlainText().contains(QStringLiteral("{\"a\":1}")));
}

// An order made at the register, read back from the history as a scenario,
// passes in the runner against a service that has never seen it.
void TestScenarioWindow::recordedOrderReplaysInTheRunner()
{
    DemoService forRegister;
    DemoService forRunner;
    QVERIFY(forRegister.start());
    QVERIFY(forRunner.start());
    forRegister.config().use();
    // Taken before the first click, so the entries read back later begin with the member query and
    // leave out those of earlier tests.
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();

    ReqDataBtn *query = nullptr;
    for (ReqDataBtn *tile : m_window->findChildren<ReqDataBtn *>()) {
        if (tile->name() == QStringLiteral("手机号查会员"))
            query = tile;
    }
    QVERIFY(query);
    {
        // The phone number is asked for in a dialog that opens inside the click, so its answer is
        // queued beforehand.
        ModalScript script;
        script.then(ModalScript::acceptInput(QStringLiteral("13800000001")));
        QTest::mouseClick(query, Qt::LeftButton);
        QVERIFY(script.allAnswered());
    }
    // The member id comes out of the service's reply, so the query has to succeed before there is
    // a member whose balance can pay.
    QCOMPARE(Setting::session()->value(QStringLiteral("yb_id")).toString(),
             QStringLiteral("YB10001"));

    const QList<ProductWidget *> products = m_window->findChildren<ProductWidget *>();
    QVERIFY(!products.isEmpty());
    // Puts one product on the order, so there is an amount to pay. It sends nothing, as the three
    // templates expected below show.
    QTest::mouseClick(products.first(), Qt::LeftButton);
    PayWidget *balance = nullptr;
    for (PayWidget *tile : m_window->findChildren<PayWidget *>()) {
        if (tile->payItem.pay_name == QStringLiteral("会员余额"))
            balance = tile;
    }
    QVERIFY(balance);
    QTest::mouseClick(balance, Qt::LeftButton);
    // The refund needs a payment that went through; the transaction id set on the tile is the sign
    // of it.
    QVERIFY(!balance->payItem.pay_transId.isEmpty());
    {
        ModalScript script;
        script.then(ModalScript::accept());
        // On the same tile the left button pays and the right button refunds, here after a
        // confirmation that the script accepts.
        QTest::mouseClick(balance, Qt::RightButton);
        QVERIFY(script.allAnswered());
    }
    QVERIFY(Setting::session()->contains(QStringLiteral("refund_amount")));

    m_history->flush();
    const QVector<HistoryEntry> entries = entriesSince(*m_history, startMs);
    QStringList templates;
    for (const HistoryEntry &entry : entries)
        templates << entry.record.templateName;
    // Exactly three exchanges in this order. An extra send would end up in the exported scenario
    // as one more step.
    QCOMPARE(templates, QStringList({"ReqPOS_手机号查会员", "pay_balance", "refund_balance"}));
    QByteArray json;
    QString error;
    QVERIFY2(ScenarioExport::write(entries, &json, &error), qPrintable(error));
    const QString file = writeScenario(QStringLiteral("recorded.json"), json);
    QVERIFY(!file.isEmpty());
    const CliRun run = CliRun::of(
        {QStringLiteral("scenario"), QStringLiteral("--config"), forRunner.config().path(), file});
    // The recorded JSON is added to the runner's output on failure, since the file itself is gone
    // once the test has ended.
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out + QString::fromUtf8(json)));
}

POS_TEST_MAIN(TestScenarioWindow)
#include "tst_scenariowindow.moc"
