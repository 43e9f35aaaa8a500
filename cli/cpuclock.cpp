/*
 * Adds up the user and kernel time the system has charged to this process, so two threads busy for
 * one second count as about two.
 */
#include "cpuclock.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/resource.h>
#endif

double CpuClock::processSeconds()
{
#ifdef Q_OS_WIN
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    const auto ticks = [](const FILETIME &time) {
        // FILETIME counts units of 100 ns, so 10,000,000 of them make one second.
        return (quint64(time.dwHighDateTime) << 32 | time.dwLowDateTime) / 1e7;
    };
    return ticks(kernel) + ticks(user);
#else
    rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    const auto seconds = [](const timeval &time) {
        return time.tv_sec + time.tv_usec / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
#endif
}
