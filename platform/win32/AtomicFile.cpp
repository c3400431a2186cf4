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

// A step asked of a file that is no longer open keeps the failure that
// closed it.
Failure Closed(const Failure &earlier)
{
    return earlier ? earlier : Refusal();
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
            ::VirtualFree(data, 0, MEM_RELEASE); // a block of its own, released whole
    }
    AlignedBuffer(const AlignedBuffer &) = delete;
    AlignedBuffer &operator=(const AlignedBuffer &) = delete;
    char *data;
};

// Reads `size` bytes at `offset` of `path` past the system's cache. Such
// reads must start and end on sector boundaries into aligned memory, so a
// whole aligned span is read and the wanted part copied out. -2 when the
// file cannot be opened that way; on -1 the system's error is the thread's
// last error.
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
    DWORD error = ERROR_SUCCESS;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(start);
    at.OffsetHigh = static_cast<DWORD>(start >> 32);
    DWORD got = 0;
    if (!buffer.data) {
        error = ::GetLastError();
    } else if (::ReadFile(h, buffer.data, static_cast<DWORD>(span), &got, &at)
               || (error = ::GetLastError()) == ERROR_HANDLE_EOF) {
        const uint64_t skip = offset - start;
        const size_t n = got > skip ? std::min<size_t>(size, static_cast<size_t>(got - skip)) : 0;
        std::memcpy(data, buffer.data + skip, n);
        result = static_cast<int64_t>(n);
    }
    ::CloseHandle(h); // only read
    if (result < 0)
        ::SetLastError(error); // the close may have changed it
    return result;
}

// Gives the open file `h` the name `target`, replacing what is there only
// when `replace`. The handle must hold the right to delete the file.
bool RenameOpenFile(HANDLE h, const std::wstring &target, bool replace)
{
    if (target.empty()) {
        // What the system answers for a name it cannot take.
        ::SetLastError(ERROR_INVALID_NAME);
        return false;
    }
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
    if (!folder.Ok() && folder.LastFailure())
        failure_ = folder.LastFailure();
}

AtomicFile::AtomicFile(const std::string &target, unsigned, Attributes source) : target_(target)
{
    const bool keepAttributes = source == Attributes::KeptFromTarget;
    if (target.empty() || IsSeparator(target.back()) || target.back() == ':') {
        failure_ = Refusal(); // names a folder, not a file
        return;
    }
    RemoveStaleTemporaries(target);
    const std::string base = FolderOf(target) + TemporaryPrefix(NamePart(target));
    // Readers may share it (the read-back past the cache opens it again);
    // deleting or renaming it is refused to anyone while it is held, and
    // this handle may rename it, so it is never closed before it is in place.
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    win32::Descriptor accessList;
    bool keepAccessList = false;
    if (keepAttributes) {
        // A target that cannot be looked at is written as a new one: the
        // rename over it then meets whatever kept it from view.
        const DWORD existing = ::GetFileAttributesW(WideFromAnsi(target).c_str());
        // A link's own attributes say nothing of the file it stands for.
        if (existing != INVALID_FILE_ATTRIBUTES && !(existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
            attributes = existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE
                                     | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
            // The new file would otherwise take its folder's inherited list,
            // and a server's account could lose its access to its database:
            // a list that cannot be read refuses the replacement as one that
            // cannot be given does, but where the file system keeps none, or
            // the target went meanwhile.
            keepAccessList = win32::AccessLists().read(WideFromAnsi(target), &accessList);
            if (!keepAccessList) {
                const Failure why = SystemFailure();
                const auto error = static_cast<DWORD>(why.code);
                if (!KeepsNoAccessLists(error) && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
                    failure_ = why;
                    return;
                }
            }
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
            if (keepAccessList && !win32::AccessLists().apply(h, accessList)) {
                const Failure why = SystemFailure();
                if (!KeepsNoAccessLists(static_cast<DWORD>(why.code))) {
                    Discard();
                    failure_ = why;
                }
            }
            return;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            failure_ = FailureOf(static_cast<int>(error));
            return;
        }
    }
    failure_ = FailureOf(ERROR_FILE_EXISTS); // sixteen names taken: not chance
}

AtomicFile::ReserveResult AtomicFile::Reserve(uint64_t size)
{
    if (handle_ == kNone) {
        failure_ = Closed(failure_);
        return ReserveResult::Failed;
    }
    ULARGE_INTEGER available{};
    std::wstring folder = WideFromAnsi(FolderOf(target_));
    if (folder.empty())
        folder = L".";
    // Where the free space is unknown, the allocation below or the writes tell.
    if (::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr) && available.QuadPart < size) {
        failure_ = FailureOf(ERROR_DISK_FULL);
        return ReserveResult::NoRoom;
    }
    // The size stays that of what is written; only the clusters are set aside.
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (size > 0 && !::SetFileInformationByHandle(H(handle_), FileAllocationInfo, &allocation, sizeof allocation)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
            failure_ = FailureOf(static_cast<int>(error));
            return ReserveResult::NoRoom;
        }
        // Where the file system cannot set clusters aside, writing shows it.
        if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_CALL_NOT_IMPLEMENTED
            && error != ERROR_INVALID_FUNCTION) {
            failure_ = FailureOf(static_cast<int>(error));
            return ReserveResult::Failed;
        }
    }
    return ReserveResult::Ok;
}

bool AtomicFile::Write(const void *data, size_t size)
{
    if (handle_ == kNone) {
        failure_ = Closed(failure_);
        return false;
    }
    const HANDLE h = H(handle_);
    if (synced_) {
        // A read-back moved the position: new data goes at the end.
        LARGE_INTEGER zero{};
        if (!::SetFilePointerEx(h, zero, nullptr, FILE_END)) {
            failure_ = SystemFailure();
            return false;
        }
        synced_ = false;
    }
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
        DWORD wrote = 0;
        if (!::WriteFile(h, p, want, &wrote, nullptr)) {
            failure_ = SystemFailure();
            return false;
        }
        if (wrote == 0) {
            // Taken as done, yet nothing written: the medium failed.
            failure_ = FailureOf(ERROR_WRITE_FAULT);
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
    // Asked of its own open handle, this fails only once the file is closed,
    // when it has no size left to give.
    if (!::GetFileInformationByHandleEx(H(handle_), FileStandardInfo, &standard, sizeof standard))
        return 0;
    return static_cast<uint64_t>(standard.EndOfFile.QuadPart);
}

int64_t AtomicFile::ReadBack(void *data, size_t size, uint64_t offset)
{
    if (handle_ == kNone) {
        failure_ = Closed(failure_);
        return -1;
    }
    if (!synced_) {
        if (!::FlushFileBuffers(H(handle_))) {
            failure_ = SystemFailure();
            return -1;
        }
        synced_ = true;
    }
    const int64_t n = win32::ReadPastCache()(WideFromAnsi(temporary_), data, size, offset);
    if (n == -1)
        failure_ = SystemFailure();
    if (n != -2)
        return n;
    // A file system that refuses unbuffered reads is read through the cache
    // after the flush: the best this system offers there.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!::ReadFile(H(handle_), data, static_cast<DWORD>(size), &got, &at)) {
        const Failure why = SystemFailure();
        if (why.code != ERROR_HANDLE_EOF) {
            failure_ = why;
            return -1;
        }
    }
    return got;
}

namespace {

// Gives back the clusters set aside beyond what was written, and puts the
// data on the disk before any name is given: a crash in between would
// otherwise leave an empty or partial file under the target's name. On
// failure, why in `failure`.
bool Finished(HANDLE h, bool synced, Failure *failure)
{
    // Clusters that stay set aside are room taken, not content: neither
    // failure here can matter to the file.
    FILE_STANDARD_INFO standard{};
    if (::GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard)) {
        FILE_ALLOCATION_INFO allocation{};
        allocation.AllocationSize = standard.EndOfFile;
        ::SetFileInformationByHandle(h, FileAllocationInfo, &allocation, sizeof allocation);
    }
    if (synced || ::FlushFileBuffers(h))
        return true;
    *failure = SystemFailure();
    return false;
}

} // namespace

bool AtomicFile::TakeWaitingName()
{
    if (handle_ == kNone) {
        failure_ = Closed(failure_);
        return false;
    }
    if (waiting_)
        return true;
    const HANDLE h = H(handle_);
    if (!Finished(h, synced_, &failure_)) {
        Discard();
        return false;
    }
    synced_ = true;
    // Through the handle that still holds it, as the commit then does.
    const std::string waiting = temporary_ + detail::kWaitingEnding;
    if (!RenameOpenFile(h, WideFromAnsi(waiting), false)) {
        failure_ = SystemFailure();
        Discard();
        return false;
    }
    temporary_ = waiting;
    waiting_ = true;
    if (!::FlushFileBuffers(h)) {
        failure_ = SystemFailure();
        Discard();
        return false;
    }
    return true;
}

bool AtomicFile::Commit(IfTargetExists ifExists)
{
    const bool replace = ifExists == IfTargetExists::Replace;
    if (handle_ == kNone) {
        failure_ = Closed(failure_);
        return false;
    }
    const HANDLE h = H(handle_);
    if (!waiting_ && !Finished(h, synced_, &failure_)) {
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
        failure_ = SystemFailure();
        // A waiting file may be the only complete copy once the target was
        // moved away: it stays, for the next writer to put in place.
        if (waiting_)
            temporary_.clear();
        Discard();
        return false;
    }
    temporary_.clear();
    const bool flushed = ::FlushFileBuffers(h);
    if (!flushed)
        failure_ = SystemFailure();
    ::CloseHandle(h); // its data and name were flushed, or the commit fails already
    handle_ = kNone;
    return flushed;
}

void AtomicFile::Discard()
{
    // The handle goes first: the file cannot be deleted while it is held.
    if (handle_ != kNone) {
        ::CloseHandle(H(handle_)); // what it wrote is given up
        handle_ = kNone;
    }
    if (!temporary_.empty()) {
        // One that stays is a leftover the next writer's clean-up removes.
        ::DeleteFileW(WideFromAnsi(temporary_).c_str());
        temporary_.clear();
    }
}

} // namespace platform
