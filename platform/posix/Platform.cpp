#include "Platform.h"

#include "FileSupport.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

std::string FolderOf(const std::string &path)
{
    // Only "/": a ":" or a backslash is an ordinary character in a name here.
    return path.substr(0, path.rfind('/') + 1);
}

bool RemoveFile(const std::string &path)
{
    int folder = -1;
    std::string name;
    if (path.empty() || posix::OpenParent(path, &folder, &name) != posix::Resolved::Ok)
        return false;
    struct stat st {};
    const bool removed = !name.empty() && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                         && !S_ISDIR(st.st_mode) && ::unlinkat(folder, name.c_str(), 0) == 0;
    ::close(folder); // opened only to look names up
    return removed;
}

bool IsWritableFolder(const std::string &folder)
{
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string PerUserFolder()
{
    std::string cache;
    const char *xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && *xdg == '/') {
        cache = xdg;
    } else {
        const char *home = std::getenv("HOME");
        cache = std::string(home ? home : "") + "/.cache";
    }
    if (cache.back() != '/')
        cache += '/';
    // Where it cannot be made, neither can the folder in it: the look below tells.
    (void)!::mkdir(cache.c_str(), 0700);
    const std::string folder = cache + "NOLVZip/";
    // The temporaries are copies of the user's database: keep them private.
    // One that cannot be made, or is there but not a folder of the user's
    // that no one else may enter, is no place for them.
    (void)!::mkdir(folder.c_str(), 0700);
    struct stat st {};
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool own = fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
    if (fd >= 0)
        ::close(fd); // opened only to be looked at
    return own ? folder : std::string();
}

} // namespace platform
