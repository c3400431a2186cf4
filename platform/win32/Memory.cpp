// Large buffers on Windows: large pages there need a privilege users do not
// have, so these are ordinary ones.
#include "Memory.h"

#include <cstdlib>

namespace platform {

size_t LargeCapacity(size_t size)
{
    return size;
}

void *AllocateLarge(size_t size)
{
    return std::malloc(size > 0 ? size : 1);
}

void FreeLarge(void *data, size_t)
{
    std::free(data);
}

} // namespace platform
