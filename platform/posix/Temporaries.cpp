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
const std::string kWaiting = ".next";

enum class Shape { Foreign, Unmarked, Marked };

using Writer = Mark;

// Whether `name` is a temporary this library made for the target whose
// prefix is `prefix`: the prefix and eight letters and digits, then nothing
// (as written until writers marked their names) or the writer's mark, then
// for a waiting complete file its ending.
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

bool SameEntry(int fd, const std::string &path)
{
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino
           && named.st_dev == held.st_dev;
}

} // namespace

std::string TemporaryName(const std::string &target)
{
    return FolderToOpen(target) + TemporaryPrefix(NamePart(target)) + RandomSuffix() + WriterMark();
}

std::string WaitingName(const std::string &temporary)
{
    return temporary + kWaiting;
}

void RemoveStaleTemporaries(const std::string &target)
{
    const std::string folder = FolderToOpen(target);
    const std::string prefix = TemporaryPrefix(NamePart(target));
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        Writer writer;
        bool waiting = false;
        const Shape shape = ShapeOf(name, prefix, &writer, &waiting);
        if (shape == Shape::Foreign)
            continue;
        const std::string path = folder + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {};
        bool stale = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode);
        if (stale)
            stale = WriterGone(fd, shape, writer);
        if (stale && SameEntry(fd, path)) {
            struct stat existing {};
            // A waiting file is complete: where its writer died before it
            // took the target's name, it is the only copy, and takes it now.
            if (!waiting || ::lstat(target.c_str(), &existing) == 0)
                ::unlink(path.c_str());
            else if (errno == ENOENT && ::rename(path.c_str(), target.c_str()) == 0)
                SyncFolder(folder);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

int OpenNamed(const std::string &target, std::string *path)
{
    const std::string mark = WriterMark();
    const std::string base = FolderToOpen(target) + TemporaryPrefix(NamePart(target));
    for (int attempt = 0; attempt < 16; ++attempt) {
        *path = base + RandomSuffix() + mark;
        const int fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        int locked;
        while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        // A cleaner may have taken it between the create and the lock.
        if (!SameEntry(fd, *path)) {
            ::close(fd);
            continue;
        }
        // Where locks are refused the write goes on unlocked, if the name
        // carries the mark that keeps cleaners off it.
        const int error = errno;
        if (locked == 0 || (LocksRefused(error) && !mark.empty()))
            return fd;
        ::unlink(path->c_str());
        ::close(fd);
        errno = error;
        return -1;
    }
    errno = EEXIST;
    return -1;
}

} // namespace platform::posix
