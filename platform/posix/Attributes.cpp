#include "Attributes.h"
#include "Kernel.h"

#include <cerrno>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace platform::posix {

namespace {

// Permission bits a written file may have: never set-uid or set-gid, which
// would make a program of the content under someone else's name.
constexpr mode_t kCarriedBits = 0777;

// No other extended attribute is carried: a capability would make a program
// of the content.
const char *const kAccessList = "system.posix_acl_access";

// The file system keeps no access lists, or this file has none.
bool NoAccessList(int error)
{
    return error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

bool ReadAccessList(int fd, const std::string *path, std::vector<char> *value, int *error)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = path ? ::lgetxattr(path->c_str(), kAccessList, nullptr, 0)
                                  : ::fgetxattr(fd, kAccessList, nullptr, 0);
        if (size < 0) {
            *error = errno;
            return false;
        }
        value->resize(static_cast<size_t>(size));
        const ssize_t n = path ? ::lgetxattr(path->c_str(), kAccessList, value->data(), value->size())
                               : ::fgetxattr(fd, kAccessList, value->data(), value->size());
        if (n >= 0) {
            value->resize(static_cast<size_t>(n));
            return true;
        }
        // ERANGE: it grew in between.
        if (errno != ERANGE) {
            *error = errno;
            return false;
        }
    }
    *error = ERANGE;
    return false;
}

} // namespace

Failure KeepAttributes(int fd, int folder, const std::string &name, const struct stat &existing)
{
    // Read through the open folder, without following a link.
    const std::string target = PathOfOpenFile(folder) + "/" + name;
    // The mode and the access list while the caller still owns the new file,
    // so nothing but the file system can refuse them; the list after the
    // mode, which would rewrite its mask.
    const mode_t mode = existing.st_mode & kCarriedBits;
    struct stat st {};
    // Where the owner of a file cannot set its mode (FAT, some FUSE file
    // systems), the file system holds no mode of its own choosing.
    const bool modeHeld = ::fchmod(fd, mode) == 0 && ::fstat(fd, &st) == 0 && (st.st_mode & 07777) == mode;

    std::vector<char> list;
    int error = 0;
    const bool listed = ReadAccessList(-1, &target, &list, &error);
    if (!listed && !NoAccessList(error))
        return FailureOf(error);
    if (listed && ::fsetxattr(fd, kAccessList, list.data(), list.size(), 0) != 0 && !NoAccessList(errno))
        return SystemFailure();
    // A list the folder's default gave the new file is not the target's;
    // where it cannot go, the read-back below finds it.
    if (!listed)
        (void)!::fremovexattr(fd, kAccessList);

    // Where neither can be given, the read-back below tells.
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0)
        (void)!::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);

    // Read back: a file system that cannot hold an owner gives every file
    // the same one, so a difference left here is a refusal.
    if (::fstat(fd, &st) != 0)
        return SystemFailure();
    if (st.st_uid != existing.st_uid || st.st_gid != existing.st_gid || (modeHeld && (st.st_mode & 07777) != mode))
        return Refusal();
    std::vector<char> kept;
    if (!ReadAccessList(fd, nullptr, &kept, &error)) {
        if (!NoAccessList(error))
            return FailureOf(error);
        // The target's list could not be given where the file system keeps none.
        return !listed || (error != ENODATA) ? Failure{} : Refusal();
    }
    return listed && kept == list ? Failure{} : Refusal();
}

} // namespace platform::posix
