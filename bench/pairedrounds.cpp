/*
 * Pools the times of all rounds for the two medians in seconds, and keeps one work-to-baseline
 * ratio per round.
 */
#include "pairedrounds.h"

#include "benchsupport.h"

void PairedRounds::add(const std::vector<double> &work, const std::vector<double> &baseline)
{
    m_work.insert(m_work.end(), work.begin(), work.end());
    m_baseline.insert(m_baseline.end(), baseline.begin(), baseline.end());
    m_ratios.push_back(BenchSupport::median(work) / BenchSupport::median(baseline));
}

PairedMeasure PairedRounds::measure() const
{
    PairedMeasure result;
    result.rounds = int(m_ratios.size());
    result.workSeconds = BenchSupport::median(m_work);
    result.baselineSeconds = BenchSupport::median(m_baseline);
    // Need not equal workSeconds / baselineSeconds: round ratios of 1.1, 1.2 and 2.0 give 1.2.
    result.medianRatio = BenchSupport::median(m_ratios);
    return result;
}
