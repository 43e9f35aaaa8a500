#ifndef SIMULATEDREGISTER_H
#define SIMULATEDREGISTER_H

#include "exchange.h"
#include "registersession.h"

#include <QMap>
#include <QObject>
#include <QString>

class LoadRun;

// One register of a load run: its own session and trans_id, running the
// scenario's steps one exchange at a time. In the closed model it runs the
// scenario again and again until the run says no more; in the open model it
// runs it once each time it is handed a run that fell due. A step that does
// not pass ends that run of the scenario, since the next steps build on it.
class SimulatedRegister : public QObject
{
    Q_OBJECT

public:
    // sets: what its session is opened with for every run (--set, --data).
    SimulatedRegister(int number, LoadRun &run, const QMap<QString, QString> &sets);

    // The closed model.
    void start();
    // The open model: one run, its first request due at dueUs on the run's
    // clock, from which its latency counts.
    void startRun(qint64 dueUs);
    void stop();
    bool isDone() const { return m_done; }

signals:
    void done();
    // The open model's run is over; the register is free for the next.
    void runEnded();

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
    QMap<QString, QString> m_sets;
    int m_number = 0;
    int m_step = 0;
    int m_runs = 0;
    int m_prepared = 0; // runs started, for each run's own trans_id
    qint64 m_dueUs = 0; // when the request under way was due, in the open model
    qint64 m_sentUs = 0;
    bool m_open = false;
    bool m_done = false;
};

#endif // SIMULATEDREGISTER_H
