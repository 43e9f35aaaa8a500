#ifndef LOADRUN_H
#define LOADRUN_H

#include "loadplan.h"
#include "loadreport.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVector>

// What the registers of one load run share: the plan with its templates
// read once, the settings and answers that each register's session starts
// from, the pace, and the report that every exchange goes into.
class LoadRun
{
public:
    LoadRun(const LoadPlan &plan, const QJsonObject &settings,
            const QMap<QString, QString> &inputs);

    const LoadPlan &plan() const { return m_plan; }
    const QJsonObject &settings() const { return m_settings; }
    const QMap<QString, QString> &inputs() const { return m_inputs; }
    // The step's template as read at the start; null when it could not be read.
    const QString *templateOf(int step) const;

    // Starts the clock and the report.
    void start();
    void stop() { m_stopping = true; }
    bool isStopping() const { return m_stopping; }
    // Closes the report.
    void finish();

    bool mayStartScenario(int runsDone) const;
    // Milliseconds until the next exchange may go out under --rate.
    int paceDelayMs();
    void record(int step, qint64 latencyUs, const QString &kind);

    const LoadReport &report() const { return m_report; }
    double elapsedSeconds() const { return m_clock.elapsed() / 1000.0; }

private:
    LoadPlan m_plan;
    QJsonObject m_settings;
    QMap<QString, QString> m_inputs;
    LoadReport m_report;
    // Read once: a run sends each template thousands of times.
    QVector<QString> m_templates;
    QVector<bool> m_readable;
    QElapsedTimer m_clock;
    double m_nextSlotMs = 0;
    bool m_stopping = false;
};

#endif // LOADRUN_H
