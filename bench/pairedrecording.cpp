/*
 * Times blocks of Setting::sendData with a History connected to the exchange signal and blocks
 * without it, and pairs the two blocks of each round in PairedRounds. The connection is the only
 * switch between the two sides, so every block must start and end disconnected. The figures are
 * returned only if the history holds exactly the exchanges of the recorded blocks.
 */
#include "pairedrecording.h"

#include "benchsupport.h"
#include "exchangeevents.h"
#include "history.h"
#include "historysupport.h"
#include "pairedrounds.h"
#include "setting.h"

#include <QTemporaryDir>
#include <vector>

namespace {

bool timeExchanges(int count, std::vector<double> &times)
{
    for (int i = 0; i < count; ++i) {
        QByteArray reply;
        const BenchSupport::Clock::time_point start = BenchSupport::Clock::now();
        const bool answered
            = Setting::sendData(HistorySupport::Request, reply, QStringLiteral("raw"));
        times.push_back(BenchSupport::secondsSince(start));
        if (!answered)
            return false;
    }
    return true;
}

// Recording is switched by the connection History::open makes; the block's
// last batch is written before the next block starts, so none of its writing
// falls on unrecorded exchanges.
bool timeRecorded(History &history, int count, std::vector<double> &times)
{
    QObject::connect(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished, &history,
                     &History::record);
    const bool answered = timeExchanges(count, times);
    QObject::disconnect(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished, &history,
                        &History::record);
    // Flushing comes after the clock has stopped for this block, so it is in neither side's times.
    history.flush();
    return answered;
}

} // namespace

PairedMeasure measurePairedRecording(int rounds, int exchangesPerBlock)
{
    PairedMeasure result;
    // Declared before the history, so it is destroyed after it and the directory outlives the open
    // database.
    QTemporaryDir dir;
    History history;
    history.open(dir.filePath(QStringLiteral("history.sqlite")));
    if (!HistorySupport::waitUntilReady(history)) {
        result.error = "the history did not open";
        return result;
    }
    // Left in place, the connection from open() would add to the one timeRecorded makes, and the
    // first block would be recorded twice.
    QObject::disconnect(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished, &history,
                        &History::record);
    PairedRounds paired;
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> recorded, unrecorded;
        const auto recordedBlock = [&] {
            return timeRecorded(history, exchangesPerBlock, recorded);
        };
        const auto unrecordedBlock = [&] {
            return timeExchanges(exchangesPerBlock, unrecorded);
        };
        // Which goes first changes every round, so neither always follows the other.
        const bool answered = round % 2 ? unrecordedBlock() && recordedBlock()
                                        : recordedBlock() && unrecordedBlock();
        if (!answered) {
            result.error = "an exchange failed";
            return result;
        }
        paired.add(recorded, unrecorded);
    }
    // The database starts empty in its new directory, so 21 rounds of 2000 must give 42000
    // entries; a larger count would mean that unrecorded blocks were recorded too. The cast makes
    // the product 64 bits wide.
    if (!history.isAvailable() || history.reader().count() != qint64(rounds) * exchangesPerBlock) {
        result.error = "the exchanges were not all recorded";
        return result;
    }
    return paired.measure();
}
