/*
 * Implements the scripted library: Zip, UnZip, DiskToFloppy and FloppyToDisk each forward to
 * Record, with the path that a success should fill. Record logs the call, runs the During hook,
 * takes the next scripted result for that function and, on zero, writes the matching content text
 * to the output path. The calls, queues and hook are file-level globals that only Reset clears, so
 * a test must reset before it scripts.
 */
#include "ScriptedBackup.h"

#include "Backup.h"

#include <fstream>
#include <map>

namespace scripted {

namespace {
std::vector<Call> calls;
std::map<std::string, std::deque<int>> results;
std::function<void(const Call &)> during;

// A null argument returns -1 before logging, so that call never appears in Calls().
int32_t Record(const char *function, const char *first, const char *second, const char *output,
               const std::string &content)
{
    // The operations must never hand the library a null pointer.
    if (!first || !second)
        return -1;
    calls.push_back({function, first, second});
    if (during)
        during(calls.back());
    // operator[] creates an empty queue for an unscripted function, which yields 0.
    auto &pending = results[function];
    int result = 0;
    if (!pending.empty()) {
        result = pending.front();
        pending.pop_front();
    }
    // Example: with nothing scripted, Zip("a", "b") writes "archive of a" to b and returns 0;
    // DiskToFloppy passes no output, so it writes nothing even on success.
    if (result == 0 && output)
        std::ofstream(output, std::ios::binary) << content;
    return result;
}
} // namespace

const std::vector<Call> &Calls() { return calls; }
void Script(const std::string &function, std::deque<int> r) { results[function] = std::move(r); }
void During(std::function<void(const Call &)> d) { during = std::move(d); }
void Reset()
{
    calls.clear();
    results.clear();
    during = nullptr;
}
std::string ZipContent(const std::string &file) { return "archive of " + file; }
std::string UnZipContent(const std::string &archive) { return "restored from " + archive; }
std::string FloppyContent() { return "archive from the floppy"; }

} // namespace scripted

extern "C" {
int32_t Zip(const char *file, const char *archive)
{
    return scripted::Record("Zip", file, archive, archive, scripted::ZipContent(file ? file : ""));
}
int32_t UnZip(const char *archive, const char *target)
{
    return scripted::Record("UnZip", archive, target, target, scripted::UnZipContent(archive ? archive : ""));
}
int32_t DiskToFloppy(const char *file, const char *drive)
{
    return scripted::Record("DiskToFloppy", file, drive, nullptr, "");
}
int32_t FloppyToDisk(const char *file, const char *drive)
{
    return scripted::Record("FloppyToDisk", file, drive, file, scripted::FloppyContent());
}
}
