#ifndef HEAPUSAGE_H
#define HEAPUSAGE_H

#include <cstddef>

// The bytes the heap holds in use, large blocks included: a leak shows as
// growth even where the pages stay resident anyway. From glibc's allocation
// counts (2.33 or later), or under the address sanitizer, which replaces the
// allocator and keeps freed memory in quarantine, from the sanitizer's own
// count of live allocations.
class HeapUsage
{
public:
    static bool available();
    static bool sanitized();
    static std::size_t inUse();
};

#endif // HEAPUSAGE_H
