// Following links as a privileged process may: a link planted by a user in a
// folder that user can write must not lead the process to a file only it may
// read. A link is followed only where its owner is root or owns what it
// points to, on every link of the path, and the path is walked one name at a
// time from open folders, so nothing can be swapped between the check and
// the open.
#include "FileSupport.h"
#include "Kernel.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::posix {

namespace {

// The kernel's own bound on links in one lookup.
constexpr int kMaxLinks = 40;

// How a folder on the walk is opened: to look names up in it, not to read it,
// so a folder the process may search but not list can be passed through.
// O_SEARCH is POSIX's flag for it; Linux's C library has O_PATH instead.
// Without either, the folder is opened for reading, which asks for read
// permission on it as well.
#if defined(O_SEARCH)
constexpr int kLookUp = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_PATH)
constexpr int kLookUp = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kLookUp = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

class Folder {
public:
    explicit Folder(int fd = -1) : fd_(fd) {}
    ~Folder() { Reset(-1); }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    int Get() const { return fd_; }
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

std::vector<std::string> Names(const std::string &path)
{
    std::vector<std::string> names;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(at, end - at);
        if (!name.empty() && name != ".")
            names.push_back(name);
        at = end + 1;
    }
    return names;
}

std::string ReadLink(int folder, const std::string &name)
{
    std::string text(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(folder, name.c_str(), text.data(), text.size());
        if (n < 0)
            return {};
        if (static_cast<size_t>(n) < text.size()) {
            text.resize(static_cast<size_t>(n));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

// Resolves `path` from the folder `from` to the folder holding its last name
// and that name, which is not a link. `links` counts the links followed.
Resolved Resolve(int from, const std::string &path, int *links, TrustedEntry *out)
{
    Folder folder(path.starts_with('/') ? ::open("/", kLookUp) : ::openat(from, ".", kLookUp));
    if (folder.Get() < 0)
        return Resolved::Failed;
    const std::vector<std::string> names = Names(path);
    if (names.empty()) {
        out->folder = folder.Release();
        out->name.assign(1, '.');
        return Resolved::Ok;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string &name = names[i];
        const bool last = i + 1 == names.size();
        struct stat link {};
        if (::fstatat(folder.Get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0)
            return Resolved::Failed;
        if (!S_ISLNK(link.st_mode)) {
            if (last) {
                out->folder = folder.Release();
                out->name = name;
                return Resolved::Ok;
            }
            const int next = ::openat(folder.Get(), name.c_str(), kLookUp | O_NOFOLLOW);
            if (next < 0)
                return Resolved::Failed;
            folder.Reset(next);
            continue;
        }
        if (++*links > kMaxLinks) {
            errno = ELOOP;
            return Resolved::Failed;
        }
        const std::string text = ReadLink(folder.Get(), name);
        if (text.empty())
            return Resolved::Failed;
        TrustedEntry target;
        if (const Resolved r = Resolve(folder.Get(), text, links, &target); r != Resolved::Ok)
            return r;
        Folder targetFolder(target.folder);
        struct stat pointed {};
        if (::fstatat(targetFolder.Get(), target.name.c_str(), &pointed, AT_SYMLINK_NOFOLLOW) != 0)
            return Resolved::Failed;
        // The same link may have been replaced since it was read: the owner
        // checked must be that of the link whose text was followed.
        struct stat again {};
        if (::fstatat(folder.Get(), name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 || again.st_ino != link.st_ino
            || again.st_dev != link.st_dev || ReadLink(folder.Get(), name) != text)
            return Resolved::Refused;
        if (link.st_uid != 0 && link.st_uid != pointed.st_uid)
            return Resolved::Refused;
        if (last) {
            out->folder = targetFolder.Release();
            out->name = target.name;
            return Resolved::Ok;
        }
        const int next = ::openat(targetFolder.Get(), target.name.c_str(), kLookUp | O_NOFOLLOW);
        if (next < 0)
            return Resolved::Failed;
        folder.Reset(next);
    }
    return Resolved::Failed;
}

} // namespace

bool Privileged()
{
    if (::geteuid() == 0 || ::geteuid() != ::getuid() || ::getegid() != ::getgid())
        return true;
    // Capabilities to read past permissions make a process privileged too.
    return ReadsPastPermissions();
}

Resolved ResolveTrusted(const std::string &path, TrustedEntry *out)
{
    int links = 0;
    return Resolve(AT_FDCWD, path, &links, out);
}

} // namespace platform::posix
