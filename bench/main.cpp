#include "benchreport.h"
#include "benchsupport.h"
#include "consolefixture.h"
#include "medianreporter.h"
#include "pairedexchange.h"
#include "pairedrecording.h"
#include "processstartup.h"
#include "replyserver.h"
#include "setting.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <iostream>
#include <regex>
#include <vector>

namespace {

constexpr int ReplySize = 300;
constexpr int StartupPairs = 21;
constexpr int ExchangeRounds = 21;
constexpr int ExchangesPerRound = 100;
constexpr int RecordingRounds = 21;
// About 0.3 s of exchanges, three times the history's batch delay.
constexpr int ExchangesPerBlock = 2000;

// Measured first, on a fresh console, so that memory freed by earlier work
// does not hide the growth.
std::vector<MemorySample> measureConsoleMemory(ConsoleFixture &console)
{
    std::vector<MemorySample> samples;
    for (int entries : {100, 1000, 10000}) {
        const bool reached = console.fillTo(entries);
        samples.push_back({entries, reached ? BenchSupport::residentBytes() : 0});
    }
    console.fillTo(0);
    return samples;
}

// The rows measured outside Google Benchmark follow its filter like the
// benchmark they belong with.
bool selected(const char *name)
{
    const std::string filter = benchmark::GetBenchmarkFilter();
    return filter.empty() || filter == "all" || filter == "."
        || std::regex_search(name, std::regex(filter));
}

// Offscreen always; on the window system as well when there is a display.
std::vector<ProcessStartup> measureStartups()
{
    std::vector<ProcessStartup> startups;
    if (!selected("startup/process"))
        return startups;
    std::vector<std::string> platforms;
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        platforms.push_back("xcb");
    platforms.push_back("offscreen");
    for (const std::string &platform : platforms) {
        std::cerr << "start-up, whole process, " << platform << ": " << StartupPairs << " pairs"
                  << std::endl;
        startups.push_back(measureProcessStartup(platform, StartupPairs));
    }
    return startups;
}

bool given(const std::vector<char *> &args, const char *flag)
{
    for (char *arg : args) {
        if (std::strncmp(arg, flag, std::strlen(flag)) == 0)
            return true;
    }
    return false;
}

// Repetitions of work and baseline are interleaved, so that a machine whose
// speed drifts during the run still gives both sides of a ratio the same.
std::vector<char *> withDefaults(int argc, char *argv[])
{
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char *> args(argv, argv + argc);
    if (!given(args, "--benchmark_repetitions"))
        args.insert(args.begin() + 1, repetitions);
    if (!given(args, "--benchmark_enable_random_interleaving"))
        args.insert(args.begin() + 1, interleaving);
    args.push_back(nullptr);
    return args;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    QTemporaryDir config;
    if (!home.isValid() || !config.isValid())
        return 1;
    BenchSupport::isolate(home.path());
    QApplication app(argc, argv);
    BenchSupport::dropDebugMessages();

    ReplyServer server(ReplyServer::jsonReply(ReplySize));
    if (!server.start() || !BenchSupport::writeExampleConfig(config.path(), server.port())) {
        std::cerr << "pos-bench: could not start the reply server or write the configuration\n";
        return 1;
    }
    BenchSupport::setReplyServer(&server);
    Setting::useSettingDir(config.path());
    Setting::loadSettings();

    std::vector<char *> args = withDefaults(argc, argv);
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;

    const std::vector<ProcessStartup> startups = measureStartups();
    // Before any window exists: the engine alone, as the runner has it, and
    // one history or none.
    PairedRows paired;
    if (selected("exchange/sendJson"))
        paired.engine = measurePairedExchange(ExchangeRounds, ExchangesPerRound);
    if (selected("history/exchange/recorded"))
        paired.recording = measurePairedRecording(RecordingRounds, ExchangesPerBlock);
    std::vector<MemorySample> memory;
    {
        ConsoleFixture console;
        if (!console.isShown()) {
            std::cerr << "pos-bench: the main window did not come up\n";
            return 1;
        }
        if (selected("console/append/100"))
            memory = measureConsoleMemory(console);
        ConsoleFixture::setShared(&console);
        MedianReporter reporter;
        reporter.SetOutputStream(&std::cerr);
        reporter.SetErrorStream(&std::cerr);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        ConsoleFixture::setShared(nullptr);
        benchmark::Shutdown();
        printReport(reporter, memory, startups, paired,
                    {console.stalledEntry(), console.stallSeconds()}, std::cout);
    }
    return 0;
}
