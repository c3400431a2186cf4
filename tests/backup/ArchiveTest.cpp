// The archive library's four functions against real files in temp folders,
// on every system (Linux natively, Windows under Wine): round trips, damaged
// archives, refused arguments, and the drive pointed at a temp folder. What
// only one system has is in LinuxArchiveTest.cpp and
// tests/windows/WindowsBackupTest.cpp.
#include "Backup.h"
#include "ArchiveCases.h"
#include "BackupTestSupport.h"
#include "Drive.h"
#include "MediumFolder.h"
#include "OlderCopies.h"
#include "PathRules.h"
#include "UnzipOperation.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <vector>

using namespace backup_test;

namespace {

// The suite below runs once for each kContents row, and each run is named after that row.
class RoundTrip : public ::testing::TestWithParam<Content> {};

// One content makes two round trips: the first writes new outputs, the second writes over both of
// them. The final listing proves that neither pass left a temporary.
TEST_P(RoundTrip, RestoresTheFileByteForByte)
{
    TempFolder dir;
    const Bytes data = GetParam().make();
    WriteFile(dir / "db", data);

    ASSERT_EQ(Zip((dir / "db").c_str(), (dir / "db.zst").c_str()), BACKUP_OK);
#ifndef _WIN32
    // On Windows the zstd command is on the other side of tests/windows/zstd-interop.
    TempFolder byZstd;
    // The -t option only checks integrity. The decode into byZstd shows that the reference tool
    // reads the archive back to the same bytes, so it is a standard zstd frame and not only
    // something UnZip understands.
    EXPECT_EQ(Shell("zstd -q -t " + Quote(dir / "db.zst")), 0);
    ASSERT_EQ(Shell("zstd -q -d " + Quote(dir / "db.zst") + " -o " + Quote(byZstd / "db")), 0);
    // The buffers are compared with == inside EXPECT_TRUE, so a mismatch on a content of several
    // megabytes does not print both buffers.
    EXPECT_TRUE(ReadFile(byZstd / "db") == data);
#endif
    ASSERT_EQ(UnZip((dir / "db.zst").c_str(), (dir / "restored").c_str()), BACKUP_OK);
    EXPECT_TRUE(ReadFile(dir / "restored") == data);
    // Again over both outputs: each is replaced whole.
    WriteFile(dir / "db", data + "more");
    ASSERT_EQ(Zip((dir / "db").c_str(), (dir / "db.zst").c_str()), BACKUP_OK);
    ASSERT_EQ(UnZip((dir / "db.zst").c_str(), (dir / "restored").c_str()), BACKUP_OK);
    EXPECT_TRUE(ReadFile(dir / "restored") == data + "more");
    // Exactly these three names: a successful Zip or UnZip leaves nothing beside its output.
    EXPECT_EQ(dir.Listing(), (std::set<std::string>{"db", "db.zst", "restored"}));
}

INSTANTIATE_TEST_SUITE_P(Contents, RoundTrip, ::testing::ValuesIn(kContents),
                         [](const auto &info) { return std::string(info.param.name); });

// The old archive is not an archive at all, so Zip must replace it whole. The old target is longer
// than the new contents, so a restore that wrote in place without truncating would leave its tail
// behind.
TEST(RoundTrip, ReplacesAnExistingArchiveAndTarget)
{
    TempFolder dir;
    WriteFile(dir / "db", "new contents");
    WriteFile(dir / "db.zst", "old archive");
    WriteFile(dir / "restored", "old target that is longer than the new contents");
    ASSERT_EQ(Zip((dir / "db").c_str(), (dir / "db.zst").c_str()), BACKUP_OK);
    ASSERT_EQ(UnZip((dir / "db.zst").c_str(), (dir / "restored").c_str()), BACKUP_OK);
    EXPECT_EQ(ReadFile(dir / "restored"), "new contents");
}

// Damaged archives: UnZip fails, and the target and folder stay as they were.
class DamagedArchive : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedArchive, IsRejectedAndTheTargetIsUntouched)
{
    TempFolder dir;
    WriteFile(dir / "db", DatabaseLike(600000));
    ASSERT_EQ(Zip((dir / "db").c_str(), (dir / "good.zst").c_str()), BACKUP_OK);
    WriteFile(dir / "bad.zst", GetParam().apply(ReadFile(dir / "good.zst")));
    WriteFile(dir / "target", "the database as it was");
    // This listing is compared after each failed call. It holds db, good.zst, bad.zst and target,
    // so any temporary or new file would show.
    const auto before = dir.Listing();

    EXPECT_EQ(UnZip((dir / "bad.zst").c_str(), (dir / "target").c_str()), BACKUP_DAMAGED_ARCHIVE);
    EXPECT_EQ(ReadFile(dir / "target"), "the database as it was");
    EXPECT_EQ(dir.Listing(), before);

    // A target that does not exist yet must not be created by a failed restore either.
    EXPECT_EQ(UnZip((dir / "bad.zst").c_str(), (dir / "new-target").c_str()), BACKUP_DAMAGED_ARCHIVE);
    EXPECT_EQ(dir.Listing(), before);
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedArchive, ::testing::ValuesIn(kDamage),
                         [](const auto &info) { return std::string(info.param.name); });

// Arguments refused before anything is written. Each row makes its call in
// the test body, so a failing row is named.
struct Refusal {
    const char *name;
    // Called with the folder set up in the test body, so each row's paths name that folder's db,
    // db.zst, sub and, off Windows, its links.
    std::function<int32_t(const TempFolder &)> call;
    // The status the call must return.
    int32_t expected;
};

#ifdef _WIN32
// A device each system accepts as a path but which is not a regular file. Both Zip and UnZip must
// refuse it as an output.
const char *const kDevice = "NUL";
#else
const char *const kDevice = "/dev/null";
#endif

// Built by a function because the rows differ by system. Windows rows spell one file in different
// ways, while the others reach one file through links.
std::vector<Refusal> Refusals()
{
    std::vector<Refusal> rows = {
        {"ZipNullFile", [](const TempFolder &d) { return Zip(nullptr, (d / "a.zst").c_str()); }, BACKUP_BAD_ARGUMENT},
        {"ZipEmptyFile", [](const TempFolder &d) { return Zip("", (d / "a.zst").c_str()); }, BACKUP_BAD_ARGUMENT},
        {"ZipNullArchive", [](const TempFolder &d) { return Zip((d / "db").c_str(), nullptr); }, BACKUP_BAD_ARGUMENT},
        {"ZipEmptyArchive", [](const TempFolder &d) { return Zip((d / "db").c_str(), ""); }, BACKUP_BAD_ARGUMENT},
        {"ZipOntoItself", [](const TempFolder &d) { return Zip((d / "db").c_str(), (d / "db").c_str()); }, BACKUP_SAME_FILE},
        {"ZipOntoItselfByAnotherPath", [](const TempFolder &d) { return Zip((d / "db").c_str(), (d / "sub/../db").c_str()); }, BACKUP_SAME_FILE},
        {"ZipOntoAFolder", [](const TempFolder &d) { return Zip((d / "db").c_str(), (d / "sub").c_str()); }, BACKUP_BAD_ARGUMENT},
        {"ZipOntoADevice", [](const TempFolder &d) { return Zip((d / "db").c_str(), kDevice); }, BACKUP_BAD_ARGUMENT},
        {"ZipMissingFile", [](const TempFolder &d) { return Zip((d / "missing").c_str(), (d / "a.zst").c_str()); }, BACKUP_SOURCE_UNREADABLE},
        {"ZipAFolder", [](const TempFolder &d) { return Zip((d / "sub").c_str(), (d / "a.zst").c_str()); }, BACKUP_SOURCE_UNREADABLE},
        {"ZipIntoMissingFolder", [](const TempFolder &d) { return Zip((d / "db").c_str(), (d / "none/a.zst").c_str()); }, BACKUP_WRITE_FAILED},
        {"UnZipNullArchive", [](const TempFolder &d) { return UnZip(nullptr, (d / "db").c_str()); }, BACKUP_BAD_ARGUMENT},
        {"UnZipEmptyTarget", [](const TempFolder &d) { return UnZip((d / "db.zst").c_str(), ""); }, BACKUP_BAD_ARGUMENT},
        {"UnZipOntoItself", [](const TempFolder &d) { return UnZip((d / "db.zst").c_str(), (d / "db.zst").c_str()); }, BACKUP_SAME_FILE},
        {"UnZipMissingArchive", [](const TempFolder &d) { return UnZip((d / "missing").c_str(), (d / "db").c_str()); }, BACKUP_SOURCE_UNREADABLE},
        {"UnZipIntoMissingFolder", [](const TempFolder &d) { return UnZip((d / "db.zst").c_str(), (d / "none/db").c_str()); }, BACKUP_WRITE_FAILED},
        {"UnZipOntoAFolder", [](const TempFolder &d) { return UnZip((d / "db.zst").c_str(), (d / "sub").c_str()); }, BACKUP_BAD_ARGUMENT},
        {"UnZipOntoADevice", [](const TempFolder &d) { return UnZip((d / "db.zst").c_str(), kDevice); }, BACKUP_BAD_ARGUMENT},
    };
#ifdef _WIN32
    // Names Windows takes for the same file are the same file, whatever their spelling.
    rows.push_back({"ZipOntoItselfInCapitals", [](const TempFolder &d) { return Zip((d / "db").c_str(), (d / "DB").c_str()); },
                    BACKUP_SAME_FILE});
    // The folder path loses its last character, a separator, and a forward slash takes its place.
    // UnZip then reads db and writes the same file under a spelling that differs only in its
    // separator.
    rows.push_back({"UnZipOntoItselfWithASlash", [](const TempFolder &d) {
                        const std::string slashed = d.Path().substr(0, d.Path().size() - 1) + "/db";
                        return UnZip((d / "db").c_str(), slashed.c_str());
                    }, BACKUP_SAME_FILE});
#else
    // The test body makes hardlink and symlink, and both lead to db's own file. Writing the
    // archive there would overwrite the source while it is being read.
    rows.push_back({"ZipOntoItsHardLink", [](const TempFolder &d) { return Zip((d / "db").c_str(), (d / "hardlink").c_str()); },
                    BACKUP_SAME_FILE});
    rows.push_back({"ZipOntoItsSymlink", [](const TempFolder &d) { return Zip((d / "db").c_str(), (d / "symlink").c_str()); },
                    BACKUP_SAME_FILE});
    // A link is replaced where it leads to a file, but never where it leads to a folder.
    rows.push_back({"UnZipOntoALinkToAFolder", [](const TempFolder &d) { return UnZip((d / "db.zst").c_str(), (d / "folder-link").c_str()); },
                    BACKUP_BAD_ARGUMENT});
    // zst-link is a hard link to db.zst, so the target is the very archive being read.
    rows.push_back({"UnZipOntoItsHardLink", [](const TempFolder &d) { return UnZip((d / "db.zst").c_str(), (d / "zst-link").c_str()); },
                    BACKUP_SAME_FILE});
#endif
    return rows;
}

void PrintTo(const Refusal &c, std::ostream *os) { *os << c.name; }

class Refused : public ::testing::TestWithParam<Refusal> {};

// Every row must return its status and leave db, db.zst, the listing and the empty sub exactly as
// they were. A refusal therefore has to come before any temporary or output exists.
TEST_P(Refused, LeavesEverythingAsItWas)
{
    TempFolder dir;
    const Bytes data = DatabaseLike(100000);
    WriteFile(dir / "db", data);
    ASSERT_EQ(Zip((dir / "db").c_str(), (dir / "db.zst").c_str()), BACKUP_OK);
    const Bytes archive = ReadFile(dir / "db.zst");
    // sub is the folder the AFolder rows refuse, and it gives sub/../db a real folder to pass
    // through.
    ASSERT_TRUE(std::filesystem::create_directory(dir / "sub"));
#ifndef _WIN32
    std::filesystem::create_hard_link(dir / "db", dir / "hardlink");
    std::filesystem::create_hard_link(dir / "db.zst", dir / "zst-link");
    std::filesystem::create_symlink("db", dir / "symlink");
    std::filesystem::create_symlink("sub", dir / "folder-link");
#endif
    // Taken after the links are made, so they count as part of the state that must stay.
    const auto before = dir.Listing();

    EXPECT_EQ(GetParam().call(dir), GetParam().expected);
    EXPECT_TRUE(ReadFile(dir / "db") == data);
    EXPECT_TRUE(ReadFile(dir / "db.zst") == archive);
    EXPECT_EQ(dir.Listing(), before);
    // The AFolder rows name sub as their output, so nothing may appear inside it.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "sub"));
}

INSTANTIATE_TEST_SUITE_P(Arguments, Refused, ::testing::ValuesIn(Refusals()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Drive, CopiesThereAndBackUnderItsFixedName)
{
    // A lowercase and an uppercase letter must both reach BACKUP_DRIVE_A.
    for (const char *drive : {"a:", "A:"}) {
        SCOPED_TRACE(drive);
        // A fresh Drive for each letter, so the second pass starts from an empty medium and cannot
        // pass on the first pass's copy.
        Drive d;
        const Bytes archive = RandomBytes(300000);
        WriteFile(d.local / "db.zst", archive);

        ASSERT_EQ(DiskToFloppy((d.local / "db.zst").c_str(), drive), BACKUP_OK);
        // The medium holds only the copy under its fixed name, whatever the local file is called,
        // and no temporary.
        EXPECT_EQ(d.medium.Listing(), std::set<std::string>{kOnDrive});
        EXPECT_TRUE(ReadFile(d.medium / kOnDrive) == archive);

        ASSERT_EQ(FloppyToDisk((d.local / "fetched.zst").c_str(), drive), BACKUP_OK);
        EXPECT_TRUE(ReadFile(d.local / "fetched.zst") == archive);
#ifndef _WIN32
        // The fetched copy gets permission bits for its owner only.
        EXPECT_EQ(Mode(d.local / "fetched.zst"), 0600u);
#endif
    }
}

TEST(Drive, NewCopyReplacesThePreviousOne)
{
    Drive d;
    // The old copy on the medium and the stale local file are both longer than "newer", so each
    // side must be replaced whole, not overwritten in place.
    WriteFile(d.medium / kOnDrive, "an older and longer backup of the database");
    WriteFile(d.local / "db.zst", "newer");
    WriteFile(d.local / "fetched.zst", "stale local copy");
    ASSERT_EQ(DiskToFloppy((d.local / "db.zst").c_str(), "a:"), BACKUP_OK);
    EXPECT_EQ(ReadFile(d.medium / kOnDrive), "newer");
    ASSERT_EQ(FloppyToDisk((d.local / "fetched.zst").c_str(), "a:"), BACKUP_OK);
    EXPECT_EQ(ReadFile(d.local / "fetched.zst"), "newer");
}

// Seconds in a day, used to date copies back from now.
constexpr int64_t kDay = 24 * 60 * 60;
// The folder on the medium that holds replaced copies.
const std::string kCopies = "NOLVZIP";

// The copy in use on the medium, made `days` ago (an even second, as FAT keeps).
void MadeDaysAgo(const Drive &d, int days)
{
    platform::MediumFolder medium(d.medium.Path());
    // The time is rounded down to an even second: one that ends in 1001 becomes 1000. This matches
    // FAT's two-second resolution, so the stored time reads back unchanged.
    ASSERT_TRUE(medium.SetModified(platform::Place::Top, kOnDrive, (std::time(nullptr) - days * kDay) / 2 * 2));
}

// directory_iterator throws when NOLVZIP does not exist, so this may only be called after a backup
// that keeps copies.
std::set<std::string> CopiesOn(const Drive &d)
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(d.medium / kCopies))
        names.insert(entry.path().filename().string());
    return names;
}

// Older copies that earlier backups left in NOLVZIP, under dated names (a
// clock cannot be moved here), and a file of the user's there: the replaced
// copy joins them under the next sequence and its own moment, then only the
// newest of each of the six days before today and of the four weeks before
// those stay, beside the user's file.
TEST(Drive, TheReplacedCopyJoinsTheOlderCopiesAndOnlyTheirDaysAndWeeksStay)
{
    Drive d;
    const std::time_t now = std::time(nullptr);
    // Builds the dated name an earlier backup would have left: the local date daysAgo days back,
    // at hour:00:00, under the given sequence.
    const auto name = [&](uint64_t sequence, int daysAgo, int hour) {
        platform::LocalMoment m = platform::LocalMomentOf(now - daysAgo * kDay);
        m.hour = hour;
        m.minute = m.second = 0;
        return platform::OlderCopyName(sequence, m);
    };
    // Seven days apart, so each is in a week of its own whatever today is.
    const std::pair<int, int> prepared[] = {{36, 12}, {29, 12}, {22, 12}, {15, 12}, {8, 12}, {3, 9}, {3, 18}};
    std::filesystem::create_directory(d.medium / kCopies);
    // Sequences 1 to 7 follow the order of prepared, oldest first.
    for (size_t i = 0; i < std::size(prepared); ++i)
        WriteFile(d.medium / kCopies + "/" + name(i + 1, prepared[i].first, prepared[i].second), "copy " + std::to_string(i + 1));
    WriteFile(d.medium / kCopies + "/notes.txt", "the user's");
    WriteFile(d.medium / kOnDrive, "yesterday's");
    // The copy in use is dated yesterday. The backup below replaces it and moves it into NOLVZIP.
    MadeDaysAgo(d, 1);
    platform::MediumEntry current;
    // Its modification time, read back as the medium keeps it, gives the retired copy its name.
    ASSERT_TRUE(platform::MediumFolder(d.medium.Path()).Find(platform::Place::Top, kOnDrive, &current));
    WriteFile(d.local / "db.zst", "today's");

    ASSERT_EQ(DiskToFloppy((d.local / "db.zst").c_str(), "a:"), BACKUP_OK);
    // Sequence 8 follows the seven prepared copies. The moment is the replaced copy's own
    // modification time, not the time of the backup.
    const std::string retired = platform::OlderCopyName(8, platform::LocalMomentOf(current.modified));
    // Kept: the retired copy for day 1, copy 7 as the later of day 3's two, and copies 5, 4, 3 and
    // 2 as one each for the weeks holding days 8, 15, 22 and 29. Removed: copy 6, which is older
    // than copy 7 on the same day, and copy 1 from day 36, which is past the four weeks.
    EXPECT_EQ(CopiesOn(d), (std::set<std::string>{"notes.txt", name(2, 29, 12), name(3, 22, 12), name(4, 15, 12),
                                                  name(5, 8, 12), name(7, 3, 18), retired}));
    EXPECT_EQ(ReadFile(d.medium / kCopies + "/" + retired), "yesterday's");
    // A name that is not shaped like a copy is left alone by the pruning.
    EXPECT_EQ(ReadFile(d.medium / kCopies + "/notes.txt"), "the user's");
    ASSERT_EQ(FloppyToDisk((d.local / "fetched.zst").c_str(), "a:"), BACKUP_OK);
    EXPECT_EQ(ReadFile(d.local / "fetched.zst"), "today's");
}

// Going back: with "Depuis disquette" unchecked, the user picks an older copy
// in NOLVZIP on the medium; the window proposes its path without the
// extension as the restored name, and the user sets where it goes instead.
TEST(Drive, AnOlderCopyPickedOnTheMediumIsRestoredByTheUnzipOperation)
{
    Drive d;
    TempFolder program;
    const Bytes before = DatabaseLike(300 << 10), after = DatabaseLike(200 << 10);
    WriteFile(d.local / "db", before);
    ASSERT_EQ(Zip((d.local / "db").c_str(), (d.local / "db.zst").c_str()), BACKUP_OK);
    ASSERT_EQ(DiskToFloppy((d.local / "db.zst").c_str(), "a:"), BACKUP_OK);
    // Dated two days back, so the second backup retires it under a moment on a past day.
    MadeDaysAgo(d, 2);
    WriteFile(d.local / "db", after);
    ASSERT_EQ(Zip((d.local / "db").c_str(), (d.local / "db.zst").c_str()), BACKUP_OK);
    ASSERT_EQ(DiskToFloppy((d.local / "db.zst").c_str(), "a:"), BACKUP_OK);

    const auto copies = CopiesOn(d);
    // Only the first archive was retired. The second is the copy now in use on the medium.
    ASSERT_EQ(copies.size(), 1u);
    const std::string picked = (std::filesystem::path(d.medium.Path()) / kCopies / *copies.begin()).string();
    // The proposed name is the picked path without its last four characters.
    EXPECT_EQ(paths::RestoredName(picked), picked.substr(0, picked.size() - 4));
    // local/db now holds `after`, so finding `before` there proves the older copy was unpacked
    // over it.
    UnzipOperation(picked, d.local / "db", false, program.Path());
    EXPECT_TRUE(ReadFile(d.local / "db") == before);
}

TEST(Drive, EachLetterHasItsOwnVariable)
{
    Drive d;
    TempFolder other;
    ScopedEnv b("BACKUP_DRIVE_B", other.Path().c_str());
    WriteFile(d.local / "db.zst", "for drive b");
    // b: reads BACKUP_DRIVE_B, so the copy goes to other.
    ASSERT_EQ(DiskToFloppy((d.local / "db.zst").c_str(), "b:"), BACKUP_OK);
    EXPECT_EQ(ReadFile(other / kOnDrive), "for drive b");
    // Drive A's medium is untouched.
    EXPECT_TRUE(d.medium.Listing().empty());
}

TEST(Drive, RefusesMalformedDrives)
{
    Drive d;
    WriteFile(d.local / "db.zst", "archive");
    WriteFile(d.local / "fetched.zst", "local");
    // Each breaks the shape the valid calls use, one ASCII letter and a colon. The list covers
    // null and empty, a missing letter or colon, a trailing separator, two letters, a digit, a
    // leading space, a semicolon, and a non-ASCII letter.
    for (const char *drive : {static_cast<const char *>(nullptr), "", "a", ":", "a:/", "a:\\", "ab:", "1:", " a:", "a;", "é:"}) {
        SCOPED_TRACE(drive ? drive : "null");
        EXPECT_EQ(DiskToFloppy((d.local / "db.zst").c_str(), drive), BACKUP_BAD_ARGUMENT);
        EXPECT_EQ(FloppyToDisk((d.local / "fetched.zst").c_str(), drive), BACKUP_BAD_ARGUMENT);
    }
    // The local path is checked as well, this time with a valid drive.
    EXPECT_EQ(DiskToFloppy(nullptr, "a:"), BACKUP_BAD_ARGUMENT);
    EXPECT_EQ(FloppyToDisk("", "a:"), BACKUP_BAD_ARGUMENT);
    // None of the refused calls wrote to the medium.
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
const UnavailableCase kUnavailable[] = {
    {"FolderMissing", DriveSetting::FolderMissing},
    {"NotAFolder", DriveSetting::NotAFolder},
    {"DefaultWithoutMedium", DriveSetting::Default},
};
void PrintTo(const UnavailableCase &c, std::ostream *os) { *os << c.name; }

class UnavailableDrive : public ::testing::TestWithParam<UnavailableCase> {};

TEST_P(UnavailableDrive, IsRefusedAndNothingIsWritten)
{
    TempFolder local;
    WriteFile(local / "db.zst", "archive");
    WriteFile(local / "fetched.zst", "local");
    const std::string missing = local / "no-such-drive";
    const std::string file = local / "db.zst";
    // FolderMissing points at a path never created, NotAFolder at the local archive itself, and
    // Default passes nullptr to ScopedEnv.
    const char *variable = GetParam().setting == DriveSetting::FolderMissing ? missing.c_str()
                           : GetParam().setting == DriveSetting::NotAFolder  ? file.c_str()
                                                                             : nullptr;
    ScopedEnv env("BACKUP_DRIVE_A", variable);
    // A medium on this machine would be written to.
    std::string found;
    // The probe only reads, so the check itself writes nothing.
    if (!variable && platform::DriveFolder("a:", platform::DriveUse::Read, &found) == platform::DriveResult::Ok)
        GTEST_SKIP() << "a medium is mounted on this machine";
    EXPECT_EQ(DiskToFloppy((local / "db.zst").c_str(), "a:"), BACKUP_DRIVE_UNAVAILABLE);
    EXPECT_EQ(FloppyToDisk((local / "fetched.zst").c_str(), "a:"), BACKUP_DRIVE_UNAVAILABLE);
    EXPECT_EQ(ReadFile(local / "fetched.zst"), "local");
    // Only the two files written above remain: no temporary and no no-such-drive folder.
    EXPECT_EQ(local.Listing(), (std::set<std::string>{"db.zst", "fetched.zst"}));
}

INSTANTIATE_TEST_SUITE_P(Settings, UnavailableDrive, ::testing::ValuesIn(kUnavailable),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Drive, ALetterWithoutItsVariableIsUnavailable)
{
    TempFolder local;
    WriteFile(local / "db.zst", "archive");
    // Set to nullptr, so q: has no folder even when the test's environment defines one.
    ScopedEnv none("BACKUP_DRIVE_Q", nullptr);
    EXPECT_EQ(DiskToFloppy((local / "db.zst").c_str(), "q:"), BACKUP_DRIVE_UNAVAILABLE);
    EXPECT_EQ(local.Listing(), std::set<std::string>{"db.zst"});
}

TEST(Drive, MissingFiles)
{
    Drive d;
    WriteFile(d.local / "fetched.zst", "local");
    EXPECT_EQ(DiskToFloppy((d.local / "missing.zst").c_str(), "a:"), BACKUP_SOURCE_UNREADABLE);
    // The medium holds no copy yet, so the fetch fails and the local file stays as it was.
    EXPECT_EQ(FloppyToDisk((d.local / "fetched.zst").c_str(), "a:"), BACKUP_SOURCE_UNREADABLE);
    EXPECT_EQ(ReadFile(d.local / "fetched.zst"), "local");
    EXPECT_TRUE(d.medium.Listing().empty());
}

TEST(Drive, RefusesTheDriveCopyItself)
{
    Drive d;
    WriteFile(d.medium / kOnDrive, "on the drive");
    // The local path is the drive copy itself, so sending or fetching would read and write the
    // same file.
    EXPECT_EQ(DiskToFloppy((d.medium / kOnDrive).c_str(), "a:"), BACKUP_SAME_FILE);
    EXPECT_EQ(FloppyToDisk((d.medium / kOnDrive).c_str(), "a:"), BACKUP_SAME_FILE);
    EXPECT_EQ(ReadFile(d.medium / kOnDrive), "on the drive");
    EXPECT_EQ(d.medium.Listing(), std::set<std::string>{kOnDrive});
}

} // namespace
