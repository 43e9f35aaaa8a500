#ifndef HISTORYOPTIONS_H
#define HISTORYOPTIONS_H

#include "historydatabase.h"

#include <QtGlobal>

// How patient the history's writer is and how much it does at a time. The
// defaults are the register's; tests shorten the waits.
struct HistoryOptions
{
    // Per statement, inside SQLite, before a locked file counts as busy.
    int busyTimeoutMs = HistoryDatabase::DefaultBusyTimeoutMs;
    // A busy file is tried again after this, doubled each time up to the ceiling.
    int retryFirstMs = 50;
    int retryCeilingMs = 2000;
    // After a failure that waiting does not cure (a full disk, a read-only file).
    int failureRetryMs = 10000;
    // Exchanges held in memory while the file cannot be written; beyond
    // either bound the oldest go.
    int queueLimit = 20000;
    qint64 queueBytes = 256 * 1024 * 1024;
    // The newest rows kept.
    int kept = 100000;
    // Rows pruned or cleared in one statement, so no statement holds the
    // write lock for long; consecutive steps leave the lock free in between.
    int stepRows = 200;
    int stepPauseMs = 20;
    // Files up to this size get SQLite's quick check at open; larger ones a
    // walk of the table's and the index's pages.
    qint64 quickCheckBytes = 64 * 1024 * 1024;
};

#endif // HISTORYOPTIONS_H
