/*
 * Checks platform::CopyFileA and platform::RemoveFile against real files, each test in a fresh
 * TempFolder, where a successful copy returns nonzero and a failed one zero. Each test builds its
 * files, makes the call, then compares the target's bytes, its mode bits and the folder's listing,
 * so a half-written target or a leftover temporary fails a check. Overwriting, creating,
 * failIfExists, a table of bad arguments and a write cut short by a size limit each get their own
 * test.
 */
#include "Platform.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace test_files;

const std::string kOld = "the complete file that stood at the target\n";

// A restore copies over a database whose server must still open it, so an
// existing target keeps its mode; a new one takes the source's.
TEST(CopyFile, OverwritesOrCreatesTheTargetWithTheSourcesBytes)
{
    TempFolder dir;
    // The content is 3 << 20 = 3145728 bytes, and byte i is i*7 + i/4096 truncated to char, so the
    // step changes every 4096 bytes: byte 4095 is 28665 and byte 4096 is 28673, both truncated. A
    // chunk copied twice, dropped or out of order then changes the content.
    std::string content(3 << 20, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + i / 4096);
    WriteFile(dir / "source", content);
    ::chmod((dir / "source").c_str(), 0600);
    WriteFile(dir / "existing", kOld);
    ::chmod((dir / "existing").c_str(), 0640);

    // Each pair is a target and the mode it must end with: "existing" keeps its own 0640, and
    // "new" takes the source's 0600.
    for (const auto &[target, mode] : {std::pair{"existing", 0640u}, std::pair{"new", 0600u}}) {
        SCOPED_TRACE(target);
        EXPECT_NE(platform::CopyFileA((dir / "source").c_str(), (dir / target).c_str(), false), 0);
        EXPECT_EQ(ReadFile(dir / target), content);
        struct stat st;
        ASSERT_EQ(::stat((dir / target).c_str(), &st), 0);
        // Masking with 07777 drops the file-type bits of st_mode, leaving only the permission,
        // setuid, setgid and sticky bits to compare.
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
    // The exact listing fails if either copy left a temporary beside its target.
    EXPECT_EQ(dir.Listing(), (std::set<std::string>{"source", "existing", "new"}));
}

TEST(CopyFile, FailIfExistsKeepsAnExistingTargetButCopiesToANewOne)
{
    TempFolder dir;
    WriteFile(dir / "source", "new content");
    WriteFile(dir / "existing", kOld);
    // With failIfExists true, copying onto an existing file returns zero and leaves kOld in place,
    // while a new name is still created.
    EXPECT_EQ(platform::CopyFileA((dir / "source").c_str(), (dir / "existing").c_str(), true), 0);
    EXPECT_EQ(ReadFile(dir / "existing"), kOld);
    EXPECT_NE(platform::CopyFileA((dir / "source").c_str(), (dir / "fresh").c_str(), true), 0);
    EXPECT_EQ(ReadFile(dir / "fresh"), "new content");
    EXPECT_EQ(dir.Listing(), (std::set<std::string>{"source", "existing", "fresh"}));
}

// Every failure reports zero and leaves the folder as it was.
TEST(CopyFile, FailuresReturnZeroAndChangeNothing)
{
    struct Case {
        const char *name;
        std::string source, target;
    };
    TempFolder dir;
    WriteFile(dir / "source", "content");
    WriteFile(dir / "existing", kOld);
    ::mkdir((dir / "folder").c_str(), 0700);
    // For "copy onto itself", "existing" must still read kOld afterwards, so the copy may not
    // empty the target before it has read the source.
    const Case cases[] = {
        {"missing source", dir / "absent", dir / "existing"},
        {"source is a folder", dir / "folder", dir / "existing"},
        {"target is a folder", dir / "source", dir / "folder"},
        {"target's folder is missing", dir / "source", dir / "absent/target"},
        {"copy onto itself", dir / "existing", dir / "existing"},
        {"empty target", dir / "source", ""},
        {"empty source", "", dir / "existing"},
    };
    // All cases share one folder, so a case that left a file behind would also fail every later
    // case's listing check.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::CopyFileA(c.source.c_str(), c.target.c_str(), false), 0);
        EXPECT_EQ(ReadFile(dir / "existing"), kOld);
        EXPECT_EQ(dir.Listing(), (std::set<std::string>{"source", "existing", "folder"}));
    }
    // Null pointers are tried outside the table, because its std::string paths can only yield
    // non-null pointers through c_str().
    EXPECT_EQ(platform::CopyFileA(nullptr, (dir / "x").c_str(), false), 0);
    EXPECT_EQ(platform::CopyFileA((dir / "source").c_str(), nullptr, false), 0);
}

TEST(CopyFile, AWriteFailureLeavesTheExistingTargetIntactAndNoTemporary)
{
    TempFolder dir;
    WriteFile(dir / "source", std::string(1 << 20, 'x'));
    WriteFile(dir / "existing", kOld);
    // The copy runs under a 64 KiB file-size limit, so writing the 1 MiB source fails partway; the
    // existing target must still read kOld, and no partly written file may remain.
    const int result = WithFileSizeLimit(64 * 1024, [&] {
        return platform::CopyFileA((dir / "source").c_str(), (dir / "existing").c_str(), false);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(dir / "existing"), kOld);
    EXPECT_EQ(dir.Listing(), (std::set<std::string>{"source", "existing"}));
}

// RemoveFile returns true only for a file it deleted: a second call on the same name, a folder and
// an empty path all return false, and the folder stays.
TEST(RemoveFile, RemovesFilesButNeverAFolder)
{
    TempFolder dir;
    WriteFile(dir / "file", "x");
    ::mkdir((dir / "folder").c_str(), 0700);
    EXPECT_TRUE(platform::RemoveFile(dir / "file"));
    EXPECT_FALSE(platform::RemoveFile(dir / "file"));
    EXPECT_FALSE(platform::RemoveFile(dir / "folder"));
    EXPECT_FALSE(platform::RemoveFile(""));
    EXPECT_EQ(dir.Listing(), (std::set<std::string>{"folder"}));
}

} // namespace
