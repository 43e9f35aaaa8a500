#ifndef CPUCLOCK_H
#define CPUCLOCK_H

// The processor time this process has used, in seconds, all threads
// together; 0 where the system cannot tell.
namespace CpuClock {

double processSeconds();

} // namespace CpuClock

#endif // CPUCLOCK_H
