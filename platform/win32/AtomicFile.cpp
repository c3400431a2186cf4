#include <windows.h>

#include "Attributes.h"
#include "ReadBack.h"
#include "File.h"
#include "FileCommon.h"
#include "FileSupport.h"
#include "MediumFolder.h"
#include "Platform.h"
#include "Text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace platform {

using detail::RandomSuffix;
using detail::TemporaryPrefix;
using win32::H;
using win32::Handle;
using win32::KeepsNoAccessLists;
using win32::NamePart;
using win32::RemoveStaleTemporaries;
using win32::WideFromAnsi;

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// A page-aligned buffer, as unbuffered reads require.
struct AlignedBuffer {
    explicit AlignedBuffer(size_t size)
        : data(static_cast<char *>(::VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)))
    {
    }
    ~AlignedBuffer()
    {
        if (data)
            ::VirtualFree(data, 0, MEM_RELEASE);
    }
    AlignedBuffer(const AlignedBuffer &) = delete;
    AlignedBuffer &operator=(const AlignedBuffer &) = delete;
    char *data;
};

// Reads `size` bytes at `offset` of `path` past the system's cache. Such
// reads must start and end on sector boundaries into aligned memory, so a
// whole aligned span is read and the wanted part copied out. -2 when the
// file cannot be opened that way.
int64_t ReadUnbuffered(const std::wstring &path, void *data, size_t size, uint64_t offset)
{
    // The writer holds the file with the right to rename it, which every
    // other open must share.
    const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return -2;
    // 4096 is a multiple of every sector size in use (512 and 4096 bytes).
    constexpr uint64_t kAlign = 4096;
    const uint64_t start = offset / kAlign * kAlign;
    const size_t span = static_cast<size_t>((offset + size - start + kAlign - 1) / kAlign * kAlign);
    AlignedBuffer buffer(span);
    int64_t result = -1;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(start);
    at.OffsetHigh = static_cast<DWORD>(start >> 32);
    DWORD got = 0;
    if (buffer.data) {
        if (::ReadFile(h, buffer.data, static_cast<DWORD>(span), &got, &at) || ::GetLastError() == ERROR_HANDLE_EOF) {
            const uint64_t skip = offset - start;
            const size_t n = got > skip ? std::min<size_t>(size, static_cast<size_t>(got - skip)) : 0;
            std::memcpy(data, buffer.data + skip, n);
            result = static_cast<int64_t>(n);
        }
    }
    ::CloseHandle(h);
    return result;
}

// Gives the open file `h` the name `target`, replacing what is there only
// when `replace`. The handle must hold the right to delete the file.
bool RenameOpenFile(HANDLE h, const std::wstring &target, bool replace)
{
    if (target.empty())
        return false;
    const size_t bytes = target.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFO, FileName) + bytes + sizeof(wchar_t));
    auto *info = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(bytes);
    std::memcpy(info->FileName, target.c_str(), bytes + sizeof(wchar_t));
    return ::SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buffer.size()));
}

} // namespace

win32::ReadBackCall &win32::ReadPastCache()
{
    static ReadBackCall call = ReadUnbuffered;
    return call;
}

// Windows names the medium's files by path, as its MediumFolder does: the
// target is the same file either way.
AtomicFile::AtomicFile(const MediumFolder &folder, const std::string &name, unsigned permissions)
    : AtomicFile(folder.Ok() ? folder.PathOf(Place::Top, name) : std::string(), permissions)
{
}

AtomicFile::AtomicFile(const std::string &target, unsigned, Attributes source) : target_(target)
{
    const bool keepAttributes = source == Attributes::KeptFromTarget;
    if (target.empty() || IsSeparator(target.back()) || target.back() == ':')
        return;
    RemoveStaleTemporaries(target);
    const std::string base = FolderOf(target) + TemporaryPrefix(NamePart(target));
    // Readers may share it (the read-back past the cache opens it again);
    // deleting or renaming it is refused to anyone while it is held, and
    // this handle may rename it, so it is never closed before it is in place.
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    win32::Descriptor accessList;
    bool keepAccessList = false;
    if (keepAttributes) {
        const DWORD existing = ::GetFileAttributesW(WideFromAnsi(target).c_str());
        // A link's own attributes say nothing of the file it stands for.
        if (existing != INVALID_FILE_ATTRIBUTES && !(existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
            attributes = existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE
                                     | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
            // The new file would otherwise take its folder's inherited list,
            // and a server's account could lose its access to its database.
            keepAccessList = win32::AccessLists().read(WideFromAnsi(target), &accessList);
        }
        if (attributes == 0)
            attributes = FILE_ATTRIBUTE_NORMAL;
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = base + RandomSuffix();
        const HANDLE h = ::CreateFileW(WideFromAnsi(name).c_str(), GENERIC_READ | GENERIC_WRITE | WRITE_DAC | DELETE,
                                       FILE_SHARE_READ, nullptr, CREATE_NEW, attributes, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            handle_ = Handle(h);
            temporary_ = name;
            // A replacement that would let other accounts in, or keep the
            // server's out, is refused before anything is written. A file
            // system that keeps no access lists is no reason to refuse.
            if (keepAccessList && !win32::AccessLists().apply(h, accessList) && !KeepsNoAccessLists(::GetLastError()))
                Discard();
            return;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
            return;
    }
}

AtomicFile::ReserveResult AtomicFile::Reserve(uint64_t size)
{
    ULARGE_INTEGER available{};
    std::wstring folder = WideFromAnsi(FolderOf(target_));
    if (folder.empty())
        folder = L".";
    if (::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr) && available.QuadPart < size)
        return ReserveResult::NoRoom;
    // The size stays that of what is written; only the clusters are set aside.
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (size > 0 && !::SetFileInformationByHandle(H(handle_), FileAllocationInfo, &allocation, sizeof allocation)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
            return ReserveResult::NoRoom;
        // Where the file system cannot set clusters aside, writing shows it.
        if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_CALL_NOT_IMPLEMENTED
            && error != ERROR_INVALID_FUNCTION)
            return ReserveResult::Failed;
    }
    return ReserveResult::Ok;
}

bool AtomicFile::Write(const void *data, size_t size)
{
    const HANDLE h = H(handle_);
    if (synced_) {
        // A read-back moved the position: new data goes at the end.
        LARGE_INTEGER zero{};
        if (!::SetFilePointerEx(h, zero, nullptr, FILE_END))
            return false;
        synced_ = false;
    }
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
        DWORD wrote = 0;
        if (!::WriteFile(h, p, want, &wrote, nullptr) || wrote == 0) {
            failure_ = SystemFailure();
            return false;
        }
        p += wrote;
        size -= wrote;
    }
    return true;
}

uint64_t AtomicFile::Size() const
{
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(H(handle_), FileStandardInfo, &standard, sizeof standard))
        return 0;
    return static_cast<uint64_t>(standard.EndOfFile.QuadPart);
}

int64_t AtomicFile::ReadBack(void *data, size_t size, uint64_t offset)
{
    if (!synced_) {
        if (!::FlushFileBuffers(H(handle_)))
            return -1;
        synced_ = true;
    }
    const int64_t n = win32::ReadPastCache()(WideFromAnsi(temporary_), data, size, offset);
    if (n != -2)
        return n;
    // A file system that refuses unbuffered reads is read through the cache
    // after the flush: the best this system offers there.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!::ReadFile(H(handle_), data, static_cast<DWORD>(size), &got, &at) && ::GetLastError() != ERROR_HANDLE_EOF)
        return -1;
    return got;
}

namespace {

// Gives back the clusters set aside beyond what was written, and puts the
// data on the disk before any name is given: a crash in between would
// otherwise leave an empty or partial file under the target's name.
bool Finished(HANDLE h, bool synced)
{
    FILE_STANDARD_INFO standard{};
    if (::GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard)) {
        FILE_ALLOCATION_INFO allocation{};
        allocation.AllocationSize = standard.EndOfFile;
        ::SetFileInformationByHandle(h, FileAllocationInfo, &allocation, sizeof allocation);
    }
    return synced || ::FlushFileBuffers(h);
}

} // namespace

bool AtomicFile::TakeWaitingName()
{
    if (handle_ == kNone)
        return false;
    if (waiting_)
        return true;
    const HANDLE h = H(handle_);
    if (!Finished(h, synced_)) {
        Discard();
        return false;
    }
    synced_ = true;
    // Through the handle that still holds it, as the commit then does.
    const std::string waiting = temporary_ + detail::kWaitingEnding;
    if (!RenameOpenFile(h, WideFromAnsi(waiting), false)) {
        Discard();
        return false;
    }
    temporary_ = waiting;
    waiting_ = true;
    if (!::FlushFileBuffers(h)) {
        Discard();
        return false;
    }
    return true;
}

bool AtomicFile::Commit(IfTargetExists ifExists)
{
    const bool replace = ifExists == IfTargetExists::Replace;
    if (handle_ == kNone)
        return false;
    const HANDLE h = H(handle_);
    if (!waiting_ && !Finished(h, synced_)) {
        Discard();
        return false;
    }
    // Renamed through the handle that still holds it: while it is held, no
    // other writer's clean-up can delete the complete file, as it could
    // between a close and a rename by name. This gives up MoveFileExW's
    // write-through, which returned only once the move was on the disk. The
    // flush above puts the data there first, and the flush of the renamed
    // file below, through the same handle, the name: NTFS then commits its
    // log, which holds the rename, and FAT writes the file's directory entry.
    if (!RenameOpenFile(h, WideFromAnsi(target_), replace)) {
        // A waiting file may be the only complete copy once the target was
        // moved away: it stays, for the next writer to put in place.
        if (waiting_)
            temporary_.clear();
        Discard();
        return false;
    }
    temporary_.clear();
    const bool flushed = ::FlushFileBuffers(h);
    ::CloseHandle(h);
    handle_ = kNone;
    return flushed;
}

void AtomicFile::Discard()
{
    // The handle goes first: the file cannot be deleted while it is held.
    if (handle_ != kNone) {
        ::CloseHandle(H(handle_));
        handle_ = kNone;
    }
    if (!temporary_.empty()) {
        ::DeleteFileW(WideFromAnsi(temporary_).c_str());
        temporary_.clear();
    }
}

} // namespace platform
