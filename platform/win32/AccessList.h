// A file's access list (DACL), carried from a file to the one replacing it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace platform::win32 {

// A self-relative security descriptor holding an access list.
using Descriptor = std::vector<unsigned char>;

// How an existing file's access list is read and given to its replacement;
// a failed `apply` leaves the system's error as the thread's last error.
// Tests put their own here: Wine builds descriptors from Unix modes and
// keeps none that a test could set and read back.
struct AccessListCalls {
    bool (*read)(const std::wstring &path, Descriptor *descriptor);
    bool (*apply)(HANDLE file, const Descriptor &descriptor);
};
AccessListCalls &AccessLists();

} // namespace platform::win32
