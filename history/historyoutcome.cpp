/*
 * Reduces an exchange to one outcome and translates outcomes and verdicts to and from their text
 * keys. The transport result is looked at first, and the verdict counts only when the transport
 * succeeded. Both directions of each translation scan the same table, so a value and its key
 * cannot drift apart.
 */
#include "historyoutcome.h"

namespace {

struct Named
{
    HistoryOutcome outcome;
    const char *key;
};

// The row order is also the order all() returns. An outcome without a row here would get an empty
// key, and a renamed key would make text saved under the old one read back as ReadFailed.
const Named Names[] = {
    {HistoryOutcome::Ok, "ok"},
    {HistoryOutcome::Refused, "refused"},
    {HistoryOutcome::Unreadable, "not_json"},
    {HistoryOutcome::ConnectFailed, "connect_failed"},
    {HistoryOutcome::WriteFailed, "write_failed"},
    {HistoryOutcome::ReadFailed, "read_failed"},
    {HistoryOutcome::Cancelled, "cancelled"},
    {HistoryOutcome::TooLarge, "too_large"},
};

struct NamedVerdict
{
    ExchangeRecord::Verdict verdict;
    const char *key;
};

// These keys are separate from the outcome keys: Unreadable is "unreadable" here but "not_json"
// above.
const NamedVerdict VerdictNames[] = {
    {ExchangeRecord::Verdict::None, "none"},
    {ExchangeRecord::Verdict::Accepted, "accepted"},
    {ExchangeRecord::Verdict::Refused, "refused"},
    {ExchangeRecord::Verdict::Unreadable, "unreadable"},
};

HistoryOutcome fromTransport(ExchangeRecord::Outcome outcome)
{
    switch (outcome) {
    case ExchangeRecord::Outcome::Ok:
        return HistoryOutcome::Ok;
    case ExchangeRecord::Outcome::ConnectFailed:
        return HistoryOutcome::ConnectFailed;
    case ExchangeRecord::Outcome::WriteFailed:
        return HistoryOutcome::WriteFailed;
    case ExchangeRecord::Outcome::ReadFailed:
        return HistoryOutcome::ReadFailed;
    case ExchangeRecord::Outcome::Cancelled:
        return HistoryOutcome::Cancelled;
    case ExchangeRecord::Outcome::TooLarge:
        return HistoryOutcome::TooLarge;
    }
    // Reached only by a value none of the cases names. It must not come out as Ok, or of() would
    // go on to the verdict.
    return HistoryOutcome::ReadFailed;
}

} // namespace

QList<HistoryOutcome> HistoryOutcomes::all()
{
    QList<HistoryOutcome> outcomes;
    for (const Named &named : Names)
        outcomes << named.outcome;
    return outcomes;
}

QString HistoryOutcomes::key(HistoryOutcome outcome)
{
    for (const Named &named : Names) {
        if (named.outcome == outcome)
            return QLatin1String(named.key);
    }
    return QString();
}

// A key written by a later version reads as a failure rather than as success.
HistoryOutcome HistoryOutcomes::fromKey(const QString &key)
{
    for (const Named &named : Names) {
        if (key == QLatin1String(named.key))
            return named.outcome;
    }
    return HistoryOutcome::ReadFailed;
}

// A record with ConnectFailed and a Refused verdict stays ConnectFailed; with transport Ok the
// same verdict gives Refused.
HistoryOutcome HistoryOutcomes::of(const ExchangeRecord &record)
{
    const HistoryOutcome outcome = fromTransport(record.outcome);
    if (outcome != HistoryOutcome::Ok)
        return outcome;
    switch (record.verdict) {
    case ExchangeRecord::Verdict::Refused:
        return HistoryOutcome::Refused;
    case ExchangeRecord::Verdict::Unreadable:
        return HistoryOutcome::Unreadable;
    // Having no verdict is not a failure: the outcome stays Ok, just as for an accepted exchange.
    case ExchangeRecord::Verdict::Accepted:
    case ExchangeRecord::Verdict::None:
        break;
    }
    return outcome;
}

QString HistoryOutcomes::verdictKey(ExchangeRecord::Verdict verdict)
{
    for (const NamedVerdict &named : VerdictNames) {
        if (named.verdict == verdict)
            return QLatin1String(named.key);
    }
    return QString();
}

// An unknown or empty key becomes None, which of() treats like Accepted, so such a record is then
// judged by its transport result alone.
ExchangeRecord::Verdict HistoryOutcomes::fromVerdictKey(const QString &key)
{
    for (const NamedVerdict &named : VerdictNames) {
        if (key == QLatin1String(named.key))
            return named.verdict;
    }
    return ExchangeRecord::Verdict::None;
}
