// The copy's POSIX side: modes kept or given, and a write cut short.
#include "Platform.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace test_files;

const std::string kOld = "the complete file that stood at the target\n";

// A restore copies over a database whose server must still open it, so an
// existing target keeps its mode; a new one takes the source's.
TEST(CopyFile, AnExistingTargetKeepsItsModeAndANewOneTakesTheSources)
{
    TempFolder dir;
    WriteFile(dir / "source", "content");
    ::chmod((dir / "source").c_str(), 0600);
    WriteFile(dir / "existing", kOld);
    ::chmod((dir / "existing").c_str(), 0640);

    for (const auto &[target, mode] : {std::pair{"existing", 0640u}, std::pair{"new", 0600u}}) {
        SCOPED_TRACE(target);
        EXPECT_NE(platform::CopyFileA((dir / "source").c_str(), (dir / target).c_str(), false), 0);
        struct stat st;
        ASSERT_EQ(::stat((dir / target).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
}

TEST(CopyFile, AWriteFailureLeavesTheExistingTargetIntactAndNoTemporary)
{
    TempFolder dir;
    WriteFile(dir / "source", std::string(1 << 20, 'x'));
    WriteFile(dir / "existing", kOld);
    const int result = WithFileSizeLimit(64 * 1024, [&] {
        return platform::CopyFileA((dir / "source").c_str(), (dir / "existing").c_str(), false);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(dir / "existing"), kOld);
    EXPECT_EQ(dir.Listing(), (std::set<std::string>{"source", "existing"}));
}

} // namespace
