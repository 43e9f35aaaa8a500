#ifndef MEDIANREPORTER_H
#define MEDIANREPORTER_H

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

// Shows the usual progress lines and keeps every repetition's time per
// iteration, so that the closing table can compare medians of one run.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    MedianReporter();

    void ReportRuns(const std::vector<Run> &reports) override;

    // Median seconds per iteration over the repetitions; negative when the
    // benchmark did not run or failed.
    double median(const std::string &name) const;
    const std::map<std::string, std::string> &errors() const { return m_errors; }
    int repetitions() const;

private:
    static std::string nameOf(const Run &run);

    std::map<std::string, std::vector<double>> m_samples;
    std::map<std::string, std::string> m_errors;
};

#endif // MEDIANREPORTER_H
