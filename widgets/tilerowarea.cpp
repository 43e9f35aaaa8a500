#include "tilerowarea.h"

#include <QEvent>
#include <QScrollBar>

TileRowArea::TileRowArea(QWidget *parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// However long the row, it asks for no more width than its least: the panel's
// other contents decide the width, and the row scrolls within it.
QSize TileRowArea::sizeHint() const
{
    return minimumSizeHint();
}

QSize TileRowArea::minimumSizeHint() const
{
    return {QScrollArea::minimumSizeHint().width(), rowHeight()};
}

bool TileRowArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        m_scrollBar = needsScrollBar();
        updateGeometry();
    }
    return QScrollArea::eventFilter(watched, event);
}

void TileRowArea::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // The height follows the scroll bar, which follows the width.
    if (needsScrollBar() != m_scrollBar) {
        m_scrollBar = !m_scrollBar;
        updateGeometry();
    }
}

bool TileRowArea::needsScrollBar() const
{
    return widget() && widget()->minimumSizeHint().width() > width() - 2 * frameWidth();
}

int TileRowArea::rowHeight() const
{
    int height = 2 * frameWidth();
    if (widget())
        height += widget()->sizeHint().height();
    if (m_scrollBar)
        height += horizontalScrollBar()->sizeHint().height();
    return height;
}
