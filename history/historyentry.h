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
};

#endif // HISTORYENTRY_H
