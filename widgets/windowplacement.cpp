#include "windowplacement.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

namespace {

// The window manager's frame is known only once the window is mapped; until
// then a title bar and borders of this size are allowed for.
const QMargins AssumedFrame(8, 40, 8, 8);

} // namespace

void WindowPlacement::placeOver(QWidget *window, const QWidget *anchor)
{
    if (window->testAttribute(Qt::WA_Moved))
        return;
    const QScreen *screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect inside = screen->availableGeometry().marginsRemoved(AssumedFrame);
    window->resize(window->size().boundedTo(inside.size()));
    const QSize size = window->size();
    const QPoint centre = anchor ? anchor->frameGeometry().center() : inside.center();
    const int x
        = qBound(inside.left(), centre.x() - size.width() / 2, inside.right() + 1 - size.width());
    const int y
        = qBound(inside.top(), centre.y() - size.height() / 2, inside.bottom() + 1 - size.height());
    window->move(x - AssumedFrame.left(), y - AssumedFrame.top());
}
