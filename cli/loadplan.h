#ifndef LOADPLAN_H
#define LOADPLAN_H

#include "exchange.h"
#include "scenariostep.h"

#include <QMap>
#include <QString>
#include <QVector>

// What a load run is asked to do, or one thread's share of it.
struct LoadPlan
{
    QVector<ScenarioStep> steps;
    QMap<QString, QString> sets; // --set, for every register's session
    // --data: session variables, one row per register in turn after sets.
    QVector<QMap<QString, QString>> rows;
    QString runId; // part of every trans_id, so that processes never collide
    Exchange::Target target;
    int registers = 1; // at once; the open model's upper bound
    int firstRegister = 0; // the number before this share's first register
    int iterations = 0; // scenario runs per register; 0 when a duration is given
    double durationSeconds = 0; // no new exchange starts after this
    double rate = 0; // exchanges per second over these registers; 0 for as fast as they go
    double paceOffsetSeconds = 0; // the first slot of the pace
    // The open model: scenario runs started per second on a fixed schedule,
    // the first offsetSeconds after the start; 0 for the closed model.
    double arrivalRate = 0;
    double offsetSeconds = 0;
};

#endif // LOADPLAN_H
