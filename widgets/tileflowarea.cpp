/*
 * Arranges the items of a panel's grid in as many columns as the viewport holds.
 * QScrollArea::setWidget makes the area the panel's event filter, so both a layout request of the
 * panel and a resize of the area lead to reflow, which derives the column count from the widest
 * tile and moves items only if one is out of place.
 */
#include "tileflowarea.h"

#include <QEvent>
#include <QGridLayout>
#include <QScrollBar>
#include <algorithm>

TileFlowArea::TileFlowArea(QWidget *parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

int TileFlowArea::columns() const
{
    return m_columns;
}

QSize TileFlowArea::sizeHint() const
{
    if (!widget())
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return widget()->sizeHint() + QSize(frame, frame);
}

QSize TileFlowArea::minimumSizeHint() const
{
    QSize hint = QScrollArea::minimumSizeHint();
    if (const QGridLayout *layout = grid()) {
        const QMargins margins = layout->contentsMargins();
        // Room for the vertical scroll bar is included, so one column still fits while the bar
        // shows.
        hint.setWidth(tileWidth(layout) + margins.left() + margins.right() + 2 * frameWidth()
                      + verticalScrollBar()->sizeHint().width());
    }
    return hint;
}

bool TileFlowArea::eventFilter(QObject *watched, QEvent *event)
{
    // Tiles added to or taken from the panel invalidate its layout, which asks for this event.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        // Reflow first: the size hint that updateGeometry makes the parent ask for depends on the
        // placement.
        reflow();
        updateGeometry();
    }
    return QScrollArea::eventFilter(watched, event);
}

void TileFlowArea::resizeEvent(QResizeEvent *event)
{
    // The base class settles the scroll bars first, and with them the viewport width that reflow
    // reads.
    QScrollArea::resizeEvent(event);
    reflow();
}

QGridLayout *TileFlowArea::grid() const
{
    return widget() ? qobject_cast<QGridLayout *>(widget()->layout()) : nullptr;
}

int TileFlowArea::tileWidth(const QGridLayout *layout)
{
    // Starting at 1 keeps the divisor in columnsFor above zero for an empty layout.
    int width = 1;
    for (int i = 0; i < layout->count(); ++i)
        width = std::max(width, layout->itemAt(i)->sizeHint().width());
    return width;
}

int TileFlowArea::columnsFor(const QGridLayout *layout) const
{
    const QMargins margins = layout->contentsMargins();
    const int spacing = std::max(0, layout->horizontalSpacing());
    const int room = viewport()->width() - margins.left() - margins.right();
    // n tiles need n widths and n - 1 spacings, hence the spacing added to the room. With width
    // 100 and spacing 10, a room of 320 gives 330 / 110 = 3 columns and 319 gives 2.
    return std::max(1, (room + spacing) / (tileWidth(layout) + spacing));
}

void TileFlowArea::reflow()
{
    QGridLayout *layout = grid();
    if (!layout)
        return;
    // Packed into the top left corner rather than spread over a wide panel.
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_columns = columnsFor(layout);
    bool placed = true;
    for (int i = 0; i < layout->count() && placed; ++i) {
        int row, column, rowSpan, columnSpan;
        layout->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        // With 3 columns, item 4 belongs in row 1, column 1.
        placed = row == i / m_columns && column == i % m_columns;
    }
    // Adding items again invalidates the layout, which requests another reflow; skipping tiles
    // already in place ends that circle.
    if (!placed) {
        QList<QLayoutItem *> items;
        while (QLayoutItem *item = layout->takeAt(0))
            items.append(item);
        for (int i = 0; i < items.size(); ++i)
            layout->addItem(items.at(i), i / m_columns, i % m_columns);
        updateGeometry();
    }
    // Tiles keep their height and scroll rather than being squeezed.
    if (m_panelMinimumHeight < 0)
        m_panelMinimumHeight = widget()->minimumHeight();
    widget()->setMinimumHeight(std::max(m_panelMinimumHeight, layout->sizeHint().height()));
}
