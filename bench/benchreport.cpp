/*
 * Turns the measured medians, memory samples and paired runs into text tables on one stream.
 * printReport() writes a heading, then the target rows, the exchange parts, the expansion scaling
 * and the console scaling, and ends with a stall and error messages. The tables look benchmarks up
 * by name in the MedianReporter, so a name spelled here must match the one it was recorded under.
 * Times are in seconds and memory in bytes until the small formatting helpers make cells of them,
 * and those helpers also turn missing values into words or a dash.
 */
#include "benchreport.h"

#include "medianreporter.h"
#include "texttable.h"

#include <cstdio>
#include <string>

namespace {

// Template sizes in bytes: 10 KiB, 100 KiB, 1 MiB and 4 MiB. Each becomes part of a benchmark
// name, so 10 << 10 is looked up as expansion/parseTemplate/10240.
const std::vector<int> ExpansionSizes = {10 << 10, 100 << 10, 1 << 20, 4 << 20};
const std::vector<int> ConsoleEntries = {100, 1000, 10000};
// The one size held to a target; it has to be a size that was benchmarked, or its row has no
// times.
constexpr int TargetExpansionSize = 1 << 20;

std::string format(const char *pattern, double value)
{
    // snprintf cuts off anything beyond 63 characters, so patterns passed here must stay short.
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Picks the unit by size: 0.00045 s prints as 450.0 us, 0.25 s as 250.00 ms and 3 s as 3.00 s. A
// negative time stands for a missing one.
std::string duration(double seconds)
{
    if (seconds < 0)
        return "not measured";
    if (seconds < 1e-3)
        return format("%.1f us", seconds * 1e6);
    if (seconds < 1)
        return format("%.2f ms", seconds * 1e3);
    return format("%.2f s", seconds);
}

// Units are binary: 10240 gives 10 KiB and 1572864 gives 1.5 MiB. Whole KiB are enough below a
// MiB, so fractions are rounded away there.
std::string bytes(double count)
{
    if (count >= 1 << 20)
        return format("%.1f MiB", count / (1 << 20));
    if (count >= 1 << 10)
        return format("%.0f KiB", count / (1 << 10));
    return format("%.0f B", count);
}

// Both sides must be positive, which keeps missing values and a division by zero out of the table.
// 3 ms against 2 ms gives 1.50x.
std::string ratio(double work, double baseline)
{
    return work <= 0 || baseline <= 0 ? "-" : format("%.2fx", work / baseline);
}

std::string verdict(double work, double baseline, double target)
{
    if (work < 0 || baseline <= 0)
        return "not measured";
    return work / baseline <= target ? "meets" : "MISSES";
}

// A benchmark that ran and failed (a stalled console) shows so, not a time.
std::string timing(const MedianReporter &medians, const std::string &name)
{
    // The error is looked up first, so a failed benchmark is not shown as merely unmeasured.
    return medians.errors().count(name) ? "failed" : duration(medians.median(name));
}

// For rows without a target: the ratio is shown, but nothing is judged.
void addReportRow(TextTable &table, const MedianReporter &medians, const std::string &row,
                  const std::string &work, const std::string &baseline)
{
    const double workTime = medians.median(work);
    const double baselineTime = medians.median(baseline);
    table.addRow({row, timing(medians, work), timing(medians, baseline),
                  ratio(workTime, baselineTime), "report only", "-"});
}

// The ratio of a whole-process row is the median of the pairs' ratios.
void addStartupRow(TextTable &table, const ProcessStartup &startup)
{
    // The platform is part of the label because each platform measured gets its own row.
    const std::string row = "start-up, whole process, " + startup.platform;
    if (!startup.error.empty()) {
        table.addRow({row, "failed", "failed", "-", "report only", "-"});
        return;
    }
    table.addRow({row, duration(startup.registerSeconds), duration(startup.bareSeconds),
                  startup.medianRatio > 0 ? format("%.2fx", startup.medianRatio) : "-",
                  "report only", "-"});
}

// A work and its baseline measured in turn: the median of the rounds' ratios.
// A target of 0 makes the row report only.
void addPairedRow(TextTable &table, const std::string &row, const PairedMeasure &paired,
                  double target)
{
    // %g drops needless zeros, so targets of 4 and 1.05 read as 4x and 1.05x.
    const std::string targetText = target > 0 ? format("at most %gx", target) : "report only";
    if (!paired.error.empty()) {
        // With a target set, a failure counts as a miss; a report-only row has no result to give.
        table.addRow({row, "failed", "failed", "-", targetText, target > 0 ? "MISSES" : "-"});
        return;
    }
    // Three cases in order: no target gives a dash, a positive ratio is judged against the target,
    // and anything else was not measured.
    const std::string result = target <= 0 ? "-"
        : paired.medianRatio > 0           ? (paired.medianRatio <= target ? "meets" : "MISSES")
                                           : "not measured";
    table.addRow({row, duration(paired.workSeconds), duration(paired.baselineSeconds),
                  paired.medianRatio > 0 ? format("%.2fx", paired.medianRatio) : "-", targetText,
                  result});
}

// Here the ratio is that of two separate medians, unlike the paired rows, whose ratio arrives
// ready-made.
void addTimedRow(TextTable &table, const MedianReporter &medians, const std::string &row,
                 const std::string &work, const std::string &baseline, double target)
{
    const double workTime = medians.median(work);
    const double baselineTime = medians.median(baseline);
    // Failing is missing the target.
    const std::string result
        = medians.errors().count(work) ? "MISSES" : verdict(workTime, baselineTime, target);
    table.addRow({row, timing(medians, work), timing(medians, baseline),
                  ratio(workTime, baselineTime), format("at most %gx", target), result});
}

// Covers both a sample of 0 bytes and the -1 that residentAt() gives when there is no sample.
std::string resident(double count)
{
    return count > 0 ? bytes(count) : "not reached";
}

// The first sample with exactly this number of entries wins; nothing is interpolated between
// samples.
qint64 residentAt(const std::vector<MemorySample> &memory, int entries)
{
    for (const MemorySample &sample : memory) {
        if (sample.entries == entries)
            return sample.residentBytes;
    }
    return -1;
}

std::string consoleName(int entries)
{
    return "console/append/" + std::to_string(entries);
}

void printTargets(const MedianReporter &medians, const std::vector<MemorySample> &memory,
                  const std::vector<ProcessStartup> &startups, const PairedRows &paired,
                  std::ostream &out)
{
    TextTable table({"Row", "Work", "Baseline", "Ratio", "Target", "Result"});
    for (const ProcessStartup &startup : startups)
        addStartupRow(table, startup);
    addReportRow(table, medians, "start-up, in process, offscreen", "startup/MainWindow",
                 "startup/bare");
    addReportRow(table, medians, "exchange", "exchange/sendRequest", "exchange/bare");
    addPairedRow(table, "exchange, engine alone", paired.engine, 0);
    const std::string size = std::to_string(TargetExpansionSize);
    addTimedRow(table, medians, "expansion", "expansion/parseTemplate/" + size,
                "expansion/regex/" + size, 4);
    // The baseline is the same benchmark at 100 entries, so the row asks how much dearer an append
    // gets: at most 1.5 times at 10,000 entries.
    addTimedRow(table, medians, "console growth", consoleName(10000), consoleName(100), 1.5);
    addTimedRow(table, medians, "find the last match in 10,000 entries", "find/FindBar/10000",
                "find/QTextDocument/10000", 1);
    addPairedRow(table, "history recording", paired.recording, 1.05);
    // The target is a share of an exchange, not a slowdown: against an unrecorded exchange of 20
    // ms, the call may take 1 ms.
    addTimedRow(table, medians, "history record call", "history/record",
                "history/exchange/unrecorded", 0.05);
    addTimedRow(table, medians, "history window", "history/window/100000", "history/window/empty",
                2);
    const double many = double(residentAt(memory, 10000));
    const double few = double(residentAt(memory, 100));
    // 9900 is the number of entries between the two samples, 10000 - 100. Growth of 9,900,000
    // bytes therefore shows as +1000 B an entry. Both samples are needed, or the cell stays a
    // dash.
    table.addRow({"console memory", resident(many), resident(few), ratio(many, few), "report only",
                  many > 0 && few > 0 ? "+" + bytes((many - few) / 9900) + " an entry" : "-"});
    table.print(out);
}

void printExpansionScaling(const MedianReporter &medians, std::ostream &out)
{
    TextTable table({"Template", "parseTemplate", "Baseline", "Ratio", "parseTemplate per KiB",
                     "Baseline per KiB"});
    for (int size : ExpansionSizes) {
        const double work = medians.median("expansion/parseTemplate/" + std::to_string(size));
        const double baseline = medians.median("expansion/regex/" + std::to_string(size));
        // Dividing by the size makes growth visible: a steady time per KiB down the column means
        // linear cost. At 1 MiB, 10.24 ms comes to 10.0 us per KiB.
        const double kib = size / 1024.0;
        table.addRow({bytes(size), duration(work), duration(baseline), ratio(work, baseline),
                      duration(work < 0 ? -1 : work / kib),
                      duration(baseline < 0 ? -1 : baseline / kib)});
    }
    table.print(out);
}

void printExchangeParts(const MedianReporter &medians, std::ostream &out)
{
    TextTable table({"Exchange part", "Median", "Against the bare socket"});
    // The bare socket is also the last part listed, so once measured its own row reads 1.00x and
    // the others show what each layer adds.
    const double bare = medians.median("exchange/bare");
    const std::vector<std::pair<std::string, std::string>> parts
        = {{"MainWindow::sendRequest, console included", "exchange/sendRequest"},
           {"Setting::sendJson of the loaded request", "exchange/sendJson"},
           {"bare QTcpSocket, same bytes", "exchange/bare"}};
    for (const auto &part : parts) {
        const double work = medians.median(part.second);
        table.addRow({part.first, duration(work), ratio(work, bare)});
    }
    table.print(out);
}

void printConsoleScaling(const MedianReporter &medians, const std::vector<MemorySample> &memory,
                         std::ostream &out)
{
    TextTable table({"Entries", "Append one more", "Against entry 100", "Resident memory"});
    // Each ratio is taken against the smallest console, so ConsoleEntries must keep that one
    // first.
    const double first = medians.median(consoleName(ConsoleEntries.front()));
    for (int entries : ConsoleEntries) {
        const double work = medians.median(consoleName(entries));
        const qint64 resident = residentAt(memory, entries);
        // The :: is needed because the local variable resident hides the function of that name.
        table.addRow({std::to_string(entries), timing(medians, consoleName(entries)),
                      ratio(work, first), ::resident(double(resident))});
    }
    table.print(out);
}

} // namespace

void printReport(const MedianReporter &medians, const std::vector<MemorySample> &memory,
                 const std::vector<ProcessStartup> &startups, const PairedRows &paired,
                 const ConsoleStall &stall, std::ostream &out)
{
    out << "\nMedians of " << medians.repetitions() << " repetitions, all from this run";
    // The pair count is read from the first platform only and stands for all of them in the
    // heading.
    if (!startups.empty())
        out << "; whole-process start-up over " << startups.front().pairs << " pairs";
    if (paired.engine.rounds > 0)
        out << "; the engine alone over " << paired.engine.rounds << " rounds of exchanges in turn";
    if (paired.recording.rounds > 0)
        out << "; history recording over " << paired.recording.rounds
            << " rounds of blocks in turn";
    out << ".\n\n";
    printTargets(medians, memory, startups, paired, out);
    out << "\nThe exchange in parts (same server, same 300-byte reply):\n\n";
    printExchangeParts(medians, out);
    out << "\nExpansion by template size (5,000 variable lines a MiB, 500 keys):\n\n";
    printExpansionScaling(medians, out);
    out << "\nConsole by entries held (40-line JSON reply an entry):\n\n";
    printConsoleScaling(medians, memory, out);
    // Entry 0 means that no append stalled.
    if (stall.entry > 0)
        out << "\nThe console stalled: appending entry " << stall.entry << " took "
            << duration(stall.seconds) << "; the larger consoles were not reached.\n";
    // The tables have room only for the word failed, so the benchmarks' messages follow here.
    for (const auto &error : medians.errors())
        out << "\n" << error.first << " failed: " << error.second << "\n";
    for (const ProcessStartup &startup : startups) {
        if (!startup.error.empty())
            out << "\nstart-up on " << startup.platform << " failed: " << startup.error << "\n";
    }
}
