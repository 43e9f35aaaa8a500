#include "repainthold.h"

#include <QWidget>

RepaintHold::RepaintHold(QWidget *widget, int momentMs)
{
    if (!widget->updatesEnabled())
        return;
    m_widget = widget;
    widget->setUpdatesEnabled(false);
    m_moment.setSingleShot(true);
    connect(&m_moment, &QTimer::timeout, this, &RepaintHold::release);
    m_moment.start(momentMs);
}

RepaintHold::~RepaintHold()
{
    release();
}

// Turning updates back on schedules the one repaint of the whole widget.
void RepaintHold::release()
{
    m_moment.stop();
    if (m_widget)
        m_widget->setUpdatesEnabled(true);
    m_widget = nullptr;
}
