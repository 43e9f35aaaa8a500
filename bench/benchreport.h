#ifndef BENCHREPORT_H
#define BENCHREPORT_H

#include "pairedmeasure.h"
#include "processstartup.h"

#include <QtGlobal>
#include <ostream>
#include <vector>

class MedianReporter;

// Resident memory once the console holds a number of entries; 0 when the
// console never got there.
struct MemorySample
{
    int entries = 0;
    qint64 residentBytes = 0;
};

// The first console append that took longer than an operator would wait.
struct ConsoleStall
{
    int entry = 0;
    double seconds = 0;
};

// The rows measured in turn outside Google Benchmark.
struct PairedRows
{
    PairedMeasure engine;
    PairedMeasure recording;
};

// The closing tables: each target row as a ratio against its baseline of the
// same run, then how expansion and the console scale.
void printReport(const MedianReporter &medians, const std::vector<MemorySample> &memory,
                 const std::vector<ProcessStartup> &startups, const PairedRows &paired,
                 const ConsoleStall &stall, std::ostream &out);

#endif // BENCHREPORT_H
