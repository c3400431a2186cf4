// The archive's frames and the proof of a backup, through the library's
// internal interface: small frames make many of them on small files, and the
// worker count is chosen. Changes to the source and damage on the way to the
// disk are made through the system-call interposer.
#include "ArchiveCases.h"
#include "BackupTestSupport.h"
#include "Decoder.h"
#include "Frames.h"
#include "Mounts.h"
#include "Operations.h"
#include "Proof.h"
#include "SystemCalls.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

using namespace backup_test;
using backup::Tuning;

namespace {

class MemorySource : public backup::ArchiveSource {
public:
    explicit MemorySource(const Bytes &bytes) : bytes_(bytes) {}
    int64_t ReadAt(void *data, size_t size, uint64_t offset) override
    {
        if (offset >= bytes_.size())
            return 0;
        const size_t n = std::min<size_t>(size, bytes_.size() - offset);
        std::memcpy(data, bytes_.data() + offset, n);
        return static_cast<int64_t>(n);
    }

private:
    const Bytes &bytes_;
};

// The frames of an archive as the walker finds them; empty if it is damaged.
std::vector<backup::Frame> FramesOf(const Bytes &archive)
{
    MemorySource source(archive);
    backup::FrameWalker walker(source, 4096);
    std::vector<backup::Frame> frames;
    for (;;) {
        backup::Frame frame;
        const backup::Walk w = walker.Next(&frame);
        if (w == backup::Walk::End)
            return frames;
        if (w != backup::Walk::Frame || walker.Skip() != backup::Walk::FrameEnd)
            return {};
        frames.push_back(frame);
    }
}

// A source that changed while it was read is read again at once: the test
// makes the change, no pause gives it time to settle.
int32_t ZipWith(const std::string &file, const std::string &archive, uint64_t frameSize, int workers = 2)
{
    return backup::ZipImpl(file.c_str(), archive.c_str(), Tuning{frameSize, workers, std::chrono::milliseconds{0}});
}

int32_t UnZipWith(const std::string &archive, const std::string &target, int workers)
{
    return backup::UnZipImpl(archive.c_str(), target.c_str(), Tuning{8 << 20, workers});
}

// ---- The shape of the archives Zip makes ----

TEST(Frames, ZipCutsTheFileIntoSizedFramesThatZstdAndUnZipReadOnAnyNumberOfThreads)
{
    const struct {
        const char *name;
        size_t size;
        uint64_t frame;
    } cases[] = {
        {"empty file", 0, 64 << 10},
        {"one frame", 50000, 64 << 10},
        {"two whole frames", 128 << 10, 64 << 10},
        {"a one-byte last frame", (3 * 64 << 10) + 1, 64 << 10},
        {"uneven frames", 1000003, 100000},
        {"frames of one byte", 5, 1},
        {"the default size", (9 << 20) + 5, 8 << 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const Bytes data = DatabaseLike(c.size);
        WriteFile(dir / "db", data);
        ASSERT_EQ(ZipWith(dir / "db", dir / "db.zst", c.frame), BACKUP_OK);

        const std::vector<backup::Frame> frames = FramesOf(ReadFile(dir / "db.zst"));
        const size_t expected = std::max<size_t>(1, (c.size + c.frame - 1) / c.frame);
        ASSERT_EQ(frames.size(), expected);
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_TRUE(frames[i].sized && !frames[i].skippable) << "frame " << i;
            EXPECT_EQ(frames[i].contentSize, std::min<uint64_t>(c.frame, c.size - i * c.frame)) << "frame " << i;
        }
        EXPECT_EQ(Shell("zstd -q -t " + Quote(dir / "db.zst")), 0);
        ASSERT_EQ(Shell("zstd -q -d " + Quote(dir / "db.zst") + " -o " + Quote(dir / "by-zstd")), 0);
        EXPECT_TRUE(ReadFile(dir / "by-zstd") == data);
        for (const int workers : {1, 3}) {
            ASSERT_EQ(UnZipWith(dir / "db.zst", dir / "restored", workers), BACKUP_OK) << workers << " workers";
            EXPECT_TRUE(ReadFile(dir / "restored") == data) << workers << " workers";
        }
    }
}

// Archives of every shape the walker meets, restored and compared. $D holds
// `one` and `two`; each command builds $D/a.zst, and $Z makes an archive of
// ours with 64 KiB frames: $Z IN OUT.
struct Shape {
    const char *name;
    const char *command;
    const char *expected; // the files whose contents, in order, the archive holds
};

const std::vector<Shape> kShapes = {
    {"OursThenZstdsThenOurs", "$Z one $D/1 && zstd -q -c $D/two > $D/2 && cat $D/1 $D/2 $D/1 > $D/a.zst", "one two one"},
    {"ZstdFramesOfAFileCutInThree",
     "split -n 3 $D/one $D/part. && for p in $D/part.*; do zstd -q -c $p; done > $D/a.zst", "one"},
    {"SkippableFrameBetweenOurs",
     "$Z one $D/1 && $Z two $D/2 && { cat $D/1; printf 'S*M\\030\\005\\000\\000\\000hello'; cat $D/2; } > $D/a.zst",
     "one two"},
    {"FrameWithoutSizeBetweenOurs", "$Z two $D/1 && { cat $D/1; cat $D/one | zstd -q; cat $D/1; } > $D/a.zst",
     "two one two"},
    {"OneLargeFrameByZstd", "zstd -q -1 -c $D/big > $D/a.zst", "big"},
    {"LargeWindowByZstd", "zstd -q -1 --long=27 -c $D/big > $D/a.zst", "big"},
    // zstd reads the all-ones size as "not declared" and decodes the frame.
    {"FrameDeclaringTheAllOnesSize",
     "$Z one $D/1 && zstd -q --no-content-size -c $D/two > $D/u && "
     "{ cat $D/1; head -c 4 $D/u; printf '\\304'; head -c 6 $D/u | tail -c 1; "
     "printf '\\377\\377\\377\\377\\377\\377\\377\\377'; tail -c +7 $D/u; cat $D/1; } > $D/a.zst",
     "one two one"},
    {"EmptyFramesAroundOne", "printf '' | zstd -q -c > $D/e && zstd -q -c $D/two > $D/2 && cat $D/e $D/2 $D/e > $D/a.zst",
     "two"},
};

void PrintTo(const Shape &c, std::ostream *os) { *os << c.name; }

class ArchiveShape : public ::testing::TestWithParam<Shape> {};

TEST_P(ArchiveShape, IsRestoredWholeOnOneThreadAndOnSeveral)
{
    TempFolder dir;
    WriteFile(dir / "one", DatabaseLike(600000));
    WriteFile(dir / "two", RandomBytes(150000, 3));
    // Past the size a frame is decoded whole at: such a frame is streamed.
    WriteFile(dir / "big", DatabaseLike(20 << 20));
    for (const char *name : {"one", "two"})
        ASSERT_EQ(ZipWith(dir / name, dir / (std::string("ours-") + name), 64 << 10), BACKUP_OK);
    const std::string z = "z() { cp \"$D/ours-$1\" \"$2\"; }; Z=z; ";
    ASSERT_EQ(Shell("D=" + Quote(dir.Path()) + "; " + z + GetParam().command), 0);

    Bytes expected;
    std::istringstream names(GetParam().expected);
    for (std::string name; names >> name;)
        expected += ReadFile(dir / name);
    ASSERT_EQ(Shell("zstd -q -d -c " + Quote(dir / "a.zst") + " > " + Quote(dir / "by-zstd")), 0);
    ASSERT_TRUE(ReadFile(dir / "by-zstd") == expected) << "the shape is not what the test meant";
    for (const int workers : {1, 3}) {
        ASSERT_EQ(UnZipWith(dir / "a.zst", dir / "restored", workers), BACKUP_OK) << workers << " workers";
        EXPECT_TRUE(ReadFile(dir / "restored") == expected) << workers << " workers";
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ArchiveShape, ::testing::ValuesIn(kShapes),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Damaged archives of many frames ----

// Adds `delta` to the content size the frame at `at` declares.
Bytes WithDeclaredSize(Bytes a, size_t at, int delta)
{
    const unsigned descriptor = static_cast<unsigned char>(a[at + 4]);
    const unsigned flag = descriptor >> 6;
    const bool single = (descriptor >> 5) & 1;
    const size_t bytes = flag == 0 ? (single ? 1 : 0) : size_t{1} << flag;
    const size_t field = at + 5 + (single ? 0 : 1) + ((descriptor & 3) == 3 ? 4 : (descriptor & 3));
    uint64_t v = 0;
    for (size_t i = bytes; i > 0; --i)
        v = v << 8 | static_cast<unsigned char>(a[field + i - 1]);
    v += static_cast<uint64_t>(static_cast<int64_t>(delta));
    for (size_t i = 0; i < bytes; ++i)
        a[field + i] = static_cast<char>(v >> (8 * i));
    return a;
}

size_t FrameAt(const Bytes &a, size_t index)
{
    return static_cast<size_t>(FramesOf(a).at(index).offset);
}

std::vector<Damage> ManyFrameDamage()
{
    std::vector<Damage> all = kDamage;
    const std::vector<Damage> more = {
        {"MiddleFrameDataFlipped", [](const Bytes &a) { return Flip(a, (FrameAt(a, 4) + FrameAt(a, 5)) / 2); }},
        {"MiddleFrameChecksumFlipped", [](const Bytes &a) { return Flip(a, FrameAt(a, 5) - 1); }},
        {"MiddleFrameClaimsOneByteMore", [](const Bytes &a) { return WithDeclaredSize(a, FrameAt(a, 4), 1); }},
        {"MiddleFrameClaimsOneByteLess", [](const Bytes &a) { return WithDeclaredSize(a, FrameAt(a, 4), -1); }},
        {"MiddleFrameCutShort",
         [](const Bytes &a) { return a.substr(0, FrameAt(a, 5) - 10) + a.substr(FrameAt(a, 5)); }},
        {"LastFrameCutInItsLastBlock", [](const Bytes &a) { return a.substr(0, a.size() - 9); }},
        {"GarbageBetweenFrames",
         [](const Bytes &a) { return a.substr(0, FrameAt(a, 3)) + "junk" + a.substr(FrameAt(a, 3)); }},
        {"HalfAMagicAtTheEnd", [](const Bytes &a) { return a + a.substr(0, 2); }},
        // Declares 100 bytes, holds 5: skipping it must not take the cut for the end.
        {"SkippableFrameCutAtTheEnd", [](const Bytes &a) { return a + Bytes("P*M\030d\0\0\0hello", 13); }},
    };
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

class DamagedFrames : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedFrames, AreRejectedAndTheTargetIsUntouched)
{
    TempFolder dir;
    WriteFile(dir / "db", DatabaseLike(600000));
    ASSERT_EQ(ZipWith(dir / "db", dir / "good.zst", 64 << 10), BACKUP_OK);
    ASSERT_EQ(FramesOf(ReadFile(dir / "good.zst")).size(), 10u);
    WriteFile(dir / "bad.zst", GetParam().apply(ReadFile(dir / "good.zst")));
    WriteFile(dir / "target", "the database as it was");
    const auto before = dir.Listing();

    for (const int workers : {1, 3}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        EXPECT_EQ(UnZipWith(dir / "bad.zst", dir / "target", workers), BACKUP_DAMAGED_ARCHIVE);
        EXPECT_TRUE(ReadFile(dir / "target") == "the database as it was");
        EXPECT_EQ(UnZipWith(dir / "bad.zst", dir / "new-target", workers), BACKUP_DAMAGED_ARCHIVE);
        EXPECT_EQ(dir.Listing(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedFrames, ::testing::ValuesIn(ManyFrameDamage()),
                         [](const auto &info) { return std::string(info.param.name); });

// A frame of no content that declares `size`, in an 8-byte field.
Bytes Declaring(uint64_t size)
{
    Bytes frame("\x28\xB5\x2F\xFD\xC0\x00", 6);
    for (int i = 0; i < 8; ++i)
        frame += static_cast<char>(size >> (8 * i));
    return frame + Bytes("\x01\x00\x00", 3); // one last raw block, empty
}

// What a restore makes room for: the sizes the frames declare, added
// without wrapping, the all-ones size read as none declared.
TEST(Frames, DeclaredSizesAddUpWithoutWrapping)
{
    constexpr uint64_t kTop = UINT64_MAX;
    const struct {
        const char *name;
        std::vector<uint64_t> sizes;
        uint64_t total;
    } cases[] = {
        {"SmallSizes", {5, 7}, 12},
        {"TwoHalvesOfTwoTo64", {uint64_t{1} << 63, uint64_t{1} << 63}, kTop},
        {"PastTheTopByFour", {kTop - 1, 5}, kTop},
        {"JustUnderTheTop", {kTop - 6, 5}, kTop - 1},
        {"AllOnesIsNoneDeclared", {kTop, 5}, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes archive;
        for (const uint64_t size : c.sizes)
            archive += Declaring(size);
        MemorySource source(archive);
        uint64_t total = 0;
        ASSERT_EQ(backup::DeclaredContent(source, &total, backup::Step::ReadSource), BACKUP_OK);
        EXPECT_EQ(total, c.total);
    }
}

// ---- Room on the disk ----

// Every frame's declared size counts, not the first one's; a frame that
// declares none is written until the disk is full, and then nothing stays.
TEST(Room, AllDeclaredSizesAreSummedAndAnUndeclaredFrameLeavesNothing)
{
    std::string reason;
    const auto small = ScopedMount::Tmpfs(8 << 20, &reason);
    if (!small)
        GTEST_SKIP() << reason;
    TempFolder dir;
    WriteFile(dir / "byte", "x");
    WriteFile(dir / "zeros", Bytes(24 << 20, '\0'));
    ASSERT_EQ(ZipWith(dir / "byte", dir / "1.zst", 1 << 20), BACKUP_OK);
    ASSERT_EQ(ZipWith(dir / "zeros", dir / "2.zst", 1 << 20), BACKUP_OK);
    const std::string d = Quote(dir.Path());
    ASSERT_EQ(Shell("cd " + d + " && { cat 1.zst; printf 'P*M\\030\\000\\000\\000\\000'; cat 2.zst; } > declared.zst"),
              0);
    ASSERT_EQ(Shell("cd " + d + " && cat 1.zst > undeclared.zst && zstd -q < zeros >> undeclared.zst"), 0);
    WriteFile(*small / "target", "the previous restore");
    const uint64_t used = UsedBytes(small->Path());

    EXPECT_EQ(UnZipWith(dir / "declared.zst", *small / "target", 2), BACKUP_NO_ROOM);
    EXPECT_EQ(UsedBytes(small->Path()), used);
    const int32_t undeclared = UnZipWith(dir / "undeclared.zst", *small / "target", 2);
    EXPECT_EQ(undeclared, BACKUP_WRITE_FAILED);
    EXPECT_EQ(UsedBytes(small->Path()), used);
    EXPECT_EQ(ReadFile(*small / "target"), "the previous restore");
    size_t names = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(small->Path()))
        ++names;
    EXPECT_EQ(names, 1u);
}

// A medium with no room for a second copy takes the new one in the old
// one's place when it fits there exactly, and refuses one a byte larger
// with the old one kept.
TEST(Room, ACopyThatFitsExactlyInTheOldOnesPlaceIsTakenAndAByteMoreIsNot)
{
    const struct {
        const char *name;
        int64_t beyond; // bytes past what the old copy's place and the free room hold
        int32_t rc;
    } cases[] = {
        {"FitsExactly", 0, BACKUP_OK},
        {"OneByteMore", 1, BACKUP_NO_ROOM},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        const auto medium = ScopedMount::Tmpfs(1440 << 10, &reason);
        if (!medium)
            GTEST_SKIP() << reason;
        TempFolder local;
        ScopedEnv drive("BACKUP_DRIVE_A", medium->Path().c_str());
        const Bytes old = RandomBytes(900 << 10, 1);
        WriteFile(local / "old", old);
        ASSERT_EQ(DiskToFloppy((local / "old").c_str(), "a:"), BACKUP_OK);

        struct statvfs fs {};
        struct stat st {};
        ASSERT_EQ(::statvfs(medium->Path().c_str(), &fs), 0);
        ASSERT_EQ(::stat((*medium / kOnDrive).c_str(), &st), 0);
        const uint64_t place = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize + static_cast<uint64_t>(st.st_blocks) * 512;
        const Bytes next = RandomBytes(static_cast<size_t>(place + c.beyond), 2);
        WriteFile(local / "next", next);
        EXPECT_EQ(DiskToFloppy((local / "next").c_str(), "a:"), c.rc);
        EXPECT_TRUE(ReadFile(*medium / kOnDrive) == (c.rc == BACKUP_OK ? next : old));
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(medium->Path()))
            names.insert(entry.path().filename().string());
        EXPECT_EQ(names, std::set<std::string>{kOnDrive});
    }
}

// ---- Memory ----

// The peak memory of a restore, measured in a process of its own: this
// program run again with NOLVZIP_TEST_PEAK set restores, writes its result
// and its peak (KiB) to a report and ends before any test runs. A forked
// child would count the pages it shares with the test program.
[[maybe_unused]] const bool kPeakRun = [] {
    const char *job = std::getenv("NOLVZIP_TEST_PEAK");
    if (!job)
        return false;
    std::istringstream in(job);
    std::string archive, target, report;
    int workers = 0;
    std::getline(in, archive, '\n');
    std::getline(in, target, '\n');
    std::getline(in, report, '\n');
    in >> workers;
    const int32_t rc = backup::UnZipImpl(archive.c_str(), target.c_str(), Tuning{8 << 20, workers});
    std::ifstream status("/proc/self/status");
    long peak = -1;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            peak = std::stol(line.substr(6));
    std::ofstream(report) << rc << ' ' << peak << '\n';
    std::_Exit(0);
}();

std::pair<int, long> RestorePeak(const std::string &archive, const std::string &target, int workers,
                                 const std::string &report)
{
    const std::string job = archive + '\n' + target + '\n' + report + '\n' + std::to_string(workers);
    if (Shell("NOLVZIP_TEST_PEAK=" + Quote(job) + " /proc/" + std::to_string(::getpid()) + "/exe") != 0)
        return {-1, -1};
    std::istringstream in(ReadFile(report));
    int rc = -1;
    long kib = -1;
    in >> rc >> kib;
    return {rc, kib};
}

// The frames in flight are bounded by memory, not by threads.
TEST(Memory, RestoreStaysUnder64MiBWhateverTheNumberOfThreads)
{
#ifdef NOLVZIP_SANITIZE
    GTEST_SKIP() << "the sanitizers' own memory would be counted; the normal build runs it";
#endif
    TempFolder dir;
    WriteFile(dir / "db", RandomBytes(72 << 20, 5));
    ASSERT_EQ(ZipWith(dir / "db", dir / "db.zst", 8 << 20), BACKUP_OK);
    for (const int workers : {1, 16}) {
        const auto [rc, kib] = RestorePeak(dir / "db.zst", dir / "restored", workers, dir / "report");
        EXPECT_EQ(rc, BACKUP_OK);
        EXPECT_GT(kib, 0);
        EXPECT_LT(kib, 64 * 1024) << workers << " workers";
    }
    EXPECT_TRUE(ReadFile(dir / "restored") == ReadFile(dir / "db"));
}

// Frames read ahead of their decoding count their bytes as well as their
// content: with the workers held until the reader has to wait, what it
// has read by then stays within the restore's 40 MiB budget for frames in
// flight, and the content of the one frame in its hands.
TEST(Memory, FramesReadAheadOfTheirDecodingCountTheirBytesAndTheirContent)
{
    constexpr uint64_t kBudget = 40 << 20;
    constexpr uint64_t kFrame = 4 << 20;
    TempFolder dir;
    // Incompressible: a frame's bytes are as large as its content.
    const Bytes data = RandomBytes(16 * kFrame, 6);
    WriteFile(dir / "db", data);
    ASSERT_EQ(ZipWith(dir / "db", dir / "db.zst", kFrame), BACKUP_OK);
    const Bytes archive = ReadFile(dir / "db.zst");
    const std::vector<backup::Frame> frames = FramesOf(archive);
    ASSERT_EQ(frames.size(), 16u);

    class Watched : public MemorySource {
    public:
        using MemorySource::MemorySource;
        int64_t ReadAt(void *data, size_t size, uint64_t offset) override
        {
            const int64_t n = MemorySource::ReadAt(data, size, offset);
            if (n > 0)
                furthest = std::max(furthest, offset + static_cast<uint64_t>(n));
            return n;
        }
        uint64_t furthest = 0;
    } source(archive);
    class Counter : public backup::ContentSink {
    public:
        BackupResult Data(const char *, size_t size) override
        {
            bytes += size;
            return BACKUP_OK;
        }
        uint64_t bytes = 0;
    } sink;

    std::mutex lock;
    std::condition_variable opened;
    bool held = true;
    uint64_t readWhenWaiting = 0;
    backup::DecodeOptions options;
    options.workers = 2;
    options.beforeDecode = [&] {
        std::unique_lock<std::mutex> guard(lock);
        opened.wait(guard, [&] { return !held; });
    };
    options.beforeWait = [&] {
        std::lock_guard<std::mutex> guard(lock);
        if (held)
            readWhenWaiting = source.furthest;
        held = false;
        opened.notify_all();
    };
    ASSERT_EQ(backup::DecodeArchive(source, sink, options), BACKUP_OK);
    EXPECT_EQ(sink.bytes, data.size());

    uint64_t inMemory = 0;
    size_t read = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const uint64_t end = i + 1 < frames.size() ? frames[i + 1].offset : archive.size();
        if (end > readWhenWaiting)
            break;
        inMemory += end - frames[i].offset + frames[i].contentSize;
        ++read;
    }
    EXPECT_GE(read, 2u) << "frames are read ahead of their decoding";
    EXPECT_LE(inMemory, kBudget + kFrame) << read << " frames read ahead";
}

// ---- The proof: a source that changes while it is read ----

// Watches the library's reads of one file: `change` runs when a read starts
// at `position` in it, with the file open for writing.
class ReadWatch {
public:
    ReadWatch(const std::string &path, off_t position, std::function<void(int fd, int count)> change)
    {
        struct stat st {};
        ::stat(path.c_str(), &st);
        writer_ = ::open(path.c_str(), O_RDWR);
        system_calls::OnRead([this, st, position, change](int fd, off_t at) {
            struct stat seen {};
            if (at != position || ::fstat(fd, &seen) != 0 || seen.st_ino != st.st_ino || seen.st_dev != st.st_dev)
                return;
            change(writer_, ++count_);
        });
    }
    ~ReadWatch()
    {
        system_calls::OnRead(nullptr);
        ::close(writer_);
    }
    int Count() const { return count_; }

private:
    int writer_ = -1;
    int count_ = 0;
};

constexpr off_t kMidRead = 2 << 20;

// Whether Zip reads a clone of `path` that no write to it reaches, as it
// does where the file system clones.
bool ReadAsAClone(const std::string &path)
{
    platform::InputFile in;
    return in.Open(path) == platform::OpenResult::Ok && in.Clone().IsOpen();
}

constexpr const char *kCloned = "the file system clones the source: it is never read while written";

// Writes a page at the start, already read, that differs from any before.
void NewFirstPage(int fd, int generation)
{
    const Bytes page(4096, static_cast<char>('A' + generation));
    ASSERT_EQ(::pwrite(fd, page.data(), page.size(), 0), 4096);
}

TEST(Proof, ASameSizeChangeInTheMiddleOfEveryReadGivesNoArchive)
{
    TempFolder dir;
    WriteFile(dir / "db", DatabaseLike(4 << 20));
    if (ReadAsAClone(dir / "db"))
        GTEST_SKIP() << kCloned;
    ASSERT_EQ(ZipWith(dir / "db", dir / "db.zst", 1 << 20), BACKUP_OK);
    const Bytes previous = ReadFile(dir / "db.zst");
    const auto before = dir.Listing();

    ReadWatch watch(dir / "db", kMidRead, [](int fd, int count) { NewFirstPage(fd, count); });
    EXPECT_EQ(ZipWith(dir / "db", dir / "db.zst", 1 << 20), BACKUP_SOURCE_CHANGED);
    EXPECT_EQ(watch.Count(), 4) << "every attempt read a changing file";
    EXPECT_TRUE(ReadFile(dir / "db.zst") == previous);
    EXPECT_EQ(dir.Listing(), before);
}

TEST(Proof, ASourceThatSettlesAfterTwoChangedReadsIsBackedUpAsItEnds)
{
    TempFolder dir;
    WriteFile(dir / "db", DatabaseLike(4 << 20));
    if (ReadAsAClone(dir / "db"))
        GTEST_SKIP() << kCloned;
    ReadWatch watch(dir / "db", kMidRead, [](int fd, int count) {
        if (count <= 2)
            NewFirstPage(fd, count);
    });
    ASSERT_EQ(ZipWith(dir / "db", dir / "db.zst", 1 << 20), BACKUP_OK);
    EXPECT_EQ(watch.Count(), 3) << "two attempts refused, the third one taken";
    ASSERT_EQ(UnZipWith(dir / "db.zst", dir / "restored", 2), BACKUP_OK);
    EXPECT_TRUE(ReadFile(dir / "restored") == ReadFile(dir / "db"));
    EXPECT_EQ(ReadFile(dir / "restored").substr(0, 4096), Bytes(4096, 'C'));
}

// A write through a shared mapping moves no time the way write() does.
TEST(Proof, AWriteThroughASharedMappingDuringTheReadIsCaught)
{
    TempFolder dir;
    WriteFile(dir / "db", DatabaseLike(4 << 20));
    if (ReadAsAClone(dir / "db"))
        GTEST_SKIP() << kCloned;
    const int fd = ::open((dir / "db").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    char *map = static_cast<char *>(::mmap(nullptr, 4 << 20, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    ASSERT_NE(map, MAP_FAILED);
    ReadWatch watch(dir / "db", kMidRead, [map](int, int count) { map[100] = static_cast<char>('a' + count); });
    EXPECT_EQ(ZipWith(dir / "db", dir / "db.zst", 1 << 20), BACKUP_SOURCE_CHANGED);
    ::munmap(map, 4 << 20);
    ::close(fd);
    EXPECT_GT(watch.Count(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "db.zst"));
}

TEST(Proof, TimesThatMoveWhileTheContentStaysAreNoReasonToFail)
{
    TempFolder dir;
    const Bytes data = DatabaseLike(4 << 20);
    WriteFile(dir / "db", data);
    if (ReadAsAClone(dir / "db"))
        GTEST_SKIP() << kCloned;
    ReadWatch watch(dir / "db", kMidRead, [&](int fd, int) {
        // The same bytes written again, and the times set to now.
        ASSERT_EQ(::pwrite(fd, data.data(), 4096, 0), 4096);
        ASSERT_EQ(::futimens(fd, nullptr), 0);
    });
    ASSERT_EQ(ZipWith(dir / "db", dir / "db.zst", 1 << 20), BACKUP_OK);
    EXPECT_EQ(watch.Count(), 1);
    ASSERT_EQ(UnZipWith(dir / "db.zst", dir / "restored", 2), BACKUP_OK);
    EXPECT_TRUE(ReadFile(dir / "restored") == data);
}

// ---- The proof's two reads, each on its own ----

constexpr uint64_t kSmallFrame = 64 << 10;

// Zip's first read of `source`: its archive, and the digest of each frame.
struct FirstRead {
    Bytes archive;
    std::vector<backup::Digest> digests;
};

FirstRead Compress(const std::string &source, const std::string &archive)
{
    platform::InputFile in;
    EXPECT_EQ(in.Open(source), platform::OpenResult::Ok);
    platform::AtomicFile out(archive, 0600);
    EXPECT_TRUE(out.Ok());
    FirstRead first;
    const uint64_t size = in.Stamp().size;
    EXPECT_EQ(backup::CompressFrames(in, size, out, Tuning{kSmallFrame, 2}, &first.digests), BACKUP_OK);
    first.archive.resize(static_cast<size_t>(out.Size()));
    EXPECT_EQ(out.ReadBack(first.archive.data(), first.archive.size(), 0), static_cast<int64_t>(out.Size()));
    return first;
}

// The second read of the source must find it as the first one did: the
// same bytes, and not one more past the size it had.
TEST(Proof, TheSecondReadFindsAnyChangeToTheSourceIncludingGrowth)
{
    const struct {
        const char *name;
        std::function<Bytes(Bytes)> change;
        int32_t rc;
    } cases[] = {
        {"Unchanged", [](Bytes b) { return b; }, BACKUP_OK},
        {"GrewByAByte", [](Bytes b) { return b + 'x'; }, BACKUP_SOURCE_CHANGED},
        {"GrewByAFrame", [](Bytes b) { return b + DatabaseLike(kSmallFrame); }, BACKUP_SOURCE_CHANGED},
        {"ShrankByAByte", [](Bytes b) { return b.empty() ? "" : b.substr(0, b.size() - 1); }, BACKUP_SOURCE_CHANGED},
        {"LastByteChanged", [](Bytes b) { return b.empty() ? b : Flip(b, b.size() - 1); }, BACKUP_SOURCE_CHANGED},
    };
    // Whole frames, a short last one, and none at all.
    for (const size_t size : {size_t{3} * kSmallFrame, size_t{3} * kSmallFrame + 100, size_t{0}}) {
        for (const auto &c : cases) {
            const Bytes data = DatabaseLike(size);
            const Bytes changed = c.change(data);
            if (changed == data && c.rc != BACKUP_OK)
                continue; // an empty file has no byte to take or change
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(size) + " bytes");
            TempFolder dir;
            WriteFile(dir / "db", data);
            const FirstRead first = Compress(dir / "db", dir / "db.zst");
            WriteFile(dir / "db", changed);
            platform::InputFile again;
            ASSERT_EQ(again.Open(dir / "db"), platform::OpenResult::Ok);
            EXPECT_EQ(backup::SourceUnchanged(again, size, Tuning{kSmallFrame, 2}, first.digests), c.rc);
        }
    }
}

// The archive read back must hold every frame of the first read, in order,
// and nothing more: one that lacks its last frames decodes cleanly, yet is
// not the source.
TEST(Proof, TheArchiveReadBackHoldsEveryFrameInOrder)
{
    TempFolder dir;
    WriteFile(dir / "db", DatabaseLike(5 * kSmallFrame + 100));
    const FirstRead first = Compress(dir / "db", dir / "db.zst");
    ASSERT_EQ(first.digests.size(), 6u);
    const Bytes &a = first.archive;
    const struct {
        const char *name;
        Bytes written;
        int32_t rc;
    } cases[] = {
        {"Whole", a, BACKUP_OK},
        {"LastFrameMissing", a.substr(0, FrameAt(a, 5)), BACKUP_ARCHIVE_MISMATCH},
        {"LastThreeFramesMissing", a.substr(0, FrameAt(a, 3)), BACKUP_ARCHIVE_MISMATCH},
        {"FirstFrameMissing", a.substr(FrameAt(a, 1)), BACKUP_ARCHIVE_MISMATCH},
        {"LastFrameTwice", a + a.substr(FrameAt(a, 5)), BACKUP_ARCHIVE_MISMATCH},
        {"TwoFramesSwapped",
         a.substr(0, FrameAt(a, 1)) + a.substr(FrameAt(a, 2), FrameAt(a, 3) - FrameAt(a, 2))
             + a.substr(FrameAt(a, 1), FrameAt(a, 2) - FrameAt(a, 1)) + a.substr(FrameAt(a, 3)),
         BACKUP_ARCHIVE_MISMATCH},
        {"Nothing", Bytes(), BACKUP_ARCHIVE_MISMATCH},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform::AtomicFile out(dir / "written.zst", 0600);
        ASSERT_TRUE(out.Ok());
        ASSERT_TRUE(out.Write(c.written.data(), c.written.size()));
        EXPECT_EQ(backup::ArchiveMatches(out, first.digests, Tuning{kSmallFrame, 2}), c.rc);
    }
}

// ---- The proof: an archive damaged on its way to the disk ----

TEST(Proof, AnArchiveDamagedOnItsWayToTheDiskFailsAndThePreviousOneStays)
{
    for (const uint64_t frame : {uint64_t{1} << 20, uint64_t{8} << 20}) {
        SCOPED_TRACE(frame);
        TempFolder dir;
        WriteFile(dir / "db", DatabaseLike(3 << 20));
        WriteFile(dir / "db.zst", "the previous archive");
        const auto before = dir.Listing();
        system_calls::CorruptNextWrite();
        EXPECT_EQ(ZipWith(dir / "db", dir / "db.zst", frame), BACKUP_ARCHIVE_MISMATCH);
        EXPECT_EQ(ReadFile(dir / "db.zst"), "the previous archive");
        EXPECT_EQ(dir.Listing(), before);
    }
}

} // namespace
