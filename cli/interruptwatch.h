#ifndef INTERRUPTWATCH_H
#define INTERRUPTWATCH_H

#include <QObject>
#include <QTimer>

// Turns Ctrl+C into a signal of the event loop, so that a run can stop and
// say what it has done so far instead of dying.
class InterruptWatch : public QObject
{
    Q_OBJECT

public:
    explicit InterruptWatch(QObject *parent = nullptr);
    ~InterruptWatch() override;

signals:
    void interrupted();

private:
    QTimer m_poll;
};

#endif // INTERRUPTWATCH_H
