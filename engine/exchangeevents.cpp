#include "exchangeevents.h"

ExchangeEvents::ExchangeEvents()
{
    // Queued receivers of exchangeFinished need the record registered.
    qRegisterMetaType<ExchangeRecord>("ExchangeRecord");
}

ExchangeEvents *ExchangeEvents::instance()
{
    static ExchangeEvents events;
    return &events;
}
