#ifndef INTERRUPTWATCH_H
#define INTERRUPTWATCH_H

#include <QObject>
#include <QTimer>

// Turns Ctrl+C and SIGTERM into a signal of the event loop, so that a run
// can stop and say what it has done so far instead of dying. A second
// signal while stopping changes nothing.
class InterruptWatch : public QObject
{
    Q_OBJECT

public:
    explicit InterruptWatch(QObject *parent = nullptr);
    ~InterruptWatch() override;

    // What to exit with after the first signal: 130 for SIGINT, 143 for SIGTERM.
    int exitCode() const { return m_exitCode; }
    bool wasInterrupted() const { return m_exitCode != 0; }

signals:
    void interrupted();

private:
    QTimer m_poll;
    int m_exitCode = 0;
};

#endif // INTERRUPTWATCH_H
