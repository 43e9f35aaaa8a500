#ifndef SCENARIOWINDOW_H
#define SCENARIOWINDOW_H

#include "scenario.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QTextDocument;
class RegisterSession;
class ScenarioStepModel;
class StepRunner;

namespace Ui {
class ScenarioWindow;
}

// The 场景 window: a scenario file's steps, run one at a time against the
// configured service in a session of the run's own (not the register's),
// with each step's outcome, request and reply, and the run's JUnit report.
class ScenarioWindow : public QWidget
{
    Q_OBJECT

public:
    using Decorator = std::function<void(QTextDocument *document)>;

    explicit ScenarioWindow(QWidget *parent = nullptr);
    ~ScenarioWindow() override;

    // Lets the owner colour the request and reply panes as its console is.
    void decorateDetail(const Decorator &decorate);
    // As 打开… does once a file is chosen; false, with the runner's message
    // shown, for a file it refuses.
    bool openFile(const QString &path);
    void run();
    void stop();
    bool isRunning() const { return m_running; }
    ScenarioStepModel *model() const { return m_model; }
    // The last run as lumora-pos-cli scenario --junit reports it.
    QByteArray junitXml() const;

signals:
    void runFinished();

private slots:
    void on_btn_open_clicked();
    void on_btn_run_clicked();
    void on_btn_stop_clicked();
    void on_btn_junit_clicked();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void runNextStep();
    void finishRun();
    void showError(const QString &message);
    void showStatus();
    void showCurrent();
    void updateButtons();

    Ui::ScenarioWindow *ui;
    ScenarioStepModel *m_model;
    Scenario m_scenario;
    QString m_path;
    // Shared with the running step, which outlives the window if it is destroyed meanwhile.
    std::shared_ptr<RegisterSession> m_session;
    std::shared_ptr<StepRunner> m_runner;
    QTimer m_nextStep;
    int m_step = -1; // the step running or due next
    bool m_running = false;
    bool m_inExchange = false;
    bool m_waitingForExchange = false;
    bool m_stopped = false;
};

#endif // SCENARIOWINDOW_H
