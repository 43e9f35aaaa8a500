#ifndef PAIREDEXCHANGE_H
#define PAIREDEXCHANGE_H

#include "pairedmeasure.h"

// Setting::sendJson against the bare socket round trip, exchange by exchange
// in turn, the first of every pair alternating.
PairedMeasure measurePairedExchange(int rounds, int exchangesPerRound);

#endif // PAIREDEXCHANGE_H
