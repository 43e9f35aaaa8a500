/*
 * Measures how long large replies take to reach the painted console and how much resident memory
 * the console keeps, then prints one table for each to standard output. The same program plays two
 * parts. Without arguments it times the replies in its own window, then starts itself again
 * through runChild for each memory reading. With a flag as first argument it is such a child,
 * takes one measurement and prints it for the parent to parse. Settings are shared by the whole
 * process, so they are loaded before a window is built, and pointAt redirects them to the local
 * reply server before requests are sent.
 */
#include "benchsupport.h"
#include "consolefixture.h"
#include "exchangeevents.h"
#include "mainwindow.h"
#include "replyserver.h"
#include "setting.h"
#include "texttable.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// As an int this leaves room for the 64 * MiB reply, 67,108,864 bytes.
constexpr int MiB = 1 << 20;
// The growth is divided by this count, so costs that come once are spread thin over the entries.
constexpr int EntrySamples = 2000;
// The row label in printMemory spells this number out, so the two must change together.
constexpr int ClearedEntries = 10000;

// Heap the allocator keeps would hide what a step gives back.
qint64 settledResident()
{
    BenchSupport::settle();
#if defined(__GLIBC__)
    // A glibc extension, hence the guard. Elsewhere the reading may still count heap that was
    // already freed.
    malloc_trim(0);
#endif
    return BenchSupport::residentBytes();
}

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / MiB, 'f', 1) + QStringLiteral(" MiB");
}

std::string text(const QString &value)
{
    return value.toStdString();
}

// Finds the console by object name and gives null when no child has that name and type. The
// callers use the result unchecked, so the widget has to keep this name.
QTextEdit *consoleOf(MainWindow &window)
{
    return window.findChild<QTextEdit *>(QStringLiteral("console"));
}

// Goes through the button, so the window's own clearing code runs. click() does nothing on a
// disabled button.
void clearConsole(MainWindow &window)
{
    window.findChild<QPushButton *>(QStringLiteral("btn_clear"))->click();
    BenchSupport::settle();
}

// Writes to the settings of the whole process, which outlive the server: each new ReplyServer
// needs its own call before the next request.
void pointAt(const ReplyServer &server)
{
    Setting::settings().insert(QStringLiteral("ip"), QStringLiteral("127.0.0.1"));
    Setting::settings().insert(QStringLiteral("port"), int(server.port()));
    Setting::settings().insert(QStringLiteral("WaitReadTime"), 60);
}

// A reply of exactly size bytes: one member holding a run of one letter.
QByteArray letterReply(int size)
{
    // Head and tail take 9 and 19 bytes, so a reply of 1,000,000 bytes holds 999,972 letters. A
    // size below 28 cannot be met.
    const QByteArray head = R"({"data":")";
    const QByteArray tail = R"(","statusCode":100})";
    return head + QByteArray(size - head.size() - tail.size(), 'a') + tail;
}

// From the exchange record (the whole reply read and judged) to the console
// painted, on the GUI thread; the median of the repetitions, in seconds.
double replyToPainted(MainWindow &window, const QByteArray &reply, int repetitions)
{
    ReplyServer server(reply);
    if (!server.start())
        return -1;
    pointAt(server);
    std::vector<double> times;
    BenchSupport::Clock::time_point arrived;
    // With no context object the lambda runs directly inside the emitting call, so the time is
    // taken at the signal and not when an event loop gets round to it.
    const QMetaObject::Connection timing
        = QObject::connect(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished,
                           [&arrived] { arrived = BenchSupport::Clock::now(); });
    for (int i = 0; i < repetitions; ++i) {
        // Each repetition starts from an empty console, so the previous reply's text adds nothing
        // to its layout.
        clearConsole(window);
        QJsonObject response;
        window.sendRequest(QStringLiteral("pay_balance"), response);
        // repaint() paints before it returns, where update() would only queue the work, so the
        // painting falls inside the timed span.
        consoleOf(window)->viewport()->repaint();
        BenchSupport::settle();
        times.push_back(BenchSupport::secondsSince(arrived));
        // An empty response means that the exchange failed. The -1 drops the times gathered so far
        // and turns into FAILED in the table.
        if (response.isEmpty())
            return -1;
    }
    QObject::disconnect(timing);
    clearConsole(window);
    return BenchSupport::median(times);
}

// The console as appendLog used to write it, one HTML append a paragraph.
void appendAsHtml(QTextEdit &edit, const QString &stamp, const QString &entry)
{
    // append() guesses the format at each call: the tag makes the stamp HTML, while the entry has
    // no tags and goes in as plain text.
    edit.append(QStringLiteral("<p style=\"font-family:verdana;color:blue\">%1</p>").arg(stamp));
    edit.append(entry);
}

// The children: each measures in a process of its own, so that no earlier
// row's heap is reused under it, and prints "name bytes" lines.
int entryMemory(bool bare)
{
    // The main window and the plain edit are built in both modes, so their fixed cost is already
    // in the first reading and drops out of the difference.
    std::unique_ptr<MainWindow> window(new MainWindow);
    // Wide enough that the console keeps its full width as it fills.
    window->resize(1280, 800);
    if (!BenchSupport::showUntilPainted(window.get()))
        return 1;
    QTextEdit *console = consoleOf(*window);
    QWidget holder;
    holder.resize(window->size());
    // Declared after its parent, so it is destroyed first and detaches itself; the other order
    // would delete it twice.
    QTextEdit plain(&holder);
    plain.setReadOnly(true);
    // An undo history would grow with each append and be counted as entry memory.
    plain.setUndoRedoEnabled(false);
    plain.setFont(console->font());
    // The same width wraps the same lines.
    plain.setFixedSize(console->size());
    if (bare && !BenchSupport::showUntilPainted(&holder))
        return 1;
    const QString entry = ConsoleFixture::entryText();
    const QString stamp = QStringLiteral("2024-01-05 09:07:03.123");
    const qint64 before = settledResident();
    for (int i = 0; i < EntrySamples; ++i) {
        if (bare)
            appendAsHtml(plain, stamp, entry);
        else
            window->appendLog(entry, 4);
    }
    (bare ? &plain : console)->document()->size();
    const qint64 after = settledResident();
    // Whole bytes, the fraction dropped: growth of 104,857,600 bytes over 2000 entries prints
    // 52428, which the parent shows as 51.2 kB.
    std::printf("entry %lld\n", (after - before) / EntrySamples);
    return 0;
}

int clearedMemory()
{
    std::unique_ptr<MainWindow> window(new MainWindow);
    if (!BenchSupport::showUntilPainted(window.get()))
        return 1;
    // Taken after a trim, so the cleared reading is held against the lowest idle figure.
    const qint64 idle = settledResident();
    for (int i = 0; i < ClearedEntries; ++i)
        window->appendLog(ConsoleFixture::entryText(), 4);
    // Asking for the size completes pending layout, so the full reading includes it.
    consoleOf(*window)->document()->size();
    BenchSupport::settle();
    const qint64 full = BenchSupport::residentBytes();
    clearConsole(*window);
    // The console gives its memory back itself; nothing here trims.
    BenchSupport::settle();
    std::printf("idle %lld\nfull %lld\ncleared %lld\n", idle, full, BenchSupport::residentBytes());
    return 0;
}

int exchangeMemory(int exchanges, int limit)
{
    QJsonObject reply = QJsonDocument::fromJson(ReplyServer::jsonReply(300)).object();
    for (int i = 1; i <= 32; ++i)
        reply.insert(QStringLiteral("member_%1").arg(i),
                     QStringLiteral("value of member %1").arg(i));
    ReplyServer server(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    if (!server.start())
        return 1;
    // toObject() returns a copy, so the changed object has to be inserted again below. This
    // happens before the window is built, so the limit is in place from its start.
    QJsonObject log = Setting::settings().value(QStringLiteral("Log")).toObject();
    log.insert(QStringLiteral("ConsoleLimit"), limit);
    Setting::settings().insert(QStringLiteral("Log"), log);
    pointAt(server);
    std::unique_ptr<MainWindow> window(new MainWindow);
    if (!BenchSupport::showUntilPainted(window.get()))
        return 1;
    // Set again once the window exists, so the requests go to this server even if building the
    // window touched these keys.
    pointAt(server);
    std::printf("idle %lld\n", settledResident());
    for (int i = 1; i <= exchanges; ++i) {
        QJsonObject response;
        window->sendRequest(QStringLiteral("pay_balance"), response);
        BenchSupport::settle();
        if (response.isEmpty())
            return 1;
        // The parent looks the readings up by these names, after1000 and after10000. The last
        // exchange also reports, and a run of exactly 1000 prints one line.
        if (i == 1000 || i == exchanges)
            std::printf("after%d %lld\n", i, BenchSupport::residentBytes());
    }
    return 0;
}

// Runs this program again and collects its "name bytes" lines. Errors go straight to the parent's
// standard error, so they cannot mix with the values. A child that does not start or exits with a
// non-zero code gives an empty map, where the callers' lookups yield 0.
std::map<std::string, qint64> runChild(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    std::map<std::string, qint64> values;
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return values;
    std::istringstream lines(child.readAllStandardOutput().toStdString());
    std::string name;
    qint64 value = 0;
    // Stops at the first pair that is not a word and a number; a repeated name keeps its last
    // value.
    while (lines >> name >> value)
        values[name] = value;
    return values;
}

// The memory rows also pass false when a reading is absent, so a failed child shows as MISSED.
std::string verdict(bool met)
{
    return met ? "met" : "MISSED";
}

void printReplies(MainWindow &window)
{
    std::cerr << "large replies" << std::endl;
    const double small = replyToPainted(window, ReplyServer::jsonReply(1000), 21);
    const double letters = replyToPainted(window, letterReply(1000000), 9);
    const double whole = replyToPainted(window, letterReply(64 * MiB), 5);
    TextTable table({"Row", "Work", "Baseline (1 kB reply)", "Ratio", "Target", "Verdict"});
    // Takes seconds and prints milliseconds: 0.042 s against a baseline of 0.006 s gives "42.0 ms"
    // and "7.0x". The sign is tested first, because a failure's -1 would otherwise count as below
    // the target.
    const auto row = [&](const char *name, double seconds, double target) {
        table.addRow({name, text(QString::number(seconds * 1000, 'f', 1) + " ms"),
                      text(QString::number(small * 1000, 'f', 1) + " ms"),
                      text(QString::number(seconds / small, 'f', 1) + "x"),
                      text(QString::number(target * 1000) + " ms"),
                      seconds < 0 ? "FAILED" : verdict(seconds <= target)});
    };
    row("reply to painted, 1 MB of one letter", letters, 0.1);
    row("reply to painted, 64 MiB", whole, 0.5);
    table.print(std::cout);
    std::cout << std::endl;
}

void printMemory()
{
    std::cerr << "console memory" << std::endl;
    const qint64 console = runChild({"--entries", "console"})["entry"];
    const qint64 bare = runChild({"--entries", "bare"})["entry"];
    std::map<std::string, qint64> cleared = runChild({"--cleared"});
    std::cerr << "10,000 exchanges, limit unset and 1,000" << std::endl;
    std::map<std::string, qint64> unlimited = runChild({"--exchanges", "10000", "0"});
    std::map<std::string, qint64> limited = runChild({"--exchanges", "10000", "1000"});

    TextTable table({"Row", "Work", "Baseline", "Ratio", "Target", "Verdict"});
    // Without a baseline the ratio stays 0, which the verdict below refuses.
    const double perEntry = bare > 0 ? double(console) / bare : 0;
    table.addRow({"memory per console entry",
                  text(QString::number(console / 1024.0, 'f', 1) + " kB"),
                  text("bare QTextEdit " + QString::number(bare / 1024.0, 'f', 1) + " kB"),
                  text(QString::number(perEntry, 'f', 2) + "x"), "at most 1.1x",
                  verdict(perEntry > 0 && perEntry <= 1.1)});
    // A failed child leaves both values 0 and the difference 0, which would meet the target; the
    // test for idle above 0 prevents that.
    const qint64 over = cleared["cleared"] - cleared["idle"];
    table.addRow({"RSS after clearing 10,000 entries", text(megabytes(cleared["cleared"])),
                  text("idle " + megabytes(cleared["idle"])), text("+" + megabytes(over)),
                  "at most +10 MiB", verdict(cleared["idle"] > 0 && over <= 10 * MiB)});
    // The map is not const because operator[] inserts a missing name as 0. Growth from 80 to 88
    // MiB gives 1.10x, within the bound.
    const auto exchanges = [&](const char *name, std::map<std::string, qint64> &run, bool bounded) {
        const double ratio
            = run["after1000"] > 0 ? double(run["after10000"]) / run["after1000"] : 0;
        table.addRow({name, text(megabytes(run["after10000"])),
                      text("after 1,000 " + megabytes(run["after1000"])),
                      text(QString::number(ratio, 'f', 2) + "x"),
                      bounded ? "at most 1.2x" : "report only",
                      bounded ? verdict(ratio > 0 && ratio <= 1.2) : "-"});
    };
    exchanges("RSS after 10,000 exchanges, limit unset", unlimited, false);
    exchanges("RSS after 10,000 exchanges, limit 1,000", limited, true);
    table.print(std::cout);
}

} // namespace

int main(int argc, char *argv[])
{
    // Declared before the application, so the directories are removed after it has gone.
    QTemporaryDir home;
    QTemporaryDir config;
    if (!home.isValid() || !config.isValid())
        return 1;
    BenchSupport::isolate(home.path());
    QApplication app(argc, argv);
    BenchSupport::dropDebugMessages();
    if (!BenchSupport::writeExampleConfig(config.path(), 1))
        return 1;
    // The order matters: the example configuration is written, then named as the settings
    // directory, then loaded. Children repeat this with directories of their own.
    Setting::useSettingDir(config.path());
    Setting::loadSettings();

    // value() gives an empty string past the end, so a start without arguments matches no flag and
    // falls through to the full run.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.value(0) == QLatin1String("--entries"))
        return entryMemory(arguments.value(1) == QLatin1String("bare"));
    if (arguments.value(0) == QLatin1String("--cleared"))
        return clearedMemory();
    if (arguments.value(0) == QLatin1String("--exchanges"))
        return exchangeMemory(arguments.value(1).toInt(), arguments.value(2).toInt());

    {
        // The block destroys this window before the memory children start.
        MainWindow window;
        if (!BenchSupport::showUntilPainted(&window))
            return 1;
        printReplies(window);
    }
    printMemory();
    // A missed target shows in the tables and does not change the exit status.
    return 0;
}
