#include "File.h"
#include "FileSupport.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

using posix::Fd;
using posix::FolderPart;
using posix::OpenUnnamed;
using posix::ReadFull;

PathKind KindOf(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return PathKind::Missing;
    return S_ISREG(st.st_mode) ? PathKind::Regular : PathKind::Other;
}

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
    int fd = -1;
    if (followLinks && posix::Privileged()) {
        posix::TrustedEntry entry;
        switch (posix::ResolveTrusted(path, &entry)) {
        case posix::Resolved::Ok:
            // Where the name became a link since it was checked, it is refused.
            fd = ::openat(entry.folder, entry.name.c_str(), flags | O_NOFOLLOW);
            ::close(entry.folder);
            if (fd < 0 && errno == ELOOP)
                return OpenResult::Untrusted;
            break;
        case posix::Resolved::Failed:
            break;
        case posix::Resolved::Refused:
            return OpenResult::Untrusted;
        }
    } else {
        fd = ::open(path.c_str(), flags);
    }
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

} // namespace platform
