#include "selectedwidget.h"

#include <QMouseEvent>

SelectedWidget::SelectedWidget(QWidget *parent)
    : QWidget(parent)
{
    // A QWidget subclass draws no style sheet background of its own; without
    // this the panels' "ProductWidget, PayWidget" rules would not show.
    setAttribute(Qt::WA_StyledBackground);
}

SelectedWidget::~SelectedWidget() = default;

int SelectedWidget::num() const
{
    return m_num;
}

void SelectedWidget::setNum(int num)
{
    m_num = num;
    emit selectChanged(m_num);
}

void SelectedWidget::mousePressEvent(QMouseEvent *event)
{
    switch (event->button()) {
    case Qt::LeftButton:
        ++m_num;
        emit selected();
        break;
    case Qt::RightButton:
        if (m_num > 0)
            --m_num;
        emit disSelected();
        break;
    default:
        break;
    }
    emit selectChanged(m_num);
    // The press also belongs to the panel under the tile.
    event->ignore();
}

void SelectedWidget::onSelectedChanged(int num)
{
    setStyleSheet(num > 0 ? QStringLiteral("background-color: rgb(0, 170, 255);")
                          : QStringLiteral("background-color: rgb(0, 0, 0);"));
}
