#ifndef HISTORYOUTCOME_H
#define HISTORYOUTCOME_H

#include "exchangerecord.h"

#include <QList>
#include <QString>

// How an exchange ended, as the history keeps it: the transport's outcome,
// and one of its own for a completed exchange whose reply is not JSON.
enum class HistoryOutcome {
    Ok,
    ConnectFailed,
    WriteFailed,
    ReadFailed,
    Cancelled,
    TooLarge,
    NotJson
};

namespace HistoryOutcomes {

QList<HistoryOutcome> all();
// The stable text stored in the file.
QString key(HistoryOutcome outcome);
HistoryOutcome fromKey(const QString &key);
// Parses an Ok exchange's reply to tell Ok from NotJson.
HistoryOutcome of(const ExchangeRecord &record);

} // namespace HistoryOutcomes

#endif // HISTORYOUTCOME_H
