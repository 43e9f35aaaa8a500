#ifndef BENCHSUPPORT_H
#define BENCHSUPPORT_H

#include <QString>
#include <QtGlobal>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class ReplyServer;

namespace BenchSupport {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start);

// The middle value, or the mean of the two middle ones; values is not empty.
double median(std::vector<double> values);

// Shows the window and processes events until its first paint has been
// handled; false when none came within a few seconds.
bool showUntilPainted(QWidget *window);

// Handles what earlier work posted (repaints, layout, deferred deletes).
void settle();

// Times each iteration from the window's construction to its first processed
// paint; closing the window is not timed, the operator does not wait for it.
using WindowFactory = std::function<std::unique_ptr<QWidget>()>;
void timeFirstPaint(benchmark::State &state, const WindowFactory &makeWindow);

// Copies the example configuration into dir with "ip" and "port" pointing at
// the local reply server.
bool writeExampleConfig(const QString &dir, quint16 port);

// Resident set size of this process, from /proc/self/statm (Linux only);
// 0 where that is not available.
qint64 residentBytes();

// Before the application exists: HOME and the XDG folders in home, so the
// real user's settings and history stay untouched, and the register's names
// and the headless, raster, non-native set-up its windows are measured in.
void isolate(const QString &home);
// The engine's debug lines would bury the tables; they are still formatted,
// so their cost stays in the figures.
void dropDebugMessages();

// The service the exchange row talks to; main starts it before any benchmark.
void setReplyServer(ReplyServer *server);
ReplyServer *replyServer();

} // namespace BenchSupport

#endif // BENCHSUPPORT_H
