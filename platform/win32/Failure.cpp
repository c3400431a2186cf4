// What a Windows error code means to the library.
#include "Failure.h"

#include <windows.h>

namespace platform {

// Sorts a Windows error code into the library's causes and keeps the code itself; zero gives an
// empty Failure, and any unlisted code gives Other.
Failure FailureOf(int code)
{
    // The cast lets a negative int meet the unsigned constants; -1 matches none and ends as Other.
    switch (static_cast<DWORD>(code)) {
    case ERROR_SUCCESS:
        return {};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return {Cause::NoRoom, code};
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
        return {Cause::NoMemory, code};
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return {Cause::Denied, code};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
        return {Cause::Missing, code};
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return {Cause::Unsupported, code};
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    // A vanished device or a broken network link counts as an I/O fault, not as a missing file.
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
        return {Cause::Io, code};
    // ERROR_FILE_TOO_LARGE is no full medium: removing others makes no room for it.
    default:
        return {Cause::Other, code};
    }
}

Failure SystemFailure()
{
    // Reads the thread's last error, so it must follow the failing call before another call
    // overwrites it.
    return FailureOf(static_cast<int>(::GetLastError()));
}

} // namespace platform
