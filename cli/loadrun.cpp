#include "loadrun.h"

#include "requestsource.h"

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

LoadRun::LoadRun(const LoadPlan &plan, const QJsonObject &settings,
                 const QMap<QString, QString> &inputs)
    : m_plan(plan)
    , m_settings(settings)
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

const QString *LoadRun::templateOf(int step) const
{
    return m_readable.at(step) ? &m_templates.at(step) : nullptr;
}

void LoadRun::start()
{
    m_clock.start();
    m_report.start(QDateTime::currentMSecsSinceEpoch(), m_plan.registers);
}

void LoadRun::finish()
{
    m_report.finish(QDateTime::currentMSecsSinceEpoch(), m_stopping);
}

bool LoadRun::mayStartScenario(int runsDone) const
{
    if (m_stopping)
        return false;
    if (m_plan.iterations > 0)
        return runsDone < m_plan.iterations;
    return m_clock.elapsed() < m_plan.durationSeconds * 1000;
}

// The slots of a steady pace, handed out in turn: a register that asks late
// goes at once but does not push the schedule back for the others.
int LoadRun::paceDelayMs()
{
    if (m_plan.rate <= 0)
        return 0;
    const double now = m_clock.nsecsElapsed() / 1e6;
    const double slot = qMax(now, m_nextSlotMs);
    m_nextSlotMs = slot + 1000.0 / m_plan.rate;
    return int(std::lround(slot - now));
}

void LoadRun::record(int step, qint64 latencyUs, const QString &kind)
{
    m_report.record(step, latencyUs, kind);
}
