#include <windows.h>

#include "MediumFolder.h"
#include "FileCommon.h"
#include "Text.h"

#include <cstring>
#include <ctime>
#include <vector>

namespace platform {

using win32::WideFromAnsi;

namespace {

constexpr intptr_t kOpen = 1;
constexpr intptr_t kNone = -1;

int64_t Seconds(const FILETIME &t)
{
    // FILETIME counts 100 ns from 1601; seconds count from 1970.
    const int64_t ticks = (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return (ticks - 116444736000000000LL) / 10000000;
}

FILETIME FileTimeOf(int64_t seconds)
{
    const uint64_t ticks = static_cast<uint64_t>(seconds * 10000000 + 116444736000000000LL);
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(ticks);
    t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return t;
}

// Neither a folder nor a link or any other reparse point.
bool IsRegular(DWORD attributes)
{
    return !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

// A link to a file, which a rename replaces as it would a file; a link to
// a folder stands for the folder.
bool IsLink(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether the entry a step is asked for is a regular file, which alone the
// steps take; a refusal where it is not.
bool Regular(const MediumEntry &there, Failure *failure)
{
    if (!there.regular)
        *failure = Refusal();
    return there.regular;
}

} // namespace

// Windows has no folder descriptors to take steps from: each step names its
// file by the folder's path, and a link is never followed.
MediumFolder::MediumFolder(const std::string &folder) : folder_(folder)
{
    const DWORD attributes = ::GetFileAttributesW(WideFromAnsi(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        failure_ = SystemFailure();
    else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        failure_ = Refusal(); // a file where the folder should be
    else
        top_ = kOpen;
}

MediumFolder::~MediumFolder() = default;

bool MediumFolder::Ok() const
{
    return top_ != kNone;
}

bool MediumFolder::LongNames() const
{
    // Every FAT driver of Windows keeps long names.
    return Ok();
}

bool MediumFolder::Room(uint64_t *total, uint64_t *free) const
{
    ULARGE_INTEGER available{}, all{};
    if (Opened(Place::Top) == kNone)
        return false;
    if (!::GetDiskFreeSpaceExW(WideFromAnsi(folder_).c_str(), &available, &all, nullptr)) {
        failure_ = SystemFailure();
        return false;
    }
    if (all.QuadPart == 0) {
        failure_ = FailureOf(ERROR_NOT_SUPPORTED); // a medium that tells no size
        return false;
    }
    *total = all.QuadPart;
    *free = available.QuadPart;
    return true;
}

bool MediumFolder::OpenCopies(const std::string &name, bool create)
{
    if (Opened(Place::Top) == kNone)
        return false;
    if (copiesHandle_ != kNone)
        return true;
    const std::wstring path = WideFromAnsi(folder_ + name);
    if (create && !::CreateDirectoryW(path.c_str(), nullptr)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS) {
            failure_ = FailureOf(static_cast<int>(error));
            return false;
        }
    }
    // A link or junction there may lead anywhere: only a folder of the medium's own is used.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        failure_ = SystemFailure();
        return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        failure_ = Refusal();
        return false;
    }
    copies_ = name;
    copiesHandle_ = kOpen;
    return true;
}

std::vector<MediumEntry> MediumFolder::List(Place place) const
{
    std::vector<MediumEntry> entries;
    if (Opened(place) == kNone)
        return entries;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((WideFromAnsi(PathOf(place, "")) + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        // A drive's empty root has no "." to find.
        if (const Failure why = SystemFailure(); why.code != ERROR_FILE_NOT_FOUND)
            failure_ = why;
        return entries;
    }
    do {
        MediumEntry e;
        // A name the code page cannot hold could not be named back to the
        // system either: it is left alone, as files not the library's are.
        if (!win32::AnsiFromWide(found.cFileName, &e.name) || e.name == "." || e.name == "..")
            continue;
        e.regular = IsRegular(found.dwFileAttributes);
        e.link = IsLink(found.dwFileAttributes);
        e.size = e.space = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        e.modified = Seconds(found.ftLastWriteTime);
        entries.push_back(e);
    } while (::FindNextFileW(search, &found));
    // What was read is kept: a copy not listed is neither pruned nor counted.
    if (const Failure why = SystemFailure(); why.code != ERROR_NO_MORE_FILES)
        failure_ = why;
    ::FindClose(search); // a search only read
    return entries;
}

bool MediumFolder::Find(Place place, const std::string &name, MediumEntry *entry) const
{
    if (Opened(place) == kNone)
        return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(WideFromAnsi(PathOf(place, name)).c_str(), GetFileExInfoStandard, &data)) {
        failure_ = SystemFailure();
        return false;
    }
    entry->name = name;
    entry->regular = IsRegular(data.dwFileAttributes);
    entry->link = IsLink(data.dwFileAttributes);
    entry->size = entry->space = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    entry->modified = Seconds(data.ftLastWriteTime);
    return true;
}

bool MediumFolder::Move(Place from, const std::string &name, Place to, const std::string &newName)
{
    MediumEntry there;
    if (!Find(from, name, &there) || !Regular(there, &failure_))
        return false;
    if (Opened(to) == kNone)
        return false;
    // Without MOVEFILE_REPLACE_EXISTING a name that is taken is never replaced.
    if (!::MoveFileExW(WideFromAnsi(PathOf(from, name)).c_str(), WideFromAnsi(PathOf(to, newName)).c_str(),
                       MOVEFILE_WRITE_THROUGH)) {
        failure_ = SystemFailure();
        return false;
    }
    return true;
}

bool MediumFolder::Remove(Place place, const std::string &name)
{
    MediumEntry there;
    if (!Find(place, name, &there) || !Regular(there, &failure_))
        return false;
    if (!::DeleteFileW(WideFromAnsi(PathOf(place, name)).c_str())) {
        failure_ = SystemFailure();
        return false;
    }
    return true;
}

bool MediumFolder::SetModified(Place place, const std::string &name, int64_t seconds)
{
    MediumEntry there;
    if (!Find(place, name, &there) || !Regular(there, &failure_))
        return false;
    // Write access too: the flush asks for it.
    const HANDLE h = ::CreateFileW(WideFromAnsi(PathOf(place, name)).c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        failure_ = SystemFailure();
        return false;
    }
    const FILETIME t = FileTimeOf(seconds);
    const bool ok = ::SetFileTime(h, nullptr, nullptr, &t) && ::FlushFileBuffers(h);
    if (!ok)
        failure_ = SystemFailure();
    ::CloseHandle(h); // what it changed was flushed, or the step fails already
    return ok;
}

bool MediumFolder::Flush(Place place)
{
    // Every move here is written through.
    if (Opened(place) == kNone)
        return false;
    return true;
}

// Files that cannot be read count as different: the previous copy is then
// kept as an older one, which loses nothing.
bool MediumFolder::SameContent(Place place, const std::string &name, InputFile &local) const
{
    MediumEntry there;
    if (!Find(place, name, &there) || !Regular(there, &failure_))
        return false;
    const HANDLE h = ::CreateFileW(WideFromAnsi(PathOf(place, name)).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        failure_ = SystemFailure();
        return false;
    }
    const bool same = detail::SameBytes(
        [&](char *data, size_t size, uint64_t at) {
            const int64_t n = local.ReadAt(data, size, at);
            if (n < 0)
                failure_ = local.LastFailure();
            return n;
        },
        [&](char *data, size_t size, uint64_t) -> int64_t {
            // Read in order from the start, so the offset is where the handle is.
            DWORD n = 0;
            DWORD got = 0;
            // A short read happens only at the end.
            while (n < size) {
                if (!::ReadFile(h, data + n, static_cast<DWORD>(size - n), &got, nullptr)) {
                    failure_ = SystemFailure();
                    return -1;
                }
                if (got == 0)
                    break;
                n += got;
            }
            return n;
        });
    ::CloseHandle(h); // only read
    return same;
}

std::string MediumFolder::PathOf(Place place, const std::string &name) const
{
    return place == Place::Top ? folder_ + name : folder_ + copies_ + "\\" + name;
}

LocalMoment LocalMomentOf(int64_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    // A medium's times (FAT: 1980 to 2107) all fit the calendar; any other
    // gives zeros, which still name a copy.
    if (::localtime_s(&local, &t) != 0)
        return {};
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

} // namespace platform
