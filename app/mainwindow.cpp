#include "mainwindow.h"

#include "highlighter.h"
#include "history.h"
#include "settingdialog.h"
#include "ui_mainwindow.h"
#include "waitbar.h"

#include <QDate>
#include <QDateTime>

namespace {

QString messageParagraph(const QString &text, int level)
{
    // Service replies and file names reach these levels: escape them so that
    // outside text can never become console markup.
    switch (level) {
    case 1:
        return QStringLiteral("<p style=\"font-family:verdana;color:red\">[Error] %1</p>")
            .arg(text.toHtmlEscaped());
    case 2:
        return QStringLiteral("<p style=\"font-family:verdana;color:#FF00FF\">[Warning] %1</p>")
            .arg(text.toHtmlEscaped());
    case 3:
        return QStringLiteral("<p style=\"font-family:verdana;color:black\">[Debug] %1</p>")
            .arg(text.toHtmlEscaped());
    default:
        return text;
    }
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    highlighter = new Highlighter(ui->console->document());
    connect(Setting::instance(), &Setting::newLog, this, &MainWindow::onNewLog);
    history = new History(this);
    history->open();
    connect(ui->menuBar, &QMenuBar::triggered, this, &MainWindow::onMenuTriggered);
    addWaitBar();
    onInitWnd();
}

MainWindow::~MainWindow()
{
    delete ui;
}

// Every exchange, whoever starts it, locks the window's input until it ends.
void MainWindow::addWaitBar()
{
    auto *waitBar = new WaitBar(ui->centralWidget);
    connect(Setting::instance(), &Setting::exchangeStarted, waitBar, &WaitBar::begin);
    connect(Setting::instance(), &Setting::exchangeFinished, waitBar, &WaitBar::end);
    connect(waitBar, &WaitBar::cancelRequested, &Setting::cancelExchange);
}

void MainWindow::appendLog(const QString &text, int level)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    ui->console->append(QStringLiteral("<p style=\"font-family:verdana;color:blue\">%1</p>").arg(stamp));
    ui->console->append(messageParagraph(text, level));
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
}
