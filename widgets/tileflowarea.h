#ifndef TILEFLOWAREA_H
#define TILEFLOWAREA_H

#include <QScrollArea>

class QGridLayout;

// A scroll area around a panel whose QGridLayout holds tiles. The tiles flow
// into as many columns as the visible width holds, in the layout's item order,
// left to right and then down; rows that do not fit scroll.
class TileFlowArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit TileFlowArea(QWidget *parent = nullptr);

    int columns() const;
    // As tall as the tiles placed now; the layout may give less, and the rest scrolls.
    QSize sizeHint() const override;
    // One column always fits, so the panel never scrolls sideways.
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QGridLayout *grid() const;
    static int tileWidth(const QGridLayout *layout);
    int columnsFor(const QGridLayout *layout) const;
    void reflow();

    int m_columns = 1;
    int m_panelMinimumHeight = -1; // what the panel's form asks for, before any tile
};

#endif // TILEFLOWAREA_H
