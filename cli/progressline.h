#ifndef PROGRESSLINE_H
#define PROGRESSLINE_H

#include <QObject>
#include <QTimer>

class LoadDriver;

// One line on a terminal's standard error, rewritten in place a few times a
// second while a load runs: done, errors, rate, elapsed.
class ProgressLine : public QObject
{
    Q_OBJECT

public:
    explicit ProgressLine(const LoadDriver &driver, QObject *parent = nullptr);

    void start();
    // Leaves the last state on its line and moves below it.
    void finish();

private:
    void show();

    const LoadDriver &m_driver;
    QTimer m_timer;
    int m_width = 0;
};

#endif // PROGRESSLINE_H
