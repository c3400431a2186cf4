#include "File.h"
#include "Attributes.h"
#include "FileCommon.h"
#include "FileSupport.h"
#include "Kernel.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

using namespace posix;

namespace {

// Permission bits a written file may have: never set-uid or set-gid, which
// would make a program of the content under someone else's name.
constexpr mode_t kCarriedBits = 0777;
constexpr uint64_t kWritebackStep = 8 << 20;

// Blocks set aside beyond what was written are given back.
void GiveBackUnwritten(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        (void)!::ftruncate(fd, st.st_size);
}

// Puts the file `fd`, unnamed or named `*temporary`, at `target` only where
// nothing is there: a link refuses an existing target, so nothing that
// appeared meanwhile is replaced. The temporary name goes once it is linked.
bool LinkAsNew(int fd, std::string *temporary, const std::string &target)
{
    if (temporary->empty())
        return ::linkat(AT_FDCWD, PathOfOpenFile(fd).c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
    if (::link(temporary->c_str(), target.c_str()) != 0)
        return false;
    ::unlink(temporary->c_str());
    temporary->clear();
    return true;
}

// A fresh temporary name beside `target` for the unnamed file `fd`; "" when
// none could be made.
std::string NameBeside(int fd, const std::string &target)
{
    const std::string self = PathOfOpenFile(fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = TemporaryName(target);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return name;
        if (errno != EEXIST)
            break;
    }
    return {};
}

// Some file systems (Debian 13's fusefat) will not rename onto an existing
// name. The complete file `*temporary` then first takes a name that tells a
// cleaner it is complete, and only then does the old file go: a crash at any
// step leaves the old or the new file at the target, or only the waiting
// one, which the next writer's clean-up puts in the target's place.
// `*temporary` follows the file's name; it is emptied where the waiting file
// must stay.
bool ReplaceThroughWaitingName(std::string *temporary, const std::string &target)
{
    const std::string waiting = WaitingName(*temporary);
    if (::rename(temporary->c_str(), waiting.c_str()) != 0)
        return false;
    *temporary = waiting;
    if (!SyncFolder(FolderToOpen(target)) || (::unlink(target.c_str()) != 0 && errno != ENOENT))
        return false;
    if (::rename(waiting.c_str(), target.c_str()) == 0)
        return true;
    // The waiting file may now be the only complete copy: kept.
    temporary->clear();
    return false;
}

// Puts the file `fd` in `target`'s place, replacing what is there: a name of
// our own first (`*temporary`, made here for an unnamed file), then the
// rename, the one step that replaces the target at once.
bool ReplaceTarget(int fd, std::string *temporary, const std::string &target)
{
    if (temporary->empty())
        *temporary = NameBeside(fd, target);
    if (temporary->empty())
        return false;
    if (::rename(temporary->c_str(), target.c_str()) == 0)
        return true;
    return errno == EEXIST && ReplaceThroughWaitingName(temporary, target);
}

} // namespace

AtomicFile::AtomicFile(const std::string &target, unsigned permissions, Attributes attributes) : target_(target)
{
    const bool keepAttributes = attributes == Attributes::KeptFromTarget;
    if (target.empty() || target.back() == '/')
        return;
    RemoveStaleTemporaries(target);
    int fd = OpenUnnamed(FolderToOpen(target));
    if (fd >= 0)
        ::flock(fd, LOCK_EX);
    else
        fd = OpenNamed(target, &temporary_);
    if (fd < 0)
        return;
    handle_ = fd;
    struct stat existing {};
    // The file was made owner-only; where the file system keeps no
    // permissions (FAT) it stays as the mount makes it. The attributes kept
    // are the entry's own, never those of what a link there points to: a
    // link is replaced, as any other entry that is not a regular file, by a
    // file of the caller's that only the caller may read.
    if (!keepAttributes || ::lstat(target.c_str(), &existing) != 0)
        ::fchmod(fd, permissions & kCarriedBits);
    else if (S_ISREG(existing.st_mode)) {
        // Before anything is written: a restore that cannot give the target
        // back as it was is refused with the target untouched.
        if (!KeepAttributes(fd, target, existing))
            Discard();
    } else
        ::fchmod(fd, 0600);
}

AtomicFile::ReserveResult AtomicFile::Reserve(uint64_t size)
{
    struct statvfs fs {};
    // A file system that reports no blocks at all (some FUSE ones) tells nothing.
    if (::fstatvfs(Fd(handle_), &fs) == 0 && fs.f_blocks > 0
        && static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < size)
        return ReserveResult::NoRoom;
    // The size stays that of what is written; only the blocks are set aside.
    if (const int error = size > 0 ? ReserveBlocks(Fd(handle_), size) : 0; error != 0) {
        if (error == ENOSPC || error == EFBIG || error == EDQUOT)
            return ReserveResult::NoRoom;
        if (error != EOPNOTSUPP && error != ENOSYS)
            return ReserveResult::Failed;
    }
    return ReserveResult::Ok;
}

bool AtomicFile::Write(const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    synced_ = false;
    while (size > 0) {
        const ssize_t n = ::write(Fd(handle_), p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // fusefat reports a full FAT medium as EPERM.
            full_ = errno == ENOSPC || errno == EDQUOT || errno == EPERM;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
        written_ += static_cast<uint64_t>(n);
    }
    // The disk starts on what is written while the rest is still being
    // made, so the flush at the end has little left to wait for.
    if (written_ - writebackStarted_ >= kWritebackStep) {
        StartWriteback(Fd(handle_), writebackStarted_, written_ - writebackStarted_);
        writebackStarted_ = written_;
    }
    return true;
}

uint64_t AtomicFile::Size() const
{
    struct stat st {};
    return ::fstat(Fd(handle_), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

int64_t AtomicFile::ReadBack(void *data, size_t size, uint64_t offset)
{
    if (!synced_) {
        if (::fsync(Fd(handle_)) != 0)
            return -1;
        // With the pages dropped from the cache, the reads come from the medium.
        ::posix_fadvise(Fd(handle_), 0, 0, POSIX_FADV_DONTNEED);
        synced_ = true;
    }
    // Through a descriptor of its own: fusefat hands a file under one sector
    // back as zeros to the descriptor that wrote it, while a fresh open reads
    // what the medium holds.
    const int fd = temporary_.empty()
                       ? ::open(PathOfOpenFile(Fd(handle_)).c_str(), O_RDONLY | O_CLOEXEC)
                       : ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    // Whatever another process put under the temporary's name is not read as ours.
    struct stat mine {}, opened {};
    if (::fstat(Fd(handle_), &mine) != 0 || ::fstat(fd, &opened) != 0 || mine.st_dev != opened.st_dev
        || mine.st_ino != opened.st_ino) {
        ::close(fd);
        return -1;
    }
    const int64_t n = ReadFull(fd, data, size, static_cast<off_t>(offset));
    ::close(fd);
    return n;
}

bool AtomicFile::Commit(IfTargetExists ifExists)
{
    if (handle_ == kNone)
        return false;
    const int fd = Fd(handle_);
    GiveBackUnwritten(fd);
    // The data must be on the disk before the name is: a crash in between
    // would otherwise leave an empty or partial file under the target's name.
    if (!synced_ && ::fsync(fd) != 0) {
        Discard();
        return false;
    }
    const bool placed = ifExists == IfTargetExists::Replace ? ReplaceTarget(fd, &temporary_, target_)
                                                            : LinkAsNew(fd, &temporary_, target_);
    if (!placed) {
        Discard();
        return false;
    }
    temporary_.clear();
    // The lock goes with the close; the file now has its final name.
    ::close(fd);
    handle_ = kNone;
    // The new name is in place but may not be on the disk yet: the caller
    // must not take it as done, as a pulled medium could lose it.
    return SyncFolder(FolderToOpen(target_));
}

void AtomicFile::Discard()
{
    // The name goes first, while the lock still keeps cleaners off it.
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    if (handle_ != kNone) {
        ::close(Fd(handle_));
        handle_ = kNone;
    }
}

} // namespace platform
