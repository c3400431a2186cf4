#include "MediumFolder.h"
#include "FileCommon.h"
#include "FileSupport.h"
#include "Kernel.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace platform {

using namespace posix;

namespace {

constexpr int kNone = -1;

MediumEntry EntryOf(const std::string &name, const struct stat &st)
{
    MediumEntry e;
    e.name = name;
    e.regular = S_ISREG(st.st_mode);
    e.link = S_ISLNK(st.st_mode);
    e.size = static_cast<uint64_t>(st.st_size);
    e.space = static_cast<uint64_t>(st.st_blocks) * 512;
    e.modified = st.st_mtim.tv_sec;
    return e;
}

// A regular file `name` in `folder`, opened for reading without following a
// link; kNone with the failure otherwise.
int OpenRegular(int folder, const std::string &name, Failure *failure)
{
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *failure = errno == ELOOP ? Refusal() : SystemFailure();
        return kNone;
    }
    struct stat st {};
    if (const bool looked = ::fstat(fd, &st) == 0; !looked || !S_ISREG(st.st_mode)) {
        *failure = looked ? Refusal() : SystemFailure();
        ::close(fd);
        return kNone;
    }
    return fd;
}

} // namespace

MediumFolder::MediumFolder(const std::string &folder) : folder_(folder)
{
    // A privileged process reaches it only by links it may follow; then it
    // is opened to be read, listed and flushed.
    int found = kNone;
    if (const Resolved r = OpenFolder(folder.empty() ? "." : folder, &found); r != Resolved::Ok) {
        failure_ = r == Resolved::Refused ? Refusal() : SystemFailure();
        return;
    }
    const int fd = ::openat(found, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        failure_ = SystemFailure();
    ::close(found);
    if (fd >= 0)
        top_ = fd;
}

MediumFolder::~MediumFolder()
{
    // Folders opened to look names up, list and flush: closing them loses nothing.
    if (copiesHandle_ != kNone)
        ::close(Fd(copiesHandle_));
    if (top_ != kNone)
        ::close(Fd(top_));
}

bool MediumFolder::Ok() const
{
    return top_ != kNone;
}

bool MediumFolder::LongNames() const
{
    return Ok() && KeepsLongNames(Fd(top_));
}

bool MediumFolder::Room(uint64_t *total, uint64_t *free) const
{
    if (!Ok())
        return false;
    struct statvfs fs {};
    if (::fstatvfs(Fd(top_), &fs) != 0) {
        failure_ = SystemFailure();
        return false;
    }
    // A file system that reports no blocks at all (some FUSE ones) tells nothing.
    if (fs.f_blocks == 0) {
        failure_ = {Cause::Unsupported, 0};
        return false;
    }
    *total = static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize;
    *free = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    return true;
}

bool MediumFolder::OpenCopies(const std::string &name, bool create)
{
    if (!Ok())
        return false;
    if (copiesHandle_ != kNone)
        return true;
    if (create && ::mkdirat(Fd(top_), name.c_str(), 0700) != 0 && errno != EEXIST) {
        failure_ = SystemFailure();
        return false;
    }
    // A link there may lead anywhere: only a folder of the medium's own is used.
    const int fd = ::openat(Fd(top_), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A link or a file there is the user's, refused; anything else is the system's.
        failure_ = errno == ELOOP || errno == ENOTDIR ? Refusal() : SystemFailure();
        return false;
    }
    copies_ = name;
    copiesHandle_ = fd;
    return true;
}

std::vector<MediumEntry> MediumFolder::List(Place place) const
{
    std::vector<MediumEntry> entries;
    const intptr_t folder = Opened(place);
    if (folder == kNone)
        return entries;
    // A description of its own, so the listing starts at the beginning.
    const int fd = ::openat(Fd(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        failure_ = SystemFailure();
        return entries;
    }
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        failure_ = SystemFailure();
        ::close(fd);
        return entries;
    }
    for (;;) {
        errno = 0;
        const dirent *d = ::readdir(dir);
        if (!d) {
            // The entries read before an error are kept: the caller is told
            // by the failure, and each use of the list looks again.
            if (errno != 0)
                failure_ = SystemFailure();
            break;
        }
        const std::string name = d->d_name;
        struct stat st {};
        if (name == "." || name == "..")
            continue;
        if (::fstatat(Fd(folder), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            entries.push_back(EntryOf(name, st));
        else if (errno != ENOENT) // one gone meanwhile is no entry
            failure_ = SystemFailure();
    }
    ::closedir(dir);
    return entries;
}

bool MediumFolder::Find(Place place, const std::string &name, MediumEntry *entry) const
{
    const intptr_t folder = Opened(place);
    if (folder == kNone)
        return false;
    struct stat st {};
    if (::fstatat(Fd(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        failure_ = SystemFailure();
        return false;
    }
    *entry = EntryOf(name, st);
    return true;
}

bool MediumFolder::Move(Place from, const std::string &name, Place to, const std::string &newName)
{
    const intptr_t a = Opened(from);
    const intptr_t b = Opened(to);
    MediumEntry there;
    if (a == kNone || b == kNone)
        return false;
    if (!Find(from, name, &there))
        return false;
    // Only a regular file moves, and never over another entry.
    if (!there.regular || Find(to, newName, &there)) {
        failure_ = Refusal();
        return false;
    }
    if (::renameat(Fd(a), name.c_str(), Fd(b), newName.c_str()) != 0) {
        failure_ = SystemFailure();
        return false;
    }
    return true;
}

bool MediumFolder::Remove(Place place, const std::string &name)
{
    const intptr_t folder = Opened(place);
    MediumEntry there;
    if (folder == kNone)
        return false;
    if (!Find(place, name, &there))
        return false;
    if (!there.regular) {
        failure_ = Refusal();
        return false;
    }
    // Nothing of it is held open here: a file system in user space keeps an
    // unlinked file that is still open under a hidden name of its own.
    if (::unlinkat(Fd(folder), name.c_str(), 0) != 0) {
        failure_ = SystemFailure();
        return false;
    }
    return true;
}

bool MediumFolder::SetModified(Place place, const std::string &name, int64_t seconds)
{
    const intptr_t folder = Opened(place);
    if (folder == kNone)
        return false;
    const int fd = OpenRegular(Fd(folder), name, &failure_);
    if (fd < 0)
        return false;
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    const bool ok = ::futimens(fd, times) == 0 && (::fsync(fd) == 0 || errno == EINVAL);
    if (!ok)
        failure_ = SystemFailure();
    ::close(fd); // flushed above
    return ok;
}

bool MediumFolder::Flush(Place place)
{
    const intptr_t folder = Opened(place);
    if (folder == kNone)
        return false;
    if (::fsync(Fd(folder)) != 0 && errno != EINVAL && errno != EROFS) {
        failure_ = SystemFailure();
        return false;
    }
    return true;
}

bool MediumFolder::SameContent(Place place, const std::string &name, InputFile &local) const
{
    const intptr_t folder = Opened(place);
    if (folder == kNone)
        return false;
    const int fd = OpenRegular(Fd(folder), name, &failure_);
    if (fd < 0)
        return false;
    // A difference is an answer, no failure; a read that fails is one.
    Failure failed;
    const bool same = detail::SameBytes(
        [&](char *data, size_t size, uint64_t at) {
            const int64_t n = local.ReadAt(data, size, at);
            if (n < 0)
                failed = local.LastFailure();
            return n;
        },
        [&](char *data, size_t size, uint64_t at) {
            const int64_t n = ReadFull(fd, data, size, static_cast<off_t>(at));
            if (n < 0 && !failed)
                failed = SystemFailure();
            return n;
        });
    ::close(fd); // only read
    if (!same)
        failure_ = failed;
    return same;
}

std::string MediumFolder::PathOf(Place place, const std::string &name) const
{
    return place == Place::Top ? folder_ + name : folder_ + copies_ + "/" + name;
}

LocalMoment LocalMomentOf(int64_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    // Fails only for a year past what the calendar holds: no moment then.
    if (!::localtime_r(&t, &local))
        return {};
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

} // namespace platform
