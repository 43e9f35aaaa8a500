#ifndef REPAINTHOLD_H
#define REPAINTHOLD_H

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

// Holds a widget's repaints for a moment at most: what changes in it
// meanwhile is painted once, when the hold ends or the moment has passed,
// whichever comes first. A widget whose updates someone else turned off is
// left as it is.
class RepaintHold : public QObject
{
public:
    RepaintHold(QWidget *widget, int momentMs);
    ~RepaintHold() override;

private:
    void release();

    QPointer<QWidget> m_widget;
    QTimer m_moment;
};

#endif // REPAINTHOLD_H
