// The per-user folder the operations' temporaries go to: handed back only
// where it is a folder of the user's that no one else may enter.
#include "Platform.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace test_files;

TEST(PerUserFolder, IsHandedBackOnlyWhereItIsTheUsersAlone)
{
    // Each case sets up the cache folder before PerUserFolder is asked; given says whether the
    // NOLVZip folder inside it is expected back.
    struct Case {
        const char *name;
        std::function<void(const std::string &cache)> make; // given the cache folder, ending in '/'
        bool given;
    };
    const Case cases[] = {
        {"missing, and made", [](const std::string &) {}, true},
        {"a link to a private folder", [](const std::string &cache) {
             ASSERT_EQ(::mkdir((cache + "elsewhere").c_str(), 0700), 0);
             // The relative link target resolves inside the cache folder, so NOLVZip leads to the
             // 0700 folder beside it.
             ASSERT_EQ(::symlink("elsewhere", (cache + "NOLVZip").c_str()), 0);
         }, true},
        {"a file", [](const std::string &cache) { WriteFile(cache + "NOLVZip", "not a folder"); }, false},
        {"a file in place of the cache folder", [](const std::string &cache) {
             // cache ends in '/', so dropping its last character writes the file where the folder
             // stood.
             ASSERT_EQ(::rmdir(cache.c_str()), 0);
             WriteFile(cache.substr(0, cache.size() - 1), "not a folder");
         }, false},
        {"a folder others may enter", [](const std::string &cache) {
             ASSERT_EQ(::mkdir((cache + "NOLVZip").c_str(), 0700), 0);
             // chmod gives 0755 exactly, since mkdir's mode is cut by the umask.
             ASSERT_EQ(::chmod((cache + "NOLVZip").c_str(), 0755), 0);
         }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case keeps one case's leftovers from reaching the next.
        TempFolder dir;
        const std::string cache = dir / "cache/";
        ASSERT_EQ(::mkdir(cache.c_str(), 0700), 0);
        c.make(cache);
        const ScopedEnv env{"XDG_CACHE_HOME", cache.c_str()};
        EXPECT_EQ(platform::PerUserFolder(), c.given ? cache + "NOLVZip/" : std::string());
    }
}

TEST(PerUserFolder, AnotherUsersFolderIsNotHandedBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    TempFolder dir;
    const std::string cache = dir / "cache/";
    ASSERT_EQ(::mkdir(cache.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((cache + "NOLVZip").c_str(), 0700), 0);
    // Only the owner changes; the mode stays 0700, so ownership alone rules the folder out.
    ASSERT_EQ(::chown((cache + "NOLVZip").c_str(), 65534, 65534), 0);
    const ScopedEnv env{"XDG_CACHE_HOME", cache.c_str()};
    EXPECT_EQ(platform::PerUserFolder(), "");
}

} // namespace
