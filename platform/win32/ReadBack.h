// How a written file is read back from its medium, past the system's cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::win32 {

// `size` bytes at `offset` of `path`; -1 on error (the system's error then
// the thread's last error), -2 when the file cannot be read past the cache
// (it is then read through it). Tests put their own
// here: under Wine no medium hands back other bytes than it took.
using ReadBackCall = int64_t (*)(const std::wstring &path, void *data, size_t size, uint64_t offset);
ReadBackCall &ReadPastCache();

} // namespace platform::win32
