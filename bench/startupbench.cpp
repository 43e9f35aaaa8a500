#include "benchsupport.h"
#include "mainwindow.h"

#include <QMainWindow>
#include <QTextEdit>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

namespace {

using WindowFactory = std::function<std::unique_ptr<QWidget>()>;

// Construction, show and the first processed paint are timed; closing the
// window is not, the operator does not wait for it.
void timeFirstPaint(benchmark::State &state, const WindowFactory &makeWindow)
{
    for (auto _ : state) {
        const BenchSupport::Clock::time_point start = BenchSupport::Clock::now();
        std::unique_ptr<QWidget> window = makeWindow();
        const bool painted = BenchSupport::showUntilPainted(window.get());
        const double seconds = BenchSupport::secondsSince(start);
        window.reset();
        BenchSupport::settle();
        if (!painted) {
            state.SkipWithError("the window was never painted");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void startupMainWindow(benchmark::State &state)
{
    timeFirstPaint(state, [] { return std::make_unique<MainWindow>(); });
}

// The same area is painted on both sides of the ratio.
void startupBareWindow(benchmark::State &state)
{
    static const QSize size = MainWindow().size();
    timeFirstPaint(state, [] {
        auto window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new QTextEdit);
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
