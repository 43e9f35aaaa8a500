#ifndef PAIREDROUNDS_H
#define PAIREDROUNDS_H

#include "pairedmeasure.h"

#include <vector>

// The times of a paired row, round by round: each round's ratio of medians,
// and every time of both sides for the row's own medians.
class PairedRounds
{
public:
    void add(const std::vector<double> &work, const std::vector<double> &baseline);
    PairedMeasure measure() const;

private:
    std::vector<double> m_work;
    std::vector<double> m_baseline;
    std::vector<double> m_ratios;
};

#endif // PAIREDROUNDS_H
