/*
 * Shared helpers for the benchmarks: a private environment, a copied configuration, timing, memory
 * readings and access to the reply server. isolate() has to run before the application object is
 * created, while the window helpers need that object to process events. timeFirstPaint() builds on
 * showUntilPainted() for the timed part and on settle() for the untimed clean-up between
 * iterations.
 */
#include "benchsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>
#include <algorithm>
#include <iostream>
#include <unistd.h>

namespace BenchSupport {

namespace {

constexpr int PaintWaitMs = 5000;

// Only the pointer is kept; nothing here deletes the server, so it must outlive the benchmarks
// that use it.
ReplyServer *sharedServer = nullptr;

class PaintWatcher : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        // The base class filters nothing out, so the watched window still receives its paint
        // event.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts its own copy, leaving the caller's order alone. 3, 1, 10, 2 becomes 1, 2, 3, 10 and gives
// 2.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The children of a top-level window are painted in the same backing-store
// flush as the window itself, so its own paint event marks the whole frame.
bool showUntilPainted(QWidget *window)
{
    PaintWatcher watcher;
    window->installEventFilter(&watcher);
    window->show();
    const Clock::time_point start = Clock::now();
    // The filter sees the paint before the window does, but the flag is tested only after
    // processEvents() returns, when the painting is done. The time limit ends the wait on a
    // platform that never paints.
    while (!watcher.painted && secondsSince(start) * 1000 < PaintWaitMs)
        QCoreApplication::processEvents();
    window->removeEventFilter(&watcher);
    return watcher.painted;
}

void settle()
{
    QCoreApplication::sendPostedEvents();
    // Deferred deletes are asked for by type because outside a running event loop the other two
    // calls leave them pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

bool writeExampleConfig(const QString &dir, quint16 port)
{
    const QDir example(QStringLiteral(POS_EXAMPLE_DIR));
    for (const QString &name : example.entryList(QDir::Files)) {
        // QFile::copy() does not overwrite, so dir must not yet hold files of these names.
        if (!QFile::copy(example.filePath(name), QDir(dir).filePath(name)))
            return false;
    }
    QFile file(QDir(dir).filePath(QStringLiteral("settings.json")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonObject settings = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    settings.insert(QStringLiteral("ip"), QStringLiteral("127.0.0.1"));
    settings.insert(QStringLiteral("port"), int(port));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(QJsonDocument(settings).toJson()) > 0;
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return 0;
    // The second field counts resident pages, not bytes: 2,560 pages of 4,096 bytes are 10 MiB.
    return fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

void setReplyServer(ReplyServer *server)
{
    sharedServer = server;
}

ReplyServer *replyServer()
{
    return sharedServer;
}

void timeFirstPaint(benchmark::State &state, const WindowFactory &makeWindow)
{
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        std::unique_ptr<QWidget> window = makeWindow();
        const bool painted = showUntilPainted(window.get());
        // The time is taken before the window is destroyed. Settling afterwards keeps leftover
        // events out of the next iteration's time.
        const double seconds = secondsSince(start);
        window.reset();
        settle();
        if (!painted) {
            state.SkipWithError("the window was never painted");
            break;
        }
        // Google Benchmark uses this time only for benchmarks registered with UseManualTime().
        state.SetIterationTime(seconds);
    }
}

void isolate(const QString &home)
{
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
    qunsetenv("QT_QPA_PLATFORMTHEME");
    // A platform already chosen in the environment is kept, so the same benchmarks can run on a
    // real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // As the register's main has it, so that its windows are drawn the same way here
    // and its settings and history are looked for under the same names.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessark"));
    QCoreApplication::setApplicationName(QStringLiteral("VUZadeREV"));
}

void dropDebugMessages()
{
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (type != QtDebugMsg)
                std::cerr << qPrintable(qFormatLogMessage(type, context, message)) << std::endl;
        });
}

} // namespace BenchSupport
