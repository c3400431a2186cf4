// What an errno means to the library.
#include "Failure.h"

#include <cerrno>

namespace platform {

Failure FailureOf(int code)
{
    switch (code) {
    case 0:
        return {};
    case ENOSPC:
    case EDQUOT:
        return {Cause::NoRoom, code};
    case ENOMEM:
        return {Cause::NoMemory, code};
    case EACCES:
    case EPERM:
    case EROFS:
        return {Cause::Denied, code};
    case ENOENT:
    case ENOTDIR:
        return {Cause::Missing, code};
    case EOPNOTSUPP:
    case ENOSYS:
        return {Cause::Unsupported, code};
    case EIO:
    case ENXIO:
    case ENODEV:
    case ESTALE:
    case ENOTCONN:
        return {Cause::Io, code};
    // EFBIG is no full medium: a file over the file system's largest size
    // finds no room by removing others.
    default:
        return {Cause::Other, code};
    }
}

Failure SystemFailure()
{
    return FailureOf(errno);
}

} // namespace platform
