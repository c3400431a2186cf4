#include "File.h"
#include "FileSupport.h"
#include "Kernel.h"
#include "MediumFolder.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace platform {

using posix::Fd;
using posix::FolderToOpen;
using posix::OpenUnnamed;
using posix::ReadFull;

namespace {

// What `path` names, looked at through a descriptor (posix::OpenToLookAt).
bool LookAt(const std::string &path, bool followLast, struct stat *st)
{
    const int fd = posix::OpenToLookAt(path, followLast);
    if (fd < 0)
        return false;
    const bool ok = ::fstat(fd, st) == 0;
    ::close(fd); // opened only to be looked at
    return ok;
}

bool SameFile(int fd, const struct stat &other)
{
    struct stat mine {};
    return ::fstat(fd, &mine) == 0 && mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

} // namespace

PathKind KindOf(const std::string &path)
{
    struct stat st {};
    // A link a privileged process may not follow is no file of its: as an
    // output, it is replaced. Any other failure to look (a folder that may
    // not be searched, EIO) meets the write that follows, which then fails
    // with its own cause.
    if (!LookAt(path, true, &st))
        return PathKind::Missing;
    return S_ISREG(st.st_mode) ? PathKind::Regular : PathKind::Other;
}

bool FreeSpace(const std::string &path, uint64_t *bytes)
{
    int folder = -1;
    std::string name;
    // Unknown where the folder cannot be reached: the write there fails on its own.
    if (posix::OpenParent(path, &folder, &name) != posix::Resolved::Ok)
        return false;
    struct statvfs fs {};
    const bool known = ::fstatvfs(folder, &fs) == 0 && fs.f_blocks != 0;
    ::close(folder);
    if (known)
        *bytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    return known;
}

uint64_t SpaceTaken(const std::string &path)
{
    struct stat st {};
    // Nothing to count where it cannot be looked at: the figure only helps
    // guess the room a replacement will find.
    if (!LookAt(path, false, &st) || !S_ISREG(st.st_mode))
        return 0;
    // Debian 13's fusefat reports no blocks for any file; FAT keeps no
    // holes, so there a file takes its size.
    if (st.st_blocks == 0)
        return static_cast<uint64_t>(st.st_size);
    return static_cast<uint64_t>(st.st_blocks) * 512;
}

bool InUse(const std::string &path)
{
    int folder = -1;
    std::string name;
    // Where the folder, or the file (EACCES), cannot be reached, nothing can
    // be told; a write there then fails on its own or goes on as it would
    // where the system cannot tell.
    if (posix::OpenParent(path, &folder, &name) != posix::Resolved::Ok)
        return false;
    // Non-blocking: a lease another program holds makes the open fail at once.
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int openError = errno;
    ::close(folder);
    if (fd < 0)
        return openError == EWOULDBLOCK;
    // A write lease is granted only while no one else has the file open.
    // Elsewhere (no leases on the file system, a file the process does not
    // own) nothing can be told.
    const int error = posix::TryWriteLease(fd);
    ::close(fd);
    return error == EAGAIN || error == EBUSY;
}

void InputFile::Close()
{
    // Only read: its close can lose nothing.
    if (handle_ != kNone)
        ::close(Fd(handle_));
    handle_ = kNone;
}

namespace {

// Keeps the descriptor `fd`, opened without blocking, only where it is a
// regular file, and then makes its reads wait and go in order; closes it
// otherwise, with the failure.
Failure KeepIfRegular(int fd)
{
    struct stat st {};
    if (const bool looked = ::fstat(fd, &st) == 0; !looked || !S_ISREG(st.st_mode)) {
        const Failure failure = looked ? Refusal() : SystemFailure();
        ::close(fd);
        return failure;
    }
    // Reads of a regular file never heed O_NONBLOCK: clearing it only keeps
    // them as they would be anyway, so a failure here changes nothing.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); // only a hint
    return {};
}

// NotRegular for a link where links are refused (ELOOP), Unreadable otherwise.
OpenResult OpenFailed(int error, bool linkRefused, Failure *failure)
{
    if (linkRefused && error == ELOOP) {
        *failure = Refusal();
        return OpenResult::NotRegular;
    }
    *failure = FailureOf(error);
    return OpenResult::Unreadable;
}

} // namespace

OpenResult InputFile::Open(const std::string &path, Links links, Writers)
{
    const bool followLinks = links == Links::Follow;
    Close();
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW);
    int fd = -1;
    if (posix::Privileged()) {
        // The folders, and with links followed the last name too, are walked
        // by the rule; what is opened must be what the walk looked at.
        posix::TrustedEntry entry;
        posix::Resolved resolved;
        if (followLinks) {
            resolved = posix::ResolveTrusted(path, &entry);
        } else {
            resolved = posix::OpenParent(path, &entry.folder, &entry.name);
            if (resolved == posix::Resolved::Ok) {
                entry.entry = ::openat(entry.folder, entry.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
                if (entry.entry < 0) {
                    const int error = errno;
                    ::close(entry.folder);
                    return OpenFailed(error, true, &failure_);
                }
            }
        }
        switch (resolved) {
        case posix::Resolved::Ok: {
            struct stat looked {};
            // Where it cannot be looked at, errno is fstat's.
            const bool known = entry.entry >= 0 && ::fstat(entry.entry, &looked) == 0;
            if (entry.entry < 0)
                errno = ENOENT;
            else if (known && S_ISLNK(looked.st_mode))
                errno = ELOOP; // a link at the last name, where links are refused
            else if (known)
                fd = ::openat(entry.folder, entry.name.c_str(), flags | O_NOFOLLOW);
            const int error = errno;
            ::close(entry.folder);
            if (entry.entry >= 0)
                ::close(entry.entry);
            if (fd >= 0 && !SameFile(fd, looked)) {
                ::close(fd);
                failure_ = Refusal();
                return OpenResult::Untrusted;
            }
            if (fd < 0 && error == ELOOP) {
                failure_ = Refusal();
                return followLinks ? OpenResult::Untrusted : OpenResult::NotRegular;
            }
            errno = error;
            break;
        }
        case posix::Resolved::Failed:
            break;
        case posix::Resolved::Refused:
            failure_ = Refusal();
            return OpenResult::Untrusted;
        }
    } else {
        fd = ::open(path.c_str(), flags);
    }
    if (fd < 0)
        return OpenFailed(errno, !followLinks, &failure_);
    if ((failure_ = KeepIfRegular(fd)))
        return OpenResult::NotRegular;
    handle_ = fd;
    path_ = path;
    return OpenResult::Ok;
}

OpenResult InputFile::Open(const MediumFolder &folder, const std::string &name)
{
    Close();
    if (folder.top_ == kNone) {
        failure_ = folder.failure_ ? folder.failure_ : Refusal();
        return OpenResult::Unreadable;
    }
    if (name.empty() || name.find('/') != std::string::npos) {
        failure_ = Refusal();
        return OpenResult::Unreadable;
    }
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::openat(Fd(folder.top_), name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return OpenFailed(errno, true, &failure_);
    if ((failure_ = KeepIfRegular(fd)))
        return OpenResult::NotRegular;
    handle_ = fd;
    path_ = folder.PathOf(Place::Top, name);
    return OpenResult::Ok;
}

int64_t InputFile::Read(void *data, size_t size)
{
    const int64_t n = ReadFull(Fd(handle_), data, size, -1);
    if (n < 0)
        failure_ = SystemFailure();
    return n;
}

int64_t InputFile::ReadAt(void *data, size_t size, uint64_t offset)
{
    const int64_t n = ReadFull(Fd(handle_), data, size, static_cast<off_t>(offset));
    if (n < 0)
        failure_ = SystemFailure();
    return n;
}

FileStamp InputFile::Stamp() const
{
    struct stat st {};
    // fstat of an open descriptor fails only on a medium gone (EIO), where
    // the reads that follow fail with their own cause.
    if (::fstat(Fd(handle_), &st) != 0)
        return {};
    auto ns = [](const timespec &t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return {static_cast<uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

unsigned InputFile::Permissions() const
{
    struct stat st {};
    // Owner-only where it cannot be told: never wider than the file's own.
    return ::fstat(Fd(handle_), &st) == 0 ? st.st_mode & 07777 : 0600;
}

bool InputFile::IsSameFile(const std::string &path) const
{
    struct stat other {};
    // What cannot be looked at is not taken for this file: a write there
    // goes through a temporary, and this file's descriptor keeps reading it.
    return LookAt(path, true, &other) && SameFile(Fd(handle_), other);
}

namespace {

// A clone shares its blocks until the file is rewritten; from then on each
// page the database writes takes new room, up to a whole copy. Where the
// free space could not hold that, the clone could make the database's own
// writes fail, so none is taken. Btrfs' figure is an estimate: a margin.
bool RoomForACopy(int fd, uint64_t size)
{
    struct statvfs fs {};
    if (::fstatvfs(fd, &fs) != 0 || fs.f_blocks == 0)
        return false;
    const uint64_t margin = std::max<uint64_t>(size / 4, 64ull << 20);
    return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize >= size + margin;
}

} // namespace

InputFile InputFile::Clone() const
{
    InputFile clone;
    // Why no clone was taken, from the last place tried.
    clone.failure_ = Refusal();
    // Beside the file first: a clone must stay on the same file system.
    std::vector<std::string> folders{FolderToOpen(path_)};
    // A set-id caller takes no folder from its caller's environment.
    if (const char *tmp = ::secure_getenv("TMPDIR"); tmp && *tmp)
        folders.emplace_back(tmp);
    folders.emplace_back("/tmp");
    for (const std::string &path : folders) {
        int folder = -1;
        if (const posix::Resolved r = posix::OpenFolder(path, &folder); r != posix::Resolved::Ok) {
            clone.failure_ = r == posix::Resolved::Refused ? Refusal() : SystemFailure();
            continue;
        }
        const int fd = OpenUnnamed(folder);
        const Failure unnamed = fd < 0 ? SystemFailure() : Failure{};
        ::close(folder);
        if (fd < 0) {
            clone.failure_ = unnamed;
            continue;
        }
        if (!RoomForACopy(fd, Stamp().size))
            clone.failure_ = Refusal();
        else if (posix::CloneInto(fd, Fd(handle_))) {
            clone.handle_ = fd;
            clone.path_ = path_;
            clone.failure_ = {};
            return clone;
        } else
            clone.failure_ = SystemFailure();
        ::close(fd); // unnamed and unwritten: it goes with its close
    }
    return clone;
}

} // namespace platform
