// Drive A:'s older copies on real media: the switch that keeps the copy a
// backup replaces, cut at each of its steps; the media the drive can be; the
// folder of copies as a user may leave it; and weeks of backups made under
// a moved clock.
#include "ArchiveCases.h"
#include "Backup.h"
#include "MediumFolder.h"
#include "Mounts.h"
#include "OlderCopies.h"
#include "SystemCalls.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace backup_test {
namespace {

using test_files::ScopedMount;

constexpr const char *kCopies = "NOLVZIP";
constexpr time_t kDay = 24 * 60 * 60;

// Sets the copy in use back by `days`, as if it had been made then; an even
// second, as FAT keeps.
time_t MadeDaysAgo(const std::string &file, int days)
{
    const time_t when = (::time(nullptr) - days * kDay) / 2 * 2;
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
    return when;
}

std::string CopyName(uint64_t sequence, time_t made)
{
    return platform::OlderCopyName(sequence, platform::LocalMomentOf(made));
}

// Every name on the medium, those in the folder of copies as "NOLVZIP/<name>".
std::set<std::string> Everything(const std::string &medium)
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(medium)) {
        const std::string name = entry.path().string().substr(medium.size());
        // What mkfs.ext4 makes on every file system.
        if (name != "lost+found")
            names.insert(name);
    }
    return names;
}

bool KilledAfterRenames(int count, const std::function<void()> &body)
{
    const int status = StatusInChild([&] {
        system_calls::KillAfterRenames(count);
        body();
        return 0;
    });
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

struct Cut {
    const char *name;
    int renames;       // the switch's steps done before the cut
    bool newFetched;   // what FloppyToDisk then gives: the new copy, or the one in use before
    bool likeFusefat;  // no unnamed files, no rename onto a name, no move between folders
};
const Cut kCuts[] = {
    {"AfterTheWaitingName", 1, false, false},
    {"AfterTheOldCopyIsKept", 2, true, false},
    {"AfterTheNewCopyTakesItsName", 3, true, false},
    {"AfterTheWaitingNameOnAFusefatLikeMedium", 1, false, true},
    {"AfterTheOldCopyIsKeptOnAFusefatLikeMedium", 2, true, true},
    {"AfterTheNewCopyTakesItsNameOnAFusefatLikeMedium", 3, true, true},
};
void PrintTo(const Cut &c, std::ostream *os) { *os << c.name; }

class SwitchCut : public ::testing::TestWithParam<Cut> {};

// A crash between any two steps of the switch leaves the last complete
// backup for FloppyToDisk, which takes it without writing to the medium,
// and the next backup puts everything right.
TEST_P(SwitchCut, LeavesACompleteCopyToFetchAndTheNextBackupWorks)
{
    const Cut &cut = GetParam();
    Drive d;
    std::optional<system_calls::Refusals> refusals;
    if (cut.likeFusefat)
        refusals.emplace(true, false, true);
    system_calls::RefuseMovesBetweenFolders(cut.likeFusefat);
    const Bytes first = RandomBytes(300 << 10, 1), second = RandomBytes(300 << 10, 2), third = RandomBytes(300 << 10, 3);
    WriteFile(d.local / "first", first);
    WriteFile(d.local / "second", second);
    WriteFile(d.local / "third", third);
    ASSERT_EQ(DiskToFloppy((d.local / "first").c_str(), "a:"), BACKUP_OK);
    const time_t firstMade = MadeDaysAgo(d.medium / kOnDrive, 2);

    EXPECT_TRUE(KilledAfterRenames(cut.renames, [&] { DiskToFloppy((d.local / "second").c_str(), "a:"); }));
    const auto cutLeft = Everything(d.medium.Path());
    ASSERT_EQ(FloppyToDisk((d.local / "fetched").c_str(), "a:"), BACKUP_OK);
    EXPECT_TRUE(ReadFile(d.local / "fetched") == (cut.newFetched ? second : first));
    EXPECT_EQ(Everything(d.medium.Path()), cutLeft);

    ASSERT_EQ(DiskToFloppy((d.local / "third").c_str(), "a:"), BACKUP_OK);
    ASSERT_EQ(FloppyToDisk((d.local / "fetched").c_str(), "a:"), BACKUP_OK);
    EXPECT_TRUE(ReadFile(d.local / "fetched") == third);
    // The copy made two days ago stays; the one of today, cut or not, does not.
    const std::string kept = cut.likeFusefat ? CopyName(1, firstMade) : std::string(kCopies) + "/" + CopyName(1, firstMade);
    const std::set<std::string> expected{kOnDrive, kCopies, kept};
    EXPECT_EQ(Everything(d.medium.Path()), expected);
    EXPECT_TRUE(ReadFile(d.medium / kept) == first);
    system_calls::RefuseMovesBetweenFolders(false);
}

INSTANTIATE_TEST_SUITE_P(Steps, SwitchCut, ::testing::ValuesIn(kCuts),
                         [](const auto &info) { return std::string(info.param.name); });

struct Medium {
    const char *name;
    std::function<std::unique_ptr<ScopedMount>(std::string *)> make;
};
void PrintTo(const Medium &m, std::ostream *os) { *os << m.name; }
constexpr size_t kMediumSize = 64 << 20;
const Medium kMedia[] = {
    {"Tmpfs", [](std::string *why) { return ScopedMount::Tmpfs(kMediumSize, why); }},
    {"VfatThroughTheKernel", [](std::string *why) { return ScopedMount::Image("mkfs.vfat", kMediumSize, why); }},
    {"Fusefat",
     [](std::string *why) { return ScopedMount::FuseImage("mkfs.vfat", "fusefat -o rw+", kMediumSize, why); }},
    {"Exfat",
     [](std::string *why) {
         auto m = ScopedMount::Image("mkfs.exfat", kMediumSize, why);
         return m ? std::move(m) : ScopedMount::FuseLoopImage("mkfs.exfat", "mount.exfat-fuse", kMediumSize, why);
     }},
    {"Ext4", [](std::string *why) { return ScopedMount::Image("mkfs.ext4 -q -F", kMediumSize, why); }},
};

class OnMedium : public ::testing::TestWithParam<Medium> {};

// Runs one drive call in a process of its own whose clock says `when`
// (faketime's -f format); its result, or -1.
int DriveCallAt(const std::string &when, const char *direction, const std::string &file)
{
    // NO_FAKE_STAT: the files' own times stay as the medium keeps them.
    std::string call = "NO_FAKE_STAT=1 ";
#ifdef NOLVZIP_SANITIZE
    // faketime's library is loaded before the sanitizer's runtime, which then works all the same.
    call += "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 ";
#endif
    call += "faketime -f '" + when + "' '" + NOLVZIP_DRIVE_CALL + "' " + direction
                             + " '" + file + "' a:";
    return ExitCode(std::system(call.c_str()));
}

bool FaketimeMissing()
{
    return std::system("command -v faketime >/dev/null 2>&1") != 0;
}

// The copy a backup replaces is kept in NOLVZIP under its sequence and the
// moment it was made, on each kind of medium the drive can be; a backup that
// brings nothing new adds no copy. The later backups run two days ahead.
TEST_P(OnMedium, TheReplacedCopyIsKeptAndAnUnchangedOneAddsNone)
{
    if (FaketimeMissing())
        GTEST_SKIP() << "faketime is not installed";
    std::string reason;
    const auto medium = GetParam().make(&reason);
    if (!medium)
        GTEST_SKIP() << reason;
    TempFolder local;
    ScopedEnv drive("BACKUP_DRIVE_A", medium->Path().c_str());
    const Bytes first = RandomBytes(1 << 20, 1), second = RandomBytes(1 << 20, 2);
    WriteFile(local / "first", first);
    WriteFile(local / "second", second);
    // The first copy's moment, as the medium keeps it (FAT: to 2 seconds).
    const std::string from = CopyName(0, ::time(nullptr) - 2).substr(7);
    ASSERT_EQ(DiskToFloppy((local / "first").c_str(), "a:"), BACKUP_OK);
    const std::string to = CopyName(0, ::time(nullptr) + 2).substr(7);

    for (int again = 0; again < 2; ++again) {
        SCOPED_TRACE(again ? "unchanged" : "changed");
        ASSERT_EQ(DriveCallAt("+2d", "to", local / "second"), BACKUP_OK);
        const auto names = Everything(medium->Path());
        ASSERT_EQ(names.size(), 3u);
        EXPECT_TRUE(names.count(kOnDrive) && names.count(kCopies));
        const std::string kept = *names.rbegin(); // "NOLVZIP/..." sorts last
        ASSERT_EQ(kept.rfind("NOLVZIP/", 0), 0u) << kept;
        uint64_t sequence = 0;
        platform::LocalMoment made;
        ASSERT_TRUE(platform::ParseOlderCopyName(kept.substr(sizeof "NOLVZIP/" - 1), &sequence, &made)) << kept;
        EXPECT_EQ(sequence, 1u);
        const std::string moment = platform::OlderCopyName(0, made).substr(7);
        EXPECT_GE(moment, from);
        EXPECT_LE(moment, to);
        EXPECT_TRUE(ReadFile(*medium / kept) == first);
        ASSERT_EQ(FloppyToDisk((local / "fetched").c_str(), "a:"), BACKUP_OK);
        EXPECT_TRUE(ReadFile(local / "fetched") == second);
    }
}

INSTANTIATE_TEST_SUITE_P(Media, OnMedium, ::testing::ValuesIn(kMedia),
                         [](const auto &info) { return std::string(info.param.name); });

// FAT mounted as msdos cuts names to 8.3: no copy is kept there.
TEST(DriveHistory, AMediumWithoutLongNamesKeepsNone)
{
    std::string reason;
    const auto medium = ScopedMount::Image("mkfs.vfat", 8 << 20, &reason, "msdos");
    if (!medium)
        GTEST_SKIP() << reason;
    TempFolder local;
    ScopedEnv drive("BACKUP_DRIVE_A", medium->Path().c_str());
    WriteFile(local / "first", RandomBytes(100 << 10, 1));
    WriteFile(local / "second", RandomBytes(100 << 10, 2));
    ASSERT_EQ(DiskToFloppy((local / "first").c_str(), "a:"), BACKUP_OK);
    MadeDaysAgo(*medium / kOnDrive, 1);
    ASSERT_EQ(DiskToFloppy((local / "second").c_str(), "a:"), BACKUP_OK);
    EXPECT_EQ(Everything(medium->Path()), std::set<std::string>{kOnDrive});
}

// What a user may leave in NOLVZIP's place or in it: a file or a link is left
// alone and no copy is kept; the user's own files in it are never removed,
// and take room from the copies rather than fail a backup.
// The drive's file is written and read in the folder the medium was opened
// as, though its path names another folder meanwhile; a link there is
// never opened.
TEST(DriveHistory, TheDrivesFileStaysInTheFolderOpenedOnce)
{
    TempFolder root;
    std::filesystem::create_directory(root / "drive");
    platform::MediumFolder medium(root / "drive/");
    ASSERT_TRUE(medium.Ok());
    std::filesystem::rename(root / "drive", root / "moved");
    std::filesystem::create_directory(root / "drive");

    platform::AtomicFile out(medium, kOnDrive, 0600);
    ASSERT_TRUE(out.Ok());
    ASSERT_TRUE(out.Write("the copy", 8));
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(ReadFile(root / "moved/" + kOnDrive), "the copy");
    EXPECT_TRUE(std::filesystem::is_empty(root / "drive"));

    platform::InputFile in;
    ASSERT_EQ(in.Open(medium, kOnDrive), platform::OpenResult::Ok);
    char read[16] = {};
    EXPECT_EQ(in.Read(read, sizeof read), 8);
    EXPECT_EQ(std::string(read), "the copy");

    std::filesystem::create_symlink(root / "moved/" + kOnDrive, root / "moved/LINK.ZST");
    EXPECT_EQ(in.Open(medium, "LINK.ZST"), platform::OpenResult::NotRegular);
    EXPECT_FALSE(in.IsOpen());
}

TEST(DriveHistory, TheUsersOwnFilesAreLeftAloneAndCountAsUsed)
{
    const Bytes user = "the user's own notes";
    const struct {
        const char *name;
        std::function<void(const std::string &medium, const std::string &elsewhere)> prepare;
        std::set<std::string> after; // besides NOLVZIP.ZST; "<copy>" is the kept copy
    } cases[] = {
        {"NolvzipIsAFile", [&](const std::string &m, const std::string &) { WriteFile(m + kCopies, user); },
         {kCopies}},
        {"NolvzipIsALinkToAFolder",
         [&](const std::string &m, const std::string &elsewhere) {
             std::filesystem::create_directory_symlink(elsewhere, m + kCopies);
         },
         {kCopies}},
        {"OtherNamesInNolvzip",
         [&](const std::string &m, const std::string &) {
             std::filesystem::create_directory(m + kCopies);
             WriteFile(m + kCopies + "/notes.txt", user);
             WriteFile(m + kCopies + "/000009 2026-01-01 00.00.00.zst.txt", user);
             std::filesystem::create_directory(m + kCopies + "/000008 2026-01-01 00.00.00.zst");
         },
         {kCopies, "NOLVZIP/notes.txt", "NOLVZIP/000009 2026-01-01 00.00.00.zst.txt",
          "NOLVZIP/000008 2026-01-01 00.00.00.zst", "<copy>"}},
        // Half of the 8 MiB medium is the user's: no room for a copy.
        {"UsersFilesTakeTheRoom",
         [&](const std::string &m, const std::string &) {
             std::filesystem::create_directory(m + kCopies);
             WriteFile(m + kCopies + "/video.mp4", RandomBytes(4 << 20, 9));
         },
         {kCopies, "NOLVZIP/video.mp4"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        const auto medium = ScopedMount::Tmpfs(8 << 20, &reason);
        if (!medium)
            GTEST_SKIP() << reason;
        TempFolder local, elsewhere;
        ScopedEnv drive("BACKUP_DRIVE_A", medium->Path().c_str());
        c.prepare(medium->Path(), elsewhere.Path());
        const Bytes first = RandomBytes(1 << 20, 1), second = RandomBytes(1 << 20, 2);
        WriteFile(local / "first", first);
        WriteFile(local / "second", second);
        ASSERT_EQ(DiskToFloppy((local / "first").c_str(), "a:"), BACKUP_OK);
        const time_t firstMade = MadeDaysAgo(*medium / kOnDrive, 1);
        ASSERT_EQ(DiskToFloppy((local / "second").c_str(), "a:"), BACKUP_OK);

        std::set<std::string> expected{kOnDrive};
        for (const std::string &name : c.after)
            expected.insert(name == "<copy>" ? std::string(kCopies) + "/" + CopyName(1, firstMade) : name);
        EXPECT_EQ(Everything(medium->Path()), expected);
        EXPECT_TRUE(ReadFile(*medium / kOnDrive) == second);
        EXPECT_TRUE(elsewhere.Listing().empty());
        if (std::filesystem::is_regular_file(*medium / "NOLVZIP/notes.txt")) {
            EXPECT_EQ(ReadFile(*medium / "NOLVZIP/notes.txt"), user);
        }
    }
}

// A database that changes every day, backed up on five Wednesdays and then
// every day for fourteen days, onto a 64 MiB stick: the copy in use is the
// last day's, and the older copies are those of the six days before it and
// the newest of each of the four weeks before those, each restoring that
// day's database. The library reads the system's clock, so each backup runs
// in a process of its own under faketime.
TEST(DriveHistory, WeeksOfBackupsLeaveTheDaysAndWeeksEachRestoringItsDay)
{
    if (FaketimeMissing())
        GTEST_SKIP() << "faketime is not installed";
    std::string reason;
    // Not fusefat: it stamps a file it wrote with the time it closes it, after
    // the library set the moment under the moved clock.
    auto medium = ScopedMount::Image("mkfs.vfat", kMediumSize, &reason);
    if (!medium)
        medium = ScopedMount::Tmpfs(kMediumSize, &reason);
    if (!medium)
        GTEST_SKIP() << reason;
    TempFolder local;
    ScopedEnv drive("BACKUP_DRIVE_A", medium->Path().c_str());
    // A local time with summer time, so local days are not UTC's; this
    // process reads it again when the variable is given back.
    struct ZoneReread {
        ~ZoneReread() { ::tzset(); }
    } reread;
    ScopedEnv zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    ::tzset();

    std::vector<std::string> days = {"2026-10-28", "2026-11-04", "2026-11-11", "2026-11-18", "2026-11-25"};
    for (int day = 26; day <= 30; ++day)
        days.push_back("2026-11-" + std::to_string(day));
    for (int day = 1; day <= 9; ++day)
        days.push_back("2026-12-0" + std::to_string(day));
    std::map<std::string, Bytes> databases;
    for (size_t i = 0; i < days.size(); ++i) {
        SCOPED_TRACE(days[i]);
        Bytes database = DatabaseLike(2 << 20);
        database.replace(i * 4096, 10, "day " + days[i].substr(5));
        databases[days[i]] = database;
        WriteFile(local / "db", database);
        ASSERT_EQ(Zip((local / "db").c_str(), (local / "db.zst").c_str()), BACKUP_OK);
        ASSERT_EQ(DriveCallAt(days[i] + " 20:00:00", "to", local / "db.zst"), BACKUP_OK);
    }

    std::set<std::string> expected{kOnDrive, kCopies};
    const std::pair<int, const char *> kept[] = {
        {3, "2026-11-11"},  {4, "2026-11-18"},  {9, "2026-11-29"},  {12, "2026-12-02"}, {13, "2026-12-03"},
        {14, "2026-12-04"}, {15, "2026-12-05"}, {16, "2026-12-06"}, {17, "2026-12-07"}, {18, "2026-12-08"}};
    for (const auto &[sequence, day] : kept) {
        char name[64];
        std::snprintf(name, sizeof name, "%s/%06d %s 20.00.00.zst", kCopies, sequence, day);
        expected.insert(name);
        SCOPED_TRACE(name);
        if (UnZip((*medium / name).c_str(), (local / "restored").c_str()) == BACKUP_OK) {
            EXPECT_TRUE(ReadFile(local / "restored") == databases[day]);
        }
    }
    EXPECT_EQ(Everything(medium->Path()), expected);
    ASSERT_EQ(FloppyToDisk((local / "fetched.zst").c_str(), "a:"), BACKUP_OK);
    ASSERT_EQ(UnZip((local / "fetched.zst").c_str(), (local / "restored").c_str()), BACKUP_OK);
    EXPECT_TRUE(ReadFile(local / "restored") == databases["2026-12-09"]);
}

} // namespace
} // namespace backup_test
