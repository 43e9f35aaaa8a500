#ifndef EXPANSIONCONTEXT_H
#define EXPANSIONCONTEXT_H

#include "expansiontrace.h"
#include "localclock.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariant>
#include <functional>

// Everything a template's variables are read from, and where its warnings
// go. Expansion touches nothing else, so contexts of their own may expand
// on several threads at once. A member left empty reads as empty: no
// values, no answers, no date, warnings dropped, nothing traced.
struct ExpansionContext
{
    // Asks for the value of an INPUT_ variable; false means no value, which
    // expands as empty text.
    using Prompt = std::function<bool(const QString &key, QString *value)>;
    using Clock = std::function<LocalClock::Stamp()>;
    using Warn = std::function<void(const QString &warning)>;

    const QJsonObject *settings = nullptr; // SETTING_ variables
    const QMap<QString, QVariant> *session = nullptr; // SESSION_ variables
    Prompt prompt; // INPUT_ variables
    Clock clock; // business_date
    Warn warn; // a variable whose value cannot be put in
    // When set, receives the answers and session values the expansion read.
    ExpansionTrace *trace = nullptr;
};

#endif // EXPANSIONCONTEXT_H
