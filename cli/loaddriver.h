#ifndef LOADDRIVER_H
#define LOADDRIVER_H

#include "loadrun.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

class SimulatedRegister;

// Many simulated registers at once on signal-driven sockets in the one
// event loop of the caller's thread, with a shared pace and one report.
class LoadDriver : public QObject
{
    Q_OBJECT

public:
    // The registers' sessions start from the settings loaded now.
    LoadDriver(const LoadPlan &plan, const QMap<QString, QString> &inputs,
               QObject *parent = nullptr);
    ~LoadDriver() override;

    void start();
    // Cancels what is under way; what was done stays in the report.
    void stop();
    bool isRunning() const { return m_running; }
    bool isStopping() const { return m_run.isStopping(); }
    const LoadReport &report() const { return m_run.report(); }
    double elapsedSeconds() const { return m_run.elapsedSeconds(); }

signals:
    void finished();

private:
    void onRegisterDone();

    LoadRun m_run;
    QVector<SimulatedRegister *> m_registers;
    int m_running = 0;
};

#endif // LOADDRIVER_H
