#ifndef HISTORYENTRY_H
#define HISTORYENTRY_H

#include "exchangerecord.h"
#include "historyoutcome.h"

#include <QString>

// One recorded exchange: the engine's record, where it was made from, and
// the outcome as the history judges it.
struct HistoryEntry
{
    qint64 id = 0;
    ExchangeRecord record;
    QString configDir;
    HistoryOutcome outcome = HistoryOutcome::Ok;
    // False for a row written before the verdict, the status code and the
    // phases were kept: the record then holds no verdict and no phases.
    bool judged = true;
};

#endif // HISTORYENTRY_H
