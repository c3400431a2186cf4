// A watch on the system calls through which the archive library makes its
// files durable, reads its sources, checks what it wrote and the drive: the
// test program defines fsync, rename, renameat, linkat, unlink, read, write, pread, open, flock,
// fstatvfs, ioctl, fsetxattr, fallocate and mkdir itself, so the library's calls come here
// first and then go on to the C library. Nothing changes until a test arms it.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace system_calls {

struct Event {
    enum Kind { Sync, Rename, Link, Unlink } kind;
    dev_t dev = 0;  // the file synced, renamed, linked or unlinked
    ino_t ino = 0;
    std::string to; // the new name, for Rename and Link, as a path from the root where given from a folder
    bool held = false; // for Unlink: the process held the file open when it removed its name
};

// Records events from now until Stop(), which returns them.
void Record();
std::vector<Event> Stop();

// What the drive's read-back sees: the truth, one byte changed, or one byte
// missing at the end.
enum class ReadBack { True, OneByteChanged, OneByteShort };
void SetReadBack(ReadBack mode);

// Kills the process with SIGKILL at that point, as a crash or a pulled plug
// would: before its first write to a file, at its first fsync, or right
// after its first unlink succeeds.
enum class KillPoint { None, FirstWrite, Sync, AfterUnlink };
void KillAt(KillPoint point);

// Kills the process with SIGKILL right after its `count`-th rename (rename or
// renameat) succeeds (0: never).
void KillAfterRenames(int count);

// Makes renameat between two different folders fail with EXDEV and change
// nothing, as a file system that cannot move a file between folders does.
void RefuseMovesBetweenFolders(bool refuse);

// What some file systems refuse: unnamed files (O_TMPFILE fails with
// EOPNOTSUPP), locks (flock fails with ENOLCK, as on NFS without a lock
// manager) and renames onto an existing name (rename fails with EEXIST and
// changes nothing, as on Debian 13's fusefat). Each lasts for the scope.
class Refusals {
public:
    Refusals(bool unnamedFiles, bool locks, bool replacingRenames = false);
    ~Refusals();
    Refusals(const Refusals &) = delete;
    Refusals &operator=(const Refusals &) = delete;
};

// What fstatvfs reports as free for unprivileged use (0: the truth).
void FakeFreeSpace(unsigned long long bytes);
// How many clones (FICLONE) were asked for since the last call.
int ClonesAsked();

// A folder's fsync fails with `error` (0: it works again).
void FailFolderSync(int error);

// Setting a file's access list (fsetxattr of system.posix_acl_access) fails
// with `error` (0: it works again).
void FailAccessList(int error);

// Before its first write to a regular file the process writes one byte to
// `ready`, then waits until it can read one from `go`: a writer held in the
// middle of its work.
void PauseAtFirstWrite(int ready, int go);

// Calls `hook` with the folder and the name before each openat() (an empty
// hook stops it): a lookup that a test makes another process race.
void OnOpenAt(std::function<void(int folder, const char *name)> hook);

// Calls `hook` with the folder and the new name before each rename or
// exchange of names (rename, renameat, renameat2), once the call is about to
// reach the system.
void OnRename(std::function<void(int folder, const char *to)> hook);

// Calls `hook` with the file and its position before each read() of a file
// (an empty hook stops it). The hook may change the file, but not read() it.
void OnRead(std::function<void(int fd, off_t position)> hook);

// Changes one byte of what the next write() of at least 4 KiB to a file
// hands on, as a bad cable or a failing medium would.
void CorruptNextWrite();

// The calls FailCall can make fail.
enum class Call {
    Open,       // open/openat of a file, without creating it; lookups (O_PATH) and folders aside
    Create,     // open/openat that makes a file (O_CREAT, O_TMPFILE)
    Read,       // read() of a regular file
    ReadAt,     // pread() of a regular file
    Write,      // write() to a regular file
    Sync,       // fsync() of a regular file
    Rename,     // rename, renameat, renameat2
    Reserve,    // fallocate()
    MakeFolder, // mkdir, mkdirat
};

// While it lives, every such call fails with `error` and changes nothing;
// with `name`, only those on a path ending in that name (for a call on an
// open file, the file's path; for a rename, the new name). One at a time.
class FailCall {
public:
    FailCall(Call call, int error, std::string name = {});
    ~FailCall();
    FailCall(const FailCall &) = delete;
    FailCall &operator=(const FailCall &) = delete;
};

} // namespace system_calls
