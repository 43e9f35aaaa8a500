#ifndef LOADPROGRESS_H
#define LOADPROGRESS_H

#include <QtGlobal>
#include <atomic>

// What the progress line shows, counted by every thread of a load run as it
// goes; the reports themselves are only read once their threads are done.
struct LoadProgress
{
    std::atomic<qint64> exchanges {0};
    std::atomic<qint64> errors {0};
};

#endif // LOADPROGRESS_H
