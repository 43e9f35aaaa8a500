#include "mainwindow.h"

#include "exchangeevents.h"
#include "highlighter.h"
#include "history.h"
#include "logconsole.h"
#include "sessionview.h"
#include "settingdialog.h"
#include "statusfields.h"
#include "ui_mainwindow.h"
#include "waitbar.h"

#include <QDate>
#include <QDateTime>
#include <QFontDatabase>
#include <QTimer>

namespace {

// The system's fixed-pitch font; a platform that names none (offscreen, some
// minimal themes) gets the font matcher's typewriter face instead.
QFont fixedPitchFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!QFontInfo(font).fixedPitch()) {
        font.setFamily(QStringLiteral("monospace"));
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
    }
    return font;
}

template<class Control> void showShortcutInToolTip(Control *control)
{
    control->setToolTip(QStringLiteral("%1 (%2)").arg(
        control->toolTip(), control->shortcut().toString(QKeySequence::NativeText)));
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    highlighter = new Highlighter(ui->console->document());
    logConsole = new LogConsole(ui->console);
    connect(Setting::instance(), &Setting::newLog, this, &MainWindow::onNewLog);
    history = new History(this);
    deferHistoryOpening();
    connect(ui->menuBar, &QMenuBar::triggered, this, &MainWindow::onMenuTriggered);
    setUpFurniture();
    addWaitBar();
    onInitWnd();
}

MainWindow::~MainWindow()
{
    delete ui;
}

// Fonts, shortcuts, the status bar and the session action: nothing here
// depends on the settings, so it runs once.
void MainWindow::setUpFurniture()
{
    // JSON lines up only in a fixed-pitch font.
    const QFont fixed = fixedPitchFont();
    ui->console->setFont(fixed);
    ui->textEdit_raw->setFont(fixed);

    QList<QKeySequence> preferences = QKeySequence::keyBindings(QKeySequence::Preferences);
    if (preferences.isEmpty())
        preferences.append(QKeySequence(tr("Ctrl+,")));
    ui->action_setting->setShortcuts(preferences);
    showShortcutInToolTip(ui->action_setting);
    showShortcutInToolTip(ui->action_clear);
    showShortcutInToolTip(ui->action_history);
    showShortcutInToolTip(ui->btn_send_raw);
    showShortcutInToolTip(ui->btn_save_req);
    // Window-wide, so the shortcuts work with the tool bar hidden too.
    addActions({ui->action_setting, ui->action_session, ui->action_clear, ui->action_history});

    statusBar()->addPermanentWidget(new StatusFields(statusBar()), 1);
    // The session window is made when first asked for, so that start-up does not wait for it.
    connect(ui->action_session, &QAction::triggered, this, [this] {
        if (!sessionView)
            sessionView = new SessionView(this);
        sessionView->present();
    });
}

// Opening the store (its thread, Qt SQL's driver, the file) waits until the
// first frame is on the screen, except for what cannot wait: an exchange or
// the history window. A window that is never shown opens it at the first
// pass of the event loop.
void MainWindow::deferHistoryOpening()
{
    const auto open = [this] {
        history->open();
    };
    // Before the exchange's record is announced, so that it is recorded too.
    connect(ExchangeEvents::instance(), &ExchangeEvents::exchangeStarted, history, open);
    connect(ui->action_history, &QAction::triggered, history, open);
    QTimer::singleShot(0, history, [this] {
        if (!isVisible())
            history->open();
    });
}

// Queued from the first paint, so that the frame reaches the screen first.
bool MainWindow::event(QEvent *event)
{
    if (event->type() == QEvent::Paint && !historyOpeningQueued) {
        historyOpeningQueued = true;
        QTimer::singleShot(0, history, [this] { history->open(); });
    }
    return QMainWindow::event(event);
}

// Every exchange, whoever starts it, locks the window's input until it ends.
void MainWindow::addWaitBar()
{
    auto *waitBar = new WaitBar(ui->centralWidget);
    connect(ExchangeEvents::instance(), &ExchangeEvents::exchangeStarted, waitBar, &WaitBar::begin);
    connect(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished, waitBar, &WaitBar::end);
    connect(waitBar, &WaitBar::cancelRequested, &Setting::cancelExchange);
}

void MainWindow::appendLog(const QString &text, int level)
{
    const QString stamp
        = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    logConsole->appendEntry(stamp, text, level);
}

void MainWindow::onNewLog(YBLog log)
{
    appendLog(log.text, log.level);
}

void MainWindow::onSettingError()
{
    appendLog(Setting::lastError(), 1);
}

void MainWindow::on_btn_clear_clicked()
{
    ui->console->clear();
}

void MainWindow::onMenuTriggered(QAction *action)
{
    if (action->objectName() != QLatin1String("action_setting"))
        return;
    SettingDialog dialog(nullptr);
    if (dialog.exec())
        onInitWnd();
}

void MainWindow::onInitWnd()
{
    startNewOrder();
    initProductWidgets();
    initPayWidgets();
    initReqPosBtns();
    initReqDataBtns();
    newTransId();
    publishBusinessDate();
}

void MainWindow::publishBusinessDate()
{
    Setting::session()->insert(QStringLiteral("business_date"),
                               QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    Setting::notifySessionChanged();
}
