#ifndef PAIREDEXCHANGE_H
#define PAIREDEXCHANGE_H

#include <string>

// Setting::sendJson against the bare socket round trip, exchange by exchange
// in turn: each round alternates the two and gives the ratio of its medians,
// so a machine whose speed drifts over the run still gives both sides the
// same conditions.
struct PairedExchange
{
    int rounds = 0;
    double engineSeconds = -1;
    double bareSeconds = -1;
    double medianRatio = -1;
    std::string error;
};

PairedExchange measurePairedExchange(int rounds, int exchangesPerRound);

#endif // PAIREDEXCHANGE_H
