// Unnamed files (O_TMPFILE), named later through /proc: without /proc they
// could never be named, so none is made.
#include "Kernel.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform::posix {

int OpenUnnamed(const std::string &folder)
{
    if (::access("/proc/self/fd", X_OK) != 0)
        return -1;
    return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

std::string PathOfOpenFile(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace platform::posix
