#include "heapusage.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define POS_UNDER_ASAN
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POS_UNDER_ASAN
#endif
#endif

#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 33) && !defined(POS_UNDER_ASAN)
#define POS_HAVE_MALLINFO2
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
#ifdef POS_HAVE_MALLINFO2
    return true;
#else
    return false;
#endif
}

std::size_t HeapUsage::inUse()
{
#ifdef POS_HAVE_MALLINFO2
    return mallinfo2().uordblks;
#else
    return 0;
#endif
}
