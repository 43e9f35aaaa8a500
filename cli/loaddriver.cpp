#include "loaddriver.h"

#include "requestsource.h"
#include "simulatedregister.h"

#include <QDateTime>
#include <cmath>

namespace {

QStringList stepNames(const QVector<ScenarioStep> &steps)
{
    QStringList names;
    for (int i = 0; i < steps.size(); ++i)
        names << QStringLiteral("%1 %2").arg(i + 1).arg(steps.at(i).send);
    return names;
}

} // namespace

LoadDriver::LoadDriver(const LoadPlan &plan, const QMap<QString, QString> &inputs, QObject *parent)
    : QObject(parent)
    , m_plan(plan)
    , m_inputs(inputs)
    , m_report(stepNames(plan.steps))
{
    for (const ScenarioStep &step : plan.steps) {
        QString text;
        QString error;
        m_readable.append(RequestSource::read(step.send, &text, &error));
        m_templates.append(text);
    }
}

const QString *LoadDriver::templateOf(int step) const
{
    return m_readable.at(step) ? &m_templates.at(step) : nullptr;
}

LoadDriver::~LoadDriver()
{
    qDeleteAll(m_registers);
}

void LoadDriver::start()
{
    m_clock.start();
    m_report.start(QDateTime::currentMSecsSinceEpoch(), m_plan.registers);
    for (int i = 0; i < m_plan.registers; ++i) {
        auto *simulated = new SimulatedRegister(i + 1, *this);
        connect(simulated, &SimulatedRegister::done, this, &LoadDriver::onRegisterDone);
        m_registers.append(simulated);
    }
    m_running = m_registers.size();
    for (SimulatedRegister *simulated : m_registers)
        simulated->start();
}

void LoadDriver::stop()
{
    if (!m_running)
        return;
    m_stopping = true;
    for (SimulatedRegister *simulated : m_registers)
        simulated->stop();
}

bool LoadDriver::mayStartScenario(int runsDone) const
{
    if (m_stopping)
        return false;
    if (m_plan.iterations > 0)
        return runsDone < m_plan.iterations;
    return m_clock.elapsed() < m_plan.durationSeconds * 1000;
}

// The slots of a steady pace, handed out in turn: a register that asks late
// goes at once but does not push the schedule back for the others.
int LoadDriver::paceDelayMs()
{
    if (m_plan.rate <= 0)
        return 0;
    const double now = m_clock.nsecsElapsed() / 1e6;
    const double slot = qMax(now, m_nextSlotMs);
    m_nextSlotMs = slot + 1000.0 / m_plan.rate;
    return int(std::lround(slot - now));
}

void LoadDriver::record(int step, qint64 latencyUs, const QString &kind)
{
    m_report.record(step, latencyUs, kind);
}

void LoadDriver::onRegisterDone()
{
    if (--m_running > 0)
        return;
    m_report.finish(QDateTime::currentMSecsSinceEpoch(), m_stopping);
    emit finished();
}
