#ifndef TILEROWAREA_H
#define TILEROWAREA_H

#include <QScrollArea>

// A scroll area around one row of tiles: as tall as the tiles (and the
// scroll bar, once the row is wider than the area), scrolling sideways.
class TileRowArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit TileRowArea(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool needsScrollBar() const;
    int rowHeight() const;

    bool m_scrollBar = false;
};

#endif // TILEROWAREA_H
