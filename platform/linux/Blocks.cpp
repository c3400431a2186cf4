// What Linux file systems do with blocks: clones that share them (Btrfs,
// XFS), and blocks set aside ahead of the writes.
#include "Kernel.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

namespace platform::posix {

bool CloneInto(int to, int from)
{
    return ::ioctl(to, FICLONE, from) == 0;
}

int ReserveBlocks(int fd, uint64_t size)
{
    return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

} // namespace platform::posix
