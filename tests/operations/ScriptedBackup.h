// A stand-in for the archive library: records every call with its arguments
// and returns the results the test scripted. On success it writes the output
// file a real library would, so that the operations' copies and deletes act
// on real files. It is a shared library of the real one's name, so the
// operations bind it exactly as the program binds the real library.
#pragma once

#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#if defined(_WIN32) && defined(BACKUP_BUILDING_LIBRARY)
#  define SCRIPTED_API __declspec(dllexport)
#elif defined(_WIN32)
#  define SCRIPTED_API __declspec(dllimport)
#else
#  define SCRIPTED_API
#endif

namespace scripted {

struct Call {
    std::string function, first, second;
    bool operator==(const Call &) const = default;
};

// As a failed expectation prints it.
inline std::ostream &operator<<(std::ostream &out, const Call &c)
{
    return out << c.function << "(\"" << c.first << "\", \"" << c.second << "\")";
}

// Calls made since the last Reset().
SCRIPTED_API const std::vector<Call> &Calls();

// Results for the coming calls of `function`, in order; once they run out
// every call succeeds.
SCRIPTED_API void Script(const std::string &function, std::deque<int> results);

// Runs `during` inside every coming call, on the caller's thread, before the
// call returns: a slow drive, or whatever a test wants to do meanwhile.
SCRIPTED_API void During(std::function<void(const Call &)> during);

SCRIPTED_API void Reset();

// What a successful call writes, so a test can tell whose output a file is.
SCRIPTED_API std::string ZipContent(const std::string &file);
SCRIPTED_API std::string UnZipContent(const std::string &archive);
SCRIPTED_API std::string FloppyContent();

} // namespace scripted
