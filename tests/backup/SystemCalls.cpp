#include "SystemCalls.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <utility>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace system_calls {

namespace {

std::mutex lock;
bool recording = false;
std::vector<Event> events;
ReadBack readBack = ReadBack::True;
KillPoint killAt = KillPoint::None;
bool refuseUnnamed = false;
bool refuseLocks = false;
bool refuseReplacingRenames = false;
int folderSyncError = 0;
int accessListError = 0;
unsigned long long fakeFree = 0;
int clonesAsked = 0;
int pauseReady = -1;
int pauseGo = -1;
std::function<void(int, off_t)> onRead;
bool inReadHook = false;
bool corruptNextWrite = false;

template <typename F>
F Next(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

void Add(Event::Kind kind, const struct stat &st, const char *to)
{
    std::lock_guard<std::mutex> guard(lock);
    if (recording)
        events.push_back({kind, st.st_dev, st.st_ino, to ? to : ""});
}

} // namespace

void Record()
{
    std::lock_guard<std::mutex> guard(lock);
    events.clear();
    recording = true;
}

std::vector<Event> Stop()
{
    std::lock_guard<std::mutex> guard(lock);
    recording = false;
    return std::move(events);
}

void SetReadBack(ReadBack mode)
{
    readBack = mode;
}

void KillAt(KillPoint point)
{
    killAt = point;
}

Refusals::Refusals(bool unnamedFiles, bool locks, bool replacingRenames)
{
    refuseUnnamed = unnamedFiles;
    refuseLocks = locks;
    refuseReplacingRenames = replacingRenames;
}

Refusals::~Refusals()
{
    refuseUnnamed = false;
    refuseLocks = false;
    refuseReplacingRenames = false;
}

void FakeFreeSpace(unsigned long long bytes)
{
    fakeFree = bytes;
}

int ClonesAsked()
{
    return std::exchange(clonesAsked, 0);
}

void FailFolderSync(int error)
{
    folderSyncError = error;
}

void FailAccessList(int error)
{
    accessListError = error;
}

void PauseAtFirstWrite(int ready, int go)
{
    pauseReady = ready;
    pauseGo = go;
}

void OnRead(std::function<void(int fd, off_t position)> hook)
{
    std::lock_guard<std::mutex> guard(lock);
    onRead = std::move(hook);
}

void CorruptNextWrite()
{
    std::lock_guard<std::mutex> guard(lock);
    corruptNextWrite = true;
}

} // namespace system_calls

using namespace system_calls;

namespace {

template <typename Stat>
int FakedStatvfs(const char *name, int fd, Stat *fs)
{
    const auto next = Next<int (*)(int, Stat *)>(name);
    const int rc = next(fd, fs);
    if (rc == 0 && fakeFree != 0 && fs->f_frsize != 0)
        fs->f_bavail = fs->f_bfree = fakeFree / fs->f_frsize;
    return rc;
}

} // namespace

extern "C" {

int fsync(int fd)
{
    if (killAt == KillPoint::Sync)
        ::raise(SIGKILL);
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        Add(Event::Sync, st, nullptr);
    if (folderSyncError != 0 && S_ISDIR(st.st_mode)) {
        errno = folderSyncError;
        return -1;
    }
    static auto next = Next<int (*)(int)>("fsync");
    return next(fd);
}

int rename(const char *from, const char *to)
{
    struct stat st {};
    if (::lstat(from, &st) == 0)
        Add(Event::Rename, st, to);
    struct stat existing {};
    if (refuseReplacingRenames && ::lstat(to, &existing) == 0) {
        errno = EEXIST;
        return -1;
    }
    static auto next = Next<int (*)(const char *, const char *)>("rename");
    return next(from, to);
}

int unlink(const char *path)
{
    static auto next = Next<int (*)(const char *)>("unlink");
    const int rc = next(path);
    if (rc == 0 && killAt == KillPoint::AfterUnlink)
        ::raise(SIGKILL);
    return rc;
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    struct stat st {};
    if (::fstatat(fromDir, from, &st, (flags & AT_SYMLINK_FOLLOW) ? 0 : AT_SYMLINK_NOFOLLOW) == 0)
        Add(Event::Link, st, to);
    static auto next = Next<int (*)(int, const char *, int, const char *, int)>("linkat");
    return next(fromDir, from, toDir, to, flags);
}

ssize_t write(int fd, const void *data, size_t size)
{
    if (killAt == KillPoint::FirstWrite && fd > 2)
        ::raise(SIGKILL);
    static auto next = Next<ssize_t (*)(int, const void *, size_t)>("write");
    struct stat st {};
    if (pauseReady >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const int ready = pauseReady;
        pauseReady = -1;
        char byte = 1;
        if (next(ready, &byte, 1) != 1 || ::read(pauseGo, &byte, 1) != 1)
            ::_exit(99);
    }
    bool corrupt = false;
    if (size >= 4096 && fd > 2 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::lock_guard<std::mutex> guard(lock);
        corrupt = corruptNextWrite;
        corruptNextWrite = false;
    }
    if (corrupt) {
        std::vector<char> copy(static_cast<const char *>(data), static_cast<const char *>(data) + size);
        copy[size / 2] ^= 0x10;
        return next(fd, copy.data(), size);
    }
    return next(fd, data, size);
}

ssize_t read(int fd, void *data, size_t size)
{
    static auto next = Next<ssize_t (*)(int, void *, size_t)>("read");
    std::function<void(int, off_t)> hook;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!inReadHook)
            hook = onRead;
    }
    if (hook) {
        const off_t position = ::lseek(fd, 0, SEEK_CUR);
        {
            std::lock_guard<std::mutex> guard(lock);
            inReadHook = true;
        }
        hook(fd, position);
        std::lock_guard<std::mutex> guard(lock);
        inReadHook = false;
    }
    return next(fd, data, size);
}

namespace {

int Open(const char *name, const char *path, int flags, va_list args)
{
    const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
    if (refuseUnnamed && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    static auto next = Next<int (*)(const char *, int, ...)>("open");
    static auto next64 = Next<int (*)(const char *, int, ...)>("open64");
    return (std::strcmp(name, "open") == 0 ? next : next64)(path, flags, mode);
}

} // namespace

int open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = Open("open", path, flags, args);
    va_end(args);
    return fd;
}

int open64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = Open("open64", path, flags, args);
    va_end(args);
    return fd;
}

int fstatvfs(int fd, struct statvfs *fs)
{
    return FakedStatvfs("fstatvfs", fd, fs);
}

int fstatvfs64(int fd, struct statvfs64 *fs)
{
    return FakedStatvfs("fstatvfs64", fd, fs);
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    void *arg = va_arg(args, void *);
    va_end(args);
    if (request == FICLONE)
        ++clonesAsked;
    static auto next = Next<int (*)(int, unsigned long, ...)>("ioctl");
    return next(fd, request, arg);
}

int flock(int fd, int operation)
{
    if (refuseLocks) {
        errno = ENOLCK;
        return -1;
    }
    static auto next = Next<int (*)(int, int)>("flock");
    return next(fd, operation);
}

ssize_t pread(int fd, void *data, size_t size, off_t offset)
{
    static auto next = Next<ssize_t (*)(int, void *, size_t, off_t)>("pread");
    ssize_t n = next(fd, data, size, offset);
    if (n > 0 && readBack == ReadBack::OneByteChanged && offset == 0)
        static_cast<char *>(data)[n / 2] ^= 0x20;
    if (n > 0 && readBack == ReadBack::OneByteShort && static_cast<size_t>(n) < size)
        --n;
    return n;
}

int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags)
{
    if (accessListError != 0 && std::strcmp(name, "system.posix_acl_access") == 0) {
        errno = accessListError;
        return -1;
    }
    static auto next = Next<int (*)(int, const char *, const void *, size_t, int)>("fsetxattr");
    return next(fd, name, value, size, flags);
}
}
