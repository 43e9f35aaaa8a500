/*
 * Covers a wait with an InputLock and, once it has lasted 300 ms, a bar along the parent's bottom
 * edge with the address and the seconds waited. begin starts the lock and the delay, appear shows
 * the bar and starts the ticker, and end stops them all. Cancelling only emits cancelRequested;
 * the bar stays until end is called.
 */
#include "waitbar.h"

#include "ui_waitbar.h"

#include <QEvent>

namespace {

constexpr int AppearDelayMs = 300;
// Shorter than a second, so the shown count changes soon after each full second.
constexpr int TickMs = 250;

QString addressText(const QString &host, quint16 port)
{
    // Brackets keep the colons of an IPv6 address apart from the port: ::1 with port 80 reads
    // [::1]:80.
    const QString shownHost
        = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    return QStringLiteral("%1:%2").arg(shownHost).arg(port);
}

} // namespace

WaitBar::WaitBar(QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::WaitBar)
{
    ui->setupUi(this);
    hide();
    m_appearDelay.setSingleShot(true);
    m_appearDelay.setInterval(AppearDelayMs);
    m_ticker.setInterval(TickMs);
    connect(&m_appearDelay, &QTimer::timeout, this, &WaitBar::appear);
    connect(&m_ticker, &QTimer::timeout, this, &WaitBar::tick);
    connect(&m_lock, &InputLock::escapePressed, this, &WaitBar::onEscape);
    // A child gets no event when its parent is resized, so the bar watches for it.
    if (parent)
        parent->installEventFilter(this);
}

WaitBar::~WaitBar()
{
    delete ui;
}

// Most exchanges end before the bar appears: the texts wait for it.
void WaitBar::begin(const QString &host, quint16 port)
{
    m_address = addressText(host, port);
    // Counted from here, so the seconds shown include the delay before the bar appears.
    m_waited.start();
    m_lock.engage(this);
    window()->installEventFilter(this);
    m_appearDelay.start();
}

void WaitBar::end()
{
    window()->removeEventFilter(this);
    m_lock.release();
    // An exchange that ends within the delay never shows the bar.
    m_appearDelay.stop();
    m_ticker.stop();
    hide();
}

bool WaitBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window() && event->type() == QEvent::Close)
        emit cancelRequested();
    else if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QFrame::eventFilter(watched, event);
}

void WaitBar::on_btn_cancel_clicked()
{
    emit cancelRequested();
}

void WaitBar::appear()
{
    ui->lab_address->setText(tr("正在等待服务 %1 应答").arg(m_address));
    // Fills the label before showing, or it would keep an earlier wait's time until the first
    // tick.
    tick();
    place();
    raise();
    show();
    m_ticker.start();
}

void WaitBar::place()
{
    const QRect area = parentWidget()->rect();
    const int height = sizeHint().height();
    // QRect::bottom is one less than top plus height: for a parent 100 high and a bar of 30, 99 +
    // 1 - 30 puts the top at 70.
    setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
}

void WaitBar::tick()
{
    ui->lab_elapsed->setText(tr("已等待 %1 秒").arg(m_waited.elapsed() / 1000));
}

// An Escape the operator cannot see the reason for cancels nothing.
void WaitBar::onEscape()
{
    if (isVisible())
        emit cancelRequested();
}
