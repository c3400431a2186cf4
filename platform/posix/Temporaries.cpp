// The named temporaries a write goes through where the file system makes no
// unnamed files, and the removal of what a crashed writer left.
#include "FileCommon.h"
#include "FileSupport.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::posix {

using detail::RandomSuffix;
using detail::TemporaryPrefix;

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

} // namespace platform::posix
