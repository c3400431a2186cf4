// What Linux file systems do with blocks: clones that share them (Btrfs,
// XFS), blocks set aside ahead of the writes, and writeback started early.
#include "Kernel.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

namespace platform::posix {

// False with errno the ioctl's.
bool CloneInto(int to, int from)
{
    return ::ioctl(to, FICLONE, from) == 0;
}

int ReserveBlocks(int fd, uint64_t size)
{
    return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

void StartWriteback(int fd, uint64_t offset, uint64_t size)
{
    // Only a hint: the flush at the end writes whatever this did not.
    (void)::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
}

} // namespace platform::posix
