// What the POSIX file classes share: paths taken apart, raw reads, folder
// flushes, and the temporary files a write goes through.
//
// A descriptor opened only to look names up, or only to read, is closed
// without a look at close()'s answer: such a close can lose nothing. Where
// a written file is closed, the site says why its answer cannot matter.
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

// Flushes the open folder itself, so the names in it are on the disk. Only
// a flush that failed is a failure: a file system that cannot flush a folder
// at all (EINVAL) keeps its names as it keeps its data, and a folder the
// process may only search (opened without reading) cannot be flushed by it.
// On failure errno is the flush's.
bool SyncFolder(int folder);

// Reads up to `size` bytes, at `offset` or, when it is negative, at the
// file's position; short only at the end. -1 on error, with errno the read's.
int64_t ReadFull(int fd, void *data, size_t size, off_t offset);

// A fresh temporary name for the target called `name`, in the same folder.
std::string TemporaryName(const std::string &name);

// The name a complete temporary takes while it waits for the target's name
// to be free, where the file system will not rename onto an existing name.
std::string WaitingName(const std::string &temporary);

// Removes the temporaries of the target `name` in the open `folder` that no
// living writer holds: on a file system of this machine those it can lock;
// where locks are refused, or on a file system other machines share, those
// whose writer's mark shows it has ended (WriterMarks.h). Only names of the
// shapes this library writes are candidates, and each is closed before it
// goes, so a cut at any point leaves only such names (FUSE file systems keep
// a file removed while open under a hidden name of their own). A waiting
// complete file is removed only where the target exists; otherwise it is put
// in the target's place.
void RemoveStaleTemporaries(int folder, const std::string &name);

// A named temporary (its name in `*temporary`) of the target `name` in the
// open `folder`, created 0600 and locked where the file system allows locks;
// -1 on failure, which leaves nothing behind, with errno telling why.
int OpenNamed(int folder, const std::string &name, std::string *temporary);

// Whether the process may read files its real user may not: root, a set-id
// program, or one with capabilities that pass over permissions.
bool Privileged();

enum class Resolved { Ok, Failed, Refused };
// A name that is not a link, in an open folder (a descriptor to look names up
// in), and what it names, opened only to be looked at (O_PATH), or -1 where
// the last name is missing. The caller closes both.
struct TrustedEntry {
    int folder = -1;
    std::string name;
    int entry = -1;
};
// Resolves `path` following only the links a privileged process may follow:
// those owned by root or by the owner of what they point to. Refused names
// such a link; Failed sets errno. A missing last name is Ok, with no entry.
Resolved ResolveTrusted(const std::string &path, TrustedEntry *out);

// Opens the folder holding `path`'s last name, to look names up, make and
// remove them in it, and gives that name. A privileged process walks the
// folders by ResolveTrusted's rule (a link it refuses: Refused); any other
// follows links as the system does. Failed sets errno. The last name itself
// is not looked at.
Resolved OpenParent(const std::string &path, int *folder, std::string *name);
// The same for the folder `path` itself.
Resolved OpenFolder(const std::string &path, int *folder);

// Opens `path` as what it names, to be looked at (O_PATH): for a privileged
// process by ResolveTrusted, following links only by its rule, otherwise as
// the system does; with `followLast` false a link at the last name is the
// entry itself. -1 with errno set where nothing is there or it is refused
// (EPERM).
int OpenToLookAt(const std::string &path, bool followLast);

// Whether the open `fd` is the entry `name` in `folder` (not following a
// link there).
bool IsEntry(int fd, int folder, const std::string &name);

} // namespace platform::posix
