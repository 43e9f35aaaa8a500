#ifndef PROGRESSLINE_H
#define PROGRESSLINE_H

#include <QObject>
#include <QTimer>

class LoadThreads;

// Progress on standard error while a load runs: done, errors, rate,
// elapsed. On a terminal one line rewritten in place a few times a second;
// elsewhere (a CI log) one line every ten seconds.
class ProgressLine : public QObject
{
    Q_OBJECT

public:
    explicit ProgressLine(const LoadThreads &run, QObject *parent = nullptr);

    void start(bool terminal);
    // On a terminal, leaves the last state on its line and moves below it.
    void finish();

private:
    void show();

    const LoadThreads &m_run;
    QTimer m_timer;
    int m_width = 0;
    bool m_terminal = false;
};

#endif // PROGRESSLINE_H
