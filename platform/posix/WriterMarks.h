// The mark a writer puts at the end of its temporary's name, and what a
// cleaner concludes from it and from the temporary's lock.
#pragma once

#include <string>

namespace platform::posix {

struct Mark {
    std::string boot; // eight hex digits
    long long pid = 0;
    long long start = 0; // when the process started, in clock ticks since the boot
    // Eight hex digits naming the machine, and the inode of the writer's PID
    // namespace; empty and 0 in the older shape, which names only the boot.
    std::string machine;
    unsigned long long pidNamespace = 0;
};

// ".<boot>.<pid>.<start>.<machine>.<pid namespace>"
std::string FormatMark(const Mark &mark);
// Reads a mark of that shape or of the older ".<boot>.<pid>.<start>"; false
// for anything else.
bool ParseMark(const std::string &text, Mark *mark);

// A machine's name in marks: a hash of its /etc/machine-id, which is not
// itself shown on shared media.
std::string MachineMarkOf(const std::string &machineId);

enum class Lock { Taken, Held, Refused };
// What process `pid` of the cleaner's own namespace is now.
enum class Process { Runs, Gone, Unknown };

struct Leftover {
    Lock lock = Lock::Refused;
    // On a file system other machines write too, where a lock taken here
    // says nothing of their writers.
    bool network = false;
    const Mark *mark = nullptr; // null: an unmarked name
    Process writer = Process::Unknown;
};

// Whether the writer of `leftover` is gone for sure, so its temporary may
// go; `here` is the cleaner's own mark. Where it cannot be told, no.
bool WriterGone(const Leftover &leftover, const Mark &here);

} // namespace platform::posix
