// Which file systems other machines write too. The kernel names its own
// network file systems by their type; a FUSE file system shows only its
// program's name in the mount table, so only the programs known to serve a
// disk or image of this machine count as local, and any other FUSE file
// system (sshfs, rclone, s3fs, ceph-fuse…) as shared. What cannot be told:
// a local file system exported by this machine (NFS, Samba), whose other
// writers are elsewhere, counts as local here.
#include "FileSupport.h"
#include "Kernel.h"

#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform::posix {

namespace {

constexpr unsigned long kFuse = 0x65735546;

// The kernel's network and cluster file systems.
constexpr unsigned long kShared[] = {
    NFS_SUPER_MAGIC, SMB_SUPER_MAGIC, 0xff534d42 /* cifs */, 0xfe534d42 /* smb2 */, CODA_SUPER_MAGIC,
    AFS_SUPER_MAGIC, 0x6b414653 /* kafs */, 0x00c36400 /* ceph */, V9FS_MAGIC, 0x01161970 /* gfs2 */,
    0x7461636f /* ocfs2 */, 0x0bd00bd0 /* lustre */, 0x47504653 /* gpfs */,
};

// FUSE programs that serve a disk or an image of this machine.
constexpr const char *kLocalFuse[] = {"fuseblk", "fuse.fusefat", "fuse.exfat", "fuse.ntfs-3g", "fuse.ntfs",
                                      "fuse.fuse2fs", "fuse.fuseext2"};

// The type the mount table gives the file system on device `dev`, or "".
std::string MountType(dev_t dev)
{
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string table;
    char chunk[8192];
    int64_t n;
    // A table cut short by an error names fewer mounts: "", a shared one.
    while ((n = ReadFull(fd, chunk, sizeof chunk, -1)) > 0)
        table.append(chunk, static_cast<size_t>(n));
    ::close(fd);
    const std::string device = std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
    // "<id> <parent> <major:minor> <root> <point> <options> [<tags>…] - <type> <source> <options>"
    for (size_t at = 0; at < table.size();) {
        size_t end = table.find('\n', at);
        if (end == std::string::npos)
            end = table.size();
        const std::string line = table.substr(at, end - at);
        at = end + 1;
        const size_t first = line.find(' ');
        const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        const size_t third = second == std::string::npos ? second : line.find(' ', second + 1);
        if (third == std::string::npos || line.compare(second + 1, third - second - 1, device) != 0)
            continue;
        const size_t dash = line.find(" - ");
        if (dash == std::string::npos)
            return {};
        const size_t typeEnd = line.find(' ', dash + 3);
        return line.substr(dash + 3, typeEnd == std::string::npos ? std::string::npos : typeEnd - dash - 3);
    }
    return {};
}

} // namespace

bool SharedWithOtherMachines(int fd)
{
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return true;
    const auto type = static_cast<unsigned long>(fs.f_type) & 0xffffffffu;
    for (const unsigned long shared : kShared)
        if (type == shared)
            return true;
    if (type != kFuse)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return true;
    const std::string mountType = MountType(st.st_dev);
    for (const char *local : kLocalFuse)
        if (mountType == local)
            return false;
    return true;
}

} // namespace platform::posix
