#include "demoserver.h"

#include "listeningsocket.h"
#include "serviceworker.h"

#include <QTcpSocket>
#include <QThread>
#include <cstdio>
#include <limits>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

// What accepting may be paused for after an accept error.
const int ResumeDelayMs = 100;

// Descriptors the process needs besides its connections: standard streams,
// the listening socket, the event loops' own.
const int ReservedDescriptors = 32;

// Connections beyond this would fail to be accepted for want of a
// descriptor, and Qt would retry at once, forever, at full CPU.
int descriptorBudget()
{
#ifdef Q_OS_UNIX
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && limit.rlim_cur < rlim_t(std::numeric_limits<int>::max()))
        return qMax(1, int(limit.rlim_cur) - ReservedDescriptors);
#endif
    return std::numeric_limits<int>::max();
}

} // namespace

DemoServer::DemoServer(QObject *parent)
    : QTcpServer(parent)
    , m_log(stdout)
{
    connect(this, &QTcpServer::acceptError, this, &DemoServer::pauseAfterError);
    m_resume.setSingleShot(true);
    m_resume.setInterval(ResumeDelayMs);
    connect(&m_resume, &QTimer::timeout, this, &QTcpServer::resumeAccepting);
}

// The workers go first: their connections still log while they close.
DemoServer::~DemoServer()
{
    for (QThread *thread : qAsConst(m_workerThreads)) {
        thread->quit();
        thread->wait();
    }
    if (m_workerThreads.isEmpty())
        qDeleteAll(m_workers);
}

int DemoServer::descriptorLimit()
{
    static const int limit = descriptorBudget();
    return limit;
}

bool DemoServer::serve(const QHostAddress &address, quint16 port)
{
    const qintptr descriptor = ListeningSocket::open(address, port, &m_errorText);
    if (descriptor == -1)
        return false;
    if (!setSocketDescriptor(descriptor)) {
        m_errorText = errorString();
        return false;
    }
    startWorkers();
    return true;
}

void DemoServer::startWorkers()
{
    if (m_threads == 1) {
        m_workers.append(new ServiceWorker(&m_ledger, &m_log, m_deadlineMs));
    } else {
        for (int i = 0; i < m_threads; ++i) {
            auto *thread = new QThread(this);
            auto *worker = new ServiceWorker(&m_ledger, &m_log, m_deadlineMs);
            worker->moveToThread(thread);
            connect(thread, &QThread::finished, worker, &QObject::deleteLater);
            m_workerThreads.append(thread);
            m_workers.append(worker);
            thread->start();
        }
    }
    for (ServiceWorker *worker : qAsConst(m_workers))
        connect(worker, &ServiceWorker::connectionClosed, this, &DemoServer::connectionClosed);
}

void DemoServer::pauseAfterError()
{
    pauseAccepting();
    m_resume.start();
}

// Qt accepts while fewer connections are pending than the maximum; with a
// maximum of none it stops before the next accept. Beyond the descriptors
// the process may open, clients wait in the system's queue, in their order,
// for a connection to close.
void DemoServer::connectionClosed()
{
    --m_open;
    if (m_open < descriptorLimit() && (m_resume.isActive() || maxPendingConnections() == 0)) {
        m_resume.stop();
        setMaxPendingConnections(1);
        resumeAccepting();
    }
}

void DemoServer::incomingConnection(qintptr descriptor)
{
    if (m_open >= m_maxConnections) {
        QTcpSocket refused;
        refused.setSocketDescriptor(descriptor);
        refused.abort();
        return;
    }
    ++m_open;
    ServiceWorker *worker = m_workers.at(m_next);
    m_next = (m_next + 1) % m_workers.size();
    QMetaObject::invokeMethod(worker, [worker, descriptor] { worker->serve(descriptor); });
    if (m_open >= descriptorLimit())
        setMaxPendingConnections(0);
}
