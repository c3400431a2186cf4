// The parts of the file classes that do not depend on the system.
#include "File.h"
#include "FileCommon.h"

#include <cstdio>
#include <random>
#include <utility>
#include <vector>

namespace platform {

namespace detail {

std::string TemporaryPrefix(const std::string &name)
{
    // Hashing the name's bytes gives a prefix of fixed width, sixteen hex digits, for a name of
    // any length, and the same name always gives the same prefix; the buffer of 40 holds the whole
    // formatted text with its terminator.
    uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
    for (const unsigned char c : name) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    char text[40];
    std::snprintf(text, sizeof text, ".nolvzip-%016llx.", static_cast<unsigned long long>(hash));
    return text;
}

std::string RandomSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Each thread has its own generator, seeded once, so threads never share its state;
    // subtracting one from the array's size leaves out its terminating null, so every character is
    // one of the 36 letters and digits.
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string suffix(kRandomSuffixLength, 'x');
    for (char &c : suffix)
        c = letters[random() % (sizeof letters - 1)];
    return suffix;
}

bool HasGeneratedStart(const std::string &name, const std::string &prefix, std::string *rest)
{
    if (name.size() < prefix.size() + kRandomSuffixLength || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < prefix.size() + kRandomSuffixLength; ++i)
        if (!((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= '0' && name[i] <= '9')))
            return false;
    *rest = name.substr(prefix.size() + kRandomSuffixLength);
    return true;
}

bool IsWaitingName(const std::string &name, const std::string &target)
{
    const std::string ending = kWaitingEnding;
    std::string rest;
    // A waiting name is the target's prefix and a generated suffix, then a rest that ends in
    // kWaitingEnding and holds no slash.
    return HasGeneratedStart(name, TemporaryPrefix(target), &rest) && rest.size() >= ending.size()
           && rest.compare(rest.size() - ending.size(), ending.size(), ending) == 0
           && rest.find('/') == std::string::npos;
}

} // namespace detail

InputFile::~InputFile()
{
    Close();
}

InputFile::InputFile(InputFile &&other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)), writersDenied_(other.writersDenied_),
      failure_(other.failure_)
{
    // The source gives up its handle so that its destructor cannot close what this object now
    // owns.
    other.handle_ = kNone;
}

InputFile &InputFile::operator=(InputFile &&other) noexcept
{
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        writersDenied_ = other.writersDenied_;
        failure_ = other.failure_;
        other.handle_ = kNone;
    }
    return *this;
}

AtomicFile::~AtomicFile()
{
    Discard();
}

AtomicFile::CopyResult AtomicFile::CopyFrom(InputFile &from)
{
    // Read is short only at the end, so a read shorter than the buffer ends the copy; a file whose
    // size is a multiple of the buffer ends on a final read of 0 bytes.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const int64_t n = from.Read(buffer.data(), buffer.size());
        if (n < 0) {
            // Keeping the input's failure lets LastFailure() tell why the read failed.
            failure_ = from.LastFailure();
            return CopyResult::ReadFailed;
        }
        if (!Write(buffer.data(), static_cast<size_t>(n)))
            return CopyResult::WriteFailed;
        if (static_cast<size_t>(n) < buffer.size())
            return CopyResult::Done;
    }
}

} // namespace platform
