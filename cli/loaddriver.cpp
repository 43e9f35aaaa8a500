/*
 * Drives one share of a load run in the event loop of its thread. In the closed model start() sets
 * all registers going and each goes on until it reports done; in the open model arrive() hands
 * runs that have fallen due to registers from m_idle, and onRunEnded() puts them back. A second
 * timer measures how late the loop wakes. Both ways end in onRegisterDone(), which closes the
 * report once the last register is done.
 */
#include "loaddriver.h"

#include "setting.h"
#include "simulatedregister.h"

#include <QTimerEvent>
#include <climits>
#include <cmath>

namespace {

constexpr int WakeIntervalMs = 10;

} // namespace

LoadDriver::LoadDriver(const LoadPlan &plan, const QMap<QString, QString> &inputs, QObject *parent)
    : QObject(parent)
    , m_run(plan, Setting::settings(), inputs)
{ }

LoadDriver::~LoadDriver()
{
    // The registers are created without a parent, so the driver has to delete them itself.
    qDeleteAll(m_registers);
}

void LoadDriver::start()
{
    const LoadPlan &plan = m_run.plan();
    m_run.start();
    for (int i = 0; i < plan.registers; ++i) {
        QMap<QString, QString> sets = plan.sets;
        // Rows are dealt by the register's number in the whole run, not in this share: with 3 rows
        // and firstRegister 4, the first two registers here take rows 1 and 2. A row's value
        // replaces a --set of the same name.
        if (!plan.rows.isEmpty()) {
            const QMap<QString, QString> &row
                = plan.rows.at((plan.firstRegister + i) % plan.rows.size());
            for (auto value = row.cbegin(); value != row.cend(); ++value)
                sets.insert(value.key(), value.value());
        }
        auto *simulated = new SimulatedRegister(plan.firstRegister + i + 1, m_run, sets);
        connect(simulated, &SimulatedRegister::done, this, &LoadDriver::onRegisterDone);
        connect(simulated, &SimulatedRegister::runEnded, this,
                [this, simulated] { onRunEnded(simulated); });
        m_registers.append(simulated);
    }
    // Set before any register starts, since each done signal counts it down.
    m_running = m_registers.size();
    armWake();
    if (plan.arrivalRate > 0) {
        m_idle = m_registers;
        m_scheduling = true;
        m_nextDueUs = plan.offsetSeconds * 1e6;
        arrive();
        return;
    }
    for (SimulatedRegister *simulated : m_registers)
        simulated->start();
}

void LoadDriver::stop()
{
    if (!m_running)
        return;
    m_run.stop();
    // Ends the schedule first, so that a run which ends during the stops below is not put back
    // among the free registers.
    endSchedule();
    for (SimulatedRegister *simulated : m_registers)
        simulated->stop();
}

void LoadDriver::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_arrival.timerId()) {
        m_arrival.stop();
        arrive();
    } else if (event->timerId() == m_wake.timerId()) {
        m_wake.stop();
        m_run.report().recordWake(qMax<qint64>(m_run.nowUs() - m_wakeDueUs, 0));
        armWake();
    }
}

void LoadDriver::onRegisterDone()
{
    if (--m_running > 0)
        return;
    m_wake.stop();
    m_arrival.stop();
    m_run.finish();
    emit finished();
}

void LoadDriver::onRunEnded(SimulatedRegister *simulated)
{
    if (m_scheduling)
        m_idle.append(simulated);
    else
        simulated->stop();
}

// Every run that has fallen due starts now, late ones included, each
// counting from when it was due; with no register free it is dropped.
void LoadDriver::arrive()
{
    const LoadPlan &plan = m_run.plan();
    const double intervalUs = 1e6 / plan.arrivalRate;
    const double endUs = plan.durationSeconds * 1e6;
    // At 200 runs per second the interval is 5000 us, so a wake-up 12 ms after a due time starts
    // three runs, due at 0, 5 and 10 ms. m_scheduling is tested each time because starting a run
    // may lead to stop().
    while (m_scheduling && m_nextDueUs < endUs && m_run.isPast(m_nextDueUs)) {
        if (m_idle.isEmpty()) {
            m_run.report().recordDropped();
        } else {
            SimulatedRegister *simulated = m_idle.takeLast();
            simulated->startRun(qint64(m_nextDueUs));
        }
        m_nextDueUs += intervalUs;
    }
    if (!m_scheduling)
        return;
    if (m_nextDueUs >= endUs || m_run.isStopping()) {
        endSchedule();
        return;
    }
    armArrival();
}

void LoadDriver::armArrival()
{
    // Rounded up, because a timer that fires before the due time would find nothing to start.
    const double waitMs = std::ceil((m_nextDueUs - double(m_run.nowUs())) / 1000.0);
    m_arrival.start(int(qBound(0.0, waitMs, double(INT_MAX))), Qt::PreciseTimer, this);
}

// Registers still in a run finish it and stop; the free ones stop now.
void LoadDriver::endSchedule()
{
    if (!m_scheduling)
        return;
    m_scheduling = false;
    m_arrival.stop();
    // Works on a copy with m_idle already empty, so signals sent while stopping cannot change the
    // list being walked.
    const QVector<SimulatedRegister *> idle = m_idle;
    m_idle.clear();
    for (SimulatedRegister *simulated : idle)
        simulated->stop();
}

void LoadDriver::armWake()
{
    m_wakeDueUs = m_run.nowUs() + WakeIntervalMs * 1000;
    m_wake.start(WakeIntervalMs, Qt::PreciseTimer, this);
}
