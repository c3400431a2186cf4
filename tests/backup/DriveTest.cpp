// DiskToFloppy and FloppyToDisk, with the drive pointed at a temp folder.
#include "Backup.h"
#include "BackupTestSupport.h"
#include "Drive.h"

#include <vector>

using namespace backup_test;

namespace {

// Defined again inside the unnamed namespace, so in this file unqualified uses find this one
// before backup_test::kOnDrive, which the using-directive brings in.
const char *const kOnDrive = "NOLVZIP.ZST";

// Each test gets two fresh temp folders, with BACKUP_DRIVE_A naming the medium folder while the
// object lives. Members are built in declaration order, so medium must stay above env, whose
// initializer reads medium's path.
struct Drive {
    TempFolder local;
    TempFolder medium;
    ScopedEnv env{"BACKUP_DRIVE_A", medium.Path().c_str()};
};

TEST(Drive, CopiesThereAndBackUnderItsFixedName)
{
    // The letter's case does not matter. A fresh Drive per letter keeps the medium's listing down
    // to the single copy.
    for (const char *drive : {"a:", "A:"}) {
        SCOPED_TRACE(drive);
        Drive d;
        const Bytes archive = RandomBytes(300000);
        WriteFile(d.local / "db.zst", archive);

        ASSERT_EQ(DiskToFloppy((d.local / "db.zst").c_str(), drive), BACKUP_OK);
        EXPECT_EQ(d.medium.Listing(), std::set<std::string>{kOnDrive});
        EXPECT_TRUE(ReadFile(d.medium / kOnDrive) == archive);

        ASSERT_EQ(FloppyToDisk((d.local / "fetched.zst").c_str(), drive), BACKUP_OK);
        EXPECT_TRUE(ReadFile(d.local / "fetched.zst") == archive);
        // The fetched file is created with owner-only permissions.
        EXPECT_EQ(Mode(d.local / "fetched.zst"), 0600u);
    }
}

TEST(Drive, NewCopyReplacesThePreviousOne)
{
    Drive d;
    // The older copy is longer than the new one, so the exact match at 574 shows it was replaced
    // whole, with no leftover tail. The stale local file is replaced the same way.
    WriteFile(d.medium / kOnDrive, "an older and longer backup of the database");
    WriteFile(d.local / "db.zst", "newer");
    WriteFile(d.local / "fetched.zst", "stale local copy");
    ASSERT_EQ(DiskToFloppy((d.local / "db.zst").c_str(), "a:"), BACKUP_OK);
    EXPECT_EQ(ReadFile(d.medium / kOnDrive), "newer");
    ASSERT_EQ(FloppyToDisk((d.local / "fetched.zst").c_str(), "a:"), BACKUP_OK);
    EXPECT_EQ(ReadFile(d.local / "fetched.zst"), "newer");
}

TEST(Drive, EachLetterHasItsOwnVariable)
{
    Drive d;
    TempFolder other;
    ScopedEnv b("BACKUP_DRIVE_B", other.Path().c_str());
    WriteFile(d.local / "db.zst", "for drive b");
    // Letter b reads BACKUP_DRIVE_B. Drive A's medium staying empty shows that the letter picks
    // the variable.
    ASSERT_EQ(DiskToFloppy((d.local / "db.zst").c_str(), "b:"), BACKUP_OK);
    EXPECT_EQ(ReadFile(other / kOnDrive), "for drive b");
    EXPECT_TRUE(d.medium.Listing().empty());
}

TEST(Drive, RefusesMalformedDrives)
{
    Drive d;
    WriteFile(d.local / "db.zst", "archive");
    WriteFile(d.local / "fetched.zst", "local");
    // The forms cover null, empty, a missing colon, a trailing separator, two letters, a digit, a
    // leading space, a wrong separator and a non-ASCII letter. Both directions must refuse each
    // one.
    for (const char *drive : {static_cast<const char *>(nullptr), "", "a", ":", "a:/", "a:\\", "ab:", "1:", " a:", "a;", "é:"}) {
        SCOPED_TRACE(drive ? drive : "null");
        EXPECT_EQ(DiskToFloppy((d.local / "db.zst").c_str(), drive), BACKUP_BAD_ARGUMENT);
        EXPECT_EQ(FloppyToDisk((d.local / "fetched.zst").c_str(), drive), BACKUP_BAD_ARGUMENT);
    }
    EXPECT_EQ(DiskToFloppy(nullptr, "a:"), BACKUP_BAD_ARGUMENT);
    EXPECT_EQ(FloppyToDisk("", "a:"), BACKUP_BAD_ARGUMENT);
    // Refusals touch neither side: the medium stays empty and the local file keeps its content.
    EXPECT_TRUE(d.medium.Listing().empty());
    EXPECT_EQ(ReadFile(d.local / "fetched.zst"), "local");
}

// Where BACKUP_DRIVE_A points: a folder that is not there, a file, or
// nowhere (the default folder, here either missing or, with no medium, not a
// mount point).
enum class DriveSetting { FolderMissing, NotAFolder, Default };

struct UnavailableCase {
    const char *name;
    DriveSetting setting;
};
// Each name becomes the test's name through the lambda at 644.
const UnavailableCase kUnavailable[] = {
    {"FolderMissing", DriveSetting::FolderMissing},
    {"NotAFolder", DriveSetting::NotAFolder},
    {"DefaultWithoutMedium", DriveSetting::Default},
};

class UnavailableDrive : public ::testing::TestWithParam<UnavailableCase> {};

TEST_P(UnavailableDrive, IsRefusedAndNothingIsWritten)
{
    TempFolder local;
    WriteFile(local / "db.zst", "archive");
    WriteFile(local / "fetched.zst", "local");
    const std::string missing = local / "no-such-drive";
    const std::string file = local / "db.zst";
    // FolderMissing names a path that does not exist, NotAFolder names a regular file, and Default
    // gives nullptr, naming no folder.
    const char *variable = GetParam().setting == DriveSetting::FolderMissing ? missing.c_str()
                           : GetParam().setting == DriveSetting::NotAFolder  ? file.c_str()
                                                                             : nullptr;
    ScopedEnv env("BACKUP_DRIVE_A", variable);
    // A medium on this machine would be written to.
    std::string found;
    // This check runs only in the Default case. A real medium answering as a: would make the
    // expected result wrong, so the test skips.
    if (!variable && platform::DriveFolder("a:", platform::DriveUse::Read, &found) == platform::DriveResult::Ok)
        GTEST_SKIP() << "a medium is mounted on this machine";
    EXPECT_EQ(DiskToFloppy((local / "db.zst").c_str(), "a:"), BACKUP_DRIVE_UNAVAILABLE);
    EXPECT_EQ(FloppyToDisk((local / "fetched.zst").c_str(), "a:"), BACKUP_DRIVE_UNAVAILABLE);
    EXPECT_EQ(ReadFile(local / "fetched.zst"), "local");
    // The unchanged listing shows that neither call left a temporary or partial file in the local
    // folder.
    EXPECT_EQ(local.Listing(), (std::set<std::string>{"db.zst", "fetched.zst"}));
}

INSTANTIATE_TEST_SUITE_P(Settings, UnavailableDrive, ::testing::ValuesIn(kUnavailable),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Drive, ALetterWithoutItsVariableIsUnavailable)
{
    TempFolder local;
    WriteFile(local / "db.zst", "archive");
    // Drive q has no variable, so it is unavailable even though the letter is well formed.
    ScopedEnv none("BACKUP_DRIVE_Q", nullptr);
    EXPECT_EQ(DiskToFloppy((local / "db.zst").c_str(), "q:"), BACKUP_DRIVE_UNAVAILABLE);
    EXPECT_EQ(local.Listing(), std::set<std::string>{"db.zst"});
}

TEST(Drive, MissingFiles)
{
    Drive d;
    WriteFile(d.local / "fetched.zst", "local");
    EXPECT_EQ(DiskToFloppy((d.local / "missing.zst").c_str(), "a:"), BACKUP_SOURCE_UNREADABLE);
    // The medium is empty, so the fetch has no drive copy to read. That counts as an unreadable
    // source too, and the local file is kept.
    EXPECT_EQ(FloppyToDisk((d.local / "fetched.zst").c_str(), "a:"), BACKUP_SOURCE_UNREADABLE);
    EXPECT_EQ(ReadFile(d.local / "fetched.zst"), "local");
    EXPECT_TRUE(d.medium.Listing().empty());
}

TEST(Drive, RefusesTheDriveCopyItself)
{
    Drive d;
    WriteFile(d.medium / kOnDrive, "on the drive");
    // Naming the drive's own copy as the local file is refused in both directions, and the copy is
    // left as it was.
    EXPECT_EQ(DiskToFloppy((d.medium / kOnDrive).c_str(), "a:"), BACKUP_SAME_FILE);
    EXPECT_EQ(FloppyToDisk((d.medium / kOnDrive).c_str(), "a:"), BACKUP_SAME_FILE);
    EXPECT_EQ(ReadFile(d.medium / kOnDrive), "on the drive");
    EXPECT_EQ(d.medium.Listing(), std::set<std::string>{kOnDrive});
}

// A full medium or a failing write: the previous copy stays and no temporary file is left.
TEST(Drive, WriteFailureKeepsThePreviousCopy)
{
    Drive d;
    WriteFile(d.medium / kOnDrive, "previous backup");
    WriteFile(d.local / "db.zst", RandomBytes(2 << 20));
    WriteFile(d.local / "fetched.zst", "local");
    // All three limits are below the 2 MiB archive, so the write fails at its first byte, early
    // on, or halfway through.
    for (const rlim_t limit : {rlim_t{0}, rlim_t{4096}, rlim_t{1 << 20}}) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(WithFileSizeLimit(limit, [&] { return DiskToFloppy((d.local / "db.zst").c_str(), "a:"); }),
                  BACKUP_WRITE_FAILED);
        EXPECT_EQ(ReadFile(d.medium / kOnDrive), "previous backup");
        // Only the previous copy remains: no partly written new copy is left beside it.
        EXPECT_EQ(d.medium.Listing(), std::set<std::string>{kOnDrive});
    }
    // With a 2 MiB copy on the drive, the 4096-byte limit makes the fetch fail. The local file
    // then keeps its content, and no extra file appears (694).
    WriteFile(d.medium / kOnDrive, RandomBytes(2 << 20, 3));
    EXPECT_EQ(WithFileSizeLimit(4096, [&] { return FloppyToDisk((d.local / "fetched.zst").c_str(), "a:"); }),
              BACKUP_WRITE_FAILED);
    EXPECT_EQ(ReadFile(d.local / "fetched.zst"), "local");
    EXPECT_EQ(d.local.Listing(), (std::set<std::string>{"db.zst", "fetched.zst"}));
}

} // namespace
