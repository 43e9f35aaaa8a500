#include "interruptwatch.h"

#include "exitcode.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t signalSeen = 0;

extern "C" void onSignal(int number)
{
    // Where signal() resets the handler on delivery, a second signal would
    // otherwise kill the process before the report is out.
    std::signal(number, onSignal);
    if (!signalSeen)
        signalSeen = number;
}

} // namespace

// A signal handler may only set a flag; the event loop looks at it often
// enough for a person at the keyboard.
InterruptWatch::InterruptWatch(QObject *parent)
    : QObject(parent)
{
    signalSeen = 0;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (!signalSeen || m_exitCode)
            return;
        m_exitCode = signalSeen == SIGTERM ? int(ExitCode::Terminated) : int(ExitCode::Interrupted);
        emit interrupted();
    });
    m_poll.start(50);
}

InterruptWatch::~InterruptWatch()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}
