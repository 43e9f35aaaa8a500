#include "localclock.h"

#include <QDateTime>

namespace {

qint64 floorDiv(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

} // namespace

// A zone's offset is whole seconds, so every instant of one second of the
// epoch shows the same local date and time.
const LocalClock::Stamp &LocalClock::stamp()
{
    const qint64 second = floorDiv(QDateTime::currentMSecsSinceEpoch(), 1000);
    if (second != m_second) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(second * 1000);
        m_stamp.date = local.toString(QStringLiteral("yyyyMMdd"));
        m_stamp.dateTime = local.toString(QStringLiteral("yyyyMMddhhmmss"));
        m_second = second;
    }
    return m_stamp;
}

const LocalClock::Stamp &LocalClock::now()
{
    thread_local LocalClock clock;
    return clock.stamp();
}
