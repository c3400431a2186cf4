#include "SystemCalls.h"

#include <dlfcn.h>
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

extern "C" {

int fsync(int fd)
{
    if (killAt == KillPoint::Sync)
        ::raise(SIGKILL);
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        Add(Event::Sync, st, nullptr);
    static auto next = Next<int (*)(int)>("fsync");
    return next(fd);
}

int rename(const char *from, const char *to)
{
    struct stat st {};
    if (::lstat(from, &st) == 0)
        Add(Event::Rename, st, to);
    static auto next = Next<int (*)(const char *, const char *)>("rename");
    return next(from, to);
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
}
