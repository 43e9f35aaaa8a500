#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "setting.h"

#include <QJsonObject>
#include <QMainWindow>
#include <QMap>
#include <QVector>

class Highlighter;
class History;
class HistoryWindow;
class LogConsole;
class PayWidget;
class ProductWidget;
class QAction;
class ScenarioWindow;
class SessionView;

namespace Ui {
class MainWindow;
}

// The register's one window. Its behaviour is split by subsystem over
// mainwindow.cpp (shell and console), mainwindow_dispatch.cpp (requests and
// trans_id), mainwindow_pos.cpp (order, pay and refund),
// mainwindow_requests.cpp (request tiles and the raw editor),
// mainwindow_history.cpp (what the history window asks of the register) and
// mainwindow_scenario.cpp (the scenario window).
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The one way text enters the log console; never filtered by the log level.
    void appendLog(const QString &text, int level);
    // Sends the named request template and logs both directions; the response
    // stays as passed in when the exchange or its reply fails. The exchange
    // record names the source, by default the template.
    void sendRequest(const QString &name, QJsonObject &response, const QString &source = QString());
    void newTransId();
    // The pay or refund amount prompt; -1 when the operator cancels.
    int inputAmount(int amount, bool isPay);
    void updateAmounts();

protected:
    bool event(QEvent *event) override;

private slots:
    void onProductSelectedChanged();
    void onPaySelected();
    void onPayDisSelected();
    void onNewLog(YBLog log);
    void onSettingError();
    void on_btn_clear_clicked();
    void on_btn_reset_clicked();
    void on_btn_resetTransId_clicked();
    void on_btn_send_raw_clicked();
    void onBtnReqPosSelected();
    void onBtnReqDataSelected();
    void onBtnReqDataDisSelected();
    void on_btn_save_req_clicked();
    void onMenuTriggered(QAction *action);
    void onInitWnd();
    void on_action_history_triggered();
    void resendFromHistory(const QByteArray &request, const QString &source);
    void loadFromHistory(const QString &text);
    void on_action_scenario_triggered();

private:
    void setUpFurniture();
    void deferHistoryOpening();
    void addWaitBar();
    void startNewOrder();
    void publishBusinessDate();
    void initProductWidgets();
    void initPayWidgets();
    void initReqPosBtns();
    void initReqDataBtns();

    Ui::MainWindow *ui;
    Highlighter *highlighter;
    History *history;
    HistoryWindow *historyWindow = nullptr;
    ScenarioWindow *scenarioWindow = nullptr;
    LogConsole *logConsole;
    SessionView *sessionView = nullptr;
    QVector<ProductWidget *> productWidgets;
    QVector<PayWidget *> payWidgets;
    QMap<PayWidget *, int> payAmounts;
    int orderAmount = 0;
    int paidAmount = 0;
    int needAmount = 0;
    QString transId;
    bool resettingOrder = false;
    bool historyOpeningQueued = false;
};

#endif // MAINWINDOW_H
