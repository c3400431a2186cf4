// A watch on the system calls through which the archive library makes its
// files durable, reads its sources and checks what it wrote: the test program
// defines fsync, rename, linkat, read, write and pread itself, so the library's calls come here first and
// then go on to the C library. Nothing changes until a test arms it.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace system_calls {

struct Event {
    enum Kind { Sync, Rename, Link } kind;
    dev_t dev = 0;  // the file synced, renamed or linked
    ino_t ino = 0;
    std::string to; // the new name, for Rename and Link
};

// Records events from now until Stop(), which returns them.
void Record();
std::vector<Event> Stop();

// What the drive's read-back sees: the truth, one byte changed, or one byte
// missing at the end.
enum class ReadBack { True, OneByteChanged, OneByteShort };
void SetReadBack(ReadBack mode);

// Kills the process with SIGKILL at that point, as a crash or a pulled plug would.
enum class KillPoint { None, FirstWrite, Sync };
void KillAt(KillPoint point);

// Calls `hook` with the file and its position before each read() of a file
// (an empty hook stops it). The hook may change the file, but not read() it.
void OnRead(std::function<void(int fd, off_t position)> hook);

// Changes one byte of what the next write() of at least 4 KiB to a file
// hands on, as a bad cable or a failing medium would.
void CorruptNextWrite();

} // namespace system_calls
