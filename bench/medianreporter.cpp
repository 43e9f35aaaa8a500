/*
 * Sorts the runs the benchmark library hands over into timed samples, error messages and
 * aggregates, the first two keyed by name, and later reduces the samples to medians. Samples pile
 * up across calls, so a median is complete only after the last report.
 */
#include "medianreporter.h"

#include <algorithm>

MedianReporter::MedianReporter()
    : benchmark::ConsoleReporter(OO_None)
{ }

void MedianReporter::ReportRuns(const std::vector<Run> &reports)
{
    std::vector<Run> aggregates;
    for (const Run &run : reports) {
        // The adjusted time is in the run's own unit; dividing by the unit's multiplier gives
        // seconds, so 5 ms / 1000 = 0.005.
        if (run.error_occurred)
            m_errors[nameOf(run)] = run.error_message;
        else if (run.run_type == Run::RT_Iteration)
            m_samples[nameOf(run)].push_back(run.GetAdjustedRealTime()
                                             / benchmark::GetTimeUnitMultiplier(run.time_unit));
        else
            aggregates.push_back(run);
    }
    // With repetitions the aggregates say enough; without, show the one run.
    ConsoleReporter::ReportRuns(aggregates.empty() ? reports : aggregates);
}

double MedianReporter::median(const std::string &name) const
{
    const auto found = m_samples.find(name);
    // One failed repetition voids the benchmark, even if others left samples.
    if (found == m_samples.end() || found->second.empty() || m_errors.count(name))
        return -1;
    std::vector<double> samples = found->second;
    std::sort(samples.begin(), samples.end());
    const size_t middle = samples.size() / 2;
    // For 1, 2, 4, 9 middle is 2, giving (2 + 4) / 2 = 3.
    return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

int MedianReporter::repetitions() const
{
    size_t most = 0;
    for (const auto &samples : m_samples)
        most = std::max(most, samples.second.size());
    return int(most);
}

std::string MedianReporter::nameOf(const Run &run)
{
    if (run.run_name.args.empty())
        return run.run_name.function_name;
    return run.run_name.function_name + "/" + run.run_name.args;
}
