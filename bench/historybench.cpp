/*
 * Times what keeping a history costs: an exchange with none listening, the record call alone, and
 * the first paint of the history window on an empty and on a full store. The first two rows
 * disconnect the histories of open main windows for as long as they run. The window rows fill a
 * store through one History, then open the same file with another one and time windows on that.
 */
#include "benchsupport.h"
#include "exchangeevents.h"
#include "history.h"
#include "historyoptions.h"
#include "historysupport.h"
#include "historywindow.h"
#include "setting.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// The main windows of other rows keep histories of their own; they stay
// deaf while a row measures one history or none.
class OtherHistoriesSilenced
{
public:
    // Remembers each history it disconnects, and the destructor connects exactly those again. The
    // pointers are not guarded, so the windows must outlive this object.
    OtherHistoriesSilenced()
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            for (History *history : window->findChildren<History *>()) {
                QObject::disconnect(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished,
                                    history, &History::record);
                m_histories.push_back(history);
            }
        }
    }
    ~OtherHistoriesSilenced()
    {
        for (History *history : m_histories)
            QObject::connect(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished, history,
                             &History::record);
    }

private:
    std::vector<History *> m_histories;
};

// The baseline of the record call: the exchange with no history listening.
void exchangeUnrecorded(benchmark::State &state)
{
    OtherHistoriesSilenced silenced;
    for (auto _ : state) {
        QByteArray reply;
        const BenchSupport::Clock::time_point start = BenchSupport::Clock::now();
        const bool answered
            = Setting::sendData(HistorySupport::Request, reply, QStringLiteral("raw"));
        const double seconds = BenchSupport::secondsSince(start);
        if (!answered) {
            state.SkipWithError("the exchange failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

// The part of recording that runs on the exchange's path.
void recordCall(benchmark::State &state)
{
    OtherHistoriesSilenced silenced;
    // Declared before the history, so it is destroyed after it and the directory is not removed
    // under an open store.
    QTemporaryDir dir;
    History history;
    history.open(dir.filePath(QStringLiteral("history.sqlite")));
    if (!HistorySupport::waitUntilReady(history)) {
        state.SkipWithError("the history did not open");
        return;
    }
    ExchangeRecord record;
    record.startMs = 1;
    record.host = QStringLiteral("127.0.0.1");
    record.port = 9;
    record.sent = HistorySupport::Request;
    record.received = QByteArray(300, 'r');
    for (auto _ : state) {
        const BenchSupport::Clock::time_point start = BenchSupport::Clock::now();
        history.record(record);
        state.SetIterationTime(BenchSupport::secondsSince(start));
    }
    // Outside the timed part, so that only the call itself is measured.
    history.flush();
}

// A store filled once, for every repetition of the window rows.
class FilledStore
{
public:
    // An early return leaves m_filled false, which timeWindow reports as an error. The filling
    // history is gone when the constructor ends, before another one opens the file.
    explicit FilledStore(int rows)
    {
        const QString path = m_dir.filePath(QStringLiteral("history.sqlite"));
        // The whole store is recorded at once, faster than any register
        // records, so the queue holds all of it.
        HistoryOptions options;
        // Only ever raises the limit, so a small store keeps the default.
        options.queueLimit = qMax(rows, options.queueLimit);
        History filling;
        filling.open(path, options);
        if (!HistorySupport::waitUntilReady(filling))
            return;
        ExchangeRecord record;
        record.host = QStringLiteral("127.0.0.1");
        record.port = 9;
        record.source = QStringLiteral("raw");
        record.received = QByteArray(R"({"statusCode":100,"balance":1250})");
        for (int i = 0; i < rows; ++i) {
            // Start times one millisecond apart and a number after the request make every record
            // different.
            record.startMs = 1700000000000 + i;
            record.sent = HistorySupport::Request + QByteArray::number(i);
            filling.record(record);
        }
        filling.flush();
        // A store that lost even one record does not count as filled, since the row's name
        // promises its size.
        m_filled = filling.isAvailable() && filling.reader().count() == rows;
        m_path = path;
    }

    bool isFilled() const { return m_filled; }
    QString path() const { return m_path; }

private:
    // Removes the store with this object, so the window rows hold theirs in statics.
    QTemporaryDir m_dir;
    QString m_path;
    bool m_filled = false;
};

// Construction on an open store, show and the first processed paint.
void timeWindow(benchmark::State &state, const FilledStore &store)
{
    if (!store.isFilled()) {
        state.SkipWithError("the store could not be filled");
        return;
    }
    History history;
    history.open(store.path());
    if (!HistorySupport::waitUntilReady(history)) {
        state.SkipWithError("the history did not open");
        return;
    }
    // Work left over from opening the store is done before the timing starts.
    BenchSupport::settle();
    BenchSupport::timeFirstPaint(state,
                                 [&history] { return std::make_unique<HistoryWindow>(&history); });
}

void windowEmpty(benchmark::State &state)
{
    // Static, so that repetitions of the row find the store already built.
    static const FilledStore store(0);
    timeWindow(state, store);
}

void windowFull(benchmark::State &state)
{
    static const FilledStore store(History::Kept);
    timeWindow(state, store);
}

} // namespace

BENCHMARK(exchangeUnrecorded)
    ->Name("history/exchange/unrecorded")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(recordCall)->Name("history/record")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(windowEmpty)
    ->Name("history/window/empty")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The name carries the row count as plain text while the store is filled to History::Kept, so a
// change of one needs the other changed.
BENCHMARK(windowFull)
    ->Name("history/window/100000")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
