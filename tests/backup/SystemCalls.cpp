/*
 * Intercepts libc file calls inside the test process and forwards each one to the next definition
 * found through dlsym(RTLD_NEXT). Before forwarding, a call may record an event, fail with a
 * chosen errno, kill the process or alter the data. Tests set the shared switches through the
 * functions in system_calls (Record/Stop, KillAt, FailCall, Refusals, the hooks), and the exported
 * extern "C" wrappers read them on every call. The mutex guards the event list, the hooks, the
 * hook-reentry flags and the corruption flag; the other switches are plain globals read without
 * it. Events are kept only between Record and Stop.
 */
#include "SystemCalls.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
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

// Guards events, recording, the three hooks, inHook, inReadHook and corruptNextWrite; it is never
// held while a hook runs.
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
// -1 means no pause is wanted; otherwise these are the descriptors used to signal readiness and to
// wait for the go-ahead.
int pauseReady = -1;
int pauseGo = -1;
std::function<void(int, off_t)> onRead;
std::function<void(int, const char *)> onOpenAt;
std::function<void(int, const char *)> onRename;
// Set while onOpenAt or onRename runs, so calls made by that hook are not hooked again.
bool inHook = false;
bool inReadHook = false;
bool corruptNextWrite = false;
int killAfterRenames = 0;
int renamesDone = 0;
bool refuseMovesBetweenFolders = false;

// The single failure armed by FailCall; an empty name matches every path.
struct Failing {
    bool armed = false;
    Call call = Call::Open;
    int error = 0;
    std::string name;
} failing;

// True when path is name itself or ends in "/" followed by name; "a/b/c.txt" matches "c.txt", but
// "a/bc.txt" does not, because the character before is 'c'.
bool EndsWithName(const std::string &path, const std::string &name)
{
    return path == name
           || (path.size() > name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0
               && path[path.size() - name.size() - 1] == '/');
}

// Whether `call` on the path `path`, or on the open file `fd`, is to fail;
// errno is then set.
bool Fails(Call call, const char *path, int fd = -1)
{
    if (!failing.armed || failing.call != call)
        return false;
    if (!failing.name.empty()) {
        // Descriptor-based calls pass no path, so the file's path is read from /proc; if that
        // fails, named stays empty and cannot match the non-empty name.
        std::string named = path ? path : "";
        if (!path) {
            char target[4096];
            const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
            named.assign(target, n > 0 ? static_cast<size_t>(n) : 0);
        }
        if (!EndsWithName(named, failing.name))
            return false;
    }
    errno = failing.error;
    return true;
}

// Descriptors 0 to 2 never count, so standard input, output and error are never made to fail.
bool IsRegular(int fd)
{
    struct stat st {};
    return fd > 2 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Finds the definition that follows this one in lookup order; the wrappers cache it in a
// function-local static.
template <typename F>
F Next(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// A null target is stored as an empty string; nothing is kept unless Record has been called.
void Add(Event::Kind kind, const struct stat &st, const char *to, bool held = false)
{
    std::lock_guard<std::mutex> guard(lock);
    if (recording)
        events.push_back({kind, st.st_dev, st.st_ino, to ? to : "", held});
}

// `name` in the folder `dir` as a path, for the events.
std::string PathIn(int dir, const char *name)
{
    // Names relative to the working folder, and absolute names, are kept as given; otherwise the
    // folder's path from /proc is prefixed, falling back to the bare name if it cannot be read.
    if (dir == AT_FDCWD || name[0] == '/')
        return name;
    char folder[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(dir)).c_str(), folder, sizeof folder - 1);
    if (n <= 0)
        return name;
    return std::string(folder, static_cast<size_t>(n)) + "/" + name;
}

// Whether any descriptor of the process is open on the file `st`.
bool HeldOpen(const struct stat &st)
{
    // Scans every open descriptor, skipping "." and "..", the descriptor of this listing and any
    // folders.
    DIR *fds = ::opendir("/proc/self/fd");
    if (!fds)
        return false;
    bool held = false;
    const int own = ::dirfd(fds);
    while (const dirent *entry = ::readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        struct stat open {};
        if (entry->d_name[0] != '.' && fd != own && ::fstat(fd, &open) == 0 && open.st_dev == st.st_dev
            && open.st_ino == st.st_ino && (open.st_mode & S_IFMT) != S_IFDIR) {
            // O_PATH descriptors hold no open file on a FUSE file system.
            const int flags = ::fcntl(fd, F_GETFL);
            held |= flags >= 0 && (flags & O_PATH) == 0;
        }
    }
    ::closedir(fds);
    return held;
}

// Runs one of the hooks, never from inside another.
void RunHook(const std::function<void(int, const char *)> &hook, int dir, const char *name)
{
    // The hook is copied and inHook set under the lock, then run with the lock released, so the
    // hook can make wrapped calls that take the lock in Add without deadlocking.
    std::function<void(int, const char *)> copy;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (inHook || !hook)
            return;
        copy = hook;
        inHook = true;
    }
    copy(dir, name);
    std::lock_guard<std::mutex> guard(lock);
    inHook = false;
}

} // namespace

void Record()
{
    std::lock_guard<std::mutex> guard(lock);
    events.clear();
    recording = true;
}

// Turns recording off and moves the list out; Record clears whatever is left before the next run.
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

// A count of 0 disables this; otherwise the count-th successful rename after this call kills the
// process.
void KillAfterRenames(int count)
{
    killAfterRenames = count;
    renamesDone = 0;
}

void RefuseMovesBetweenFolders(bool refuse)
{
    refuseMovesBetweenFolders = refuse;
}

// The destructor sets all three refusals back to false, not to their earlier values.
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

// Returns the number of FICLONE requests since the last call and resets the count to 0.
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

void OnOpenAt(std::function<void(int folder, const char *name)> hook)
{
    std::lock_guard<std::mutex> guard(lock);
    onOpenAt = std::move(hook);
}

void OnRename(std::function<void(int folder, const char *to)> hook)
{
    std::lock_guard<std::mutex> guard(lock);
    onRename = std::move(hook);
}

void CorruptNextWrite()
{
    std::lock_guard<std::mutex> guard(lock);
    corruptNextWrite = true;
}

// Arms the failure for this object's lifetime; the destructor disarms any failure, not only this
// one.
FailCall::FailCall(Call call, int error, std::string name)
{
    failing = {true, call, error, std::move(name)};
}

FailCall::~FailCall()
{
    failing = {};
}

} // namespace system_calls

using namespace system_calls;

namespace {

// After a successful real call, reports fakeFree as both free and available blocks, rounding down:
// 1,000,000 bytes with an f_frsize of 4096 gives 244 blocks. A zero f_frsize is skipped to avoid
// dividing by it.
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

// The kill comes before anything else, so the sync never reaches the file system.
int fsync(int fd)
{
    if (killAt == KillPoint::Sync)
        ::raise(SIGKILL);
    struct stat st {};
    // An event is recorded for any descriptor fstat accepts, folders included; if fstat fails, st
    // stays zeroed and neither check below applies.
    if (::fstat(fd, &st) == 0)
        Add(Event::Sync, st, nullptr);
    if (folderSyncError != 0 && S_ISDIR(st.st_mode)) {
        errno = folderSyncError;
        return -1;
    }
    if (S_ISREG(st.st_mode) && Fails(Call::Sync, nullptr, fd))
        return -1;
    static auto next = Next<int (*)(int)>("fsync");
    return next(fd);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned flags)
{
    // The hook runs before anything else, even when the rename is then made to fail.
    RunHook(onRename, toDir, to);
    if (Fails(Call::Rename, to))
        return -1;
    struct stat st {};
    // The event is recorded before the refusal checks, so refused renames still show up in the
    // events.
    if (::fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW) == 0)
        Add(Event::Rename, st, PathIn(toDir, to).c_str());
    struct stat existing {};
    // With refusal on, any flag (exchange or no-replace) gives EINVAL, and an existing target
    // gives EEXIST.
    if (refuseReplacingRenames && (flags != 0 || ::fstatat(toDir, to, &existing, AT_SYMLINK_NOFOLLOW) == 0)) {
        // Such a file system exchanges no names either.
        errno = flags != 0 ? EINVAL : EEXIST;
        return -1;
    }
    struct stat a {}, b {};
    // Folders count as the same when they share device and inode; AT_FDCWD on only one side fails
    // fstat and counts as different.
    const bool sameFolder = fromDir == toDir
                            || (::fstat(fromDir, &a) == 0 && ::fstat(toDir, &b) == 0 && a.st_dev == b.st_dev
                                && a.st_ino == b.st_ino);
    if (refuseMovesBetweenFolders && !sameFolder) {
        errno = EXDEV;
        return -1;
    }
    static auto next = Next<int (*)(int, const char *, int, const char *, unsigned)>("renameat2");
    const int rc = next(fromDir, from, toDir, to, flags);
    // Only successful renames are counted toward the kill.
    if (rc == 0 && killAfterRenames > 0 && ++renamesDone == killAfterRenames)
        ::raise(SIGKILL);
    return rc;
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    // Routed through renameat2 so every hook, failure and refusal applies.
    return renameat2(fromDir, from, toDir, to, 0);
}

int rename(const char *from, const char *to)
{
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int unlinkat(int dir, const char *path, int flags)
{
    struct stat st {};
    // Only regular files are recorded, and the held-open check runs before the unlink, while the
    // name still resolves.
    if (::fstatat(dir, path, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        Add(Event::Unlink, st, nullptr, HeldOpen(st));
    static auto next = Next<int (*)(int, const char *, int)>("unlinkat");
    const int rc = next(dir, path, flags);
    // The kill follows a successful unlink, so the name is already gone.
    if (rc == 0 && killAt == KillPoint::AfterUnlink)
        ::raise(SIGKILL);
    return rc;
}

int unlink(const char *path)
{
    return unlinkat(AT_FDCWD, path, 0);
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    struct stat st {};
    // Symlinks are followed only when AT_SYMLINK_FOLLOW asks for it; the target name is recorded
    // as given, not resolved as renames are.
    if (::fstatat(fromDir, from, &st, (flags & AT_SYMLINK_FOLLOW) ? 0 : AT_SYMLINK_NOFOLLOW) == 0)
        Add(Event::Link, st, to);
    static auto next = Next<int (*)(int, const char *, int, const char *, int)>("linkat");
    return next(fromDir, from, toDir, to, flags);
}

ssize_t write(int fd, const void *data, size_t size)
{
    // Kills on the first write to any descriptor above 2, regular file or not.
    if (killAt == KillPoint::FirstWrite && fd > 2)
        ::raise(SIGKILL);
    static auto next = Next<ssize_t (*)(int, const void *, size_t)>("write");
    if (IsRegular(fd) && Fails(Call::Write, nullptr, fd))
        return -1;
    struct stat st {};
    if (pauseReady >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // pauseReady is cleared before signalling, so only the first write to a regular file
        // pauses.
        const int ready = pauseReady;
        pauseReady = -1;
        char byte = 1;
        // The ready byte goes through the real write so this wrapper is not entered again; if
        // either signal fails, the process exits with 99.
        if (next(ready, &byte, 1) != 1 || ::read(pauseGo, &byte, 1) != 1)
            ::_exit(99);
    }
    bool corrupt = false;
    // Only writes of at least 4096 bytes to regular files consume the corruption flag.
    if (size >= 4096 && fd > 2 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::lock_guard<std::mutex> guard(lock);
        corrupt = corruptNextWrite;
        corruptNextWrite = false;
    }
    if (corrupt) {
        // A copy is altered so the caller's buffer stays intact; with 8192 bytes, bit 0x10 of byte
        // 4096 is flipped.
        std::vector<char> copy(static_cast<const char *>(data), static_cast<const char *>(data) + size);
        copy[size / 2] ^= 0x10;
        return next(fd, copy.data(), size);
    }
    return next(fd, data, size);
}

ssize_t read(int fd, void *data, size_t size)
{
    static auto next = Next<ssize_t (*)(int, void *, size_t)>("read");
    if (IsRegular(fd) && Fails(Call::Read, nullptr, fd))
        return -1;
    std::function<void(int, off_t)> hook;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!inReadHook)
            hook = onRead;
    }
    if (hook) {
        // The hook is given the offset before the read; on a descriptor that cannot seek, lseek
        // returns -1.
        const off_t position = ::lseek(fd, 0, SEEK_CUR);
        {
            std::lock_guard<std::mutex> guard(lock);
            // Reads made by the hook itself skip the hook while this is set.
            inReadHook = true;
        }
        hook(fd, position);
        std::lock_guard<std::mutex> guard(lock);
        inReadHook = false;
    }
    return next(fd, data, size);
}

namespace {

// Whether an open with `flags` of `path` is to fail.
bool OpenFails(const char *path, int flags)
{
    // O_TMPFILE includes the O_DIRECTORY bits, so it is tested by equality; creations are checked
    // as Create, and path-only or folder opens are never failed as Open.
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
        return Fails(Call::Create, path);
    return (flags & (O_PATH | O_DIRECTORY)) == 0 && Fails(Call::Open, path);
}

int Open(const char *name, const char *path, int flags, va_list args)
{
    // The mode is read from the variadic list only when the flags call for one; otherwise 0 is
    // passed on.
    const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
    if (OpenFails(path, flags))
        return -1;
    if (refuseUnnamed && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    static auto next = Next<int (*)(const char *, int, ...)>("open");
    static auto next64 = Next<int (*)(const char *, int, ...)>("open64");
    // Forwards to the real function that matches the name the caller used.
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

namespace {

int OpenAt(const char *name, int dir, const char *path, int flags, va_list args)
{
    const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
    // Unlike Open, the hook runs before the failure checks.
    RunHook(onOpenAt, dir, path);
    if (OpenFails(path, flags))
        return -1;
    if (refuseUnnamed && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    static auto next = Next<int (*)(int, const char *, int, ...)>("openat");
    static auto next64 = Next<int (*)(int, const char *, int, ...)>("openat64");
    return (std::strcmp(name, "openat") == 0 ? next : next64)(dir, path, flags, mode);
}

} // namespace

int openat(int dir, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = OpenAt("openat", dir, path, flags, args);
    va_end(args);
    return fd;
}

int openat64(int dir, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = OpenAt("openat64", dir, path, flags, args);
    va_end(args);
    return fd;
}

// Where a fortified build cannot tell the flags at compile time.
int __openat_2(int dir, const char *path, int flags)
{
    return openat(dir, path, flags);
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
    // The single optional argument is read as a pointer and passed on unchanged.
    void *arg = va_arg(args, void *);
    va_end(args);
    // Requests are counted whether or not the clone then succeeds.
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
    if (IsRegular(fd) && Fails(Call::ReadAt, nullptr, fd))
        return -1;
    ssize_t n = next(fd, data, size, offset);
    // Only reads from offset 0 are altered: with 10 bytes read, bit 0x20 of byte 5 is flipped.
    if (n > 0 && readBack == ReadBack::OneByteChanged && offset == 0)
        static_cast<char *>(data)[n / 2] ^= 0x20;
    // Only reads that were already short, such as at end of file, lose one byte from the reported
    // length.
    if (n > 0 && readBack == ReadBack::OneByteShort && static_cast<size_t>(n) < size)
        --n;
    return n;
}

int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags)
{
    // Only the access ACL attribute is refused; every other attribute is set normally.
    if (accessListError != 0 && std::strcmp(name, "system.posix_acl_access") == 0) {
        errno = accessListError;
        return -1;
    }
    static auto next = Next<int (*)(int, const char *, const void *, size_t, int)>("fsetxattr");
    return next(fd, name, value, size, flags);
}

int fallocate(int fd, int mode, off_t offset, off_t length)
{
    // The descriptor's path is resolved through /proc for the name match, whatever kind of file it
    // is.
    if (Fails(Call::Reserve, nullptr, fd))
        return -1;
    static auto next = Next<int (*)(int, int, off_t, off_t)>("fallocate");
    return next(fd, mode, offset, length);
}

int mkdirat(int dir, const char *path, mode_t mode)
{
    // The name is matched against the path as given, without resolving the folder.
    if (Fails(Call::MakeFolder, path))
        return -1;
    static auto next = Next<int (*)(int, const char *, mode_t)>("mkdirat");
    return next(dir, path, mode);
}

int mkdir(const char *path, mode_t mode)
{
    return mkdirat(AT_FDCWD, path, mode);
}
}
