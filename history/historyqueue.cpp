/*
 * Keeps a running byte total beside the entries: append() adds each entry's weight and popFront()
 * subtracts it, so both limits are tested without walking the queue. Only what append() pushes out
 * counts as dropped.
 */
#include "historyqueue.h"

#include <algorithm>
#include <utility>

namespace {

// What an entry costs besides its bytes, so that empty exchanges count too.
constexpr qint64 EntryOverhead = 256;

} // namespace

HistoryQueue::HistoryQueue(int limit, qint64 bytes)
    : m_limit(qMax(1, limit))
    , m_bytesLimit(bytes)
{ }

void HistoryQueue::append(const QVector<HistoryEntry> &entries)
{
    for (const HistoryEntry &entry : entries) {
        m_entries.push_back(entry);
        m_bytes += weight(entry);
        // The byte limit spares the last entry: with a limit of 1000, an entry of 2000 bytes
        // weighs 2256, pushes out all older ones and stays alone.
        while (size() > m_limit || (m_bytes > m_bytesLimit && size() > 1)) {
            popFront();
            ++m_dropped;
        }
    }
}

QVector<HistoryEntry> HistoryQueue::front(int count) const
{
    const int n = std::min(count, size());
    return QVector<HistoryEntry>(m_entries.begin(), m_entries.begin() + n);
}

void HistoryQueue::take(int count)
{
    for (int i = 0; i < count && !m_entries.empty(); ++i)
        popFront();
}

void HistoryQueue::clear()
{
    m_entries.clear();
    m_bytes = 0;
}

qint64 HistoryQueue::takeDropped()
{
    return std::exchange(m_dropped, 0);
}

qint64 HistoryQueue::weight(const HistoryEntry &entry)
{
    return EntryOverhead + entry.record.sent.size() + entry.record.received.size();
}

void HistoryQueue::popFront()
{
    // Weighed before the pop, while the entry still exists.
    m_bytes -= weight(m_entries.front());
    m_entries.pop_front();
}
