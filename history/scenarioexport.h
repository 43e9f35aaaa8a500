#ifndef SCENARIOEXPORT_H
#define SCENARIOEXPORT_H

#include "historyentry.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// Recorded exchanges as a scenario file that lumora-pos-cli and the scenario
// window replay: one step per row, oldest first. A row made from a template
// that is still there sends it again with the answers and session values it
// read; any other row sends its recorded bytes. Each step expects the status
// the service gave, and a transaction id that a payment's reply gave and a
// later request carried is captured from the replayed reply instead.
class ScenarioExport
{
public:
    // False, with an English message, for rows of more than one
    // configuration directory or rows of which none sent anything.
    static bool write(const QVector<HistoryEntry> &entries, QByteArray *json, QString *error);
};

#endif // SCENARIOEXPORT_H
