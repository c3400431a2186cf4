// What the Windows file classes share: handles kept as integers, paths
// taken apart, and the temporary files a write goes through.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace platform::win32 {

inline HANDLE H(intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

inline intptr_t Handle(HANDLE h)
{
    return reinterpret_cast<intptr_t>(h);
}

// The last part of `path`, without its folder.
std::string NamePart(const std::string &path);

// Removes the temporaries of `target` that no living writer holds: a writer
// opens its temporary without sharing deletion, so the system refuses to
// delete it while the writer lives.
void RemoveStaleTemporaries(const std::string &target);

} // namespace platform::win32
