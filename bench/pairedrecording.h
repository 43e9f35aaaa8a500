#ifndef PAIREDRECORDING_H
#define PAIREDRECORDING_H

#include "pairedmeasure.h"

// Setting::sendData with a History recording every exchange on its own
// thread, against the same exchange with no history listening, in blocks
// taken in turn. A block lasts longer than the history's batch delay, so the
// writer's work on its thread runs alongside the recorded exchanges.
PairedMeasure measurePairedRecording(int rounds, int exchangesPerBlock);

#endif // PAIREDRECORDING_H
