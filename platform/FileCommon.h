// What the systems' file code shares: the naming of temporary files.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace platform::detail {

// The start of every temporary name of a target called `name` (its name
// without the folder). Short whatever the target's length, so it always fits
// the file system's name limit, and naming its target by a hash, so a writer
// finds what a crashed writer of the same target left behind.
std::string TemporaryPrefix(const std::string &name);

// Eight random letters and digits, to make a temporary name unique.
std::string RandomSuffix();
constexpr size_t kRandomSuffixLength = 8;

// Whether `name` starts with `prefix` followed by a suffix RandomSuffix()
// could have made; what follows that suffix goes to `rest`.
bool HasGeneratedStart(const std::string &name, const std::string &prefix, std::string *rest);

// What ends the name of a complete temporary that waits for its target's name.
inline constexpr const char *kWaitingEnding = ".next";

// Whether `name` is a waiting complete temporary of the target called `target`.
bool IsWaitingName(const std::string &name, const std::string &target);

// Whether `readLocal` and `readOther`, each reading up to `size` bytes at an
// offset (short only at the end, -1 on error), give the same bytes to the end.
template <typename ReadLocal, typename ReadOther>
bool SameBytes(ReadLocal readLocal, ReadOther readOther)
{
    std::vector<char> a(1 << 20), b(1 << 20);
    for (uint64_t at = 0;;) {
        const int64_t na = readLocal(a.data(), a.size(), at);
        const int64_t nb = readOther(b.data(), b.size(), at);
        if (na < 0 || na != nb || std::memcmp(a.data(), b.data(), static_cast<size_t>(na)) != 0)
            return false;
        if (na == 0)
            return true;
        at += static_cast<uint64_t>(na);
    }
}

} // namespace platform::detail
