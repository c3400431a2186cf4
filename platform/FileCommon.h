// What the systems' file code shares: the naming of temporary files.
#pragma once

#include <string>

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

} // namespace platform::detail
