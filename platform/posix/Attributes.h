// What a replacing file takes over from the file it replaces.
#pragma once

#include "Failure.h"

#include <string>
#include <sys/stat.h>

namespace platform::posix {

// Gives the new file `fd` the owner, group, permission bits (set-uid and
// set-gid never) and POSIX access list of the regular file `name` in the
// open `folder`, whose entry is `existing`, then reads them back from `fd`. A
// failure where any of them differs from the target's on a file system that
// stores it: the caller may not set it (another user's file, a group it is
// not in; a refusal) or the file system refused it (the system's error).
// What the file system cannot hold at all (FAT's fixed owner and mode, no
// access lists) is no failure.
Failure KeepAttributes(int fd, int folder, const std::string &name, const struct stat &existing);

} // namespace platform::posix
