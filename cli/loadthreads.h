#ifndef LOADTHREADS_H
#define LOADTHREADS_H

#include "loadplan.h"
#include "loadprogress.h"
#include "loadreport.h"

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

class LoadDriver;
class QThread;

// A load run on several threads, each with an event loop, a load driver and
// its share of the registers. Their reports add up as merge adds them.
class LoadThreads : public QObject
{
    Q_OBJECT

public:
    // The shares of a plan: registers dealt as evenly as they go, each
    // share's pace and arrivals in proportion, the open model's schedules
    // interleaved so that together they keep the one rate.
    static QVector<LoadPlan> split(const LoadPlan &plan, int threads);

    // The drivers read the loaded settings here, in the caller's thread.
    LoadThreads(const LoadPlan &plan, int threads, const QMap<QString, QString> &inputs,
                QObject *parent = nullptr);
    ~LoadThreads() override;

    void start();
    void stop();
    bool isRunning() const { return m_running > 0; }
    // Once finished: the threads' reports added up, with the processor time
    // the process used meanwhile.
    const LoadReport &report() const { return m_report; }
    // Per thread, once finished.
    const QVector<LoadReport> &shares() const { return m_shares; }
    const LoadProgress &progress() const { return m_progress; }
    double elapsedSeconds() const { return m_clock.elapsed() / 1000.0; }

signals:
    void finished();

private:
    void onDriverFinished(int index);

    QVector<QThread *> m_threads;
    QVector<LoadDriver *> m_drivers;
    QVector<LoadReport> m_shares;
    LoadReport m_report;
    LoadProgress m_progress;
    QElapsedTimer m_clock;
    double m_cpuAtStart = 0;
    int m_running = 0;
};

#endif // LOADTHREADS_H
