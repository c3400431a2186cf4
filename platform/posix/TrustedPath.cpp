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
        // Opened only to look names up in: closing it can lose nothing.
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

// The text of the link open as `link` (O_PATH | O_NOFOLLOW): read from that
// very link, not from a name that may meanwhile name another.
bool ReadLink(int link, std::string *text)
{
    text->assign(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(link, "", text->data(), text->size());
        if (n < 0)
            return false;
        if (static_cast<size_t>(n) < text->size()) {
            text->resize(static_cast<size_t>(n));
            if (text->empty())
                errno = ENOENT; // an empty link names nothing
            return !text->empty();
        }
        text->resize(text->size() * 2);
    }
}

// Opens `name` in `folder` as what it is, a link included, to be checked
// before anything goes through it.
int OpenEntry(int folder, const std::string &name)
{
    return ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

// Resolves `path` from the folder `from` to the folder holding its last name,
// that name and what it names, opened. Every step opens one name from the
// folder opened before it and checks what that open gave, so a name swapped
// or a folder moved meanwhile is at worst checked as it now is: `..` is
// opened like any name, and a link's owner and text are those of the link
// opened. `links` counts the links followed.
Resolved Resolve(int from, const std::string &path, int *links, TrustedEntry *out)
{
    Folder folder(path.starts_with('/') ? ::open("/", kLookUp) : ::openat(from, ".", kLookUp));
    if (folder.Get() < 0)
        return Resolved::Failed;
    const std::vector<std::string> names = Names(path);
    if (names.empty()) {
        out->entry = ::openat(folder.Get(), ".", kLookUp);
        if (out->entry < 0)
            return Resolved::Failed;
        out->folder = folder.Release();
        out->name.assign(1, '.');
        return Resolved::Ok;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string &name = names[i];
        const bool last = i + 1 == names.size();
        Folder entry(OpenEntry(folder.Get(), name));
        if (entry.Get() < 0) {
            if (last && errno == ENOENT && name != "..") {
                out->folder = folder.Release();
                out->name = name;
                out->entry = -1;
                return Resolved::Ok;
            }
            return Resolved::Failed;
        }
        struct stat st {};
        if (::fstat(entry.Get(), &st) != 0)
            return Resolved::Failed;
        if (S_ISLNK(st.st_mode)) {
            if (++*links > kMaxLinks) {
                errno = ELOOP;
                return Resolved::Failed;
            }
            std::string text;
            if (!ReadLink(entry.Get(), &text))
                return Resolved::Failed;
            TrustedEntry target;
            if (const Resolved r = Resolve(folder.Get(), text, links, &target); r != Resolved::Ok)
                return r;
            Folder targetFolder(target.folder);
            Folder pointedTo(target.entry);
            struct stat pointed {};
            if (pointedTo.Get() < 0) {
                errno = ENOENT;
                return Resolved::Failed;
            }
            if (::fstat(pointedTo.Get(), &pointed) != 0)
                return Resolved::Failed;
            if (st.st_uid != 0 && st.st_uid != pointed.st_uid)
                return Resolved::Refused;
            if (last) {
                out->folder = targetFolder.Release();
                out->name = target.name;
                out->entry = pointedTo.Release();
                return Resolved::Ok;
            }
            entry.Reset(pointedTo.Release());
            st = pointed;
        }
        if (last) {
            // What `..` or `.` names is known only by its descriptor: the
            // name in its folder is "." of the folder itself.
            if (name == ".." ) {
                out->folder = ::openat(entry.Get(), ".", kLookUp);
                if (out->folder < 0)
                    return Resolved::Failed;
                out->name.assign(1, '.');
            } else {
                out->folder = folder.Release();
                out->name = name;
            }
            out->entry = entry.Release();
            return Resolved::Ok;
        }
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return Resolved::Failed;
        }
        folder.Reset(entry.Release());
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

Resolved OpenParent(const std::string &path, int *folder, std::string *name)
{
    *name = NamePart(path);
    return OpenFolder(FolderToOpen(path), folder);
}

Resolved OpenFolder(const std::string &path, int *folder)
{
    if (!Privileged()) {
        *folder = ::open(path.c_str(), kLookUp);
        return *folder >= 0 ? Resolved::Ok : Resolved::Failed;
    }
    TrustedEntry entry;
    if (const Resolved r = ResolveTrusted(path, &entry); r != Resolved::Ok)
        return r;
    ::close(entry.folder);
    struct stat st {};
    if (entry.entry < 0) {
        errno = ENOENT;
        return Resolved::Failed;
    }
    if (const bool looked = ::fstat(entry.entry, &st) == 0; !looked || !S_ISDIR(st.st_mode)) {
        const int error = looked ? ENOTDIR : errno;
        ::close(entry.entry);
        errno = error;
        return Resolved::Failed;
    }
    *folder = entry.entry;
    return Resolved::Ok;
}

int OpenToLookAt(const std::string &path, bool followLast)
{
    if (!followLast) {
        int folder = -1;
        std::string name;
        if (const Resolved r = OpenParent(path, &folder, &name); r != Resolved::Ok) {
            if (r == Resolved::Refused)
                errno = EPERM;
            return -1;
        }
        const int fd = OpenEntry(folder, name.empty() ? std::string(".") : name);
        const int error = errno;
        ::close(folder);
        errno = error;
        return fd;
    }
    if (!Privileged())
        return ::open(path.c_str(), O_PATH | O_CLOEXEC);
    TrustedEntry entry;
    switch (ResolveTrusted(path, &entry)) {
    case Resolved::Ok:
        ::close(entry.folder);
        if (entry.entry < 0)
            errno = ENOENT;
        return entry.entry;
    case Resolved::Refused:
        errno = EPERM;
        return -1;
    case Resolved::Failed:
        break;
    }
    return -1;
}

bool IsEntry(int fd, int folder, const std::string &name)
{
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
           && named.st_ino == held.st_ino && named.st_dev == held.st_dev;
}

} // namespace platform::posix
