// Backup.dll on Windows, called as the program calls it: round trips, damaged
// archives, refusals, a locked source, paths beyond ASCII, the drive letter
// through BACKUP_DRIVE_A, and writes that fail on a full drive.
#include "WindowsTestSupport.h"

#include "Backup.h"
#include "ArchiveCases.h"
#include "BackupTestSupport.h"
#include "FileCommon.h"
#include "Operations.h"
#include "ReadBack.h"

#include <filesystem>

namespace {

using namespace backup_test;
using namespace windows_test;

class RoundTrip : public ::testing::TestWithParam<Content> {};

TEST_P(RoundTrip, RestoresTheFileByteForByte)
{
    TempFolder dir;
    const Bytes data = GetParam().make();
    WriteFile(dir / "data.gdb", data);
    ASSERT_EQ(Zip((dir / "data.gdb").c_str(), (dir / "data.nolvzip").c_str()), BACKUP_OK);
    ASSERT_EQ(UnZip((dir / "data.nolvzip").c_str(), (dir / "restored.gdb").c_str()), BACKUP_OK);
    EXPECT_EQ(ReadFile(dir / "restored.gdb"), data);
    // Again over both outputs: each is replaced whole.
    WriteFile(dir / "data.gdb", data + "more");
    ASSERT_EQ(Zip((dir / "data.gdb").c_str(), (dir / "data.nolvzip").c_str()), BACKUP_OK);
    ASSERT_EQ(UnZip((dir / "data.nolvzip").c_str(), (dir / "restored.gdb").c_str()), BACKUP_OK);
    EXPECT_EQ(ReadFile(dir / "restored.gdb"), data + "more");
    EXPECT_EQ(dir.Listing(), (std::set<std::string>{"data.gdb", "data.nolvzip", "restored.gdb"}));
}

INSTANTIATE_TEST_SUITE_P(Contents, RoundTrip, ::testing::ValuesIn(kContents),
                         [](const auto &info) { return std::string(info.param.name); });

class DamagedArchive : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedArchive, IsRejectedAndTheTargetIsUntouched)
{
    TempFolder dir;
    WriteFile(dir / "data.gdb", DatabaseLike(300000));
    ASSERT_EQ(Zip((dir / "data.gdb").c_str(), (dir / "archive").c_str()), BACKUP_OK);
    WriteFile(dir / "archive", GetParam().apply(ReadFile(dir / "archive")));
    WriteFile(dir / "restored", "what the user had");
    EXPECT_EQ(UnZip((dir / "archive").c_str(), (dir / "restored").c_str()), BACKUP_DAMAGED_ARCHIVE);
    EXPECT_EQ(ReadFile(dir / "restored"), "what the user had");
    EXPECT_EQ(dir.Listing(), (std::set<std::string>{"data.gdb", "archive", "restored"}));
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedArchive, ::testing::ValuesIn(kDamage),
                         [](const auto &info) { return std::string(info.param.name); });

// Names that Windows takes for the same file must be refused as the same
// file, whatever their spelling.
TEST(Refusals, LeaveEverythingAsItWas)
{
    TempFolder dir;
    WriteFile(dir / "db", "the database");
    WriteFile(dir / "old.zst", "an older archive");
    std::filesystem::create_directory(dir / "folder");
    const std::string upper = dir.Path() + "DB";
    const std::string slashed = dir.Path().substr(0, dir.Path().size() - 1) + "/db";
    struct Case {
        const char *name;
        int32_t result, expected;
    };
    const Case cases[] = {
        {"empty file", Zip("", (dir / "x.zst").c_str()), BACKUP_BAD_ARGUMENT},
        {"empty archive", Zip((dir / "db").c_str(), ""), BACKUP_BAD_ARGUMENT},
        {"null", UnZip(nullptr, (dir / "x").c_str()), BACKUP_BAD_ARGUMENT},
        {"missing file", Zip((dir / "absent").c_str(), (dir / "old.zst").c_str()), BACKUP_SOURCE_UNREADABLE},
        {"file is a folder", Zip((dir / "folder").c_str(), (dir / "old.zst").c_str()), BACKUP_SOURCE_UNREADABLE},
        {"archive is a folder", Zip((dir / "db").c_str(), (dir / "folder").c_str()), BACKUP_BAD_ARGUMENT},
        {"archive in a missing folder", Zip((dir / "db").c_str(), (dir / "absent\\x.zst").c_str()), BACKUP_WRITE_FAILED},
        {"onto itself", Zip((dir / "db").c_str(), (dir / "db").c_str()), BACKUP_SAME_FILE},
        {"onto itself in capitals", Zip((dir / "db").c_str(), upper.c_str()), BACKUP_SAME_FILE},
        {"onto itself with a slash", UnZip((dir / "db").c_str(), slashed.c_str()), BACKUP_SAME_FILE},
        {"device name", Zip((dir / "db").c_str(), "NUL"), BACKUP_BAD_ARGUMENT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
        EXPECT_EQ(ReadFile(dir / "db"), "the database");
        EXPECT_EQ(ReadFile(dir / "old.zst"), "an older archive");
        EXPECT_EQ(dir.Listing(), (std::set<std::string>{"db", "old.zst", "folder"}));
    }
}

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

struct Drive {
    TempFolder local, medium;
    ScopedEnv variable{"BACKUP_DRIVE_A", medium.Path().c_str()};
};

TEST(Drive, CopiesThereUnderItsFixedNameAndBack)
{
    Drive d;
    const Bytes archive = RandomBytes(700000);
    WriteFile(d.local / "ziptemp", archive);
    for (const char *drive : {"a:", "A:"}) {
        SCOPED_TRACE(drive);
        ASSERT_EQ(DiskToFloppy((d.local / "ziptemp").c_str(), drive), BACKUP_OK);
        EXPECT_EQ(d.medium.Listing(), std::set<std::string>{"NOLVZIP.ZST"});
        EXPECT_EQ(ReadFile(d.medium / "NOLVZIP.ZST"), archive);
        ASSERT_EQ(FloppyToDisk((d.local / "deziptemp").c_str(), drive), BACKUP_OK);
        EXPECT_EQ(ReadFile(d.local / "deziptemp"), archive);
    }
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

TEST(Drive, MissingFilesOnEitherSide)
{
    Drive d;
    EXPECT_EQ(DiskToFloppy((d.local / "absent").c_str(), "a:"), BACKUP_SOURCE_UNREADABLE);
    EXPECT_EQ(FloppyToDisk((d.local / "deziptemp").c_str(), "a:"), BACKUP_SOURCE_UNREADABLE);
    EXPECT_TRUE(d.local.Listing().empty());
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

// A drive letter mapped to a small file system: writes that run out of room
// fail and leave the previous files whole, with no temporary behind.
TEST(FullDrive, FailedWritesKeepThePreviousFiles)
{
    std::string reason;
    const std::string root = SmallDrive(&reason);
    if (root.empty())
        GTEST_SKIP() << reason;
    TempFolder local;
    const std::string folder = root + "nolvzip-" + std::to_string(::GetCurrentProcessId()) + "\\";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    WriteFile(folder + "data.nolvzip", "the previous archive");
    WriteFile(folder + "NOLVZIP.ZST", "the previous floppy copy");
    // Incompressible, and larger than the whole drive.
    WriteFile(local / "data.gdb", RandomBytes(3 << 20));
    ASSERT_EQ(Zip((local / "data.gdb").c_str(), (local / "ziptemp").c_str()), BACKUP_OK);

    const int32_t zip = Zip((local / "data.gdb").c_str(), (folder + "data.nolvzip").c_str());
    EXPECT_TRUE(zip == BACKUP_WRITE_FAILED || zip == BACKUP_NO_ROOM) << zip;
    ScopedEnv drive{"BACKUP_DRIVE_A", folder.c_str()};
    EXPECT_EQ(DiskToFloppy((local / "ziptemp").c_str(), "a:"), BACKUP_NO_ROOM);
    // A small archive whose content cannot fit.
    WriteFile(local / "zeros", Bytes(3 << 20, '\0'));
    ASSERT_EQ(Zip((local / "zeros").c_str(), (local / "zeros.zst").c_str()), BACKUP_OK);
    const int32_t unzip = UnZip((local / "zeros.zst").c_str(), (folder + "data.nolvzip").c_str());
    EXPECT_TRUE(unzip == BACKUP_WRITE_FAILED || unzip == BACKUP_NO_ROOM) << unzip;

    EXPECT_EQ(ReadFile(folder + "data.nolvzip"), "the previous archive");
    EXPECT_EQ(ReadFile(folder + "NOLVZIP.ZST"), "the previous floppy copy");
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"data.nolvzip", "NOLVZIP.ZST"}));
    std::filesystem::remove_all(folder);
}

} // namespace
