/*
 * Turns the shared counters of a running load into a status line on standard error. A timer, which
 * needs a running event loop, calls show() until finish() stops it; the LoadThreads object is held
 * by reference and must outlive this one.
 */
#include "progressline.h"

#include "console.h"
#include "loadthreads.h"

ProgressLine::ProgressLine(const LoadThreads &run, QObject *parent)
    : QObject(parent)
    , m_run(run)
{
    connect(&m_timer, &QTimer::timeout, this, &ProgressLine::show);
}

void ProgressLine::start(bool terminal)
{
    m_terminal = terminal;
    m_timer.start(terminal ? 250 : 10000);
}

void ProgressLine::finish()
{
    // A second call, or one without start(), prints nothing.
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    if (!m_terminal)
        return;
    show();
    Console::err() << "\n";
    Console::err().flush();
}

void ProgressLine::show()
{
    // The counters are read one after the other, so the two may differ by a moment; 1500 done in 3
    // s shows 500/s.
    const qint64 done = m_run.progress().exchanges.load(std::memory_order_relaxed);
    const qint64 errors = m_run.progress().errors.load(std::memory_order_relaxed);
    const double seconds = m_run.elapsedSeconds();
    const QString line = QStringLiteral("done %1  errors %2  %3/s  %4 s")
                             .arg(done)
                             .arg(errors)
                             .arg(seconds > 0 ? done / seconds : 0.0, 0, 'f', 0)
                             .arg(seconds, 0, 'f', 1);
    if (m_terminal) {
        // Blanks over what a longer line before left behind.
        Console::err() << '\r' << line.leftJustified(m_width);
        m_width = qMax(m_width, line.size());
    } else {
        Console::err() << line << "\n";
    }
    Console::err().flush();
}
