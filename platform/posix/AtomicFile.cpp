#include "File.h"
#include "Attributes.h"
#include "FileCommon.h"
#include "FileSupport.h"
#include "Kernel.h"
#include "MediumFolder.h"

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

// Blocks set aside beyond what was written are given back. Where they stay,
// the file only takes more room than its size: its content is whole.
void GiveBackUnwritten(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        (void)!::ftruncate(fd, st.st_size);
}

// Puts the file `fd`, unnamed or named `temporary`, at `name` in `folder`
// only where nothing is there: a link refuses an existing target, so nothing
// that appeared meanwhile is replaced. The temporary name stays, for the
// caller to remove once the file is closed.
bool LinkAsNew(int fd, int folder, const std::string &temporary, const std::string &name, Failure *failure)
{
    const bool linked =
        temporary.empty()
            ? ::linkat(AT_FDCWD, PathOfOpenFile(fd).c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0
            : ::linkat(folder, temporary.c_str(), folder, name.c_str(), 0) == 0;
    if (!linked)
        *failure = SystemFailure();
    return linked;
}

// A fresh temporary name in `folder` for the unnamed file `fd`, a temporary
// of the target `name`; "" when none could be made, with errno the link's.
std::string NameBeside(int fd, int folder, const std::string &name)
{
    const std::string self = PathOfOpenFile(fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string temporary = TemporaryName(name);
        if (::linkat(AT_FDCWD, self.c_str(), folder, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return temporary;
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
bool ReplaceThroughWaitingName(int folder, std::string *temporary, const std::string &name, bool waitingAlready,
                               Failure *failure)
{
    if (!waitingAlready) {
        const std::string waiting = WaitingName(*temporary);
        if (::renameat(folder, temporary->c_str(), folder, waiting.c_str()) != 0) {
            *failure = SystemFailure();
            return false;
        }
        *temporary = waiting;
    }
    const std::string waiting = *temporary;
    if (!SyncFolder(folder) || (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT)) {
        *failure = SystemFailure();
        return false;
    }
    if (::renameat(folder, waiting.c_str(), folder, name.c_str()) == 0)
        return true;
    *failure = SystemFailure();
    // The waiting file may now be the only complete copy: kept.
    temporary->clear();
    return false;
}

// The target, open and leased while it is replaced, so that a program that
// opens it meanwhile shows: its open waits for the lease, and the lease then
// shows as broken. Not held where the target is missing, is no regular file
// or cannot be leased here.
class TargetLease {
public:
    // False where someone holds the target open already.
    bool Take(int folder, const std::string &name)
    {
        fd_ = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            return errno != EWOULDBLOCK;
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            Drop();
            return true;
        }
        const int error = TakeWriteLease(fd_);
        if (error == 0) {
            // Kept from another writer's clean-up while it waits under a
            // temporary name to be exchanged back. Where the lock cannot be
            // had, either a cleaner could not take it either (another holds
            // it), or locks are refused and the mark in that temporary's
            // name keeps cleaners off, as it does for every temporary.
            (void)!::flock(fd_, LOCK_EX | LOCK_NB);
            return true;
        }
        Drop();
        return error != EAGAIN && error != EBUSY;
    }
    ~TargetLease() { Drop(); }
    bool Held() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    void Drop()
    {
        if (fd_ < 0)
            return;
        // A lease not given back goes with the close; the file was only read.
        GiveBackLease(fd_);
        ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Puts the file `fd` in the place of `name` in `folder`, replacing what is
// there: a name of our own first (`*temporary`, made here for an unnamed
// file), then the rename, the one step that replaces the target at once.
// With `lease` held, a program that opened the old target meanwhile makes it
// fail (`*held`): where the two names can be exchanged, the old file comes
// back; elsewhere the lease is looked at just before the rename, and an open
// between that look and the rename is not seen.
bool ReplaceTarget(int fd, int folder, std::string *temporary, const std::string &name, TargetLease &lease,
                   bool *held, bool waiting, Failure *failure)
{
    if (temporary->empty())
        *temporary = NameBeside(fd, folder, name);
    if (temporary->empty()) {
        *failure = SystemFailure();
        return false;
    }
    if (lease.Held()) {
        // Where the names cannot be exchanged (EINVAL, ENOSYS), the plain
        // rename below replaces the target instead.
        if (ExchangeNames(folder, *temporary, name) == 0) {
            // The old file is now under the temporary's name.
            if (HoldsWriteLease(lease.Fd()) && IsEntry(lease.Fd(), folder, *temporary)) {
                lease.Drop();
                // Closed before it goes, then gone: a cut in between, or a
                // failed unlink, leaves a temporary the next writer removes.
                ::unlinkat(folder, temporary->c_str(), 0);
                temporary->clear();
                return true;
            }
            // Opened meanwhile, or the name no longer the old file's.
            *held = !HoldsWriteLease(lease.Fd());
            *failure = Refusal();
            if (ExchangeNames(folder, *temporary, name) != 0)
                temporary->clear(); // the old file stays under that name rather than go
            return false;
        }
        if (!HoldsWriteLease(lease.Fd())) {
            *held = true;
            *failure = Refusal();
            return false;
        }
    }
    if (::renameat(folder, temporary->c_str(), folder, name.c_str()) == 0)
        return true;
    const int error = errno;
    // Not open here while it is removed: FUSE file systems would keep it
    // under a hidden name of their own.
    lease.Drop();
    if (error != EEXIST) {
        *failure = FailureOf(error);
        return false;
    }
    return ReplaceThroughWaitingName(folder, temporary, name, waiting, failure);
}

} // namespace

AtomicFile::AtomicFile(const std::string &target, unsigned permissions, Attributes attributes) : target_(target)
{
    const bool keepAttributes = attributes == Attributes::KeptFromTarget;
    if (target.empty() || target.back() == '/') {
        failure_ = Refusal();
        return;
    }
    int folder = -1;
    if (const Resolved r = OpenParent(target, &folder, &name_); r != Resolved::Ok) {
        failure_ = r == Resolved::Refused ? Refusal() : SystemFailure();
        return;
    }
    // Opened to read as well where the process may, so it can be listed and
    // flushed; a folder it may only search is kept as it was opened.
    if (const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); readable >= 0) {
        ::close(folder);
        folder = readable;
    }
    folder_ = folder;
    Start(permissions, keepAttributes);
}

AtomicFile::AtomicFile(const MediumFolder &folder, const std::string &name, unsigned permissions)
    : target_(folder.PathOf(Place::Top, name)), name_(name)
{
    if (folder.top_ == kNone) {
        failure_ = folder.failure_ ? folder.failure_ : Refusal();
        return;
    }
    if (name.empty() || name.find('/') != std::string::npos) {
        failure_ = Refusal();
        return;
    }
    // A descriptor of its own: this file closes it when done.
    const int fd = ::fcntl(Fd(folder.top_), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        failure_ = SystemFailure();
        return;
    }
    folder_ = fd;
    Start(permissions, false);
}

void AtomicFile::Start(unsigned permissions, bool keepAttributes)
{
    const int folder = Fd(folder_);
    if (name_ == "." || name_ == "..") {
        failure_ = Refusal();
        return;
    }
    RemoveStaleTemporaries(folder, name_);
    int fd = OpenUnnamed(folder);
    // Unlocked where locks are refused (ENOLCK): the name it takes later
    // carries this writer's mark, which keeps cleaners off instead. Without
    // a mark (no /proc to read one from) a cleaner could take that name
    // before the commit, which then fails with the target untouched.
    if (fd >= 0)
        (void)!::flock(fd, LOCK_EX);
    else
        fd = OpenNamed(folder, name_, &temporary_);
    if (fd < 0) {
        failure_ = SystemFailure();
        return;
    }
    handle_ = fd;
    struct stat existing {};
    // The file was made owner-only, and a failed fchmod leaves it so; where
    // the file system keeps no permissions (FAT) it stays as the mount makes
    // it. The attributes kept are the entry's own, never those of what a
    // link there points to: a link is replaced, as any other entry that is
    // not a regular file, by a file of the caller's that only the caller may
    // read. An entry that cannot be looked at (EIO) is taken as none: the
    // file is then the caller's and owner-only, never wider.
    if (!keepAttributes || ::fstatat(folder, name_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0)
        (void)!::fchmod(fd, permissions & kCarriedBits);
    else if (S_ISREG(existing.st_mode)) {
        // Before anything is written: a restore that cannot give the target
        // back as it was is refused with the target untouched.
        if (const Failure failure = KeepAttributes(fd, folder, name_, existing)) {
            failure_ = failure;
            Discard();
        }
    } else
        (void)!::fchmod(fd, 0600);
}

AtomicFile::ReserveResult AtomicFile::Reserve(uint64_t size)
{
    struct statvfs fs {};
    // A file system that reports no blocks at all (some FUSE ones), or whose
    // figures cannot be read, tells nothing: the reservation below still asks.
    if (::fstatvfs(Fd(handle_), &fs) == 0 && fs.f_blocks > 0
        && static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < size) {
        failure_ = {Cause::NoRoom, 0};
        return ReserveResult::NoRoom;
    }
    // The size stays that of what is written; only the blocks are set aside.
    if (const int error = size > 0 ? ReserveBlocks(Fd(handle_), size) : 0; error != 0) {
        // EFBIG (past the file system's largest file) is answered as no
        // room, though its cause says that removing files frees none.
        if (error == ENOSPC || error == EFBIG || error == EDQUOT) {
            failure_ = FailureOf(error);
            return ReserveResult::NoRoom;
        }
        if (error != EOPNOTSUPP && error != ENOSYS) {
            failure_ = FailureOf(error);
            return ReserveResult::Failed;
        }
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
            failure_ = errno == EPERM ? Failure{Cause::NoRoom, EPERM} : SystemFailure();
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
    // fstat of an open descriptor fails only on a medium gone, where every
    // step that follows fails with its own cause.
    return ::fstat(Fd(handle_), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

int64_t AtomicFile::ReadBack(void *data, size_t size, uint64_t offset)
{
    if (!synced_) {
        if (::fsync(Fd(handle_)) != 0) {
            failure_ = SystemFailure();
            return -1;
        }
        // With the pages dropped from the cache, the reads come from the
        // medium. Only advice: where pages stay, they are what was written.
        ::posix_fadvise(Fd(handle_), 0, 0, POSIX_FADV_DONTNEED);
        synced_ = true;
    }
    // Through a descriptor of its own: fusefat hands a file under one sector
    // back as zeros to the descriptor that wrote it, while a fresh open reads
    // what the medium holds.
    const int fd = temporary_.empty()
                       ? ::open(PathOfOpenFile(Fd(handle_)).c_str(), O_RDONLY | O_CLOEXEC)
                       : ::openat(Fd(folder_), temporary_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        failure_ = SystemFailure();
        return -1;
    }
    // Whatever another process put under the temporary's name is not read as ours.
    struct stat mine {}, opened {};
    if (::fstat(Fd(handle_), &mine) != 0 || ::fstat(fd, &opened) != 0) {
        failure_ = SystemFailure();
        ::close(fd);
        return -1;
    }
    if (mine.st_dev != opened.st_dev || mine.st_ino != opened.st_ino) {
        failure_ = Refusal();
        ::close(fd);
        return -1;
    }
    const int64_t n = ReadFull(fd, data, size, static_cast<off_t>(offset));
    if (n < 0)
        failure_ = SystemFailure();
    ::close(fd); // only read
    return n;
}

bool AtomicFile::TakeWaitingName()
{
    if (handle_ == kNone) {
        // Already failed, or done: the earlier step's cause stands.
        if (!failure_)
            failure_ = Refusal();
        return false;
    }
    if (waiting_)
        return true;
    const int fd = Fd(handle_);
    const int folder = Fd(folder_);
    GiveBackUnwritten(fd);
    if (!synced_ && ::fsync(fd) != 0) {
        failure_ = SystemFailure();
        Discard();
        return false;
    }
    synced_ = true;
    if (temporary_.empty()) {
        temporary_ = NameBeside(fd, folder, name_);
        if (temporary_.empty()) {
            failure_ = SystemFailure();
            Discard();
            return false;
        }
    }
    const std::string waiting = WaitingName(temporary_);
    if (::renameat(folder, temporary_.c_str(), folder, waiting.c_str()) != 0) {
        failure_ = SystemFailure();
        Discard();
        return false;
    }
    temporary_ = waiting;
    waiting_ = true;
    // The waiting name must be on the disk before the target can go.
    if (!SyncFolder(folder)) {
        failure_ = SystemFailure();
        Discard();
        return false;
    }
    return true;
}

bool AtomicFile::Commit(IfTargetExists ifExists)
{
    if (handle_ == kNone) {
        // Already failed, or done: the earlier step's cause stands.
        if (!failure_)
            failure_ = Refusal();
        return false;
    }
    const int fd = Fd(handle_);
    const int folder = Fd(folder_);
    // The data must be on the disk before the name is: a crash in between
    // would otherwise leave an empty or partial file under the target's name.
    if (!waiting_) {
        GiveBackUnwritten(fd);
        if (!synced_ && ::fsync(fd) != 0) {
            failure_ = SystemFailure();
            Discard();
            return false;
        }
    }
    TargetLease lease;
    if (refuseIfHeld_ && ifExists == IfTargetExists::Replace && !lease.Take(folder, name_)) {
        targetHeld_ = true;
        failure_ = Refusal();
        Discard();
        return false;
    }
    const bool placed = ifExists == IfTargetExists::Replace
                            ? ReplaceTarget(fd, folder, &temporary_, name_, lease, &targetHeld_, waiting_, &failure_)
                            : LinkAsNew(fd, folder, temporary_, name_, &failure_);
    lease.Drop();
    if (!placed) {
        // A waiting file may be the only complete copy once the target was
        // moved away: it stays, for the next writer to put in place.
        if (waiting_)
            temporary_.clear();
        Discard();
        return false;
    }
    // The lock goes with the close; the file now has its final name, and a
    // name of its own left from a link goes once it is closed. Its data was
    // flushed above, so the close has nothing left to report.
    ::close(fd);
    handle_ = kNone;
    // A name that stays is a leftover the next writer's clean-up removes.
    if (!temporary_.empty())
        ::unlinkat(folder, temporary_.c_str(), 0);
    temporary_.clear();
    // The new name is in place but may not be on the disk yet: the caller
    // must not take it as done, as a pulled medium could lose it.
    if (!SyncFolder(folder)) {
        failure_ = SystemFailure();
        return false;
    }
    return true;
}

void AtomicFile::Discard()
{
    // Closed before its name goes: a file system that keeps a file removed
    // while open under a hidden name would leave one no clean-up knows. What
    // is discarded is not wanted: a failed close or unlink loses nothing, and
    // a name that stays is a leftover the next writer's clean-up removes.
    if (handle_ != kNone) {
        ::close(Fd(handle_));
        handle_ = kNone;
    }
    if (!temporary_.empty()) {
        ::unlinkat(Fd(folder_), temporary_.c_str(), 0);
        temporary_.clear();
    }
    if (folder_ != kNone) {
        ::close(Fd(folder_));
        folder_ = kNone;
    }
}

} // namespace platform
