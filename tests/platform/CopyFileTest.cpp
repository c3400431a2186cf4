// The copy and the delete the restore uses, on every system.
#include "Platform.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace test_files;

const std::string kOld = "the complete file that stood at the target\n";

TEST(CopyFile, OverwritesOrCreatesAndFailIfExistsKeepsTheTarget)
{
    TempFolder dir;
    // This is the same 3 MiB pattern, in which byte i is i*7 + i/4096 truncated to char, so a
    // chunk copied twice, dropped or out of order changes the content.
    std::string content(3 << 20, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + i / 4096);
    WriteFile(dir / "source", content);
    WriteFile(dir / "existing", kOld);
    // With failIfExists false, an existing target and a new one must both end with the source's
    // bytes.
    for (const char *target : {"existing", "new"}) {
        SCOPED_TRACE(target);
        EXPECT_NE(platform::CopyFileA((dir / "source").c_str(), (dir / target).c_str(), false), 0);
        EXPECT_EQ(ReadFile(dir / target), content);
    }
    // "existing" is written back to kOld so that the failIfExists check starts from known content.
    WriteFile(dir / "existing", kOld);
    EXPECT_EQ(platform::CopyFileA((dir / "source").c_str(), (dir / "existing").c_str(), true), 0);
    EXPECT_EQ(ReadFile(dir / "existing"), kOld);
    EXPECT_NE(platform::CopyFileA((dir / "source").c_str(), (dir / "fresh").c_str(), true), 0);
    EXPECT_EQ(ReadFile(dir / "fresh"), content);
    // Only the two successful copies, "new" and "fresh", may have been added.
    EXPECT_EQ(dir.Listing(), (std::set<std::string>{"source", "existing", "new", "fresh"}));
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
    std::filesystem::create_directory(dir / "folder");
    // Every case must leave "existing" and the listing untouched; on Windows, where names ignore
    // case by default, "EXISTING" is the same file and must be refused as a copy onto itself.
    const Case cases[] = {
        {"missing source", dir / "absent", dir / "existing"},
        {"source is a folder", dir / "folder", dir / "existing"},
        {"target is a folder", dir / "source", dir / "folder"},
        {"target's folder is missing", dir / "source", dir / "absent/target"},
        {"copy onto itself", dir / "existing", dir / "existing"},
#ifdef _WIN32
        {"copy onto itself in capitals", dir / "existing", dir / "EXISTING"},
#endif
        {"empty target", dir / "source", ""},
        {"empty source", "", dir / "existing"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::CopyFileA(c.source.c_str(), c.target.c_str(), false), 0);
        EXPECT_EQ(ReadFile(dir / "existing"), kOld);
        EXPECT_EQ(dir.Listing(), (std::set<std::string>{"source", "existing", "folder"}));
    }
    // Null pointers are tried outside the table, because its std::string paths can only yield
    // non-null pointers.
    EXPECT_EQ(platform::CopyFileA(nullptr, (dir / "x").c_str(), false), 0);
    EXPECT_EQ(platform::CopyFileA((dir / "source").c_str(), nullptr, false), 0);
}

TEST(RemoveFile, RemovesFilesButNeverAFolder)
{
    TempFolder dir;
    WriteFile(dir / "file", "x");
    std::filesystem::create_directory(dir / "folder");
    // RemoveFile returns true only when it deleted a file; a missing file, a folder and an empty
    // path return false, and the folder stays.
    EXPECT_TRUE(platform::RemoveFile(dir / "file"));
    EXPECT_FALSE(platform::RemoveFile(dir / "file"));
    EXPECT_FALSE(platform::RemoveFile(dir / "folder"));
    EXPECT_FALSE(platform::RemoveFile(""));
    EXPECT_EQ(dir.Listing(), (std::set<std::string>{"folder"}));
}

} // namespace
