// Large buffers in huge pages where the kernel offers them (Linux's
// transparent huge pages); elsewhere ordinary memory.
#include "Memory.h"

#include <cstdlib>
#include <sys/mman.h>

namespace platform {

namespace {

constexpr size_t kHugePage = 2 << 20;

} // namespace

void *AllocateLarge(size_t size)
{
    if (size < kHugePage)
        return std::malloc(size > 0 ? size : 1);
    // Aligned and in whole huge pages, so that the advice covers no other memory.
    const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    void *data = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
    // Only advice: a kernel that keeps no huge pages gives small ones.
    if (data)
        ::madvise(data, rounded, MADV_HUGEPAGE);
#endif
    return data;
}

void FreeLarge(void *data, size_t)
{
    std::free(data);
}

} // namespace platform
