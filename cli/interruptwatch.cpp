#include "interruptwatch.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t interruptSeen = 0;

extern "C" void onInterrupt(int)
{
    interruptSeen = 1;
}

} // namespace

// A signal handler may only set a flag; the event loop looks at it often
// enough for a person at the keyboard.
InterruptWatch::InterruptWatch(QObject *parent)
    : QObject(parent)
{
    interruptSeen = 0;
    std::signal(SIGINT, onInterrupt);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (!interruptSeen)
            return;
        interruptSeen = 0;
        emit interrupted();
    });
    m_poll.start(50);
}

InterruptWatch::~InterruptWatch()
{
    std::signal(SIGINT, SIG_DFL);
}
