#include <windows.h>

#include "File.h"
#include "FileSupport.h"
#include "MediumFolder.h"
#include "Platform.h"
#include "Text.h"

#include <algorithm>

namespace platform {

using win32::H;
using win32::Handle;
using win32::WideFromAnsi;

namespace {

int64_t Nanoseconds(const LARGE_INTEGER &t)
{
    // FILETIME counts 100 ns from 1601; the stamp counts from 1970.
    return (t.QuadPart - 116444736000000000LL) * 100;
}

// Reads up to `size` bytes from the file's position; short only at the end.
// On error, -1 and why in `failure`.
int64_t ReadFull(HANDLE h, void *data, size_t size, Failure *failure)
{
    char *p = static_cast<char *>(data);
    size_t done = 0;
    while (done < size) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(h, p + done, want, &got, nullptr)) {
            const Failure why = SystemFailure();
            if (why.code == ERROR_HANDLE_EOF)
                return static_cast<int64_t>(done);
            *failure = why;
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return static_cast<int64_t>(done);
}

// False also where either cannot be asked: a file that cannot be told
// apart from this one is not taken for it, and the step that writes the
// other then fails on the share this one keeps.
bool SameFile(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION x, y;
    return ::GetFileInformationByHandle(a, &x) && ::GetFileInformationByHandle(b, &y)
           && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh
           && x.nFileIndexLow == y.nFileIndexLow;
}

} // namespace

PathKind KindOf(const std::string &path)
{
    const std::wstring wide = WideFromAnsi(path);
    // A path the code page cannot hold names no file.
    if (wide.empty())
        return PathKind::Missing;
    // Opened for no access at all, which even a locked file allows, so
    // that devices (NUL, COM1, CON), found in every folder, show as such.
    const HANDLE h = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        // What cannot be asked is no regular file: the caller then refuses it.
        const bool regular = ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info)
                             && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        ::CloseHandle(h); // opened for no access: nothing to lose
        return regular ? PathKind::Regular : PathKind::Other;
    }
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        // Only a name that leads nowhere is missing; anything else there
        // (denied, locked) is something a writer must not replace blindly.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME
                       || error == ERROR_BAD_NETPATH || error == ERROR_NOT_READY || error == ERROR_INVALID_DRIVE
                   ? PathKind::Missing
                   : PathKind::Other;
    }
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? PathKind::Other : PathKind::Regular;
}

bool FreeSpace(const std::string &path, uint64_t *bytes)
{
    std::wstring folder = WideFromAnsi(FolderOf(path));
    if (folder.empty())
        folder = L".";
    ULARGE_INTEGER available{};
    // Unknown, not none: the caller then goes on and the writes tell.
    if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))
        return false;
    *bytes = available.QuadPart;
    return true;
}

uint64_t SpaceTaken(const std::string &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    // A file that cannot be looked at counts as taking no room: the room
    // then counted on is the less, never the more.
    if (!::GetFileAttributesExW(WideFromAnsi(path).c_str(), GetFileExInfoStandard, &data)
        || (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return 0;
    const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // Whole clusters, on the file's volume.
    std::wstring folder = WideFromAnsi(FolderOf(path));
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    // Without the cluster size, the bytes themselves: at most a cluster short.
    if (!::GetDiskFreeSpaceW(folder.empty() ? nullptr : folder.c_str(), &sectorsPerCluster, &bytesPerSector,
                             &freeClusters, &clusters))
        return size;
    const uint64_t cluster = static_cast<uint64_t>(sectorsPerCluster) * bytesPerSector;
    return cluster ? (size + cluster - 1) / cluster * cluster : size;
}

bool InUse(const std::string &path)
{
    const std::wstring wide = WideFromAnsi(path);
    if (wide.empty())
        return false;
    // A program that holds the file without letting others delete it makes
    // its replacement fail: the system refuses this open the same way.
    const HANDLE h = ::CreateFileW(wide.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                   nullptr);
    // Any other failure says nothing of other programs; the write that
    // follows meets it itself.
    if (h == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_SHARING_VIOLATION;
    ::CloseHandle(h); // opened to ask only
    return false;
}

void InputFile::Close()
{
    if (handle_ != kNone)
        ::CloseHandle(H(handle_)); // only read: nothing written can be lost
    handle_ = kNone;
}

// Windows names the medium's files by path, as its MediumFolder does.
OpenResult InputFile::Open(const MediumFolder &folder, const std::string &name)
{
    if (!folder.Ok()) {
        Close();
        failure_ = folder.LastFailure() ? folder.LastFailure() : Refusal();
        return OpenResult::Unreadable;
    }
    return Open(folder.PathOf(Place::Top, name), Links::Refuse);
}

OpenResult InputFile::Open(const std::string &path, Links links, Writers writers)
{
    const bool followLinks = links == Links::Follow;
    const bool denyWriters = writers == Writers::Denied;
    Close();
    writersDenied_ = false;
    const std::wstring wide = WideFromAnsi(path);
    if (wide.empty()) {
        // No name this system could be given.
        failure_ = Refusal();
        return OpenResult::Unreadable;
    }
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // Denying writers first: while it is open nobody can change the file. A
    // program that has it open for writing makes that fail; then the file is
    // read beside that writer, and the caller checks that it did not change.
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_SUCCESS;
    DWORD granted = 0;
    for (const DWORD share : {DWORD(FILE_SHARE_READ), DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)}) {
        if (!denyWriters && share == FILE_SHARE_READ)
            continue;
        h = ::CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr);
        granted = share;
        if (h != INVALID_HANDLE_VALUE)
            break;
        error = ::GetLastError();
        if (error != ERROR_SHARING_VIOLATION)
            break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        failure_ = FailureOf(static_cast<int>(error));
        // A program that holds the file without letting others read it (a
        // database server's lock) is a reason of its own, not a missing file.
        return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? OpenResult::Locked
                                                                                 : OpenResult::Unreadable;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        failure_ = Refusal(); // a device or a pipe
        ::CloseHandle(h);     // only opened: nothing to lose
        return OpenResult::NotRegular;
    }
    if (!::GetFileInformationByHandle(h, &info)) {
        failure_ = SystemFailure();
        ::CloseHandle(h);
        return OpenResult::NotRegular;
    }
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
        failure_ = Refusal();
        ::CloseHandle(h);
        return OpenResult::NotRegular;
    }
    handle_ = Handle(h);
    path_ = path;
    writersDenied_ = granted == FILE_SHARE_READ;
    return OpenResult::Ok;
}

int64_t InputFile::Read(void *data, size_t size)
{
    return ReadFull(H(handle_), data, size, &failure_);
}

int64_t InputFile::ReadAt(void *data, size_t size, uint64_t offset)
{
    char *p = static_cast<char *>(data);
    size_t done = 0;
    while (done < size) {
        OVERLAPPED at{};
        const uint64_t where = offset + done;
        at.Offset = static_cast<DWORD>(where);
        at.OffsetHigh = static_cast<DWORD>(where >> 32);
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(H(handle_), p + done, want, &got, &at)) {
            const Failure failure = SystemFailure();
            if (failure.code == ERROR_HANDLE_EOF)
                return static_cast<int64_t>(done);
            failure_ = failure;
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return static_cast<int64_t>(done);
}

FileStamp InputFile::Stamp() const
{
    FILE_STANDARD_INFO standard{};
    FILE_BASIC_INFO basic{};
    // An unknown stamp is all zeros: a size the file's content then
    // contradicts, which the caller takes for a change.
    if (!::GetFileInformationByHandleEx(H(handle_), FileStandardInfo, &standard, sizeof standard)
        || !::GetFileInformationByHandleEx(H(handle_), FileBasicInfo, &basic, sizeof basic))
        return {};
    return {static_cast<uint64_t>(standard.EndOfFile.QuadPart), Nanoseconds(basic.LastWriteTime),
            Nanoseconds(basic.ChangeTime)};
}

unsigned InputFile::Permissions() const
{
    // Access on Windows comes from the folder's inherited list, not from bits.
    return 0600;
}

bool InputFile::IsSameFile(const std::string &path) const
{
    const std::wstring wide = WideFromAnsi(path);
    if (wide.empty())
        return false; // names no file, so not this one
    // No access asked: this opens even a file that another program locks.
    const HANDLE other = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A path that cannot be opened even for no access names no file this
    // one could be.
    if (other == INVALID_HANDLE_VALUE)
        return false;
    const bool same = SameFile(H(handle_), other);
    ::CloseHandle(other); // opened to ask only
    return same;
}

InputFile InputFile::Clone() const
{
    // Block cloning exists only on ReFS volumes; the caller reads the file itself.
    InputFile none;
    none.failure_ = FailureOf(ERROR_NOT_SUPPORTED);
    return none;
}

} // namespace platform
