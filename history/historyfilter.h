#ifndef HISTORYFILTER_H
#define HISTORYFILTER_H

#include "historyoutcome.h"

#include <QString>
#include <optional>

// What the history window asks for; an empty filter matches every exchange.
struct HistoryFilter
{
    QString text; // found in the request or the reply, ASCII case ignored
    std::optional<HistoryOutcome> outcome;
    qint64 fromMs = -1; // start time at or after, ms since the epoch; -1 for open
    qint64 untilMs = -1; // start time before; -1 for open

    bool isEmpty() const { return text.isEmpty() && !outcome && fromMs < 0 && untilMs < 0; }
};

#endif // HISTORYFILTER_H
