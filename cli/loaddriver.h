#ifndef LOADDRIVER_H
#define LOADDRIVER_H

#include "loadrun.h"

#include <QBasicTimer>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

class SimulatedRegister;

// Many simulated registers at once on signal-driven sockets in the event
// loop of the driver's thread, with a pace, a schedule for the open model,
// and one report. The driver also times its own wake-ups, since a loop that
// wakes late is a runner that cannot keep up.
class LoadDriver : public QObject
{
    Q_OBJECT

public:
    // The registers' sessions start from the settings loaded now.
    LoadDriver(const LoadPlan &plan, const QMap<QString, QString> &inputs,
               QObject *parent = nullptr);
    ~LoadDriver() override;

    void setProgress(LoadProgress *progress) { m_run.setProgress(progress); }
    // In the driver's thread.
    void start();
    // Cancels what is under way; what was done stays in the report.
    void stop();
    bool isRunning() const { return m_running; }
    bool isStopping() const { return m_run.isStopping(); }
    const LoadReport &report() const { return m_run.report(); }
    double elapsedSeconds() const { return m_run.elapsedSeconds(); }

signals:
    void finished();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void onRegisterDone();
    void onRunEnded(SimulatedRegister *simulated);
    void arrive();
    void armArrival();
    void endSchedule();
    void armWake();

    LoadRun m_run;
    QVector<SimulatedRegister *> m_registers;
    QVector<SimulatedRegister *> m_idle; // the open model's free registers
    QBasicTimer m_arrival;
    QBasicTimer m_wake;
    double m_nextDueUs = 0;
    qint64 m_wakeDueUs = 0;
    int m_running = 0;
    bool m_scheduling = false;
};

#endif // LOADDRIVER_H
