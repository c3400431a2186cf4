// The archive library's cases only Linux has: archives checked and made by
// the zstd command, file modes, writes cut short by a file size limit, and a
// file past 4 GiB. The cases of every system are in ArchiveTest.cpp.
#include "Backup.h"
#include "ArchiveCases.h"
#include "BackupTestSupport.h"

#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <functional>
#include <sys/resource.h>
#include <vector>

using namespace backup_test;

namespace {

TEST(RoundTrip, ArchiveRecordsTheContentSizeAndChecksum)
{
    TempFolder dir;
    WriteFile(dir / "db", DatabaseLike(300000));
    ASSERT_EQ(Zip((dir / "db").c_str(), (dir / "db.zst").c_str()), BACKUP_OK);
    const std::string listing = dir / "list.txt";
    ASSERT_EQ(Shell("zstd -lv " + Quote(dir / "db.zst") + " > " + Quote(listing)), 0);
    const Bytes text = ReadFile(listing);
    EXPECT_NE(text.find("(300000 B)"), std::string::npos) << text;
    EXPECT_NE(text.find("XXH64"), std::string::npos) << text;
}

// Archives the library did not make, restored as `zstd -d` would restore them.
struct Foreign {
    const char *name;
    const char *command; // builds $D/a.zst from $D/one and $D/two
    const char *expected; // files whose contents, in order, the archive holds
};

const std::vector<Foreign> kForeign = {
    {"OneFrame", "zstd -q -19 $D/one -o $D/a.zst", "one"},
    {"WithoutChecksum", "zstd -q --no-check $D/one -o $D/a.zst", "one"},
    {"SizeNotRecorded", "cat $D/one | zstd -q > $D/a.zst", "one"},
    {"SeveralFrames", "zstd -q $D/one -o $D/1.zst && zstd -q -1 $D/two -o $D/2.zst && cat $D/1.zst $D/2.zst $D/1.zst > $D/a.zst && rm $D/1.zst $D/2.zst", "one two one"},
    // A skippable frame: magic 0x184D2A50, length 4, four bytes of payload.
    {"SkippableFrameFirst", "printf 'P*M\\030\\004\\000\\000\\000abcd' > $D/a.zst && zstd -q -c $D/two >> $D/a.zst", "two"},
    {"SkippableFrameLast", "zstd -q -c $D/two > $D/a.zst && printf 'Q*M\\030\\000\\000\\000\\000' >> $D/a.zst", "two"},
    {"EmptyFile", "zstd -q $D/empty -o $D/a.zst", "empty"},
};

void PrintTo(const Foreign &c, std::ostream *os) { *os << c.name; }

class ForeignArchive : public ::testing::TestWithParam<Foreign> {};

TEST_P(ForeignArchive, IsRestoredLikeZstdDoes)
{
    TempFolder dir;
    WriteFile(dir / "one", DatabaseLike(200000));
    WriteFile(dir / "two", RandomBytes(70000));
    WriteFile(dir / "empty", "");
    ASSERT_EQ(Shell("D=" + Quote(dir.Path()) + "; " + GetParam().command), 0);

    Bytes expected;
    std::istringstream names(GetParam().expected);
    for (std::string name; names >> name;)
        expected += ReadFile(dir / name);
    ASSERT_EQ(UnZip((dir / "a.zst").c_str(), (dir / "restored").c_str()), BACKUP_OK);
    EXPECT_TRUE(ReadFile(dir / "restored") == expected);
}

INSTANTIATE_TEST_SUITE_P(Archives, ForeignArchive, ::testing::ValuesIn(kForeign),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Permissions, ArchiveIsOwnerOnlyAndNeverWiderThanTheFile)
{
    const struct {
        mode_t file;
        mode_t archive;
    } cases[] = {{0644, 0600}, {0666, 0600}, {0640, 0600}, {0600, 0600}, {0400, 0400}, {0604, 0600}};
    for (const auto &c : cases) {
        TempFolder dir;
        WriteFile(dir / "db", "records");
        ASSERT_EQ(::chmod((dir / "db").c_str(), c.file), 0);
        // An existing archive's wider bits must not survive either.
        WriteFile(dir / "db.zst", "old");
        ASSERT_EQ(::chmod((dir / "db.zst").c_str(), 0666), 0);
        ASSERT_EQ(Zip((dir / "db").c_str(), (dir / "db.zst").c_str()), BACKUP_OK);
        EXPECT_EQ(Mode(dir / "db.zst"), c.archive) << std::oct << "file mode " << c.file;
    }
}

// A database server must still open what a restore put in place of its file.
TEST(Permissions, RestoreKeepsAnExistingTargetsOwnerGroupAndModeAndMakesANewOneOwnerOnly)
{
    const bool root = ::geteuid() == 0;
    for (const mode_t existing : {0640, 0644, 0660, 0400}) {
        TempFolder dir;
        WriteFile(dir / "db", "records");
        ASSERT_EQ(Zip((dir / "db").c_str(), (dir / "db.zst").c_str()), BACKUP_OK);
        WriteFile(dir / "restored", "old");
        ASSERT_EQ(::chmod((dir / "restored").c_str(), existing), 0);
        // As root the file belongs to another user, as a server's file would.
        if (root) {
            ASSERT_EQ(::chown((dir / "restored").c_str(), 12345, 23456), 0);
        }
        ASSERT_EQ(UnZip((dir / "db.zst").c_str(), (dir / "restored").c_str()), BACKUP_OK);
        EXPECT_EQ(ReadFile(dir / "restored"), "records");
        struct stat st {};
        ASSERT_EQ(::stat((dir / "restored").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, existing) << std::oct << existing;
        if (root) {
            EXPECT_EQ(std::make_pair(st.st_uid, st.st_gid), std::make_pair(uid_t{12345}, gid_t{23456}));
        } else {
            EXPECT_EQ(st.st_uid, ::geteuid());
        }

        ASSERT_EQ(UnZip((dir / "db.zst").c_str(), (dir / "new").c_str()), BACKUP_OK);
        EXPECT_EQ(Mode(dir / "new"), 0600u);
    }
}

// An archive made by the zstd command carries its source's mode (0644 here);
// a new restored file is owner-only all the same.
TEST(Permissions, ANewFileRestoredFromAWiderArchiveIsOwnerOnly)
{
    TempFolder dir;
    WriteFile(dir / "db", "records");
    ASSERT_EQ(::chmod((dir / "db").c_str(), 0644), 0);
    ASSERT_EQ(Shell("zstd -q " + Quote(dir / "db") + " -o " + Quote(dir / "db.zst")), 0);
    ASSERT_EQ(Mode(dir / "db.zst"), 0644u);
    ASSERT_EQ(UnZip((dir / "db.zst").c_str(), (dir / "new").c_str()), BACKUP_OK);
    EXPECT_EQ(ReadFile(dir / "new"), "records");
    EXPECT_EQ(Mode(dir / "new"), 0600u);
}

// A full disk or a failing write, simulated with a file size limit in a child
// process: the operation fails and what was there before stays.
TEST(WriteFailure, LeavesThePreviousOutputAndNoTemporaryFile)
{
    TempFolder dir;
    const Bytes data = RandomBytes(2 << 20);
    WriteFile(dir / "db", data);
    ASSERT_EQ(Zip((dir / "db").c_str(), (dir / "good.zst").c_str()), BACKUP_OK);
    WriteFile(dir / "db.zst", "previous archive");
    WriteFile(dir / "restored", "previous database");
    const auto before = dir.Listing();

    const struct {
        const char *name;
        std::function<int()> call;
        const char *untouched;
        const char *contents;
    } cases[] = {
        {"Zip", [&] { return Zip((dir / "db").c_str(), (dir / "db.zst").c_str()); }, "db.zst", "previous archive"},
        {"UnZip", [&] { return UnZip((dir / "good.zst").c_str(), (dir / "restored").c_str()); }, "restored", "previous database"},
    };
    for (const auto &c : cases) {
        for (const rlim_t limit : {rlim_t{0}, rlim_t{1000}, rlim_t{1 << 20}}) {
            SCOPED_TRACE(std::string(c.name) + " limited to " + std::to_string(limit) + " bytes");
            EXPECT_EQ(WithFileSizeLimit(limit, c.call), BACKUP_WRITE_FAILED);
            EXPECT_EQ(ReadFile(dir / c.untouched), c.contents);
            EXPECT_EQ(dir.Listing(), before);
        }
    }
}

// A full medium or a failing write: the previous copy stays and no temporary file is left.
TEST(Drive, WriteFailureKeepsThePreviousCopy)
{
    Drive d;
    WriteFile(d.medium / kOnDrive, "previous backup");
    WriteFile(d.local / "db.zst", RandomBytes(2 << 20));
    WriteFile(d.local / "fetched.zst", "local");
    for (const rlim_t limit : {rlim_t{0}, rlim_t{4096}, rlim_t{1 << 20}}) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(WithFileSizeLimit(limit, [&] { return DiskToFloppy((d.local / "db.zst").c_str(), "a:"); }),
                  BACKUP_WRITE_FAILED);
        EXPECT_EQ(ReadFile(d.medium / kOnDrive), "previous backup");
        EXPECT_EQ(d.medium.Listing(), std::set<std::string>{kOnDrive});
    }
    WriteFile(d.medium / kOnDrive, RandomBytes(2 << 20, 3));
    EXPECT_EQ(WithFileSizeLimit(4096, [&] { return FloppyToDisk((d.local / "fetched.zst").c_str(), "a:"); }),
              BACKUP_WRITE_FAILED);
    EXPECT_EQ(ReadFile(d.local / "fetched.zst"), "local");
    EXPECT_EQ(d.local.Listing(), (std::set<std::string>{"db.zst", "fetched.zst"}));
}

// Streams the comparison so the test itself stays small in memory.
bool SameContents(const std::string &a, const std::string &b)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(1 << 20), bb(1 << 20);
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), static_cast<size_t>(fa.gcount())) != 0)
            return false;
    }
    return fa.eof() && fb.eof();
}

// Runs `call` in a child and returns its result and peak memory in KiB.
std::pair<int, long> MeasuredInChild(const std::function<int()> &call)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(call());
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

// Past 4 GiB, sizes and offsets no longer fit 32 bits. The file is sparse so
// it is quick to make; data at both ends shows nothing was dropped.
TEST(LargeFile, PastFourGiBRoundTripsInFlatMemory)
{
#ifdef NOLVZIP_SANITIZE
    GTEST_SKIP() << "too slow under the sanitizers; the normal build runs it";
#endif
    TempFolder dir;
    const off_t size = (off_t{4} << 30) + (3 << 20) + 17;
    {
        const int fd = ::open((dir / "db").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        const Bytes head = DatabaseLike(1 << 20), tail = RandomBytes(3 << 20);
        ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), size - static_cast<off_t>(tail.size())),
                  static_cast<ssize_t>(tail.size()));
        ::close(fd);
    }
    const auto [zipped, zipMemory] = MeasuredInChild([&] { return Zip((dir / "db").c_str(), (dir / "db.zst").c_str()); });
    ASSERT_EQ(zipped, BACKUP_OK);
    const auto [restored, unzipMemory] =
        MeasuredInChild([&] { return UnZip((dir / "db.zst").c_str(), (dir / "restored").c_str()); });
    ASSERT_EQ(restored, BACKUP_OK);
    EXPECT_EQ(std::filesystem::file_size(dir / "restored"), static_cast<uintmax_t>(size));
    EXPECT_TRUE(SameContents(dir / "db", dir / "restored"));
    EXPECT_LT(zipMemory, 64 * 1024);
    EXPECT_LT(unzipMemory, 64 * 1024);
}

} // namespace
