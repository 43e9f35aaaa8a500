#ifndef LOADREPORT_H
#define LOADREPORT_H

#include "latencyhistogram.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVector>

// What a load run measured: exchanges, errors by kind and latency with its
// phases, per step and overall, and whether the runner itself was the limit.
// Reports of several threads or machines add up into one by adding counts
// and histograms; percentiles are only ever read from the sums.
class LoadReport
{
public:
    static constexpr int Version = 2;

    struct Step
    {
        QString name;
        qint64 exchanges = 0;
        QMap<QString, qint64> errors; // by kind, see StepResult::kind
        LatencyHistogram latency; // total, for every exchange that got a reply
        LatencyHistogram connect; // until connected
        LatencyHistogram firstByte; // until the reply's first bytes
    };

    // One exchange: its phases in microseconds, negative for a phase never
    // reached; kind empty when it passed.
    struct Sample
    {
        qint64 connectUs = -1;
        qint64 firstByteUs = -1;
        qint64 totalUs = -1;
        QString kind;
    };

    explicit LoadReport(const QStringList &stepNames = {});

    void setScenario(const QString &name) { m_scenario = name; }
    QString scenario() const { return m_scenario; }
    void setService(const QString &address) { m_service = address; }
    // Why connecting failed, as a probe at the end found it.
    void setConnectCause(const QString &cause) { m_connectCause = cause; }

    void start(qint64 epochMs, int registers);
    void finish(qint64 epochMs, bool interrupted);
    void record(int step, const Sample &sample);
    // A scenario run that was due and found no free register.
    void recordDropped() { ++m_dropped; }
    // How late the event loop woke for a timer.
    void recordWake(qint64 lateUs) { m_lateWake.record(lateUs); }
    void setCpuSeconds(double seconds) { m_cpuSeconds = seconds; }

    qint64 exchanges() const;
    qint64 errors() const;
    qint64 dropped() const { return m_dropped; }
    int threads() const { return m_threads; }
    QMap<QString, qint64> errorsByKind() const;
    LatencyHistogram latency() const;
    LatencyHistogram connect() const;
    LatencyHistogram firstByte() const;
    const QVector<Step> &steps() const { return m_steps; }
    double elapsedSeconds() const;
    double throughput() const;
    // Why the figures measure the runner rather than the service; empty
    // when they do not.
    QStringList saturation() const;

    // Another thread's or machine's report: counts and histograms add up,
    // the time span covers both. False, changing nothing, when a sum would
    // pass what a report can hold.
    bool add(const LoadReport &other, QString *error);
    // As add, for reports of separate runs.
    bool merge(const LoadReport &other, QString *error);

    QJsonObject toJson() const;
    // Reads versions 1 and 2. False, with the reason naming the field, for
    // anything else or for a number outside its range.
    static bool fromJson(const QJsonObject &json, LoadReport *report, QString *error);
    void print(QTextStream &out) const;

private:
    QVector<Step> m_steps;
    QString m_scenario;
    QString m_service;
    QString m_connectCause;
    qint64 m_startedMs = 0;
    qint64 m_finishedMs = 0;
    qint64 m_dropped = 0;
    int m_registers = 0;
    int m_threads = 1;
    int m_runs = 1;
    bool m_interrupted = false;
    bool m_saturated = false; // as read from a file
    double m_cpuSeconds = 0;
    LatencyHistogram m_lateWake;
};

#endif // LOADREPORT_H
