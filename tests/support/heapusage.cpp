#include "heapusage.h"

#if defined(__SANITIZE_ADDRESS__)
#define POS_UNDER_ASAN
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POS_UNDER_ASAN
#endif
#endif

#if defined(POS_UNDER_ASAN)
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// GCC ships the sanitizer's runtime without this header.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif
#elif defined(__GLIBC__)
#include <malloc.h>
#if __GLIBC_PREREQ(2, 33)
#define POS_HAVE_MALLINFO2
#endif
#endif

bool HeapUsage::sanitized()
{
#ifdef POS_UNDER_ASAN
    return true;
#else
    return false;
#endif
}

bool HeapUsage::available()
{
#if defined(POS_UNDER_ASAN) || defined(POS_HAVE_MALLINFO2)
    return true;
#else
    return false;
#endif
}

std::size_t HeapUsage::inUse()
{
#if defined(POS_UNDER_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(POS_HAVE_MALLINFO2)
    // Blocks past the mmap threshold, such as a large array's, are counted apart.
    const struct mallinfo2 counts = mallinfo2();
    return counts.uordblks + counts.hblkhd;
#else
    return 0;
#endif
}
