// The copy's POSIX side: modes kept or given, and a write cut short.
#include "Platform.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The copy over a restored database in a folder another user may write: a
// link there is replaced, never followed, and no set-id bit is ever carried.
TEST(CopyFile, ALinkAtTheTargetIsReplacedAndSetIdBitsAreNeverCarried)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to own files as another user";
    constexpr uid_t kUser = 4242;
    TempFolder dir;
    WriteFile(dir / "source", "content");
    ::chmod((dir / "source").c_str(), 04755);
    WriteFile(dir / "setuid", kOld);
    ASSERT_EQ(::chown((dir / "setuid").c_str(), kUser, kUser), 0);
    ASSERT_EQ(::chmod((dir / "setuid").c_str(), 06750), 0);
    WriteFile(dir / "victim", kOld);
    ASSERT_EQ(::chmod((dir / "victim").c_str(), 04755), 0);
    std::filesystem::create_symlink(dir / "victim", dir / "link");
    ASSERT_EQ(::lchown((dir / "link").c_str(), kUser, kUser), 0);

    const struct {
        const char *target;
        mode_t mode;
        uid_t owner;
    } cases[] = {{"setuid", 0750, kUser}, {"link", 0600, 0}, {"new", 0755, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_NE(platform::CopyFileA((dir / "source").c_str(), (dir / c.target).c_str(), false), 0);
        struct stat st;
        ASSERT_EQ(::lstat((dir / c.target).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << (st.st_mode & 07777);
        EXPECT_EQ(st.st_uid, c.owner);
    }
    EXPECT_EQ(ReadFile(dir / "victim"), kOld);
}

// A database a server holds open is not replaced under it: the server would
// go on writing into the old, nameless file.
TEST(CopyFile, ATargetAnotherProgramHoldsOpenIsNotReplaced)
{
    TempFolder dir;
    WriteFile(dir / "source", "content");
    WriteFile(dir / "live", kOld);
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t server = ::fork();
    if (server == 0) {
        const int fd = ::open((dir / "live").c_str(), O_RDWR);
        char byte = fd >= 0 ? 1 : 0;
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(go[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    EXPECT_EQ(platform::CopyFileA((dir / "source").c_str(), (dir / "live").c_str(), false), 0);
    EXPECT_EQ(ReadFile(dir / "live"), kOld);
    EXPECT_EQ(dir.Listing(), (std::set<std::string>{"source", "live"}));
    (void)!::write(go[1], &byte, 1);
    ::waitpid(server, nullptr, 0);
    for (const int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);
    EXPECT_NE(platform::CopyFileA((dir / "source").c_str(), (dir / "live").c_str(), false), 0);
    EXPECT_EQ(ReadFile(dir / "live"), "content");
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
