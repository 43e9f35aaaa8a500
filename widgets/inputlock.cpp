/*
 * Holds back input through an event filter on the application object, which sees events before
 * their receivers do. engage() names the widget that stays usable and installs the filter;
 * release(), also run by the destructor, takes it out. What still gets through depends on that
 * widget and on a static list shared by every lock.
 */
#include "inputlock.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QList>
#include <QWidget>
#include <algorithm>

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

QList<QPointer<QWidget>> &keptOpen()
{
    static QList<QPointer<QWidget>> widgets;
    return widgets;
}

bool isInside(const QWidget *widget, const QWidget *open)
{
    return open && (widget == open || open->isAncestorOf(widget));
}

} // namespace

void InputLock::keepOpen(QWidget *widget)
{
    // QPointer entries turn null when their widget is destroyed; they are swept out here so the
    // list does not grow with dead ones.
    keptOpen().removeAll(nullptr);
    keptOpen().append(widget);
}

InputLock::InputLock(QObject *parent)
    : QObject(parent)
{ }

InputLock::~InputLock()
{
    release();
}

void InputLock::engage(QWidget *open)
{
    // Set before the early return, so engaging again moves the opening to another widget without
    // installing the filter twice. With null, only the kept-open widgets receive input.
    m_open = open;
    if (m_engaged)
        return;
    m_engaged = true;
    QCoreApplication::instance()->installEventFilter(this);
}

void InputLock::release()
{
    if (!m_engaged)
        return;
    m_engaged = false;
    QCoreApplication::instance()->removeEventFilter(this);
}

// Input passes the window it came to, which keeps Qt's own bookkeeping of
// buttons and focus right, and is dropped where it would reach a widget, an
// action or a shortcut.
bool InputLock::eventFilter(QObject *watched, QEvent *event)
{
    if (!isInput(event->type()) || watched->isWindowType())
        return false;
    // Tested ahead of the open widget, so Escape pressed inside that widget is consumed too and
    // arrives as escapePressed() alone.
    if (event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        emit escapePressed();
        return true;
    }
    return !isInsideOpenWidget(watched);
}

bool InputLock::isInsideOpenWidget(QObject *watched) const
{
    auto *widget = qobject_cast<QWidget *>(watched);
    // Actions and shortcuts are not widgets, so their events end here and are dropped.
    if (!widget)
        return false;
    return isInside(widget, m_open)
        || std::any_of(keptOpen().cbegin(), keptOpen().cend(),
                       [widget](const QPointer<QWidget> &open) { return isInside(widget, open); });
}
