#ifndef HISTORYQUEUE_H
#define HISTORYQUEUE_H

#include "historyentry.h"

#include <QVector>
#include <deque>

// The exchanges not yet in the file, oldest first, bounded in count and in
// bytes: beyond either bound the oldest make room and are counted.
class HistoryQueue
{
public:
    HistoryQueue(int limit, qint64 bytes);

    void append(const QVector<HistoryEntry> &entries);
    // The oldest count entries, left in place until taken.
    QVector<HistoryEntry> front(int count) const;
    void take(int count);
    void clear();

    bool isEmpty() const { return m_entries.empty(); }
    int size() const { return int(m_entries.size()); }
    // Dropped since the last call.
    qint64 takeDropped();

private:
    static qint64 weight(const HistoryEntry &entry);
    void popFront();

    std::deque<HistoryEntry> m_entries;
    int m_limit;
    qint64 m_bytesLimit;
    qint64 m_bytes = 0;
    qint64 m_dropped = 0;
};

#endif // HISTORYQUEUE_H
