/*
 * Benchmarks the first paint of the main window and of a bare window of the same size, both
 * reporting manually measured time.
 */
#include "barewindow.h"
#include "benchsupport.h"
#include "mainwindow.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

void startupMainWindow(benchmark::State &state)
{
    BenchSupport::timeFirstPaint(state, [] { return std::make_unique<MainWindow>(); });
}

// The same area is painted on both sides of the ratio.
void startupBareWindow(benchmark::State &state)
{
    // Static, so the extra main window is built once, before the timing call, and the lambda can
    // use the size without a capture.
    static const QSize size = MainWindow().size();
    BenchSupport::timeFirstPaint(state, [] {
        auto window = std::make_unique<BareWindow>();
        window->resize(size);
        return window;
    });
}

} // namespace

BENCHMARK(startupMainWindow)
    ->Name("startup/MainWindow")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(startupBareWindow)->Name("startup/bare")->UseManualTime()->Unit(benchmark::kMillisecond);
