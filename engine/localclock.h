#ifndef LOCALCLOCK_H
#define LOCALCLOCK_H

#include <QString>
#include <limits>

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

    // Both texts of the same instant, now to the second. A clock keeps its
    // own texts, so that one used by a single owner shares nothing.
    const Stamp &stamp();
    // The calling thread's clock.
    static const Stamp &now();

private:
    qint64 m_second = std::numeric_limits<qint64>::min();
    Stamp m_stamp;
};

#endif // LOCALCLOCK_H
