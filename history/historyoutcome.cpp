#include "historyoutcome.h"

#include "jsonparser.h"

namespace {

struct Named
{
    HistoryOutcome outcome;
    const char *key;
};

const Named Names[] = {
    {HistoryOutcome::Ok, "ok"},
    {HistoryOutcome::ConnectFailed, "connect_failed"},
    {HistoryOutcome::WriteFailed, "write_failed"},
    {HistoryOutcome::ReadFailed, "read_failed"},
    {HistoryOutcome::Cancelled, "cancelled"},
    {HistoryOutcome::TooLarge, "too_large"},
    {HistoryOutcome::NotJson, "not_json"},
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

HistoryOutcome HistoryOutcomes::of(const ExchangeRecord &record)
{
    const HistoryOutcome outcome = fromTransport(record.outcome);
    if (outcome != HistoryOutcome::Ok)
        return outcome;
    QJsonParseError error;
    JsonParser::parse(record.received, &error);
    return error.error == QJsonParseError::NoError ? outcome : HistoryOutcome::NotJson;
}
