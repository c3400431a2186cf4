// Large buffers mapped on their own, in huge pages where the kernel offers
// them (Linux's transparent huge pages); given back whole when freed.
#include "Memory.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace platform {

namespace {

constexpr size_t kHugePage = 2 << 20;

} // namespace

size_t LargeCapacity(size_t size)
{
    return size < kHugePage ? size : (size + kHugePage - 1) / kHugePage * kHugePage;
}

void *AllocateLarge(size_t size)
{
    if (size < kHugePage)
        return std::malloc(size > 0 ? size : 1);
    // A mapping of its own, aligned and in whole huge pages: the advice
    // covers no other memory, and freeing it gives it all back (a heap would
    // keep the gaps that aligning leaves).
    const size_t rounded = LargeCapacity(size);
    if (rounded > SIZE_MAX - kHugePage)
        return nullptr;
    void *mapped = ::mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    // Trimming the ends cannot fail for a range of one's own mapping; if it
    // did, the ends would only stay mapped until the process ends.
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    if (const size_t tail = kHugePage - (aligned - start); tail > 0)
        ::munmap(reinterpret_cast<void *>(aligned + rounded), tail);
    void *data = reinterpret_cast<void *>(aligned);
#ifdef MADV_HUGEPAGE
    // Only advice: a kernel that keeps no huge pages gives small ones.
    ::madvise(data, rounded, MADV_HUGEPAGE);
#endif
    return data;
}

void FreeLarge(void *data, size_t size)
{
    if (size < kHugePage)
        std::free(data);
    else if (data)
        ::munmap(data, LargeCapacity(size)); // a mapping made by AllocateLarge: nothing to fail
}

} // namespace platform
