#ifndef HISTORYOUTCOME_H
#define HISTORYOUTCOME_H

#include "exchangerecord.h"

#include <QList>
#include <QString>

// How an exchange ended, as the history keeps it: the transport's outcome,
// and for a completed exchange the service's verdict from the record. Ok is
// an accepted reply, or a completed one from before verdicts were kept.
enum class HistoryOutcome {
    Ok,
    Refused,
    Unreadable,
    ConnectFailed,
    WriteFailed,
    ReadFailed,
    Cancelled,
    TooLarge
};

namespace HistoryOutcomes {

QList<HistoryOutcome> all();
// The stable text stored in the file.
QString key(HistoryOutcome outcome);
HistoryOutcome fromKey(const QString &key);
// The transport's outcome, or where it completed the verdict the record carries.
HistoryOutcome of(const ExchangeRecord &record);
// The stable text stored for a verdict; fromVerdictKey gives None for any other.
QString verdictKey(ExchangeRecord::Verdict verdict);
ExchangeRecord::Verdict fromVerdictKey(const QString &key);

} // namespace HistoryOutcomes

#endif // HISTORYOUTCOME_H
