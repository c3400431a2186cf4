#include "FileSupport.h"
#include "Platform.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform::posix {

std::string FolderToOpen(const std::string &path)
{
    const std::string folder = FolderOf(path);
    return folder.empty() ? std::string("./") : folder;
}

std::string NamePart(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SyncFolder(int folder)
{
    return ::fsync(folder) == 0 || errno == EINVAL || errno == EROFS || errno == EBADF;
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

} // namespace platform::posix
