#include "localclock.h"

#include <QDateTime>
#include <limits>

namespace {

struct Cache
{
    qint64 second = std::numeric_limits<qint64>::min();
    LocalClock::Stamp stamp;
};

qint64 floorDiv(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

} // namespace

// A zone's offset is whole seconds, so every instant of one second of the
// epoch shows the same local date and time.
const LocalClock::Stamp &LocalClock::now()
{
    thread_local Cache cache;
    const qint64 second = floorDiv(QDateTime::currentMSecsSinceEpoch(), 1000);
    if (second != cache.second) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(second * 1000);
        cache.stamp.date = local.toString(QStringLiteral("yyyyMMdd"));
        cache.stamp.dateTime = local.toString(QStringLiteral("yyyyMMddhhmmss"));
        cache.second = second;
    }
    return cache.stamp;
}
