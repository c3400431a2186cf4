// Why a step on a file failed, carried from the system call that failed to
// the one place in the archive library that chooses what its caller is told.
#pragma once

namespace platform {

// What a failure means, whatever the system. The system side decides it
// where the call failed, since the same code can mean different things
// there (fusefat reports a full medium as EPERM on a write).
enum class Cause {
    None,        // nothing failed
    Refused,     // the library's own refusal, with no system error behind it: a link, a device, a short read
    NoRoom,      // the medium, or the user's quota, is full
    NoMemory,    // the system ran out of memory for the call
    Denied,      // permissions, a read-only medium, a file another program keeps to itself
    Missing,     // no such file or folder
    Unsupported, // the file system cannot do it at all
    Io,          // the medium or the connection to it failed
    Other,
};

struct Failure {
    Cause cause = Cause::None;
    int code = 0; // errno on POSIX, GetLastError() on Windows; 0 for a refusal of the library's own
    explicit operator bool() const { return cause != Cause::None; }
    bool operator==(const Failure &) const = default;
};

// The failure the last system call of this thread reported, read at once
// (errno on POSIX, GetLastError() on Windows), with its usual meaning.
Failure SystemFailure();
// The same for a code already read.
Failure FailureOf(int code);

// A refusal of the library's own.
inline Failure Refusal()
{
    return {Cause::Refused, 0};
}

} // namespace platform
