#include "benchsupport.h"
#include "consolefixture.h"
#include "findbar.h"
#include "logconsole.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <benchmark/benchmark.h>
#include <functional>

namespace {

constexpr int Entries = 10000;
const QString Marker = QStringLiteral("trans_id 0001202601050001");

// The console holds 10,000 entries and only the last one holds the text; each
// search starts with the console scrolled to its top, so the match is found
// at the far end and scrolled into view.
void timeFind(benchmark::State &state, const std::function<bool(QTextEdit *)> &find)
{
    ConsoleFixture *fixture = ConsoleFixture::shared();
    if (!fixture || !fixture->isShown()) {
        state.SkipWithError("the main window did not come up");
        return;
    }
    QTextEdit *console = fixture->console();
    for (auto _ : state) {
        if (fixture->markedEntry() != Entries || fixture->entries() != Entries) {
            if (!fixture->fillTo(Entries - 1)) {
                state.SkipWithError("the console stalled while filling");
                break;
            }
            fixture->appendMarked(Marker);
        }
        console->moveCursor(QTextCursor::Start);
        BenchSupport::settle();
        const BenchSupport::Clock::time_point start = BenchSupport::Clock::now();
        const bool found = find(console);
        BenchSupport::settle();
        const double seconds = BenchSupport::secondsSince(start);
        if (!found || console->textCursor().selectedText() != Marker) {
            state.SkipWithError("the text was not found");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

// The operator's way: the text typed into the find bar, all matches
// counted and the first one selected.
void findWithFindBar(benchmark::State &state)
{
    timeFind(state, [](QTextEdit *console) {
        auto *logConsole = console->findChild<LogConsole *>();
        if (!logConsole)
            return false;
        FindBar *bar = logConsole->findBar();
        bar->setSearchText(QString());
        bar->open();
        bar->setSearchText(Marker);
        return bar->matchCount() == 1;
    });
}

// Qt's own search of the document from its start, the match selected the same way.
void findWithDocument(benchmark::State &state)
{
    timeFind(state, [](QTextEdit *console) {
        const QTextCursor found = console->document()->find(Marker);
        console->setTextCursor(found);
        return !found.isNull();
    });
}

} // namespace

BENCHMARK(findWithFindBar)
    ->Name("find/FindBar/10000")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(findWithDocument)
    ->Name("find/QTextDocument/10000")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
