#include "loadthreads.h"

#include "cpuclock.h"
#include "loaddriver.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

QVector<LoadPlan> LoadThreads::split(const LoadPlan &plan, int threads)
{
    QVector<LoadPlan> shares;
    int first = plan.firstRegister;
    for (int i = 0; i < threads; ++i) {
        LoadPlan share = plan;
        share.registers = plan.registers / threads + (i < plan.registers % threads ? 1 : 0);
        share.firstRegister = first;
        first += share.registers;
        share.rate = plan.rate * share.registers / plan.registers;
        if (plan.rate > 0)
            share.paceOffsetSeconds = plan.paceOffsetSeconds + i / plan.rate;
        if (plan.arrivalRate > 0) {
            share.arrivalRate = plan.arrivalRate / threads;
            share.offsetSeconds = plan.offsetSeconds + i / plan.arrivalRate;
        }
        shares.append(share);
    }
    return shares;
}

LoadThreads::LoadThreads(const LoadPlan &plan, int threads, const QMap<QString, QString> &inputs,
                         QObject *parent)
    : QObject(parent)
{
    // Qt Network registers a type of its own on the first connect; threads
    // that connect for the first time at once would race to do it.
    QTcpSocket first;
    first.connectToHost(QHostAddress(QHostAddress::LocalHost), 0);
    first.abort();
    const QVector<LoadPlan> shares = split(plan, threads);
    m_shares.resize(shares.size());
    for (int i = 0; i < shares.size(); ++i) {
        auto *thread = new QThread(this);
        auto *driver = new LoadDriver(shares.at(i), inputs);
        driver->setProgress(&m_progress);
        driver->moveToThread(thread);
        connect(thread, &QThread::finished, driver, &QObject::deleteLater);
        connect(driver, &LoadDriver::finished, this, [this, i] { onDriverFinished(i); });
        m_threads.append(thread);
        m_drivers.append(driver);
    }
}

LoadThreads::~LoadThreads()
{
    for (QThread *thread : m_threads) {
        thread->quit();
        thread->wait();
    }
    // Drivers of threads that ran went with them.
    if (!m_clock.isValid())
        qDeleteAll(m_drivers);
}

void LoadThreads::start()
{
    m_clock.start();
    m_cpuAtStart = CpuClock::processSeconds();
    m_running = m_drivers.size();
    for (int i = 0; i < m_drivers.size(); ++i) {
        m_threads.at(i)->start();
        QMetaObject::invokeMethod(m_drivers.at(i), &LoadDriver::start, Qt::QueuedConnection);
    }
}

void LoadThreads::stop()
{
    for (LoadDriver *driver : m_drivers) {
        if (driver)
            QMetaObject::invokeMethod(driver, &LoadDriver::stop, Qt::QueuedConnection);
    }
}

// A driver that has finished records nothing more, and its finished() came
// through the event queue, so its report may be read here.
void LoadThreads::onDriverFinished(int index)
{
    m_shares[index] = m_drivers.at(index)->report();
    // It goes with its thread.
    m_drivers[index] = nullptr;
    m_threads.at(index)->quit();
    if (--m_running > 0)
        return;
    for (QThread *thread : m_threads)
        thread->wait();
    m_report = m_shares.first();
    QString error;
    for (int i = 1; i < m_shares.size(); ++i)
        m_report.add(m_shares.at(i), &error);
    m_report.setCpuSeconds(CpuClock::processSeconds() - m_cpuAtStart);
    emit finished();
}
