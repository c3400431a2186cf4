#include "File.h"
#include "FileCommon.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace platform {

using detail::RandomSuffix;
using detail::TemporaryPrefix;

namespace {

int Fd(intptr_t handle)
{
    return static_cast<int>(handle);
}

// The folder part of `path` for the system, with its separator ("./" for a bare name).
std::string FolderPart(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string NamePart(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SyncFolder(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Removes the temporaries of `target` that no living writer holds: a writer
// keeps an exclusive lock on its temporary until it is done with it.
void RemoveStaleTemporaries(const std::string &target)
{
    const std::string folder = FolderPart(target);
    const std::string prefix = TemporaryPrefix(NamePart(target));
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string path = folder + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

// An unnamed file in `folder`, or -1 where the file system cannot make one.
// Naming it later goes through /proc, so without /proc it is not used.
int OpenUnnamed(const std::string &folder)
{
#ifdef O_TMPFILE
    if (::access("/proc/self/fd", X_OK) != 0)
        return -1;
    return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#else
    (void)folder;
    return -1;
#endif
}

// A named temporary of `target`, created 0600 and locked; -1 on failure.
int OpenNamed(const std::string &target, std::string *path)
{
    const std::string base = FolderPart(target) + TemporaryPrefix(NamePart(target));
    for (int attempt = 0; attempt < 16; ++attempt) {
        *path = base + RandomSuffix();
        const int fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // A cleaner may have taken it between the create and the lock.
        struct stat held {}, named {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::lstat(path->c_str(), &named) == 0
            && held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Gives the new file the attributes of the file it replaces, as far as the
// process may: the group and owner first, since a change of owner clears
// the set-id bits that the mode then puts back.
void KeepAttributes(int fd, const struct stat &existing)
{
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0)
        (void)!::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
    ::fchmod(fd, existing.st_mode & 07777);
}

// Reads up to `size` bytes, at `offset` or, when it is negative, at the
// file's position; short only at the end. -1 on error.
int64_t ReadFull(int fd, void *data, size_t size, off_t offset)
{
    char *p = static_cast<char *>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = offset < 0 ? ::read(fd, p + done, size - done)
                                     : ::pread(fd, p + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

} // namespace

PathKind KindOf(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return PathKind::Missing;
    return S_ISREG(st.st_mode) ? PathKind::Regular : PathKind::Other;
}

// ---- InputFile ----

void InputFile::Close()
{
    if (handle_ != kNone)
        ::close(Fd(handle_));
    handle_ = kNone;
}

OpenResult InputFile::Open(const std::string &path, bool followLinks, bool)
{
    Close();
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0)
        return errno == ELOOP && !followLinks ? OpenResult::NotRegular : OpenResult::Missing;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return OpenResult::NotRegular;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    handle_ = fd;
    path_ = path;
    return OpenResult::Ok;
}

int64_t InputFile::Read(void *data, size_t size)
{
    return ReadFull(Fd(handle_), data, size, -1);
}

int64_t InputFile::ReadAt(void *data, size_t size, uint64_t offset)
{
    return ReadFull(Fd(handle_), data, size, static_cast<off_t>(offset));
}

FileStamp InputFile::Stamp() const
{
    struct stat st {};
    if (::fstat(Fd(handle_), &st) != 0)
        return {};
    auto ns = [](const timespec &t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return {static_cast<uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

unsigned InputFile::Permissions() const
{
    struct stat st {};
    return ::fstat(Fd(handle_), &st) == 0 ? st.st_mode & 07777 : 0600;
}

bool InputFile::IsSameFile(const std::string &path) const
{
    struct stat mine {}, other {};
    return ::fstat(Fd(handle_), &mine) == 0 && ::stat(path.c_str(), &other) == 0 && mine.st_dev == other.st_dev
           && mine.st_ino == other.st_ino;
}

InputFile InputFile::Clone() const
{
    InputFile clone;
#ifdef FICLONE
    // Beside the file first: a clone must stay on the same file system.
    std::vector<std::string> folders{FolderPart(path_)};
    if (const char *tmp = std::getenv("TMPDIR"); tmp && *tmp)
        folders.emplace_back(tmp);
    folders.emplace_back("/tmp");
    for (const std::string &folder : folders) {
        const int fd = OpenUnnamed(folder);
        if (fd < 0)
            continue;
        if (::ioctl(fd, FICLONE, Fd(handle_)) == 0) {
            clone.handle_ = fd;
            clone.path_ = path_;
            return clone;
        }
        ::close(fd);
    }
#endif
    return clone;
}

// ---- AtomicFile ----

AtomicFile::AtomicFile(const std::string &target, unsigned permissions, bool keepAttributes) : target_(target)
{
    if (target.empty() || target.back() == '/')
        return;
    RemoveStaleTemporaries(target);
    int fd = OpenUnnamed(FolderPart(target));
    if (fd >= 0)
        ::flock(fd, LOCK_EX);
    else
        fd = OpenNamed(target, &temporary_);
    if (fd < 0)
        return;
    handle_ = fd;
    struct stat existing {};
    // The file was made owner-only; where the file system keeps no
    // permissions (FAT) it stays as the mount makes it.
    if (keepAttributes && ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        KeepAttributes(fd, existing);
    else
        ::fchmod(fd, permissions);
}

AtomicFile::ReserveResult AtomicFile::Reserve(uint64_t size)
{
    struct statvfs fs {};
    // A file system that reports no blocks at all (some FUSE ones) tells nothing.
    if (::fstatvfs(Fd(handle_), &fs) == 0 && fs.f_blocks > 0
        && static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < size)
        return ReserveResult::NoRoom;
    // The size stays that of what is written; only the blocks are set aside.
    if (size > 0 && ::fallocate(Fd(handle_), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0) {
        if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)
            return ReserveResult::NoRoom;
        if (errno != EOPNOTSUPP && errno != ENOSYS)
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
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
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
    return ReadFull(Fd(handle_), data, size, static_cast<off_t>(offset));
}

bool AtomicFile::Commit(bool replace)
{
    if (handle_ == kNone)
        return false;
    const int fd = Fd(handle_);
    // Blocks set aside beyond what was written are given back.
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        (void)!::ftruncate(fd, st.st_size);
    // The data must be on the disk before the name is: a crash in between
    // would otherwise leave an empty or partial file under the target's name.
    if (!synced_ && ::fsync(fd) != 0) {
        Discard();
        return false;
    }
    if (temporary_.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (!replace) {
            // linkat refuses an existing target, so nothing that appeared meanwhile is replaced.
            const bool ok = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0;
            Discard();
            if (ok)
                SyncFolder(FolderPart(target_));
            return ok;
        }
        // A name of our own first, then the rename: rename is the one step
        // that replaces the target at once.
        const std::string base = FolderPart(target_) + TemporaryPrefix(NamePart(target_));
        for (int attempt = 0; attempt < 16 && temporary_.empty(); ++attempt) {
            const std::string name = base + RandomSuffix();
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                temporary_ = name;
            else if (errno != EEXIST)
                break;
        }
        if (temporary_.empty()) {
            Discard();
            return false;
        }
    }
    int rc;
    if (replace) {
        rc = ::rename(temporary_.c_str(), target_.c_str());
    } else {
        rc = ::link(temporary_.c_str(), target_.c_str());
        if (rc == 0)
            ::unlink(temporary_.c_str());
    }
    if (rc != 0) {
        Discard();
        return false;
    }
    temporary_.clear();
    // The lock goes with the close; the file now has its final name.
    ::close(fd);
    handle_ = kNone;
    SyncFolder(FolderPart(target_));
    return true;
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
