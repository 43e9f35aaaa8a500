#ifndef LOADREPORT_H
#define LOADREPORT_H

#include "latencyhistogram.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QTextStream>
#include <QVector>

// What a load run measured: exchanges, errors by kind and latency, per step
// and overall. Reports of runs on several machines merge into one by adding
// counts and histograms; percentiles are only ever read from the sums.
class LoadReport
{
public:
    static constexpr int Version = 1;

    struct Step
    {
        QString name;
        qint64 exchanges = 0;
        QMap<QString, qint64> errors; // by kind, see StepResult::kind
        LatencyHistogram latency; // every exchange that got a reply
    };

    explicit LoadReport(const QStringList &stepNames = {});

    void start(qint64 epochMs, int registers);
    void finish(qint64 epochMs, bool interrupted);
    // One exchange of step `step`; kind is empty when it passed, latencyUs
    // negative when no reply came back.
    void record(int step, qint64 latencyUs, const QString &kind);

    qint64 exchanges() const;
    qint64 errors() const;
    QMap<QString, qint64> errorsByKind() const;
    LatencyHistogram latency() const;
    const QVector<Step> &steps() const { return m_steps; }
    double elapsedSeconds() const;
    double throughput() const;

    // Runs on several machines: the time span covers them all.
    void merge(const LoadReport &other);

    QJsonObject toJson() const;
    // False, with the reason, for anything but a report of this version.
    static bool fromJson(const QJsonObject &json, LoadReport *report, QString *error);
    void print(QTextStream &out) const;

private:
    QVector<Step> m_steps;
    qint64 m_startedMs = 0;
    qint64 m_finishedMs = 0;
    int m_registers = 0;
    int m_runs = 1;
    bool m_interrupted = false;
};

#endif // LOADREPORT_H
