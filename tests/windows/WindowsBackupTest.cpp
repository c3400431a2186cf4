// Backup.dll's cases only Windows has, called as the program calls it: a
// locked source, a writer appending or rewriting while Zip reads, a crashed writer's
// leftovers, paths beyond ASCII, drive letters that answer at once, a read-back
// that differs, a target's access list that cannot be kept, writes that
// fail on a full drive, and a failing system call's cause carried up. The cases of every
// system are in tests/backup/ArchiveTest.cpp.
#include "ImportHook.h"
#include "WindowsTestSupport.h"

#include "Attributes.h"
#include "Backup.h"
#include "ArchiveCases.h"
#include "BackupTestSupport.h"
#include "File.h"
#include "FileCommon.h"
#include "MediumFolder.h"
#include "Operations.h"
#include "Platform.h"
#include "ReadBack.h"

#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <functional>

namespace {

using namespace backup_test;
using namespace windows_test;

// A database server holds its file open; one that lets others read it is
// backed up, one that does not gives its own clear result and no archive.
TEST(LockedSource, WithoutReadSharingIsRefusedAndWithItIsRead)
{
    TempFolder dir;
    const Bytes content = DatabaseLike(200000);
    WriteFile(dir / "data.gdb", content);
    WriteFile(dir / "data.nolvzip", "the previous archive");
    {
        HeldFile held(dir / "data.gdb", false);
        EXPECT_EQ(Zip((dir / "data.gdb").c_str(), (dir / "data.nolvzip").c_str()), BACKUP_SOURCE_LOCKED);
        EXPECT_EQ(ReadFile(dir / "data.nolvzip"), "the previous archive");
        EXPECT_EQ(dir.Listing(), (std::set<std::string>{"data.gdb", "data.nolvzip"}));
    }
    {
        HeldFile held(dir / "data.gdb", true);
        ASSERT_EQ(Zip((dir / "data.gdb").c_str(), (dir / "data.nolvzip").c_str()), BACKUP_OK);
    }
    ASSERT_EQ(UnZip((dir / "data.nolvzip").c_str(), (dir / "restored").c_str()), BACKUP_OK);
    EXPECT_EQ(ReadFile(dir / "restored"), content);
}

// A file appended to while it is read, by a writer that lets others read:
// the archive is the file as it was at one moment, or there is none.
TEST(LiveSource, GivesTheFileAtOneMomentOrNoArchive)
{
    TempFolder dir;
    WriteFile(dir / "data.gdb", Bytes(8 << 20, 'x'));
    WriteFile(dir / "data.nolvzip", "the previous archive");
    int32_t rc;
    {
        HeldFile writer(dir / "data.gdb", HeldFile::Append);
        rc = Zip((dir / "data.gdb").c_str(), (dir / "data.nolvzip").c_str());
    }
    ASSERT_TRUE(rc == BACKUP_OK || rc == BACKUP_SOURCE_CHANGED) << rc;
    if (rc == BACKUP_SOURCE_CHANGED) {
        EXPECT_EQ(ReadFile(dir / "data.nolvzip"), "the previous archive");
    } else {
        ASSERT_EQ(UnZip((dir / "data.nolvzip").c_str(), (dir / "restored").c_str()), BACKUP_OK);
        const Bytes restored = ReadFile(dir / "restored");
        const Bytes now = ReadFile(dir / "data.gdb");
        EXPECT_EQ(restored.size() % 4096, 0u) << "a page was torn";
        EXPECT_TRUE(now.compare(0, restored.size(), restored) == 0) << "not the file as it was at one moment";
    }
    EXPECT_EQ(dir.Listing().size(), rc == BACKUP_OK ? 3u : 2u);
}

// A writer that rewrites pages in place, keeping the size, while Zip reads
// beside it: Zip's reads go through a hook in this program's import table
// (the library's parts are linked in here, with no pause between attempts),
// and at the read halfway through the file, the writer changes a page
// already read and one not yet read. The file was never what that read
// gives, so no archive may be made of it.
TEST(LiveSource, ASameSizeRewriteDuringEveryReadGivesNoArchive)
{
    constexpr LONGLONG kSize = 4 << 20, kMidRead = 2 << 20;
    TempFolder dir;
    WriteFile(dir / "data.gdb", DatabaseLike(static_cast<size_t>(kSize)));
    WriteFile(dir / "data.nolvzip", "the previous archive");
    static HANDLE writer;
    static int changes;
    static ImportHook *reading;
    changes = 0;
    // Held for writing, as a server holds its database, while Zip opens it.
    writer = ::CreateFileW(FromUtf8(dir / "data.gdb").c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    int32_t rc;
    {
        ImportHook hook(::GetModuleHandleW(nullptr), "kernel32.dll", "ReadFile",
                        reinterpret_cast<void *>(+[](HANDLE h, void *data, DWORD size, DWORD *got, OVERLAPPED *at) -> BOOL {
                            BY_HANDLE_FILE_INFORMATION read{}, written{};
                            LARGE_INTEGER position{};
                            if (!at && ::GetFileInformationByHandle(h, &read)
                                && ::GetFileInformationByHandle(writer, &written)
                                && read.nFileIndexLow == written.nFileIndexLow
                                && read.nFileIndexHigh == written.nFileIndexHigh
                                && read.dwVolumeSerialNumber == written.dwVolumeSerialNumber
                                && ::SetFilePointerEx(h, LARGE_INTEGER{}, &position, FILE_CURRENT)
                                && position.QuadPart == kMidRead) {
                                // A page no read has given yet: one letter per change.
                                const std::string page(4096, static_cast<char>('A' + changes++));
                                for (const LONGLONG offset : {LONGLONG(0), kSize - 4096}) {
                                    OVERLAPPED where{};
                                    where.Offset = static_cast<DWORD>(offset);
                                    DWORD wrote = 0;
                                    if (!::WriteFile(writer, page.data(), 4096, &wrote, &where) || wrote != 4096)
                                        std::abort();
                                }
                            }
                            return reading->Original<decltype(::ReadFile)>()(h, data, size, got, at);
                        }));
        reading = &hook;
        backup::Tuning noPause;
        noPause.retryPause = std::chrono::milliseconds(0);
        rc = backup::ZipImpl((dir / "data.gdb").c_str(), (dir / "data.nolvzip").c_str(), noPause);
    }
    ::CloseHandle(writer);

    EXPECT_EQ(rc, BACKUP_SOURCE_CHANGED);
    EXPECT_EQ(changes, 4) << "every attempt read the file while it changed";
    EXPECT_TRUE(ReadFile(dir / "data.nolvzip") == "the previous archive");
    EXPECT_EQ(dir.Listing(), (std::set<std::string>{"data.gdb", "data.nolvzip"}));
}

// What a crashed writer left beside a target goes with the next write of
// that target; what a living writer holds stays.
TEST(Leftovers, OfADeadWriterAreRemovedAndALivingWritersAreKept)
{
    TempFolder dir;
    WriteFile(dir / "data.gdb", DatabaseLike(100000));
    const std::string prefix = platform::detail::TemporaryPrefix("data.nolvzip");
    WriteFile(dir / (prefix + "deadbeef"), "half an archive");
    WriteFile(dir / (prefix + "livewrit"), "being written");
    WriteFile(dir / ".nolvzip-0000000000000000.other", "another target's");
    // A user's own file that starts like a temporary, and whose 8.3 alias
    // the search pattern matches too, is not one.
    WriteFile(dir / (prefix + "my copy"), "a user's file");
    WriteFile(dir / (prefix + "deadbeef.txt"), "a user's file");
    {
        HeldFile living(dir / (prefix + "livewrit"), false);
        ASSERT_EQ(Zip((dir / "data.gdb").c_str(), (dir / "data.nolvzip").c_str()), BACKUP_OK);
    }
    EXPECT_EQ(dir.Listing(), (std::set<std::string>{"data.gdb", "data.nolvzip", prefix + "livewrit",
                                                    ".nolvzip-0000000000000000.other", prefix + "my copy",
                                                    prefix + "deadbeef.txt"}));
}

// The program's manifest makes the ANSI code page UTF-8, so a name with any
// character reaches the file system as the user typed it.
TEST(Paths, AnyCharacterRoundTripsUnderTheUtf8CodePage)
{
    ASSERT_EQ(::GetACP(), static_cast<UINT>(CP_UTF8)) << "the manifest did not set the UTF-8 code page";
    TempFolder dir;
    const std::string folder = dir / "Donn\u00e9es \u03a9 \u65e5\u672c";
    ASSERT_TRUE(::CreateDirectoryW(FromUtf8(folder).c_str(), nullptr));
    const std::string file = folder + "\\caf\u00e9.gdb";
    const std::string archive = folder + "\\\u0152uvre \u20ac \u0394.nolvzip"; // Œ and € are in Windows-1252, Δ is not
    const std::string restored = folder + "\\r\u00e9sum\u00e9 \u0436.gdb";
    WriteFileW(FromUtf8(file), "contenu accentu\u00e9");
    ASSERT_EQ(Zip(file.c_str(), archive.c_str()), BACKUP_OK);
    ASSERT_TRUE(ExistsW(FromUtf8(archive)));
    ASSERT_EQ(UnZip(archive.c_str(), restored.c_str()), BACKUP_OK);
    EXPECT_EQ(ReadFileW(FromUtf8(restored)), "contenu accentu\u00e9");

    ScopedEnv drive{"BACKUP_DRIVE_A", folder.c_str()};
    ASSERT_EQ(DiskToFloppy(archive.c_str(), "a:"), BACKUP_OK);
    EXPECT_TRUE(ExistsW(FromUtf8(folder + "\\NOLVZIP.ZST")));
}

TEST(Drive, RefusalsAndMissingDrivesAnswerAtOnce)
{
    Drive d;
    WriteFile(d.local / "ziptemp", "archive");
    ScopedEnv absent{"BACKUP_DRIVE_B", (d.local / "no such folder").c_str()};
    // Wine gives no drive Q:, Windows machines seldom do; either way no
    // box may ask for a disk, and the thread's error mode is as it was.
    ScopedEnv unset{"BACKUP_DRIVE_Q", nullptr};
    const UINT mode = ::GetThreadErrorMode();
    struct Case {
        const char *drive;
        int32_t expected;
    };
    for (const auto &c : {Case{"a", BACKUP_BAD_ARGUMENT}, Case{"ab:", BACKUP_BAD_ARGUMENT}, Case{"1:", BACKUP_BAD_ARGUMENT},
                          Case{"a:\\", BACKUP_BAD_ARGUMENT}, Case{"", BACKUP_BAD_ARGUMENT},
                          Case{"b:", BACKUP_DRIVE_UNAVAILABLE}, Case{"q:", BACKUP_DRIVE_UNAVAILABLE}}) {
        SCOPED_TRACE(c.drive);
        EXPECT_EQ(DiskToFloppy((d.local / "ziptemp").c_str(), c.drive), c.expected);
        EXPECT_EQ(FloppyToDisk((d.local / "deziptemp").c_str(), c.drive), c.expected);
    }
    EXPECT_EQ(DiskToFloppy((d.local / "ziptemp").c_str(), nullptr), BACKUP_BAD_ARGUMENT);
    EXPECT_EQ(::GetThreadErrorMode(), mode);
    EXPECT_EQ(d.local.Listing(), std::set<std::string>{"ziptemp"});
    EXPECT_TRUE(d.medium.Listing().empty());
}

const std::string kOld = "the complete file that stood at the target\n";

// A drive copy that reads back other bytes than it wrote (a bad sector, a
// failing stick) must not take the previous copy's place. Wine's media hand
// back what they took, so the read-back goes through a stand-in that changes
// one byte; the library's parts are linked in here to reach it.
TEST(Drive, AReadBackThatDiffersKeepsThePreviousCopy)
{
    TempFolder local, medium;
    ScopedEnv variable{"BACKUP_DRIVE_A", medium.Path().c_str()};
    WriteFile(local / "previous", kOld);
    ASSERT_EQ(backup::DiskToFloppyImpl((local / "previous").c_str(), "a:"), BACKUP_OK);
    WriteFile(local / "ziptemp", std::string(300000, 'n'));

    auto &read = platform::win32::ReadPastCache();
    const auto real = read;
    static platform::win32::ReadBackCall through;
    through = real;
    read = [](const std::wstring &path, void *data, size_t size, uint64_t offset) -> int64_t {
        const int64_t n = through(path, data, size, offset);
        if (n > 0)
            static_cast<char *>(data)[n / 2] ^= 0x20;
        return n;
    };
    const BackupResult rc = backup::DiskToFloppyImpl((local / "ziptemp").c_str(), "a:");
    read = real;

    EXPECT_EQ(rc, BACKUP_VERIFY_MISMATCH);
    EXPECT_EQ(ReadFile(medium / "NOLVZIP.ZST"), kOld);
    EXPECT_EQ(medium.Listing(), std::set<std::string>{"NOLVZIP.ZST"}) << "no temporary stays";
}

// A restore over a file whose access list cannot be read, or given to the
// new file, is refused with the file as it was, by UnZip and by the copy the
// unzip operation falls back on: the new file would let other accounts in,
// or keep the server's out. A file system that keeps no lists is no reason
// to refuse. Wine keeps none, so the list is read and given through
// stand-ins that fail as told; the library's parts are linked in here to
// reach them.
TEST(AccessList, ARestoreThatCannotGiveTheTargetsListIsRefused)
{
    enum Step { Read, Apply };
    struct Case {
        const char *name;
        Step failing;
        DWORD error;
        bool refused;
    };
    const Case cases[] = {
        {"given: refused by the system", Apply, ERROR_ACCESS_DENIED, true},
        {"given: a file system without access lists", Apply, ERROR_NOT_SUPPORTED, false},
        {"read: refused by the system", Read, ERROR_ACCESS_DENIED, true},
        {"read: a file system without access lists", Read, ERROR_INVALID_FUNCTION, false},
    };
    TempFolder dir;
    const Bytes content = DatabaseLike(100000);
    WriteFile(dir / "data.gdb", content);
    ASSERT_EQ(Zip((dir / "data.gdb").c_str(), (dir / "data.nolvzip").c_str()), BACKUP_OK);

    struct StandIn {
        platform::win32::AccessListCalls &calls = platform::win32::AccessLists();
        const platform::win32::AccessListCalls real = calls;
        ~StandIn() { calls = real; }
    } standIn;
    static DWORD error;
    static Step failing;
    standIn.calls.read = [](const std::wstring &, platform::win32::Descriptor *d) {
        *d = {1, 2, 3, 4};
        if (failing != Read)
            return true;
        ::SetLastError(error);
        return false;
    };
    standIn.calls.apply = [](HANDLE, const platform::win32::Descriptor &) {
        if (failing != Apply)
            return true;
        ::SetLastError(error);
        return false;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        error = c.error;
        failing = c.failing;
        WriteFile(dir / "restored", kOld);
        const BackupResult unzip = backup::UnZipImpl((dir / "data.nolvzip").c_str(), (dir / "restored").c_str());
        const Bytes afterUnZip = ReadFile(dir / "restored");
        const auto listingAfterUnZip = dir.Listing();
        WriteFile(dir / "restored", kOld);
        const int copied = platform::CopyFileA((dir / "data.gdb").c_str(), (dir / "restored").c_str(), false);

        EXPECT_EQ(unzip, c.refused ? BACKUP_WRITE_FAILED : BACKUP_OK);
        EXPECT_EQ(copied, c.refused ? 0 : 1);
        EXPECT_TRUE(afterUnZip == (c.refused ? kOld : content)) << "UnZip";
        EXPECT_TRUE(ReadFile(dir / "restored") == (c.refused ? kOld : content)) << "CopyFileA";
        EXPECT_EQ(listingAfterUnZip, (std::set<std::string>{"data.gdb", "data.nolvzip", "restored"}));
        EXPECT_EQ(dir.Listing(), (std::set<std::string>{"data.gdb", "data.nolvzip", "restored"}));
    }
}

// A drive letter mapped to a small file system: writes that run out of room
// fail and leave the previous files whole, with no temporary behind.
TEST(FullDrive, FailedWritesKeepThePreviousFiles)
{
    std::string reason;
    const std::string root = SmallDrive(&reason);
    if (root.empty())
        GTEST_SKIP() << reason;
    const TempFolder folder(root);
    TempFolder local;
    WriteFile(folder / "data.nolvzip", "the previous archive");
    WriteFile(folder / "NOLVZIP.ZST", "the previous floppy copy");
    // Incompressible, and larger than the whole drive.
    WriteFile(local / "data.gdb", RandomBytes(3 << 20));
    ASSERT_EQ(Zip((local / "data.gdb").c_str(), (local / "ziptemp").c_str()), BACKUP_OK);

    const int32_t zip = Zip((local / "data.gdb").c_str(), (folder / "data.nolvzip").c_str());
    EXPECT_TRUE(zip == BACKUP_WRITE_FAILED || zip == BACKUP_NO_ROOM) << zip;
    ScopedEnv drive{"BACKUP_DRIVE_A", folder.Path().c_str()};
    EXPECT_EQ(DiskToFloppy((local / "ziptemp").c_str(), "a:"), BACKUP_NO_ROOM);
    // A small archive whose content cannot fit.
    WriteFile(local / "zeros", Bytes(3 << 20, '\0'));
    ASSERT_EQ(Zip((local / "zeros").c_str(), (local / "zeros.zst").c_str()), BACKUP_OK);
    const int32_t unzip = UnZip((local / "zeros.zst").c_str(), (folder / "data.nolvzip").c_str());
    EXPECT_TRUE(unzip == BACKUP_WRITE_FAILED || unzip == BACKUP_NO_ROOM) << unzip;

    EXPECT_EQ(ReadFile(folder / "data.nolvzip"), "the previous archive");
    EXPECT_EQ(ReadFile(folder / "NOLVZIP.ZST"), "the previous floppy copy");
    EXPECT_EQ(folder.Listing(), (std::set<std::string>{"data.nolvzip", "NOLVZIP.ZST"}));
}

// A system call of the library that fails carries its error to the step's
// failure, and the call answers as before, with its output as it was. The
// calls go through hooks in this program's import table (the library's parts
// are linked in here) that fail those naming the file a case picks.
namespace failing {

DWORD error;
const wchar_t *marker; // part of the name of the file whose calls fail
ImportHook *hook;

bool Named(const wchar_t *path)
{
    return path && std::wcsstr(path, marker);
}

bool Named(HANDLE h)
{
    wchar_t path[1024];
    const DWORD n = ::GetFinalPathNameByHandleW(h, path, 1024, 0);
    return n > 0 && n < 1024 && Named(path);
}

template <typename Result>
Result Fail(Result result)
{
    ::SetLastError(error);
    return result;
}

HANDLE WINAPI Create(const wchar_t *path, DWORD access, DWORD share, SECURITY_ATTRIBUTES *security,
                     DWORD disposition, DWORD flags, HANDLE model)
{
    return Named(path) ? Fail(INVALID_HANDLE_VALUE)
                       : hook->Original<decltype(::CreateFileW)>()(path, access, share, security, disposition, flags,
                                                                   model);
}

// Only a new file, where the library makes its temporaries.
HANDLE WINAPI CreateNew(const wchar_t *path, DWORD access, DWORD share, SECURITY_ATTRIBUTES *security,
                        DWORD disposition, DWORD flags, HANDLE model)
{
    return disposition == CREATE_NEW ? Create(path, access, share, security, disposition, flags, model)
                                     : hook->Original<decltype(::CreateFileW)>()(path, access, share, security,
                                                                                 disposition, flags, model);
}

BOOL WINAPI Read(HANDLE h, void *data, DWORD size, DWORD *got, OVERLAPPED *at)
{
    return Named(h) ? Fail(FALSE) : hook->Original<decltype(::ReadFile)>()(h, data, size, got, at);
}

BOOL WINAPI Write(HANDLE h, const void *data, DWORD size, DWORD *wrote, OVERLAPPED *at)
{
    return Named(h) ? Fail(FALSE) : hook->Original<decltype(::WriteFile)>()(h, data, size, wrote, at);
}

BOOL WINAPI Flush(HANDLE h)
{
    return Named(h) ? Fail(FALSE) : hook->Original<decltype(::FlushFileBuffers)>()(h);
}

// Only a rename.
BOOL WINAPI SetInformation(HANDLE h, FILE_INFO_BY_HANDLE_CLASS what, void *info, DWORD size)
{
    return what == FileRenameInfo && Named(h)
               ? Fail(FALSE)
               : hook->Original<decltype(::SetFileInformationByHandle)>()(h, what, info, size);
}

} // namespace failing

TEST(FailureCause, ReachesTheStepAndTheCallAnswersAsBefore)
{
    TempFolder dir, medium;
    const Bytes content = DatabaseLike(300000);
    WriteFile(dir / "data.gdb", content);
    ASSERT_EQ(Zip((dir / "data.gdb").c_str(), (dir / "data.nolvzip").c_str()), BACKUP_OK);
    ScopedEnv drive{"BACKUP_DRIVE_A", medium.Path().c_str()};
    backup::Tuning noPause;
    noPause.retryPause = std::chrono::milliseconds(0);

    struct Case {
        const char *name;
        const char *function;
        void *failing;
        const wchar_t *marker;
        DWORD error;
        // The step of the platform layer that meets the failure, and why it
        // says it failed (none where it did not fail).
        std::function<platform::Failure()> step;
        platform::Cause cause;
        // The library's call that meets it, and the output that stays as it was.
        std::function<int32_t()> call;
        int32_t result;
        std::string output;
    };
    const auto zip = [&] { return backup::ZipImpl((dir / "data.gdb").c_str(), (dir / "out.nolvzip").c_str(), noPause); };
    const auto unzip = [&] { return backup::UnZipImpl((dir / "data.nolvzip").c_str(), (dir / "restored").c_str(), noPause); };
    const auto writing = [&](auto step) {
        return [&, step] {
            platform::AtomicFile out(dir / "restored", 0600);
            return out.Ok() && !step(out) ? out.LastFailure() : platform::Failure{};
        };
    };
    const auto write = [](platform::AtomicFile &out) { return out.Write("new", 3); };
    const auto commit = [](platform::AtomicFile &out) { return out.Write("new", 3) && out.Commit(); };
    const Case cases[] = {
        {"the source may not be opened", "CreateFileW", reinterpret_cast<void *>(failing::Create), L"data.gdb",
         ERROR_ACCESS_DENIED,
         [&] {
             platform::InputFile in;
             return in.Open(dir / "data.gdb") != platform::OpenResult::Ok ? in.LastFailure() : platform::Failure{};
         },
         platform::Cause::Denied, zip, BACKUP_SOURCE_UNREADABLE, dir / "out.nolvzip"},
        {"the source cannot be read", "ReadFile", reinterpret_cast<void *>(failing::Read), L"data.gdb", ERROR_CRC,
         [&] {
             platform::InputFile in;
             char data[16];
             return in.Open(dir / "data.gdb") == platform::OpenResult::Ok && in.Read(data, sizeof data) < 0
                        ? in.LastFailure()
                        : platform::Failure{};
         },
         platform::Cause::Io, zip, BACKUP_SOURCE_UNREADABLE, dir / "out.nolvzip"},
        {"no temporary may be made", "CreateFileW", reinterpret_cast<void *>(failing::CreateNew), L".nolvzip-",
         ERROR_ACCESS_DENIED,
         [&] {
             const platform::AtomicFile out(dir / "restored", 0600);
             return out.Ok() ? platform::Failure{} : out.LastFailure();
         },
         platform::Cause::Denied, unzip,
         BACKUP_WRITE_FAILED, dir / "restored"},
        {"the disk is full", "WriteFile", reinterpret_cast<void *>(failing::Write), L".nolvzip-", ERROR_DISK_FULL,
         writing(write), platform::Cause::NoRoom, unzip, BACKUP_WRITE_FAILED,
         dir / "restored"},
        {"the flush fails", "FlushFileBuffers", reinterpret_cast<void *>(failing::Flush), L".nolvzip-",
         ERROR_WRITE_FAULT, writing(commit), platform::Cause::Io, unzip,
         BACKUP_WRITE_FAILED, dir / "restored"},
        {"the rename is refused", "SetFileInformationByHandle",
         reinterpret_cast<void *>(failing::SetInformation), L".nolvzip-", ERROR_SHARING_VIOLATION,
         writing(commit), platform::Cause::Denied, unzip,
         BACKUP_WRITE_FAILED, dir / "restored"},
        {"the drive's copy cannot be read back", "ReadFile", reinterpret_cast<void *>(failing::Read), L".nolvzip-",
         ERROR_CRC,
         [&] {
             platform::AtomicFile out(medium / "NOLVZIP.ZST", 0600);
             char data[3];
             return out.Ok() && out.Write("new", 3) && out.ReadBack(data, sizeof data, 0) < 0 ? out.LastFailure()
                                                                                            : platform::Failure{};
         },
         platform::Cause::Io, [&] { return backup::DiskToFloppyImpl((dir / "data.nolvzip").c_str(), "a:"); },
         BACKUP_WRITE_FAILED, medium / "NOLVZIP.ZST"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "out.nolvzip", kOld);
        WriteFile(dir / "restored", kOld);
        WriteFile(medium / "NOLVZIP.ZST", kOld);
        const auto listing = dir.Listing(), onMedium = medium.Listing();
        failing::error = c.error;
        failing::marker = c.marker;
        platform::Failure failure;
        int32_t result;
        {
            ImportHook hook(::GetModuleHandleW(nullptr), "kernel32.dll", c.function, c.failing);
            failing::hook = &hook;
            failure = c.step();
            result = c.call();
        }
        EXPECT_EQ(failure.cause, c.cause);
        EXPECT_EQ(failure.code, static_cast<int>(c.error));
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(ReadFile(c.output) == kOld) << "the output changed";
        EXPECT_EQ(dir.Listing(), listing);
        EXPECT_EQ(medium.Listing(), onMedium);
    }
}

} // namespace
