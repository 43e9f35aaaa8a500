/*
 * Writers append to one shared buffer under the mutex; a single thread swaps the buffer out and
 * writes it with the mutex released, so a slow stream delays that thread alone.
 */
#include "servicelog.h"

// m_thread is the last member declared, so the mutex, the buffer and the flags exist before run()
// starts using them.
ServiceLog::ServiceLog(FILE *stream)
    : m_stream(stream)
    , m_thread(&ServiceLog::run, this)
{ }

ServiceLog::~ServiceLog()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void ServiceLog::write(const QByteArray &line)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A line that does not fit is dropped whole, never cut.
        if (m_pending.size() + line.size() > MaxPendingBytes) {
            ++m_dropped;
            return;
        }
        m_pending.append(line);
    }
    m_wake.notify_one();
}

// Everything that came in while the last write was blocked goes out in one.
void ServiceLog::run()
{
    QByteArray batch;
    for (;;) {
        long long dropped = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_pending.isEmpty(); });
            // Empty after a wake-up means stopping; lines still pending are written first.
            if (m_pending.isEmpty())
                return;
            batch.swap(m_pending);
            dropped = m_dropped;
            m_dropped = 0;
        }
        if (dropped > 0)
            batch.append(QByteArray::number(dropped)
                         + " log lines dropped: the log was not read fast enough\n");
        std::fwrite(batch.constData(), 1, size_t(batch.size()), m_stream);
        std::fflush(m_stream);
        batch.clear();
    }
}
