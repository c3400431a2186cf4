#include "WriterMarks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace platform::posix {

namespace {

bool AllDigits(const std::string &s)
{
    return !s.empty() && s.size() <= 19 && s.find_first_not_of("0123456789") == std::string::npos;
}

bool EightHex(const std::string &s)
{
    return s.size() == 8 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

} // namespace

std::string FormatMark(const Mark &mark)
{
    return "." + mark.boot + "." + std::to_string(mark.pid) + "." + std::to_string(mark.start) + "." + mark.machine
           + "." + std::to_string(mark.pidNamespace);
}

bool ParseMark(const std::string &text, Mark *mark)
{
    if (text.empty() || text[0] != '.')
        return false;
    std::string fields[5];
    size_t count = 0;
    for (size_t at = 1;; ++count) {
        if (count == 5)
            return false;
        const size_t dot = text.find('.', at);
        fields[count] = text.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        if (dot == std::string::npos) {
            ++count;
            break;
        }
        at = dot + 1;
    }
    if ((count != 3 && count != 5) || !EightHex(fields[0]) || !AllDigits(fields[1]) || !AllDigits(fields[2]))
        return false;
    if (count == 5 && (!EightHex(fields[3]) || !AllDigits(fields[4])))
        return false;
    *mark = {fields[0], std::atoll(fields[1].c_str()), std::atoll(fields[2].c_str()), count == 5 ? fields[3] : "",
             count == 5 ? std::strtoull(fields[4].c_str(), nullptr, 10) : 0};
    return true;
}

std::string MachineMarkOf(const std::string &machineId)
{
    // FNV-1a over a name of this use, so the mark is no hash of the id
    // that another program shows.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const unsigned char c : "nolvzip temporaries:" + machineId) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    char text[9];
    std::snprintf(text, sizeof text, "%08llx", static_cast<unsigned long long>(hash >> 32));
    return text;
}

bool WriterGone(const Leftover &leftover, const Mark &here)
{
    if (leftover.lock == Lock::Held)
        return false;
    // A writer holds its lock until it ends, and on a file system of this
    // machine nobody else could hold it for it.
    if (leftover.lock == Lock::Taken && !leftover.network)
        return true;
    // Unmarked: a writer goes on without its lock only under a mark, so
    // where locks are refused one that had none gave up; on a network file
    // system the lock taken is all there is to go by.
    const Mark *mark = leftover.mark;
    if (!mark)
        return true;
    if (here.boot.empty())
        return false;
    // The older shape names only the boot, as it was decided then.
    if (mark->machine.empty())
        return mark->boot != here.boot || leftover.writer == Process::Gone;
    // Another machine's writer may still run on a shared file system; a
    // local or removable medium is written by one machine at a time.
    if (mark->machine != here.machine)
        return !leftover.network;
    if (mark->boot != here.boot)
        return true;
    // Its process id means another process, or none, in this namespace.
    if (mark->pidNamespace != here.pidNamespace)
        return false;
    return leftover.writer == Process::Gone;
}

} // namespace platform::posix
