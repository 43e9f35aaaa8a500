/*
 * Holds what one driver's registers work from. Templates are read at construction; start() then
 * sets the clock and the first pace slot, which the time checks and paceDelayUs() rely on, and
 * finish() closes the report. In between, callers ask whether a run or exchange may begin, how
 * long to wait, and hand in each result through record().
 */
#include "loadrun.h"

#include "loadprogress.h"
#include "requestsource.h"

#include <QDateTime>
#include <cmath>

namespace {

QStringList stepNames(const QVector<ScenarioStep> &steps)
{
    QStringList names;
    for (int i = 0; i < steps.size(); ++i)
        names << steps.at(i).numberedName(i + 1);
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
    // Both lists get an entry even when reading fails, so their indexes keep matching the plan's
    // steps.
    for (const ScenarioStep &step : plan.steps) {
        QString text;
        QString error;
        // A raw step goes out as it stands and has no template to read.
        m_readable.append(!step.raw.isEmpty() || RequestSource::read(step.send, &text, &error));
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
    m_nextSlotUs = m_plan.paceOffsetSeconds * 1e6;
    m_report.start(QDateTime::currentMSecsSinceEpoch(), m_plan.registers);
}

void LoadRun::finish()
{
    m_report.finish(QDateTime::currentMSecsSinceEpoch(), m_stopping);
}

bool LoadRun::mayStartScenario(int runsDone) const
{
    // With an iteration count set the duration plays no part; without one, runsDone does not
    // matter.
    if (m_plan.iterations > 0)
        return !m_stopping && runsDone < m_plan.iterations;
    return mayStartExchange();
}

bool LoadRun::mayStartExchange() const
{
    return !m_stopping && (m_plan.iterations > 0 || !isPast(m_plan.durationSeconds * 1e6));
}

bool LoadRun::isPast(double us) const
{
    return nowUs() >= us;
}

// The slots of a steady pace, handed out in turn: a register that asks late
// goes at once but does not push the schedule back for the others.
qint64 LoadRun::paceDelayUs()
{
    if (m_plan.rate <= 0)
        return 0;
    const double now = double(nowUs());
    const double slot = qMax(now, m_nextSlotUs);
    // At a rate of 4, slots lie 250000 microseconds apart: asked at 100000 with the next slot at
    // 250000, the wait is 150000 and the following slot 500000.
    m_nextSlotUs = slot + 1e6 / m_plan.rate;
    if (m_plan.iterations == 0 && slot >= m_plan.durationSeconds * 1e6)
        return -1;
    // The cap keeps a tiny rate's huge wait within what qint64 can hold.
    return qint64(std::llround(qMin(slot - now, 1e15)));
}

void LoadRun::record(int step, const LoadReport::Sample &sample)
{
    m_report.record(step, sample);
    if (!m_progress)
        return;
    m_progress->exchanges.fetch_add(1, std::memory_order_relaxed);
    if (!sample.kind.isEmpty())
        m_progress->errors.fetch_add(1, std::memory_order_relaxed);
}
