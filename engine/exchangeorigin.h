#ifndef EXCHANGEORIGIN_H
#define EXCHANGEORIGIN_H

#include "expansiontrace.h"

#include <QString>

// Where a request came from, for its exchange record: who asked (see
// ExchangeRecord::source), the template it was expanded from (empty for a
// text sent as it stands) and what that expansion read.
struct ExchangeOrigin
{
    QString source;
    QString templateName;
    ExpansionTrace trace;
};

#endif // EXCHANGEORIGIN_H
