#ifndef PAIREDMEASURE_H
#define PAIREDMEASURE_H

#include <string>

// A work and its baseline measured in turn over several rounds: each round
// gives the ratio of its two medians, so a machine whose speed drifts over
// the run still gives both sides the same conditions. The row reports the
// median of those ratios.
struct PairedMeasure
{
    int rounds = 0;
    double workSeconds = -1;
    double baselineSeconds = -1;
    double medianRatio = -1;
    std::string error;
};

#endif // PAIREDMEASURE_H
