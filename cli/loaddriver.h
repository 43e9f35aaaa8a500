#ifndef LOADDRIVER_H
#define LOADDRIVER_H

#include "inputvalues.h"
#include "loadplan.h"
#include "loadreport.h"

#include <QElapsedTimer>
#include <QObject>
#include <QVector>

class SimulatedRegister;

// Many simulated registers at once on signal-driven sockets in the one
// event loop of the caller's thread, with a shared pace and one report.
class LoadDriver : public QObject
{
    Q_OBJECT

public:
    LoadDriver(const LoadPlan &plan, const QMap<QString, QString> &inputs,
               QObject *parent = nullptr);
    ~LoadDriver() override;

    void start();
    // Cancels what is under way; what was done stays in the report.
    void stop();
    bool isRunning() const { return m_running; }
    const LoadReport &report() const { return m_report; }
    double elapsedSeconds() const { return m_clock.elapsed() / 1000.0; }

    // For the registers.
    const LoadPlan &plan() const { return m_plan; }
    InputValues &inputs() { return m_inputs; }
    // The step's template as read at the start; null when it could not be read.
    const QString *templateOf(int step) const;
    bool mayStartScenario(int runsDone) const;
    // Milliseconds until the next exchange may go out under --rate.
    int paceDelayMs();
    void record(int step, qint64 latencyUs, const QString &kind);
    bool isStopping() const { return m_stopping; }

signals:
    void finished();

private:
    void onRegisterDone();

    LoadPlan m_plan;
    InputValues m_inputs;
    LoadReport m_report;
    // Read once: a run sends each template thousands of times.
    QVector<QString> m_templates;
    QVector<bool> m_readable;
    QVector<SimulatedRegister *> m_registers;
    QElapsedTimer m_clock;
    double m_nextSlotMs = 0;
    int m_running = 0;
    bool m_stopping = false;
};

#endif // LOADDRIVER_H
