#ifndef LOADRUN_H
#define LOADRUN_H

#include "loadplan.h"
#include "loadreport.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVector>

struct LoadProgress;

// What the registers of one load driver share: the plan with its templates
// read once, the settings and answers that each register's session starts
// from, the clock and its deadline, the pace, and the report that every
// exchange goes into.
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
    // Counts every exchange there too, for a progress line in another thread.
    void setProgress(LoadProgress *progress) { m_progress = progress; }

    // Starts the clock and the report.
    void start();
    void stop() { m_stopping = true; }
    bool isStopping() const { return m_stopping; }
    // Closes the report.
    void finish();

    // Microseconds on the run's clock.
    qint64 nowUs() const { return m_clock.nsecsElapsed() / 1000; }
    // The closed model: whether a register that has done runsDone runs starts another.
    bool mayStartScenario(int runsDone) const;
    // Whether an exchange may still start: --duration bounds them all.
    bool mayStartExchange() const;
    bool isPast(double us) const;
    // Microseconds until the next exchange may go out under --rate; -1 when
    // that slot lies beyond the duration, so that it never goes.
    qint64 paceDelayUs();
    void record(int step, const LoadReport::Sample &sample);
    LoadReport &report() { return m_report; }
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
    LoadProgress *m_progress = nullptr;
    double m_nextSlotUs = 0;
    bool m_stopping = false;
};

#endif // LOADRUN_H
