#ifndef HEAPUSAGE_H
#define HEAPUSAGE_H

#include <cstddef>

// The bytes the heap holds in use, from glibc's allocation counts: a leak
// shows as growth even where the pages stay resident anyway. Unavailable
// without glibc 2.33 or under the address sanitizer, which replaces the
// allocator and keeps freed memory in quarantine, so that neither these
// counts nor a process's resident memory tell a leak.
class HeapUsage
{
public:
    static bool available();
    static bool sanitized();
    static std::size_t inUse();
};

#endif // HEAPUSAGE_H
