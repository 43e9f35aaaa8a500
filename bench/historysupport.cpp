/*
 * Holds the history rows' raw request and a bounded wait for a store to open.
 */
#include "historysupport.h"

#include "benchsupport.h"
#include "history.h"

#include <QCoreApplication>

namespace {

constexpr int WaitMs = 10000;

} // namespace

namespace HistorySupport {

const QByteArray Request = R"({"action":"member_query","mobile":"13800000001","pos_id":"P01"})";

bool waitUntilReady(const History &history)
{
    const BenchSupport::Clock::time_point start = BenchSupport::Clock::now();
    while (!history.isReady() && BenchSupport::secondsSince(start) * 1000 < WaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked again, so that a store opened during the last pass still counts.
    return history.isReady();
}

} // namespace HistorySupport
