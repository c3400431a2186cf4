// The named temporaries a write goes through, and the removal of what a
// writer that died left.
//
// A writer locks its temporary, and on a file system of this machine a
// cleaner removes the ones it can lock. Where the file system refuses locks
// (NFS without a lock manager, some FUSE ones) or other machines write it
// too, the name decides instead: it carries the machine, this boot, the
// writer's PID namespace, process id and the time that process started, so a
// cleaner can tell whether the writer still runs, or that it cannot tell.
#include "FileCommon.h"
#include "FileSupport.h"
#include "Kernel.h"
#include "WriterMarks.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::posix {

using detail::HasGeneratedStart;
using detail::RandomSuffix;
using detail::TemporaryPrefix;

namespace {

// This process's mark, or "" where the system tells too little.
Mark Here()
{
    const long long pid = ::getpid();
    return {BootMark(), pid, StartOf(pid), MachineMark(), PidNamespace()};
}

std::string WriterMark()
{
    const Mark here = Here();
    if (here.boot.empty() || here.start <= 0 || here.machine.empty() || here.pidNamespace == 0)
        return {};
    return FormatMark(here);
}

// Ends the name of a complete temporary that waits for the target's name.
const std::string kWaiting = detail::kWaitingEnding;

enum class Shape { Foreign, Unmarked, Marked };

using Writer = Mark;

// Whether `name` is a temporary this library made for the target whose
// prefix is `prefix`: the prefix and eight letters and digits, then nothing
// (a writer that relies on its lock alone) or the writer's mark, then for a
// waiting complete file its ending.
Shape ShapeOf(const std::string &name, const std::string &prefix, Writer *writer, bool *waiting)
{
    std::string rest;
    if (!HasGeneratedStart(name, prefix, &rest))
        return Shape::Foreign;
    *waiting = rest.size() >= kWaiting.size()
               && rest.compare(rest.size() - kWaiting.size(), kWaiting.size(), kWaiting) == 0;
    if (*waiting)
        rest.erase(rest.size() - kWaiting.size());
    if (rest.empty())
        return Shape::Unmarked;
    if (!ParseMark(rest, writer))
        return Shape::Foreign;
    return Shape::Marked;
}

bool LocksRefused(int error)
{
    return error != EWOULDBLOCK && error != EINTR;
}

// Whether the writer of the temporary open as `fd` is gone: its lock taken,
// its mark read.
bool WriterGone(int fd, Shape shape, const Writer &writer)
{
    Leftover leftover;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        leftover.lock = Lock::Taken;
    else
        leftover.lock = LocksRefused(errno) ? Lock::Refused : Lock::Held;
    leftover.network = SharedWithOtherMachines(fd);
    if (shape == Shape::Marked) {
        leftover.mark = &writer;
        const long long start = StartOf(writer.pid);
        leftover.writer = start < 0 ? Process::Unknown : start == writer.start ? Process::Runs : Process::Gone;
    }
    return WriterGone(leftover, Here());
}

} // namespace

std::string TemporaryName(const std::string &name)
{
    return TemporaryPrefix(name) + RandomSuffix() + WriterMark();
}

std::string WaitingName(const std::string &temporary)
{
    return temporary + kWaiting;
}

// A clean-up: whatever fails here leaves a leftover where it was, for the
// next writer's clean-up, and the write itself goes on.
void RemoveStaleTemporaries(int folder, const std::string &target)
{
    const std::string prefix = TemporaryPrefix(target);
    // Listed, and flushed, through a descriptor of the same folder that reads.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        Writer writer;
        bool waiting = false;
        const Shape shape = ShapeOf(name, prefix, &writer, &waiting);
        if (shape == Shape::Foreign)
            continue;
        int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {};
        bool stale = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode);
        if (stale)
            stale = WriterGone(fd, shape, writer);
        if (stale && IsEntry(fd, folder, name)) {
            struct stat existing {};
            // A waiting file is complete: where its writer died before it
            // took the target's name, it is the only copy, and takes it now.
            if (!waiting || ::fstatat(folder, target.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
                // Closed first: its writer is gone, and no writer takes a
                // name again once it has let go of it.
                ::close(fd);
                fd = -1;
                ::unlinkat(folder, name.c_str(), 0);
            } else if (errno == ENOENT && ::renameat(folder, name.c_str(), folder, target.c_str()) == 0) {
                // Unflushed, the rename may be lost in a crash: the waiting
                // file then stays, and this is done again.
                SyncFolder(listing);
            }
        }
        if (fd >= 0)
            ::close(fd);
    }
    // A listing cut short by an error leaves the rest for the next writer.
    ::closedir(dir);
}

int OpenNamed(int folder, const std::string &target, std::string *temporary)
{
    const std::string mark = WriterMark();
    const std::string base = TemporaryPrefix(target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        *temporary = base + RandomSuffix() + mark;
        const int fd = ::openat(folder, temporary->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        int locked;
        while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        const int error = errno;
        // A cleaner may have taken it between the create and the lock.
        if (!IsEntry(fd, folder, *temporary)) {
            ::close(fd);
            continue;
        }
        // Where locks are refused the write goes on unlocked, if the name
        // carries the mark that keeps cleaners off it.
        if (locked == 0 || (LocksRefused(error) && !mark.empty()))
            return fd;
        ::close(fd);
        // Never written: where it stays, the next writer's clean-up takes it.
        ::unlinkat(folder, temporary->c_str(), 0);
        errno = error;
        return -1;
    }
    errno = EEXIST;
    return -1;
}

} // namespace platform::posix
