#ifndef SIMULATEDREGISTER_H
#define SIMULATEDREGISTER_H

#include "exchange.h"
#include "registersession.h"

#include <QObject>

class LoadRun;

// One register of a load run: its own session and trans_id, running the
// scenario's steps one exchange at a time, again and again, until the
// run says no more. A step that does not pass ends that run of the
// scenario, since the next steps build on it.
class SimulatedRegister : public QObject
{
    Q_OBJECT

public:
    SimulatedRegister(int number, LoadRun &run);

    void start();
    void stop();
    bool isDone() const { return m_done; }

signals:
    void done();

private:
    void startScenario();
    void nextStep();
    void sendStep();
    void onFinished(const ExchangeRecord &record);
    void endScenario();
    void finish();

    LoadRun &m_run;
    RegisterSession m_session;
    Exchange m_exchange;
    int m_number = 0;
    int m_step = 0;
    int m_runs = 0;
    int m_prepared = 0; // runs started, for each run's own trans_id
    bool m_done = false;
};

#endif // SIMULATEDREGISTER_H
