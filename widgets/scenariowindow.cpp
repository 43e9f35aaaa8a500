/*
 * Runs a scenario's steps one after another from the event loop and shows how each ended. run()
 * opens a session and arms a zero-interval timer; each timeout enters runNextStep(), which runs
 * one exchange, stores its result in the model and either arms the timer again or calls
 * finishRun(). stop() cancels a running exchange and leaves the ending to runNextStep(), or ends
 * the run itself between steps. The exchange spins the event loop, so stopping, closing and even
 * destruction can happen inside it; m_inExchange, m_stopped and the shared session and runner
 * serve that case.
 */
#include "scenariowindow.h"

#include "exchangeevents.h"
#include "filesaver.h"
#include "historyexport.h"
#include "inputlock.h"
#include "junitreport.h"
#include "registersession.h"
#include "scenariostepmodel.h"
#include "setting.h"
#include "steprunner.h"
#include "ui_scenariowindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMessageBox>
#include <QPointer>

ScenarioWindow::ScenarioWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , ui(new Ui::ScenarioWindow)
    , m_model(new ScenarioStepModel(this))
{
    // setupUi() also connects the on_btn_..._clicked() slots by name, so a button and its slot
    // must be renamed together.
    ui->setupUi(this);
    ui->tableView_steps->setModel(m_model);
    QHeaderView *header = ui->tableView_steps->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ScenarioStepModel::Request, QHeaderView::Stretch);
    // JSON lines up only in a fixed-pitch font, as on the console.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    ui->plainTextEdit_request->setFont(fixed);
    ui->plainTextEdit_reply->setFont(fixed);
    ui->splitter->setStretchFactor(0, 2);
    ui->splitter->setStretchFactor(1, 3);
    ui->label_error->hide();
    ui->label_step_message->hide();

    // Each step starts from the event loop, so the register keeps painting
    // and handling events between steps.
    m_nextStep.setSingleShot(true);
    m_nextStep.setInterval(0);
    connect(&m_nextStep, &QTimer::timeout, this, &ScenarioWindow::runNextStep);
    // The signal counts only while a step is waiting. Starting the timer instead of calling
    // runNextStep() lets whoever emitted the signal return first.
    connect(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished, this, [this] {
        if (m_waitingForExchange) {
            m_waitingForExchange = false;
            m_nextStep.start();
        }
    });
    // 停止 ends the step that the register's input lock waits for.
    InputLock::keepOpen(ui->btn_stop);
    // setModel() gives the view a new selection model, so this connection has to come after it.
    connect(ui->tableView_steps->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ScenarioWindow::showCurrent);
    // A result arriving for the selected row must reach the detail panes, though the selection has
    // not moved. Without a current row, current is -1 and lies in no changed range.
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                const int current = ui->tableView_steps->currentIndex().row();
                if (current >= topLeft.row() && current <= bottomRight.row())
                    showCurrent();
            });
    showStatus();
    updateButtons();
}

ScenarioWindow::~ScenarioWindow()
{
    // A set flag means runNextStep() is still on the stack below. Cancelling lets its exchange
    // end; it then finds the window gone and returns without touching a member.
    if (m_inExchange)
        Setting::cancelExchange();
    delete ui;
}

// setPlainText() keeps the document object, so decorating once serves every step shown later.
void ScenarioWindow::decorateDetail(const Decorator &decorate)
{
    decorate(ui->plainTextEdit_request->document());
    decorate(ui->plainTextEdit_reply->document());
}

// A refused file still replaces the previous one: its name is shown with the error, and an empty
// scenario leaves nothing to run. During a run nothing is loaded, because runNextStep() indexes
// into m_scenario.
bool ScenarioWindow::openFile(const QString &path)
{
    if (m_running)
        return false;
    Scenario scenario;
    QString error;
    // requestsExist() is reached only after load() succeeded, so error comes from the first check
    // that failed.
    const bool usable = scenario.load(path, &error) && scenario.requestsExist(&error);
    m_path = path;
    m_scenario = usable ? scenario : Scenario();
    ui->label_file->setText(QFileInfo(path).fileName());
    ui->label_file->setToolTip(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    m_model->setSteps(m_scenario.steps());
    m_stopped = false;
    showError(usable ? QString() : error);
    showStatus();
    // The model reset in setSteps() sends neither of the signals connected to showCurrent(), so
    // the previous step's details are cleared from here.
    showCurrent();
    updateButtons();
    return usable;
}

// A session of the run's own, opened as the runner opens one: the register's
// order and member stay as they are.
void ScenarioWindow::run()
{
    if (m_running || m_model->rowCount() == 0)
        return;
    QString error;
    // Checked again because the stored requests may have changed since the file was opened.
    if (!m_scenario.requestsExist(&error)) {
        showError(error);
        return;
    }
    showError(QString());
    m_session = std::make_shared<RegisterSession>(Setting::settings(), QMap<QString, QString>());
    m_session->open({});
    m_runner = std::make_shared<StepRunner>(*m_session);
    m_model->clearResults();
    m_step = 0;
    m_running = true;
    m_stopped = false;
    updateButtons();
    showStatus();
    m_nextStep.start();
}

void ScenarioWindow::stop()
{
    if (!m_running)
        return;
    // Set before cancelling, because runNextStep() tests it once the exchange returns: even a step
    // that still passes must not start the next one.
    m_stopped = true;
    // The cancelled step ends the run as any step that does not pass.
    if (m_inExchange)
        Setting::cancelExchange();
    else
        finishRun();
}

void ScenarioWindow::runNextStep()
{
    if (!m_running)
        return;
    // A step due while the register waits for an exchange of its own waits
    // for that one to end, instead of failing as a second exchange.
    if (Setting::isExchangeRunning()) {
        m_waitingForExchange = true;
        return;
    }
    const int step = m_step;
    // The selection follows the run only while it sits on the step just finished, so a row the
    // operator picked stays put. With step index 3 due, a current row of 2 moves to 3, while a
    // current row of 1 stays.
    const int current = ui->tableView_steps->currentIndex().row();
    if (current < 0 || current == step - 1)
        ui->tableView_steps->selectRow(step);
    m_model->setRunning(step);
    showStatus();

    // The exchange runs the event loop, and anything may happen meanwhile,
    // this window's end included: the step's own data lives on this frame.
    const ScenarioStep scenarioStep = m_scenario.steps().at(step);
    const QString source = Scenario::sourceOf(m_path, step + 1);
    // Locals are destroyed in reverse order, so the runner built on this session goes before it.
    const std::shared_ptr<RegisterSession> session = m_session;
    const std::shared_ptr<StepRunner> runner = m_runner;
    const QPointer<ScenarioWindow> alive(this);
    m_inExchange = true;
    const StepResult result = runner->run(scenarioStep, source);
    // Members may be touched again only after this check.
    if (!alive)
        return;
    m_inExchange = false;
    m_model->setResult(step, result);
    // The && chain moves m_step on only after a pass without a stop. With 3 steps, a pass at index
    // 1 makes it 2 and arms the timer; a pass at index 2 makes it 3 and ends the run.
    if (result.passed() && !m_stopped && ++m_step < m_model->rowCount()) {
        showStatus();
        m_nextStep.start();
        return;
    }
    finishRun();
}

// Called by stop() between steps, the timer or m_waitingForExchange may still be about to start a
// step, so both are cleared. runFinished() goes out last, when isRunning() is already false and
// the buttons are up to date.
void ScenarioWindow::finishRun()
{
    m_nextStep.stop();
    m_waitingForExchange = false;
    m_running = false;
    m_runner.reset();
    m_session.reset();
    updateButtons();
    showStatus();
    emit runFinished();
}

// Steps without a result, such as those after a failure or a stop, are added as skipped, so each
// step of the scenario has its entry.
QByteArray ScenarioWindow::junitXml() const
{
    JUnitReport report(m_scenario.name());
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const QString name = m_model->step(i).numberedName(i + 1);
        if (const std::optional<StepResult> &result = m_model->result(i))
            report.add(name, *result);
        else
            report.addSkipped(name);
    }
    return report.toXml();
}

void ScenarioWindow::on_btn_open_clicked()
{
    const QString start
        = m_path.isEmpty() ? Setting::settingDir() : QFileInfo(m_path).absolutePath();
    const QString path = QFileDialog::getOpenFileName(this, tr("打开场景"), start,
                                                      tr("场景文件 (*.json);;所有文件 (*)"));
    if (!path.isEmpty())
        openFile(path);
}

void ScenarioWindow::on_btn_run_clicked()
{
    run();
}

void ScenarioWindow::on_btn_stop_clicked()
{
    stop();
}

void ScenarioWindow::on_btn_junit_clicked()
{
    const QString suggested = QFileInfo(m_path).absoluteDir().filePath(
        m_scenario.name() + QStringLiteral("-junit.xml"));
    const QString path = QFileDialog::getSaveFileName(this, tr("保存 JUnit 报告"), suggested,
                                                      tr("JUnit XML (*.xml)"));
    if (path.isEmpty())
        return;
    QString error;
    if (FileSaver::save(path, junitXml(), &error) != FileSaver::Failure::None)
        QMessageBox::warning(this, tr("保存 JUnit 报告"), tr("保存失败：%1").arg(error));
}

// Closing the window ends its run, as closing the register ends its exchange.
void ScenarioWindow::closeEvent(QCloseEvent *event)
{
    // During an exchange this only asks for its end: the window closes now, and finishRun()
    // follows once runNextStep() has control again.
    stop();
    QWidget::closeEvent(event);
}

void ScenarioWindow::showError(const QString &message)
{
    ui->label_error->setText(message);
    ui->label_error->setVisible(!message.isEmpty());
}

void ScenarioWindow::showStatus()
{
    const int steps = m_model->rowCount();
    QString text;
    if (steps == 0) {
        text = QString();
    } else if (m_running) {
        text = tr("正在运行第 %1 / %2 步").arg(m_step + 1).arg(steps);
    } else if (!m_model->hasResults()) {
        text = tr("共 %1 步").arg(steps);
    } else {
        // ended counts the unbroken passes from the start, so it is also the index of the step
        // where the run ended. With 5 steps, two passes and then a failure, it is 2 and the text
        // names step 3.
        int ended = 0;
        while (ended < steps && m_model->result(ended) && m_model->result(ended)->passed())
            ++ended;
        if (ended == steps)
            text = tr("%1 步全部通过").arg(steps);
        else if (m_stopped)
            text = tr("已在第 %1 步停止，后面的步骤未运行").arg(ended + 1);
        else
            text = tr("第 %1 步%2，后面的步骤未运行")
                       .arg(ended + 1)
                       .arg(m_model->result(ended)
                                ? ScenarioStepModel::outcomeText(m_model->result(ended)->outcome)
                                : tr("未运行"));
    }
    ui->label_status->setText(text);
}

void ScenarioWindow::showCurrent()
{
    const int row = ui->tableView_steps->currentIndex().row();
    // Both branches below are lvalues of one type, so the reference binds without copying a
    // result; none must live as long as it does.
    const std::optional<StepResult> none;
    const std::optional<StepResult> &result = row >= 0 ? m_model->result(row) : none;
    const QString message = result && !result->passed() ? result->message : QString();
    ui->label_step_message->setText(message);
    ui->label_step_message->setVisible(!message.isEmpty());
    ui->plainTextEdit_request->setPlainText(result ? HistoryExport::readable(result->sent)
                                                   : QString());
    ui->plainTextEdit_reply->setPlainText(result ? HistoryExport::readable(result->received)
                                                 : QString());
}

void ScenarioWindow::updateButtons()
{
    const bool steps = m_model->rowCount() > 0;
    ui->btn_open->setEnabled(!m_running);
    ui->btn_run->setEnabled(steps && !m_running);
    ui->btn_stop->setEnabled(m_running);
    // During a run the report would list steps still to come as skipped, so it has to wait for the
    // end.
    ui->btn_junit->setEnabled(!m_running && m_model->hasResults());
}
