#ifndef EXCHANGEEVENTS_H
#define EXCHANGEEVENTS_H

#include "exchangerecord.h"

#include <QObject>

// Where the process's exchanges with the service are told: the wait bar, the
// status bar and the history follow them here.
class ExchangeEvents : public QObject
{
    Q_OBJECT

public:
    static ExchangeEvents *instance();

signals:
    // Before the first connect attempt of every exchange.
    void exchangeStarted(const QString &host, quint16 port);
    void exchangeFinished(const ExchangeRecord &record);

private:
    ExchangeEvents();
};

#endif // EXCHANGEEVENTS_H
