// Unnamed files (O_TMPFILE), named later through /proc: without /proc they
// could never be named, so none is made.
#include "Kernel.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform::posix {

namespace {

// -1 with errno set where none is made.
int OpenUnnamedAt(int folder, const char *path)
{
    if (::access("/proc/self/fd", X_OK) != 0)
        return -1;
    return ::openat(folder, path, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

} // namespace

int OpenUnnamed(int folder)
{
    return OpenUnnamedAt(folder, ".");
}

int OpenUnnamed(const std::string &folder)
{
    return OpenUnnamedAt(AT_FDCWD, folder.c_str());
}

std::string PathOfOpenFile(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace platform::posix
