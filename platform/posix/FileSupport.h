// What the POSIX file classes share: paths taken apart, raw reads, folder
// flushes, and the temporary files a write goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace platform::posix {

inline int Fd(intptr_t handle)
{
    return static_cast<int>(handle);
}

// platform::FolderOf(path), or "./" for a bare name: a folder to open,
// where FolderOf's "" names none.
std::string FolderToOpen(const std::string &path);

// The last part of `path`, without its folder.
std::string NamePart(const std::string &path);

// Flushes the folder itself, so the names in it are on the disk. Only a
// flush that failed is a failure: a file system that cannot flush a folder
// at all (EINVAL) keeps its names as it keeps its data.
bool SyncFolder(const std::string &folder);

// Reads up to `size` bytes, at `offset` or, when it is negative, at the
// file's position; short only at the end. -1 on error.
int64_t ReadFull(int fd, void *data, size_t size, off_t offset);

// A fresh temporary name for `target`, beside it.
std::string TemporaryName(const std::string &target);

// The name a complete temporary takes while it waits for the target's name
// to be free, where the file system will not rename onto an existing name.
std::string WaitingName(const std::string &temporary);

// Removes the temporaries of `target` that no living writer holds: those it
// can lock, or where the file system refuses locks, those whose writer's
// mark shows it has ended. Only names of the shapes this library writes are
// candidates. A waiting complete file is removed only where the target
// exists; otherwise it is put in the target's place.
void RemoveStaleTemporaries(const std::string &target);

// A named temporary of `target`, created 0600 and locked where the file
// system allows locks; -1 on failure, which leaves nothing behind.
int OpenNamed(const std::string &target, std::string *path);

// Whether the process may read files its real user may not: root, a set-id
// program, or one with capabilities that pass over permissions.
bool Privileged();

enum class Resolved { Ok, Failed, Refused };
// A name that is not a link, in an open folder (a descriptor to look names up
// in, which the caller closes).
struct TrustedEntry {
    int folder = -1;
    std::string name;
};
// Resolves `path` following only the links a privileged process may follow:
// those owned by root or by the owner of what they point to. Refused names
// such a link; Failed sets errno.
Resolved ResolveTrusted(const std::string &path, TrustedEntry *out);

} // namespace platform::posix
