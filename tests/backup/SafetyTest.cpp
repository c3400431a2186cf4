// The library under a hostile environment and a careless user: a database
// written while it is read, crashes, special files, full disks, long names,
// and a medium that does not give back what was written.
#include "Backup.h"
#include "BackupTestSupport.h"
#include "Mounts.h"
#include "SystemCalls.h"

#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/statvfs.h>
#include <zstd.h>

using namespace backup_test;

namespace {

constexpr size_t kPage = 4096;

// ---- A database written while it is backed up ----

// Every page of the test database is one 64-bit value repeated: its number
// for a file that grows or shrinks, its generation for one rewritten in place.
uint64_t PageValue(const Bytes &data, size_t page)
{
    uint64_t v;
    std::memcpy(&v, data.data() + page * kPage, sizeof v);
    return v;
}

Bytes Pages(size_t count, const std::function<uint64_t(size_t)> &value)
{
    Bytes data(count * kPage, '\0');
    for (size_t p = 0; p < count; ++p)
        for (size_t at = 0; at < kPage; at += 8) {
            const uint64_t v = value(p);
            std::memcpy(data.data() + p * kPage + at, &v, 8);
        }
    return data;
}

enum class Writer { Appends, Truncates, RewritesInPlace };

// Whether `data` is a state the file was in at one moment.
::testing::AssertionResult IsOneMoment(const Bytes &data, Writer writer)
{
    if (data.size() % kPage != 0)
        return ::testing::AssertionFailure() << "size " << data.size() << " is not whole pages";
    const size_t pages = data.size() / kPage;
    for (size_t p = 0; p < pages; ++p)
        if (Pages(1, [&](size_t) { return PageValue(data, p); }) != data.substr(p * kPage, kPage))
            return ::testing::AssertionFailure() << "page " << p << " is torn";
    if (writer != Writer::RewritesInPlace) {
        for (size_t p = 0; p < pages; ++p)
            if (PageValue(data, p) != p)
                return ::testing::AssertionFailure() << "page " << p << " is out of place";
        return ::testing::AssertionSuccess();
    }
    // The writer goes through the pages in order, so at any moment a prefix
    // holds the new generation and the rest the one before.
    for (size_t p = 1; p < pages; ++p)
        if (PageValue(data, p) > PageValue(data, p - 1) || PageValue(data, 0) - PageValue(data, p) > 1)
            return ::testing::AssertionFailure() << "pages from different moments: page 0 has generation "
                                                 << PageValue(data, 0) << ", page " << p << " has "
                                                 << PageValue(data, p);
    return ::testing::AssertionSuccess();
}

// A child process that writes `path` without a break until it is killed.
class BusyWriter {
public:
    BusyWriter(const std::string &path, Writer writer, size_t pages)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const int fd = ::open(path.c_str(), O_WRONLY);
            size_t count = pages;
            for (uint64_t round = 1;; ++round) {
                switch (writer) {
                case Writer::Appends: {
                    const Bytes page = Pages(1, [&](size_t) { return count; });
                    (void)!::pwrite(fd, page.data(), kPage, static_cast<off_t>(count * kPage));
                    ++count;
                    break;
                }
                case Writer::Truncates:
                    count = count > 1 ? count - 1 : pages;
                    if (count == pages) {
                        // Grown back by writing, not by ftruncate: a file extended
                        // with zeros is a real moment of it, but not one the check
                        // below could tell from a torn read.
                        const Bytes all = Pages(pages, [](size_t p) { return p; });
                        (void)!::pwrite(fd, all.data(), all.size(), 0);
                    } else {
                        (void)!::ftruncate(fd, static_cast<off_t>(count * kPage));
                    }
                    break;
                case Writer::RewritesInPlace: {
                    const Bytes page = Pages(1, [&](size_t) { return round + 1; });
                    for (size_t p = 0; p < pages; ++p)
                        (void)!::pwrite(fd, page.data(), kPage, static_cast<off_t>(p * kPage));
                    break;
                }
                }
                if (round == 1)
                    (void)!::write(ready[1], "r", 1);
                ::usleep(200);
            }
        }
        ::close(ready[1]);
        char c;
        (void)!::read(ready[0], &c, 1);
        ::close(ready[0]);
    }
    ~BusyWriter()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_;
};

struct LiveCase {
    const char *name;
    Writer writer;
};
const LiveCase kLiveCases[] = {
    {"Appends", Writer::Appends},
    {"Truncates", Writer::Truncates},
    {"RewritesPagesInPlace", Writer::RewritesInPlace},
};

// Zips a file that `writer` keeps changing into `dir`, over an older archive.
// Returns the result; the archive is checked to be either the file at one
// moment or the older archive, untouched.
int32_t ZipWhileWritten(const std::string &dir, Writer writer)
{
    constexpr size_t kPages = 4096; // 16 MiB: long enough to be read while written
    const Bytes start = writer == Writer::RewritesInPlace ? Pages(kPages, [](size_t) { return 1; })
                                                           : Pages(kPages, [](size_t p) { return p; });
    WriteFile(dir + "db", start);
    WriteFile(dir + "previous", Pages(3, [](size_t p) { return p; }));
    EXPECT_EQ(Zip((dir + "previous").c_str(), (dir + "db.zst").c_str()), BACKUP_OK);
    const Bytes previous = ReadFile(dir + "db.zst");

    int32_t rc;
    {
        BusyWriter busy(dir + "db", writer, kPages);
        rc = Zip((dir + "db").c_str(), (dir + "db.zst").c_str());
    }
    if (rc == BACKUP_OK) {
        EXPECT_EQ(UnZip((dir + "db.zst").c_str(), (dir + "restored").c_str()), BACKUP_OK);
        EXPECT_TRUE(IsOneMoment(ReadFile(dir + "restored"), writer));
    } else {
        EXPECT_EQ(rc, BACKUP_SOURCE_CHANGED);
        EXPECT_TRUE(ReadFile(dir + "db.zst") == previous) << "the previous archive was replaced";
    }
    return rc;
}

class LiveSource : public ::testing::TestWithParam<LiveCase> {};

// Where the file system cannot clone, the file is read and checked; a file
// written without a break gets no archive, and the previous one stays.
TEST_P(LiveSource, OnAnOrdinaryFolderGivesTheFileAtOneMomentOrNoArchive)
{
    TempFolder dir;
    const int32_t rc = ZipWhileWritten(dir.Path(), GetParam().writer);
    EXPECT_TRUE(rc == BACKUP_OK || rc == BACKUP_SOURCE_CHANGED) << rc;
    for (const std::string &name : dir.Listing())
        EXPECT_NE(name[0], '.') << "temporary left: " << name;
}

// Where it can (Btrfs, XFS), the archive is the clone's: always the file at one moment.
struct CloningCase {
    const char *name;
    const char *mkfs;
};
const CloningCase kCloningFileSystems[] = {
    {"Btrfs", "mkfs.btrfs -q"},
    {"Xfs", "mkfs.xfs -q"},
};

class LiveSourceOnACloningFileSystem : public ::testing::TestWithParam<std::tuple<LiveCase, CloningCase>> {};

TEST_P(LiveSourceOnACloningFileSystem, AlwaysGivesTheFileAtOneMoment)
{
    const auto &[live, cloning] = GetParam();
    std::string reason;
    const auto fs = ScopedMount::Image(cloning.mkfs, 320 << 20, &reason);
    if (!fs)
        GTEST_SKIP() << reason;
    EXPECT_EQ(ZipWhileWritten(fs->Path(), live.writer), BACKUP_OK);
}

// A clone takes new room as the database rewrites its pages, up to a whole
// copy: where the free space could not hold that, with a margin, the file
// is read and checked instead, so a backup never makes the database's own
// writes fail for want of room.
TEST(Clone, IsTakenOnlyWhereTheFreeSpaceHoldsAWholeCopy)
{
    TempFolder dir;
    const Bytes data = DatabaseLike(4 << 20);
    WriteFile(dir / "db", data);
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(dir.Path().c_str(), &fs), 0);
    system_calls::ClonesAsked();
    ASSERT_EQ(Zip((dir / "db").c_str(), (dir / "db.zst").c_str()), BACKUP_OK);
    if (system_calls::ClonesAsked() == 0)
        GTEST_SKIP() << "no clone is tried here (no unnamed files, or too little room for the test itself)";

    for (const unsigned long long free : {4ull << 20, 60ull << 20, 67ull << 20}) {
        SCOPED_TRACE(free);
        system_calls::FakeFreeSpace(free);
        const int32_t rc = Zip((dir / "db").c_str(), (dir / "db.zst").c_str());
        system_calls::FakeFreeSpace(0);
        EXPECT_EQ(rc, BACKUP_OK);
        EXPECT_EQ(system_calls::ClonesAsked(), 0);
    }
    system_calls::FakeFreeSpace(1ull << 30);
    EXPECT_EQ(Zip((dir / "db").c_str(), (dir / "db.zst").c_str()), BACKUP_OK);
    system_calls::FakeFreeSpace(0);
    EXPECT_GT(system_calls::ClonesAsked(), 0);
    ASSERT_EQ(UnZip((dir / "db.zst").c_str(), (dir / "restored").c_str()), BACKUP_OK);
    EXPECT_TRUE(ReadFile(dir / "restored") == data);
}

INSTANTIATE_TEST_SUITE_P(Writers, LiveSource, ::testing::ValuesIn(kLiveCases),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Writers, LiveSourceOnACloningFileSystem,
                         ::testing::Combine(::testing::ValuesIn(kLiveCases), ::testing::ValuesIn(kCloningFileSystems)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "On" + std::get<1>(info.param).name;
                         });

// ---- Crashes ----

// Runs `body` in a child process that is killed at `point`; returns whether it was.
bool KilledAt(system_calls::KillPoint point, const std::function<void()> &body)
{
    const int status = StatusInChild([&] {
        system_calls::KillAt(point);
        body();
        return 0;
    });
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

struct CrashCase {
    const char *name;
    system_calls::KillPoint point;
};
const CrashCase kCrashPoints[] = {
    {"WhileWriting", system_calls::KillPoint::FirstWrite},
    {"BeforeTheRename", system_calls::KillPoint::Sync},
};

class Crash : public ::testing::TestWithParam<CrashCase> {};

// A crash leaves the previous files intact, and nothing that outlives it.
TEST_P(Crash, LeavesThePreviousFilesAndNoTemporary)
{
    TempFolder dir;
    TempFolder medium;
    ScopedEnv drive("BACKUP_DRIVE_A", medium.Path().c_str());
    WriteFile(dir / "db", DatabaseLike(3 << 20));
    ASSERT_EQ(Zip((dir / "db").c_str(), (dir / "db.zst").c_str()), BACKUP_OK);
    ASSERT_EQ(UnZip((dir / "db.zst").c_str(), (dir / "restored").c_str()), BACKUP_OK);
    ASSERT_EQ(DiskToFloppy((dir / "db.zst").c_str(), "a:"), BACKUP_OK);
    WriteFile(dir / "db", DatabaseLike(4 << 20));
    const Bytes archive = ReadFile(dir / "db.zst");
    const Bytes restored = ReadFile(dir / "restored");
    const auto before = dir.Listing();

    const std::function<void()> calls[] = {
        [&] { Zip((dir / "db").c_str(), (dir / "db.zst").c_str()); },
        [&] { UnZip((dir / "db.zst").c_str(), (dir / "restored").c_str()); },
        [&] { DiskToFloppy((dir / "db").c_str(), "a:"); },
    };
    for (const auto &call : calls)
        EXPECT_TRUE(KilledAt(GetParam().point, call));
    EXPECT_EQ(dir.Listing(), before);
    EXPECT_EQ(medium.Listing(), std::set<std::string>{kOnDrive});
    EXPECT_TRUE(ReadFile(dir / "db.zst") == archive);
    EXPECT_TRUE(ReadFile(dir / "restored") == restored);
    EXPECT_TRUE(ReadFile(medium / kOnDrive) == archive);
}

// A FAT floppy cannot hold unnamed files, so a crash there leaves a named
// temporary; the next copy removes it, and so still fits on the 1.44 MB disk.
TEST_P(Crash, OnAFullFloppyTheLeftoverDoesNotBlockTheNextCopy)
{
    std::string reason;
    const auto floppy = ScopedMount::FatFloppy(&reason);
    if (!floppy)
        GTEST_SKIP() << reason;
    TempFolder dir;
    ScopedEnv drive("BACKUP_DRIVE_A", floppy->Path().c_str());
    const Bytes first = RandomBytes(600 << 10, 1);
    const Bytes second = RandomBytes(600 << 10, 2);
    WriteFile(dir / "first", first);
    WriteFile(dir / "second", second);
    ASSERT_EQ(DiskToFloppy((dir / "first").c_str(), "a:"), BACKUP_OK);

    EXPECT_TRUE(KilledAt(GetParam().point, [&] { DiskToFloppy((dir / "second").c_str(), "a:"); }));
    EXPECT_TRUE(ReadFile(*floppy / kOnDrive) == first);

    ASSERT_EQ(DiskToFloppy((dir / "second").c_str(), "a:"), BACKUP_OK);
    EXPECT_TRUE(ReadFile(*floppy / kOnDrive) == second);
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(floppy->Path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{kOnDrive});
}

INSTANTIATE_TEST_SUITE_P(Points, Crash, ::testing::ValuesIn(kCrashPoints),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Special files ----

// Runs `body` in a child process; a call that waits for a FIFO's other end
// would wait for ever, so the child is ended long before the suite's own
// time-out and the case fails by name.
int32_t Bounded(const std::function<int32_t()> &body)
{
    return ExitCode(StatusInChild([&] {
        ::alarm(30);
        return body();
    }));
}

// Runs `body` in a child process killed at its first write to a file: its
// result if it wrote nothing, -1 if it began to write.
int32_t BeforeAnyWrite(const std::function<int32_t()> &body)
{
    return ExitCode(StatusInChild([&] {
        system_calls::KillAt(system_calls::KillPoint::FirstWrite);
        return body();
    }));
}

TEST(SpecialFiles, AreRefusedAtOnceAndLinksOnTheDriveAreNotFollowed)
{
    TempFolder dir;
    TempFolder medium;
    ScopedEnv drive("BACKUP_DRIVE_A", medium.Path().c_str());
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    WriteFile(dir / "private", "someone else's secrets");
    ASSERT_EQ(::chmod((dir / "private").c_str(), 0600), 0);
    WriteFile(dir / "db.zst", "an archive");

    const struct {
        const char *name;
        std::function<int32_t()> call;
        int32_t expected;
    } cases[] = {
        {"zip a FIFO", [&] { return Zip((dir / "fifo").c_str(), (dir / "a.zst").c_str()); }, BACKUP_SOURCE_UNREADABLE},
        {"unzip a FIFO", [&] { return UnZip((dir / "fifo").c_str(), (dir / "out").c_str()); }, BACKUP_SOURCE_UNREADABLE},
        {"fetch a FIFO from the drive",
         [&] {
             ::mkfifo((medium / kOnDrive).c_str(), 0600);
             return FloppyToDisk((dir / "fetched").c_str(), "a:");
         },
         BACKUP_SOURCE_UNREADABLE},
        {"copy onto a FIFO on the drive", [&] { return DiskToFloppy((dir / "db.zst").c_str(), "a:"); },
         BACKUP_BAD_ARGUMENT},
        {"fetch a link from the drive",
         [&] {
             std::filesystem::remove(medium / kOnDrive);
             std::filesystem::create_symlink(dir / "private", medium / kOnDrive);
             return FloppyToDisk((dir / "fetched").c_str(), "a:");
         },
         BACKUP_SOURCE_UNREADABLE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Bounded(c.call), c.expected);
    }
    EXPECT_EQ(dir.Listing(), (std::set<std::string>{"fifo", "private", "db.zst"}));
}

// ---- Space ----

// The start of a frame that declares `size` bytes of content.
Bytes FrameDeclaring(unsigned long long size)
{
    ZSTD_CCtx *c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 1);
    ZSTD_CCtx_setPledgedSrcSize(c, size);
    const Bytes data = RandomBytes(1 << 16);
    Bytes out(ZSTD_compressBound(data.size()) + 64, '\0');
    ZSTD_inBuffer in{data.data(), data.size(), 0};
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    ZSTD_compressStream2(c, &o, &in, ZSTD_e_flush);
    ZSTD_freeCCtx(c);
    out.resize(o.pos);
    return out;
}

TEST(Space, AnOutputThatCannotFitIsRefusedBeforeAnythingIsWritten)
{
    std::string reason;
    const auto small = ScopedMount::Tmpfs(8 << 20, &reason);
    if (!small)
        GTEST_SKIP() << reason;
    TempFolder dir;
    WriteFile(dir / "huge.zst", FrameDeclaring(10ull << 30));
    WriteFile(dir / "big", RandomBytes(12 << 20));
    WriteFile(*small / "target", "the previous restore");
    const uint64_t used = UsedBytes(small->Path());

    ScopedEnv drive("BACKUP_DRIVE_A", small->Path().c_str());
    EXPECT_EQ(BeforeAnyWrite([&] { return UnZip((dir / "huge.zst").c_str(), (*small / "target").c_str()); }),
              BACKUP_NO_ROOM);
    EXPECT_EQ(BeforeAnyWrite([&] { return DiskToFloppy((dir / "big").c_str(), "a:"); }), BACKUP_NO_ROOM);
    EXPECT_EQ(UsedBytes(small->Path()), used);
    EXPECT_EQ(ReadFile(*small / "target"), "the previous restore");
}

// A name at the file system's limit still works: temporaries never grow it.
TEST(LongNames, UpTo255BytesWork)
{
    TempFolder dir;
    WriteFile(dir / "db", "records");
    for (const size_t length : {248, 255}) {
        const std::string name(length, 'n');
        ASSERT_EQ(Zip((dir / "db").c_str(), (dir / name).c_str()), BACKUP_OK) << length;
        const std::string restored = std::string(length - 1, 'r') + "é"; // 2 bytes
        ASSERT_EQ(UnZip((dir / name).c_str(), (dir / restored.substr(1)).c_str()), BACKUP_OK) << length;
        EXPECT_EQ(ReadFile(dir / restored.substr(1)), "records");
    }
}

// ---- What the tests cannot see from outside ----

// Where a test's files are: a file system made for it (null: its own
// temporary folder), or why none could be made.
struct Place {
    const char *name;
    std::function<std::unique_ptr<ScopedMount>(std::string *)> make;
};

std::string PlaceName(const ::testing::TestParamInfo<Place> &info)
{
    return info.param.name;
}

const Place kDurablePlaces[] = {
    {"TheTemporaryFolder", [](std::string *) { return std::unique_ptr<ScopedMount>(); }},
    {"AnotherFileSystem", [](std::string *why) { return ScopedMount::Tmpfs(16 << 20, why); }},
    {"AFatFloppy", [](std::string *why) { return ScopedMount::FatFloppy(why); }},
};

class DurabilityOn : public ::testing::TestWithParam<Place> {};

// Every output is on the disk before it takes the target's name, and it was
// written on the target's own file system (across file systems the rename
// could only fail, or copy).
TEST_P(DurabilityOn, EachOutputIsSyncedBeforeItIsNamedAndComesFromTheTargetsFileSystem)
{
    TempFolder local;
    std::string reason;
    const auto mount = GetParam().make(&reason);
    if (!mount && !reason.empty())
        GTEST_SKIP() << reason;
    TempFolder fallback;
    const std::string dir = mount ? mount->Path() : fallback.Path();
    ScopedEnv drive("BACKUP_DRIVE_A", dir.c_str());
    WriteFile(local / "db", DatabaseLike(200 << 10));
    WriteFile(dir + "old", "previous");

    const struct {
        const char *name;
        std::function<int32_t()> call;
        std::string target;
    } calls[] = {
        {"Zip", [&] { return Zip((local / "db").c_str(), (dir + "db.zst").c_str()); }, dir + "db.zst"},
        {"UnZip", [&] { return UnZip((dir + "db.zst").c_str(), (dir + "old").c_str()); }, dir + "old"},
        {"DiskToFloppy", [&] { return DiskToFloppy((dir + "db.zst").c_str(), "a:"); }, dir + kOnDrive},
        {"FloppyToDisk", [&] { return FloppyToDisk((dir + "fetched").c_str(), "a:"); }, dir + "fetched"},
    };
    struct stat folder {};
    ASSERT_EQ(::stat(dir.c_str(), &folder), 0);
    for (const auto &c : calls) {
        SCOPED_TRACE(c.name);
        system_calls::Record();
        const int32_t rc = c.call();
        const auto events = system_calls::Stop();
        ASSERT_EQ(rc, BACKUP_OK);
        bool placed = false;
        for (size_t i = 0; i < events.size(); ++i) {
            const auto &e = events[i];
            if (e.kind == system_calls::Event::Sync || e.to != c.target)
                continue;
            placed = true;
            EXPECT_EQ(e.dev, folder.st_dev) << "the temporary was made on another file system";
            bool synced = false;
            for (size_t j = 0; j < i; ++j)
                synced |= events[j].kind == system_calls::Event::Sync && events[j].ino == e.ino
                          && events[j].dev == e.dev;
            EXPECT_TRUE(synced) << "named before its data was synced";
        }
        EXPECT_TRUE(placed) << "no rename or link put the output in place";
    }
}

INSTANTIATE_TEST_SUITE_P(Places, DurabilityOn, ::testing::ValuesIn(kDurablePlaces), PlaceName);

// The folder's flush after the rename is what keeps the new name on a
// medium pulled out at once: where it fails the call fails, and the output
// is then the old or the new complete file. A file system that cannot flush
// a folder at all is no failure.
TEST(Durability, AFailedFolderFlushIsAFailureButAnUnsupportedOneIsNot)
{
    for (const int error : {EIO, ENOSPC, EINVAL}) {
        SCOPED_TRACE(std::strerror(error));
        TempFolder local;
        TempFolder medium;
        ScopedEnv drive("BACKUP_DRIVE_A", medium.Path().c_str());
        const Bytes data = DatabaseLike(100 << 10);
        WriteFile(local / "db", data);
        ASSERT_EQ(Zip((local / "db").c_str(), (local / "good.zst").c_str()), BACKUP_OK);
        const Bytes archive = ReadFile(local / "good.zst");
        WriteFile(local / "db.zst", "the previous archive");
        WriteFile(local / "restored", "the previous database");
        WriteFile(medium / kOnDrive, "the previous copy");

        const struct {
            const char *name;
            std::function<int32_t()> call;
            std::string output;
            Bytes before;
            Bytes after;
        } calls[] = {
            {"Zip", [&] { return Zip((local / "db").c_str(), (local / "db.zst").c_str()); }, local / "db.zst",
             "the previous archive", archive},
            {"UnZip", [&] { return UnZip((local / "good.zst").c_str(), (local / "restored").c_str()); },
             local / "restored", "the previous database", data},
            {"DiskToFloppy", [&] { return DiskToFloppy((local / "good.zst").c_str(), "a:"); }, medium / kOnDrive,
             "the previous copy", archive},
        };
        for (const auto &c : calls) {
            SCOPED_TRACE(c.name);
            system_calls::FailFolderSync(error);
            const int32_t rc = c.call();
            system_calls::FailFolderSync(0);
            EXPECT_EQ(rc, error == EINVAL ? BACKUP_OK : BACKUP_WRITE_FAILED);
            const Bytes now = ReadFile(c.output);
            EXPECT_TRUE(now == c.before || now == c.after) << "neither the old nor the new complete file";
        }
        EXPECT_EQ(local.Listing(), (std::set<std::string>{"db", "good.zst", "db.zst", "restored"}));
        EXPECT_EQ(medium.Listing(), std::set<std::string>{kOnDrive});
    }
}

// ---- A file in use ----

// A child that holds `path` open until told to go, as a database server
// holds its file.
class Holder {
public:
    explicit Holder(const std::string &path)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(go_) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(path.c_str(), O_RDWR);
            char byte = fd >= 0 ? 1 : 0;
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(go_[0], &byte, 1);
            ::_exit(0);
        }
        char byte = 0;
        holding_ = ::read(ready[0], &byte, 1) == 1 && byte == 1;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~Holder()
    {
        char byte = 1;
        (void)!::write(go_[1], &byte, 1);
        ::waitpid(pid_, nullptr, 0);
        ::close(go_[0]);
        ::close(go_[1]);
    }
    Holder(const Holder &) = delete;
    Holder &operator=(const Holder &) = delete;
    bool Holding() const { return holding_; }

private:
    int go_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool holding_ = false;
};

// Replacing the name of a file a server writes would leave the server
// writing into the old, nameless file, its writes lost: the restore is
// refused and nothing changes, as Windows refuses it.
TEST(InUse, ARestoreOverAFileAnotherProgramHoldsOpenIsRefusedAndChangesNothing)
{
    TempFolder dir;
    WriteFile(dir / "db", "restored records");
    ASSERT_EQ(Zip((dir / "db").c_str(), (dir / "db.zst").c_str()), BACKUP_OK);
    WriteFile(dir / "live", "the server's database");
    const auto before = dir.Listing();
    {
        Holder server(dir / "live");
        ASSERT_TRUE(server.Holding());
        EXPECT_EQ(UnZip((dir / "db.zst").c_str(), (dir / "live").c_str()), BACKUP_SOURCE_LOCKED);
        EXPECT_EQ(ReadFile(dir / "live"), "the server's database");
        EXPECT_EQ(dir.Listing(), before);
    }
    EXPECT_EQ(UnZip((dir / "db.zst").c_str(), (dir / "live").c_str()), BACKUP_OK);
    EXPECT_EQ(ReadFile(dir / "live"), "restored records");
}

// The open file of this process that holds a write lease on `st`, or -1.
int LeaseOn(const struct stat &st)
{
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        struct stat open {};
        if (::fstat(fd, &open) == 0 && open.st_dev == st.st_dev && open.st_ino == st.st_ino
            && ::fcntl(fd, F_GETLEASE) == F_WRLCK)
            return fd;
    }
    return -1;
}

// A server that opens the database after the restore's last look and before
// its name is replaced is seen all the same: the restore is refused and the
// server keeps the file it opened, under its name. Its open is made at the
// rename itself; where the file system exchanges no names (FAT, FUSE), at
// the first attempt, which comes before the last look.
TEST(InUse, AServerOpeningTheTargetAtTheRenameStillRefusesTheRestore)
{
    for (const bool exchanges : {true, false}) {
        SCOPED_TRACE(exchanges ? "names exchanged" : "no exchange of names");
        TempFolder dir;
        WriteFile(dir / "db", "restored records");
        ASSERT_EQ(Zip((dir / "db").c_str(), (dir / "db.zst").c_str()), BACKUP_OK);
        WriteFile(dir / "live", "the server's database");
        const auto before = dir.Listing();
        const std::string live = dir / "live";
        int opened[2];
        ASSERT_EQ(::pipe(opened), 0);
        pid_t server = -1;
        system_calls::OnRename([&](int, const char *) {
            if (server >= 0)
                return;
            struct stat target {};
            if (::stat(live.c_str(), &target) != 0)
                return;
            const int lease = LeaseOn(target);
            server = ::fork();
            if (server == 0) {
                const int fd = ::open(live.c_str(), O_RDWR);
                char byte = fd >= 0 ? 1 : 0;
                (void)!::write(opened[1], &byte, 1);
                ::_exit(0);
            }
            // On until the server's open is under way: it waits for the
            // lease, or, with none held, it is done.
            if (lease < 0) {
                char byte = 0;
                (void)!::read(opened[0], &byte, 1);
                return;
            }
            while (::fcntl(lease, F_GETLEASE) == F_WRLCK)
                ::sched_yield();
        });
        int32_t rc;
        {
            const system_calls::Refusals refusals(false, false, !exchanges);
            rc = UnZip((dir / "db.zst").c_str(), (dir / "live").c_str());
        }
        system_calls::OnRename(nullptr);
        ASSERT_GE(server, 0) << "no rename was tried";
        int status = 0;
        ::waitpid(server, &status, 0);
        ::close(opened[0]);
        ::close(opened[1]);
        EXPECT_EQ(rc, BACKUP_SOURCE_LOCKED);
        EXPECT_EQ(ReadFile(dir / "live"), "the server's database");
        EXPECT_EQ(dir.Listing(), before);
    }
}

// ---- A full small medium ----

const Place kSmallMedia[] = {
    {"A1440KiBTmpfs", [](std::string *why) { return ScopedMount::Tmpfs(1440 << 10, why); }},
    {"AFatFloppy", [](std::string *why) { return ScopedMount::FatFloppy(why); }},
};

class FullFloppy : public ::testing::TestWithParam<Place> {};

// A 1.44 MB floppy holding last week's 900 kB copy takes this week's: the
// old copy goes first where the new one fits only in its place. Other files
// on the medium are never touched; a copy that cannot fit even alone is
// refused with the old one kept.
TEST_P(FullFloppy, TakesANewCopyInTheOldOnesPlace)
{
    std::string reason;
    const auto floppy = GetParam().make(&reason);
    if (!floppy)
        GTEST_SKIP() << reason;
    TempFolder local;
    ScopedEnv drive("BACKUP_DRIVE_A", floppy->Path().c_str());
    const Bytes old = RandomBytes(900 << 10, 1);
    const Bytes other = RandomBytes(4 << 10, 2);
    WriteFile(local / "old", old);
    ASSERT_EQ(DiskToFloppy((local / "old").c_str(), "a:"), BACKUP_OK);
    WriteFile(*floppy / "OTHER.TXT", other);

    WriteFile(local / "huge", RandomBytes(1500 << 10, 3));
    EXPECT_EQ(DiskToFloppy((local / "huge").c_str(), "a:"), BACKUP_NO_ROOM);
    EXPECT_TRUE(ReadFile(*floppy / kOnDrive) == old);

    const Bytes week = RandomBytes(900 << 10, 4);
    WriteFile(local / "week", week);
    ASSERT_EQ(DiskToFloppy((local / "week").c_str(), "a:"), BACKUP_OK);
    EXPECT_TRUE(ReadFile(*floppy / kOnDrive) == week);

    // Only then may a failure leave the medium without its old copy;
    // the local file is the good copy.
    const Bytes next = RandomBytes(900 << 10, 5);
    WriteFile(local / "next", next);
    system_calls::SetReadBack(system_calls::ReadBack::OneByteChanged);
    EXPECT_EQ(DiskToFloppy((local / "next").c_str(), "a:"), BACKUP_VERIFY_MISMATCH);
    system_calls::SetReadBack(system_calls::ReadBack::True);
    EXPECT_TRUE(ReadFile(local / "next") == next);

    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(floppy->Path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"OTHER.TXT"});
    EXPECT_TRUE(ReadFile(*floppy / "OTHER.TXT") == other);
}

INSTANTIATE_TEST_SUITE_P(Media, FullFloppy, ::testing::ValuesIn(kSmallMedia), PlaceName);

// What is read back from the medium must be what was written; any difference
// keeps the previous copy.
TEST(Drive, ReadBackThatDiffersFailsAndKeepsThePreviousCopy)
{
    TempFolder local;
    TempFolder medium;
    ScopedEnv drive("BACKUP_DRIVE_A", medium.Path().c_str());
    WriteFile(medium / kOnDrive, "the previous copy");
    WriteFile(local / "db.zst", RandomBytes((1 << 20) + 12345));
    for (const auto mode : {system_calls::ReadBack::OneByteChanged, system_calls::ReadBack::OneByteShort}) {
        system_calls::SetReadBack(mode);
        const int32_t rc = DiskToFloppy((local / "db.zst").c_str(), "a:");
        system_calls::SetReadBack(system_calls::ReadBack::True);
        EXPECT_EQ(rc, BACKUP_VERIFY_MISMATCH);
        EXPECT_EQ(ReadFile(medium / kOnDrive), "the previous copy");
        EXPECT_EQ(medium.Listing(), std::set<std::string>{kOnDrive});
    }
}

} // namespace
