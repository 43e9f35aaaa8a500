#ifndef LOADPLAN_H
#define LOADPLAN_H

#include "exchange.h"
#include "scenariostep.h"

#include <QMap>
#include <QString>
#include <QVector>

// What a load run is asked to do.
struct LoadPlan
{
    QVector<ScenarioStep> steps;
    QMap<QString, QString> sets; // --set, for every register's session
    Exchange::Target target;
    int registers = 1;
    int iterations = 0; // scenario runs per register; 0 when a duration is given
    double durationSeconds = 0; // no new scenario run starts after this
    double rate = 0; // exchanges per second over all registers; 0 for as fast as they go
};

#endif // LOADPLAN_H
