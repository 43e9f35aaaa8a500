#ifndef DEMOSERVER_H
#define DEMOSERVER_H

#include "ledger.h"
#include "servicelog.h"

#include <QTcpServer>
#include <QTimer>
#include <QVector>
#include <memory>

class QThread;
class ServiceWorker;

// The demo payment and membership service: accepts on one listening socket
// with the system's largest backlog and hands each connection to one of
// setThreads() workers in turn, which share one ledger. It serves up to
// setMaxConnections() clients at once (one more is closed at once; fewer are
// served, and the rest wait, when the process may open fewer files), gives
// each setDeadline() milliseconds for its whole request and logs one line per
// exchange on standard output.
class DemoServer : public QTcpServer
{
    Q_OBJECT

public:
    static constexpr int DefaultMaxConnections = 512;
    static constexpr int DefaultDeadlineMs = 3000;
    static constexpr int MaxThreads = 256;

    explicit DemoServer(QObject *parent = nullptr);
    ~DemoServer() override;

    void setMaxConnections(int count) { m_maxConnections = count; }
    void setDeadline(int milliseconds) { m_deadlineMs = milliseconds; }
    // One thread serves on the accepting thread; more serve on threads of their own.
    void setThreads(int count) { m_threads = count; }
    void addSyntheticMembers(int count) { m_ledger.addSyntheticMembers(count); }

    // Listens and starts the workers; on failure errorText() tells why.
    bool serve(const QHostAddress &address, quint16 port);
    QString errorText() const { return m_errorText; }

protected:
    void incomingConnection(qintptr descriptor) override;

private slots:
    void pauseAfterError();
    void connectionClosed();

private:
    static int descriptorLimit();
    void startWorkers();

    Ledger m_ledger;
    ServiceLog m_log;
    QVector<ServiceWorker *> m_workers;
    QVector<QThread *> m_workerThreads;
    QTimer m_resume;
    QString m_errorText;
    int m_next = 0;
    int m_open = 0;
    int m_maxConnections = DefaultMaxConnections;
    int m_deadlineMs = DefaultDeadlineMs;
    int m_threads = 1;
};

#endif // DEMOSERVER_H
