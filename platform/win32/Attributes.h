// What a replacing file takes over from the file it replaces: its access
// list (DACL).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace platform::win32 {

// A self-relative security descriptor holding an access list.
using Descriptor = std::vector<unsigned char>;

// How an existing file's access list is read and given to its replacement;
// a failed `read` or `apply` leaves the system's error as the thread's last
// error.
// Tests put their own here: Wine builds descriptors from Unix modes and
// keeps none that a test could set and read back.
struct AccessListCalls {
    bool (*read)(const std::wstring &path, Descriptor *descriptor);
    bool (*apply)(HANDLE file, const Descriptor &descriptor);
};
AccessListCalls &AccessLists();

// Whether a failed `apply` says only that the file system keeps no access
// lists, which is no reason to refuse the replacement.
bool KeepsNoAccessLists(DWORD error);

} // namespace platform::win32
