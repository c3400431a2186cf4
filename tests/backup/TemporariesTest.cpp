// The temporaries every write goes through, where the file system gives no
// unnamed files and perhaps no locks either (FAT, NFS without a lock
// manager): what is left behind, and which leftovers a later write removes.
#include "Backup.h"
#include "BackupTestSupport.h"
#include "Mounts.h"
#include "SystemCalls.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>

using namespace backup_test;
using system_calls::Refusals;

namespace {


// The start of every temporary name of the targets called db.zst and
// other.zst, written out here rather than taken from the library: leftovers
// on a medium keep this shape, so a change to it must fail here.
const std::string kPrefix = ".nolvzip-f0851f8fffae3ba8.";
const std::string kOtherPrefix = ".nolvzip-653ed50ccf4d1aa6.";

// The field of a writer's mark that names this machine, as the library
// writes it: read from the temporary a writer killed in the middle leaves.
std::string MachineField()
{
    static const std::string field = [] {
        TempFolder dir;
        WriteFile(dir / "db", "records");
        StatusInChild([&] {
            const Refusals refusals(true, false);
            system_calls::KillAt(system_calls::KillPoint::FirstWrite);
            return static_cast<int>(Zip((dir / "db").c_str(), (dir / "db.zst").c_str()));
        });
        for (const auto &entry : std::filesystem::directory_iterator(dir.Path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(kPrefix, 0) != 0)
                continue;
            // <prefix><8 letters and digits>.<boot>.<pid>.<start>.<machine>.<namespace>
            std::istringstream fields(name.substr(kPrefix.size()));
            std::string field;
            for (int i = 0; i < 5; ++i)
                std::getline(fields, field, '.');
            return field;
        }
        return std::string("no temporary was left");
    }();
    return field;
}

unsigned long long PidNamespaceOf(pid_t pid)
{
    struct stat st {};
    return ::stat(("/proc/" + std::to_string(pid) + "/ns/pid").c_str(), &st) == 0 ? st.st_ino : 0;
}

// The mark a writer's temporaries end in: this boot, its process id, the
// time it started, this machine and its PID namespace.
std::string WriterMark(pid_t pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string start;
    for (int i = 3; i <= 22; ++i)
        fields >> start;
    const std::string boot = ReadFile("/proc/sys/kernel/random/boot_id").substr(0, 8);
    return "." + boot + "." + std::to_string(pid) + "." + start + "." + MachineField() + "."
           + std::to_string(PidNamespaceOf(pid));
}

bool EndsWith(const std::string &s, const std::string &end)
{
    return s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::set<std::string> Names(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A folder on the disk, or a FAT floppy through FUSE.
struct Medium {
    std::unique_ptr<TempFolder> folder;
    std::unique_ptr<ScopedMount> mount;
    std::string Path() const { return folder ? folder->Path() : mount->Path(); }
};

enum class Kind { Folder, FatFloppy };

Medium Make(Kind kind, std::string *reason)
{
    Medium m;
    if (kind == Kind::Folder)
        m.folder = std::make_unique<TempFolder>();
    else
        m.mount = ScopedMount::FatFloppy(reason);
    return m;
}

struct Refused {
    const char *name;
    bool unnamedFiles;
    bool locks;
    Kind medium;
    bool replacingRenames = false;
};
// The last two as Debian 13's fusefat: no unnamed files, no locks, no rename
// onto an existing name.
const Refused kRefusals[] = {
    {"NoUnnamedFiles", true, false, Kind::Folder},
    {"NoLocks", false, true, Kind::Folder},
    {"NeitherUnnamedFilesNorLocks", true, true, Kind::Folder},
    {"FatFloppy", true, false, Kind::FatFloppy},
    {"FatFloppyWithoutLocks", true, true, Kind::FatFloppy},
    {"NoRenameOntoAName", true, true, Kind::Folder, true},
    {"FatFloppyWithoutRenameOntoAName", true, true, Kind::FatFloppy, true},
};

void PrintTo(const Refused &refused, std::ostream *os)
{
    *os << refused.name;
}

class Temporaries : public ::testing::TestWithParam<Refused> {
protected:
    void SetUp() override
    {
        std::string reason;
        medium = Make(GetParam().medium, &reason);
        if (!medium.folder && !medium.mount)
            GTEST_SKIP() << reason;
    }
    Medium medium;
};

// Every call succeeds and leaves nothing but its output.
TEST_P(Temporaries, EveryCallWorksAndLeavesOnlyItsOutput)
{
    TempFolder dir;
    const std::string out = medium.Path();
    ScopedEnv drive("BACKUP_DRIVE_A", out.c_str());
    WriteFile(dir / "db", DatabaseLike(300 << 10));
    const Refusals refusals(GetParam().unnamedFiles, GetParam().locks, GetParam().replacingRenames);

    ASSERT_EQ(Zip((dir / "db").c_str(), (out + "db.zst").c_str()), BACKUP_OK);
    ASSERT_EQ(UnZip((out + "db.zst").c_str(), (out + "restored").c_str()), BACKUP_OK);
    ASSERT_EQ(DiskToFloppy((out + "db.zst").c_str(), "a:"), BACKUP_OK);
    ASSERT_EQ(FloppyToDisk((out + "fetched").c_str(), "a:"), BACKUP_OK);
    EXPECT_EQ(Names(out), (std::set<std::string>{"db.zst", "restored", kOnDrive, "fetched"}));
    EXPECT_TRUE(ReadFile(out + "restored") == ReadFile(dir / "db"));
    EXPECT_TRUE(ReadFile(out + "fetched") == ReadFile(out + "db.zst"));
}

// Each call puts its output in the place of an existing one, also where the
// file system will not rename onto an existing name, and leaves nothing else.
TEST_P(Temporaries, EachCallReplacesAnExistingOutput)
{
    TempFolder dir;
    const std::string out = medium.Path();
    ScopedEnv drive("BACKUP_DRIVE_A", out.c_str());
    WriteFile(dir / "db", DatabaseLike(300 << 10));
    WriteFile(out + "db.zst", "the previous archive");
    WriteFile(out + "restored", "the previous database");
    WriteFile(out + kOnDrive, "the previous copy");
    const Refusals refusals(GetParam().unnamedFiles, GetParam().locks, GetParam().replacingRenames);

    ASSERT_EQ(Zip((dir / "db").c_str(), (out + "db.zst").c_str()), BACKUP_OK);
    ASSERT_EQ(UnZip((out + "db.zst").c_str(), (out + "restored").c_str()), BACKUP_OK);
    ASSERT_EQ(DiskToFloppy((out + "db.zst").c_str(), "a:"), BACKUP_OK);
    EXPECT_EQ(Names(out), (std::set<std::string>{"db.zst", "restored", kOnDrive}));
    EXPECT_TRUE(ReadFile(out + "restored") == ReadFile(dir / "db"));
    EXPECT_TRUE(ReadFile(out + kOnDrive) == ReadFile(out + "db.zst"));
}

// Where the old output must go before the new one can take its name, a
// writer killed in between leaves its complete file waiting, and the next
// write of that output puts it in place before anything else, even when that
// write then fails.
TEST_P(Temporaries, AWriterKilledBetweenRemovalAndRenameLeavesItsFileForTheNextWrite)
{
    if (!GetParam().replacingRenames)
        GTEST_SKIP() << "the rename replaces the old output in one step";
    TempFolder dir;
    const std::string out = medium.Path();
    const std::string archive = out + "db.zst";
    WriteFile(dir / "db", DatabaseLike(300 << 10));
    WriteFile(dir / "new", RandomBytes(100 << 10, 3));
    WriteFile(dir / "big", RandomBytes(300 << 10, 4));
    const Refusals refusals(GetParam().unnamedFiles, GetParam().locks, GetParam().replacingRenames);
    ASSERT_EQ(Zip((dir / "db").c_str(), archive.c_str()), BACKUP_OK);

    const pid_t dead = ::fork();
    if (dead == 0) {
        system_calls::KillAt(system_calls::KillPoint::AfterUnlink);
        Zip((dir / "new").c_str(), archive.c_str());
        ::_exit(0);
    }
    // Its mark is read while it is still there to read, before it is reaped.
    siginfo_t info {};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(dead), &info, WEXITED | WNOWAIT), 0);
    const std::string mark = WriterMark(dead);
    int status = 0;
    ::waitpid(dead, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::set<std::string> left = Names(out);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(EndsWith(*left.begin(), mark + ".next")) << *left.begin();

    EXPECT_EQ(WithFileSizeLimit(64 << 10, [&] { return Zip((dir / "big").c_str(), archive.c_str()); }),
              BACKUP_WRITE_FAILED);
    EXPECT_EQ(Names(out), std::set<std::string>{"db.zst"});
    ASSERT_EQ(UnZip(archive.c_str(), (dir / "check").c_str()), BACKUP_OK);
    EXPECT_TRUE(ReadFile(dir / "check") == ReadFile(dir / "new"));
}

// A waiting complete file is the cleaner's only where its writer has ended:
// then it goes if the output stands, and takes the output's name if not. A
// living writer's is never touched.
TEST_P(Temporaries, AWaitingFileIsKeptWhileItsWriterRunsAndPutInPlaceOnlyWhereTheOutputIsMissing)
{
    TempFolder dir;
    const std::string out = medium.Path();
    const std::string archive = out + "db.zst";
    WriteFile(dir / "db", DatabaseLike(300 << 10));
    WriteFile(dir / "big", RandomBytes(300 << 10, 4));
    ASSERT_EQ(Zip((dir / "db").c_str(), (dir / "good.zst").c_str()), BACKUP_OK);
    const Bytes good = ReadFile(dir / "good.zst");
    const std::string prefix = kPrefix;
    const std::string living = prefix + "w4it1ng0" + WriterMark(::getpid()) + ".next";
    const std::string dead = prefix + "d3adw41t.00000000.12.34.next";
    // A living writer holds its lock where the file system gives one.
    WriteFile(out + living, "a living writer's file");
    const int holder = ::open((out + living).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const Refusals refusals(GetParam().unnamedFiles, GetParam().locks, GetParam().replacingRenames);

    // The output stands: the dead writer's waiting file goes.
    WriteFile(out + dead, "an older complete archive");
    ASSERT_EQ(Zip((dir / "db").c_str(), archive.c_str()), BACKUP_OK);
    EXPECT_EQ(Names(out), (std::set<std::string>{"db.zst", living}));

    // The output is missing: the dead writer's waiting file takes its name,
    // and stays there when the write that found it fails.
    std::filesystem::remove(archive);
    WriteFile(out + dead, good);
    EXPECT_EQ(WithFileSizeLimit(64 << 10, [&] { return Zip((dir / "big").c_str(), archive.c_str()); }),
              BACKUP_WRITE_FAILED);
    EXPECT_EQ(Names(out), (std::set<std::string>{"db.zst", living}));
    EXPECT_TRUE(ReadFile(archive) == good);
    EXPECT_EQ(ReadFile(out + living), "a living writer's file");
    ::close(holder);
}

// A write that fails removes its own temporary at once, whatever the
// medium refuses: none is there right after the call.
TEST_P(Temporaries, AFailedWriteLeavesNoTemporary)
{
    TempFolder dir;
    const std::string out = medium.Path();
    ScopedEnv drive("BACKUP_DRIVE_A", out.c_str());
    WriteFile(dir / "db", RandomBytes(300 << 10));
    const Bytes old = RandomBytes(20 << 10, 2);
    WriteFile(dir / "old", old);
    ASSERT_EQ(DiskToFloppy((dir / "old").c_str(), "a:"), BACKUP_OK);
    const Refusals refusals(GetParam().unnamedFiles, GetParam().locks, GetParam().replacingRenames);

    EXPECT_EQ(WithFileSizeLimit(64 << 10, [&] { return DiskToFloppy((dir / "db").c_str(), "a:"); }),
              BACKUP_WRITE_FAILED);
    EXPECT_EQ(Names(out), std::set<std::string>{kOnDrive});
    EXPECT_EQ(WithFileSizeLimit(64 << 10, [&] { return Zip((dir / "db").c_str(), (out + "db.zst").c_str()); }),
              BACKUP_WRITE_FAILED);
    EXPECT_EQ(Names(out), std::set<std::string>{kOnDrive});
    EXPECT_TRUE(ReadFile(out + kOnDrive) == old);
}

// A writer that died leaves its temporary, which the next write of the same
// target removes; a writer that still runs keeps its own, locked or not.
TEST_P(Temporaries, ADeadWritersLeftoverGoesAndALivingWritersStays)
{
    if (!GetParam().unnamedFiles)
        GTEST_SKIP() << "an unnamed temporary leaves nothing to see";
    TempFolder dir;
    const std::string out = medium.Path();
    WriteFile(dir / "db", DatabaseLike(300 << 10));
    const std::string archive = out + "db.zst";
    ASSERT_EQ(Zip((dir / "db").c_str(), archive.c_str()), BACKUP_OK);
    const Refusals refusals(GetParam().unnamedFiles, GetParam().locks, GetParam().replacingRenames);
    auto zip = [&] { return Zip((dir / "db").c_str(), archive.c_str()); };

    // Dead: killed in the middle of its write.
    int status = StatusInChild([&] {
        system_calls::KillAt(system_calls::KillPoint::FirstWrite);
        return zip();
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Names(out).size(), 2u) << "the dead writer's temporary";
    // A cut inside the next write's clean-up leaves only names a write knows.
    status = StatusInChild([&] {
        system_calls::KillAt(system_calls::KillPoint::AfterUnlink);
        return zip();
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Names(out), std::set<std::string>{"db.zst"});
    status = StatusInChild([&] {
        system_calls::KillAt(system_calls::KillPoint::FirstWrite);
        return zip();
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(Names(out).size(), 2u);
    // Closed before it goes: FUSE keeps a file removed while open under a
    // hidden name of its own, which a cut there would leave for good.
    system_calls::Record();
    ASSERT_EQ(zip(), BACKUP_OK);
    for (const auto &e : system_calls::Stop())
        EXPECT_FALSE(e.kind == system_calls::Event::Unlink && e.held) << "a file removed while held open";
    EXPECT_EQ(Names(out), std::set<std::string>{"db.zst"});

    // Living: held in the middle of its write while another write runs.
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t living = ::fork();
    if (living == 0) {
        system_calls::PauseAtFirstWrite(ready[1], go[0]);
        ::_exit(zip());
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const std::set<std::string> held = Names(out);
    EXPECT_EQ(held.size(), 2u);
    // Where locks are refused the name alone proves the writer alive: it
    // ends in the writer's process id and start time.
    if (GetParam().locks) {
        const std::string mark = WriterMark(living);
        EXPECT_TRUE(std::any_of(held.begin(), held.end(), [&](const std::string &name) {
            return EndsWith(name, mark);
        })) << "no temporary ends in " << mark;
    }
    EXPECT_EQ(zip(), BACKUP_OK);
    EXPECT_EQ(Names(out), held) << "the living writer's temporary was removed";
    ASSERT_EQ(::write(go[1], &byte, 1), 1);
    ::waitpid(living, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == BACKUP_OK);
    EXPECT_EQ(Names(out), std::set<std::string>{"db.zst"});
    for (const int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);
}

// A dead writer's temporary that never became a waiting complete file,
// however much it holds, never takes the name of an output that is missing:
// the next write removes it, and where that write fails the output stays
// missing.
TEST_P(Temporaries, ADeadWritersUnfinishedTemporaryNeverTakesAMissingOutputsName)
{
    if (!GetParam().unnamedFiles)
        GTEST_SKIP() << "an unnamed temporary leaves nothing to see";
    TempFolder dir;
    const std::string out = medium.Path();
    const std::string archive = out + "db.zst";
    WriteFile(dir / "db", DatabaseLike(300 << 10));
    WriteFile(dir / "big", RandomBytes(300 << 10, 4));
    const Refusals refusals(GetParam().unnamedFiles, GetParam().locks, GetParam().replacingRenames);
    // Killed with everything written, at the flush before the rename.
    ASSERT_TRUE(WIFSIGNALED(StatusInChild([&] {
        system_calls::KillAt(system_calls::KillPoint::Sync);
        return static_cast<int>(Zip((dir / "db").c_str(), archive.c_str()));
    })));
    const std::set<std::string> left = Names(out);
    ASSERT_EQ(left.size(), 1u);
    ASSERT_FALSE(EndsWith(*left.begin(), ".next"));
    ASSERT_GT(std::filesystem::file_size(out + *left.begin()), 0u);

    EXPECT_EQ(WithFileSizeLimit(64 << 10, [&] { return Zip((dir / "big").c_str(), archive.c_str()); }),
              BACKUP_WRITE_FAILED);
    EXPECT_EQ(Names(out), std::set<std::string>{});
}

// Only names of the exact shapes the library writes are candidates: a
// user's file that merely starts like one stays, whatever the medium.
TEST_P(Temporaries, OnlyTheShapesTheLibraryWritesAreCleanedUp)
{
    TempFolder dir;
    const std::string out = medium.Path();
    WriteFile(dir / "db", "records");
    const std::string prefix = kPrefix;
    const std::set<std::string> kept = {
        prefix + "my copy",
        prefix + "abcd1234.txt",
        prefix + "ABCD5678",
        prefix + "abc",
        prefix + "abcd1234.0000000.12.34",
        prefix + "abcd1234.00000000.12",
        prefix + "abcd1234.nxt",
        prefix + "abcd1234.00000000.12.34.next.txt",
        prefix + "abcd1234.00000000.12.next",
        prefix + "abcd1234.00000000.12.34.feedbeef",
        prefix + "abcd1234.00000000.12.34.FEEDBEEF.5",
        prefix + "abcd1234.00000000.12.34.feedbeef.5.6",
        kOtherPrefix + "abcd1234",
    };
    // The unmarked shape, a mark of the older shape from another boot, one
    // of another machine (this medium is not shared), and one of those
    // waiting to take the output's name (which is free here: it takes it,
    // and the write then replaces it).
    const std::set<std::string> removed = {prefix + "k3j4h5g6", prefix + "q1w2e3r4.00000000.12.34",
                                           prefix + "m4ch1ne0.00000000.12.34.feedbeef.4026531836",
                                           prefix + "z9x8c7v6.00000000.12.34.next"};
    for (const auto &name : kept)
        WriteFile(out + name, "a user's file");
    for (const auto &name : removed)
        WriteFile(out + name, "");
    // An unmarked writer that still holds its lock.
    const std::string locked = prefix + "h0ld1ng0";
    WriteFile(out + locked, "");
    const int held = ::open((out + locked).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const bool lockable = !GetParam().locks && ::flock(held, LOCK_EX) == 0;
    const Refusals refusals(GetParam().unnamedFiles, GetParam().locks, GetParam().replacingRenames);

    ASSERT_EQ(Zip((dir / "db").c_str(), (out + "db.zst").c_str()), BACKUP_OK);
    ::close(held);
    std::set<std::string> expected = kept;
    expected.insert("db.zst");
    if (lockable)
        expected.insert(locked);
    EXPECT_EQ(Names(out), expected);
    for (const auto &name : kept)
        EXPECT_EQ(ReadFile(out + name), "a user's file") << name;
}

// Where locks are refused, a writer in another PID namespace is known only
// by its mark, whose process id names another process here, or none: its
// temporary stays. That of a dead writer of this namespace goes.
TEST(TemporariesAcrossPidNamespaces, AnotherNamespacesWriterKeepsItsTemporaryWhereLocksAreRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make a PID namespace and mount its /proc";
    TempFolder dir;
    WriteFile(dir / "db", DatabaseLike(300 << 10));
    std::filesystem::create_directory(dir / "out");
    const std::string out = dir / "out/";
    const std::string archive = out + "db.zst";
    const Refusals refusals(true, true);
    auto zip = [&] { return static_cast<int>(Zip((dir / "db").c_str(), archive.c_str())); };
    auto killedWriting = [&] {
        return StatusInChild([&] {
            system_calls::KillAt(system_calls::KillPoint::FirstWrite);
            return zip();
        });
    };

    // The writer is process 2 of a namespace of its own, which has its own
    // /proc, so its mark is as true there as any.
    enum { kWritten = 0, kNoNamespace = 70, kNoProc, kNotKilled };
    const int made = ExitCode(StatusInChild([&] {
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0)
            return static_cast<int>(kNoNamespace);
        const pid_t init = ::fork();
        if (init == 0) {
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount("proc", "/proc", "proc", 0, nullptr) != 0)
                ::_exit(kNoProc);
            ::_exit(WIFSIGNALED(killedWriting()) ? kWritten : kNotKilled);
        }
        int status = 0;
        ::waitpid(init, &status, 0);
        return ExitCode(status);
    }));
    if (made == kNoNamespace || made == kNoProc)
        GTEST_SKIP() << "this machine does not let a test make a PID namespace with its own /proc";
    ASSERT_EQ(made, kWritten);
    const std::set<std::string> other = Names(out);
    ASSERT_EQ(other.size(), 1u);

    ASSERT_TRUE(WIFSIGNALED(killedWriting()));
    ASSERT_EQ(Names(out).size(), 2u);
    ASSERT_EQ(zip(), BACKUP_OK);
    std::set<std::string> expected = other;
    expected.insert("db.zst");
    EXPECT_EQ(Names(out), expected);
}

INSTANTIATE_TEST_SUITE_P(Refusals, Temporaries, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
