#ifndef LOCALCLOCK_H
#define LOCALCLOCK_H

#include <QString>

// The local date and time as the requests carry them, formatted once per
// second of the wall clock: QDateTime::currentDateTime() asks the C library
// for the time zone on every call, which weighs on a load run's registers.
class LocalClock
{
public:
    struct Stamp
    {
        QString date; // "yyyyMMdd"
        QString dateTime; // "yyyyMMddhhmmss"
    };

    // Both texts of the same instant, now to the second.
    static const Stamp &now();
};

#endif // LOCALCLOCK_H
