#ifndef HEAPUSAGE_H
#define HEAPUSAGE_H

#include <cstddef>

// The bytes the main thread's heap holds in use, from glibc's allocation
// counts: a leak shows as growth even where the pages stay resident anyway.
// Unavailable without glibc 2.33 or under the address sanitizer, which
// replaces the allocator.
class HeapUsage
{
public:
    static bool available();
    static std::size_t inUse();
};

#endif // HEAPUSAGE_H
