#include "benchsupport.h"
#include "consolefixture.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

// Each timed append is entry number `entry` or one of the next 1 %: the
// console is refilled, untimed, once it has grown past that.
void consoleAppend(benchmark::State &state)
{
    const int entry = int(state.range(0));
    const int slack = qMax(1, entry / 100);
    ConsoleFixture *shared = ConsoleFixture::shared();
    if (!shared || !shared->isShown()) {
        state.SkipWithError("the main window did not come up");
        return;
    }
    ConsoleFixture &fixture = *shared;
    for (auto _ : state) {
        const bool refill = fixture.entries() < entry - 1 || fixture.entries() >= entry - 1 + slack;
        if (refill && !fixture.fillTo(entry - 1)) {
            const std::string stall = "the console stalled: appending entry "
                + std::to_string(fixture.stalledEntry()) + " took "
                + std::to_string(fixture.stallSeconds()) + " s";
            state.SkipWithError(stall.c_str());
            break;
        }
        const BenchSupport::Clock::time_point start = BenchSupport::Clock::now();
        fixture.append();
        state.SetIterationTime(BenchSupport::secondsSince(start));
    }
}

} // namespace

// One family a size: the iteration count is set for a family as a whole.
BENCHMARK(consoleAppend)
    ->Name("console/append")
    ->Arg(100)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(consoleAppend)
    ->Name("console/append")
    ->Arg(1000)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(consoleAppend)
    ->Name("console/append")
    ->Arg(10000)
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
