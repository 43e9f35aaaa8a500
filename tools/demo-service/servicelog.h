#ifndef SERVICELOG_H
#define SERVICELOG_H

#include <QByteArray>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

// The exchange log on a stream of its own thread, so that a reader who falls
// behind, or never reads at all (a pipe nobody drains), never holds up an
// exchange. Lines beyond what it may hold back are dropped and counted, and
// the count is logged once the stream takes lines again.
class ServiceLog
{
public:
    static constexpr int MaxPendingBytes = 256 * 1024;

    explicit ServiceLog(FILE *stream);
    ~ServiceLog();
    ServiceLog(const ServiceLog &) = delete;
    ServiceLog &operator=(const ServiceLog &) = delete;

    // Never blocks; safe from any thread. The line carries its own '\n'.
    void write(const QByteArray &line);

private:
    void run();

    FILE *m_stream;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    QByteArray m_pending;
    long long m_dropped = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

#endif // SERVICELOG_H
