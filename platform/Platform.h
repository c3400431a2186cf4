// What the operations need from the operating system: the running program's
// file name, a per-user folder, deleting a file, and copying one. Paths are
// 8-bit strings (on Windows in the process's ANSI code page).
//
// <windows.h> makes DeleteFile, CopyFile and MoveFile macros, so the names
// here are ones no macro rewrites: CopyFileA is a real function there, not a
// macro, and lives in this namespace without clashing.
#pragma once

#include <string>

namespace platform {

// Full path of the running executable; empty when it cannot be read.
std::string ModuleFileName();

// The folder part of `path` as this system reads it, ending in its separator:
// up to the last "/", and on Windows also "\" or a drive's colon ("C:" for
// "C:db", the drive's current folder). Empty for a bare name, the current
// folder; the file code opens "." for it.
std::string FolderOf(const std::string &path);

// Removes the regular file or link at `path`. Never removes a folder.
// Returns whether a file was removed.
bool RemoveFile(const std::string &path);

// Copies `existingFileName` to `newFileName`. Returns non-zero on success and
// zero on failure. With `failIfExists` zero an existing target is overwritten
// and keeps its owner, group and permissions; a new one gets the source's
// permissions. Set-id bits are never carried, and a link at the target is
// replaced by an owner-only file, never followed. The copy goes to a temporary file beside the target that
// replaces it at the end, so a failed copy leaves an existing target as it was.
int CopyFileA(const char *existingFileName, const char *newFileName, int failIfExists);

// Whether the current user may create files in `folder`.
bool IsWritableFolder(const std::string &folder);

// A private folder of the user's for the program's temporary files, created
// owner-only when missing, ending in a separator. Empty where it cannot be
// made, or (POSIX) is not the user's alone; on Windows it lies in the user's
// own profile, where no other account may write.
std::string PerUserFolder();

} // namespace platform
