// A restore over an existing file gives back its owner, group, mode and
// access list, or is refused before the file is touched. The other users are
// uids that exist only as numbers on the test's files.
#include "Backup.h"
#include "BackupTestSupport.h"
#include "Mounts.h"
#include "Platform.h"
#include "SystemCalls.h"

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/xattr.h>
#include <tuple>
#include <vector>

using namespace backup_test;

namespace {

constexpr uid_t kOwner = 4242;  // owns the database
constexpr uid_t kMember = 4243; // may write it through its group
constexpr gid_t kGroup = 4250;  // the database's group

struct Entry {
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    bool operator==(const Entry &) const = default;
};

Entry Inspect(const std::string &path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    return {st.st_mode & 07777, st.st_uid, st.st_gid};
}

void PrintTo(const Entry &e, std::ostream *os)
{
    *os << std::oct << e.mode << std::dec << " " << e.uid << ":" << e.gid;
}

std::set<std::string> Names(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

constexpr uint32_t kAny = 0xffffffff;
// user::rw-, user:4243:rw-, group::r--, mask::rw-, other::---
const Bytes kNamedUserMayWrite =
    AccessList({{0x01, 6, kAny}, {0x02, 6, kMember}, {0x04, 4, kAny}, {0x10, 6, kAny}, {0x20, 0, kAny}});

Bytes Attribute(const std::string &path, const char *name)
{
    Bytes value(4096, '\0');
    const ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
    return n < 0 ? Bytes() : value.substr(0, static_cast<size_t>(n));
}

class TargetAttributes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        WriteFile(dir / "db.src", "restored records");
        ASSERT_EQ(Zip((dir / "db.src").c_str(), (dir / "db.zst").c_str()), BACKUP_OK);
        std::filesystem::remove(dir / "db.src");
        ASSERT_EQ(::chmod((dir / "db.zst").c_str(), 0644), 0);
        // Anyone may add names here, and replace a file they may write.
        std::filesystem::create_directory(dir / "data");
        ASSERT_EQ(::chmod((dir / "data").c_str(), 0777), 0);
        // The unzip operation's second road copies from a file beside the target.
        WriteFile(dir / "copy", "copied records");
        ASSERT_EQ(::chmod((dir / "copy").c_str(), 0644), 0);
    }

    std::string Target() const { return dir / "data/db"; }

    // UnZip and CopyFileA over the target, each from the state `make` leaves.
    template <typename Make, typename Run>
    void BothRoads(Make make, Run run, bool refused, const Entry &kept)
    {
        for (const bool copy : {false, true}) {
            SCOPED_TRACE(copy ? "CopyFileA" : "UnZip");
            ASSERT_NO_FATAL_FAILURE(make());
            const Entry before = Inspect(Target());
            const int rc = run([&] {
                return copy ? (platform::CopyFileA((dir / "copy").c_str(), Target().c_str(), false) ? 0 : 1)
                            : static_cast<int>(UnZip((dir / "db.zst").c_str(), Target().c_str()));
            });
            if (refused) {
                EXPECT_EQ(rc, copy ? 1 : static_cast<int>(BACKUP_WRITE_FAILED));
                EXPECT_EQ(ReadFile(Target()), "the old records");
                EXPECT_EQ(Inspect(Target()), before);
            } else {
                EXPECT_EQ(rc, 0);
                EXPECT_EQ(ReadFile(Target()), copy ? "copied records" : "restored records");
                EXPECT_EQ(Inspect(Target()), kept);
            }
            EXPECT_EQ(Names(dir / "data"), std::set<std::string>{"db"}) << "a temporary was left";
            std::filesystem::remove(Target());
        }
    }

    TempFolder dir;
};

// Someone who may write another user's database, or its owner outside the
// database's group, cannot give the new file that owner or group: the
// restore is refused, where it used to hand the database to the restorer.
TEST_F(TargetAttributes, ARestorerWhoCannotKeepTheOwnerOrGroupIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to own files as other users and to become them";
    const struct {
        const char *name;
        uid_t restorer;
        std::vector<gid_t> groups;
        bool refused;
    } cases[] = {
        {"the owner, in the database's group", kOwner, {kGroup}, false},
        {"a member of the database's group", kMember, {kGroup}, true},
        {"the owner, outside the database's group", kOwner, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Entry kept{0664, kOwner, kGroup};
        auto make = [&] {
            WriteFile(Target(), "the old records");
            ASSERT_EQ(::chown(Target().c_str(), kOwner, kGroup), 0);
            ASSERT_EQ(::chmod(Target().c_str(), 0664), 0);
        };
        auto as = [&](const std::function<int()> &call) {
            return ExitCode(StatusInChild([&] {
                if (::setgroups(c.groups.size(), c.groups.data()) != 0 || ::setresgid(c.restorer, c.restorer, c.restorer) != 0
                    || ::setresuid(c.restorer, c.restorer, c.restorer) != 0)
                    return 100;
                return call();
            }));
        };
        BothRoads(make, as, c.refused, kept);
    }
}

// An access list the new file cannot be given refuses the restore; the
// target keeps its list, its content and its mode.
TEST_F(TargetAttributes, AnAccessListThatCannotBeSetRefusesTheRestore)
{
    WriteFile(Target(), "probe");
    if (::setxattr(Target().c_str(), "system.posix_acl_access", kNamedUserMayWrite.data(), kNamedUserMayWrite.size(), 0)
        != 0)
        GTEST_SKIP() << "the temporary folder's file system keeps no access lists";
    std::filesystem::remove(Target());
    auto make = [&] {
        WriteFile(Target(), "the old records");
        ASSERT_EQ(::chmod(Target().c_str(), 0640), 0);
        ASSERT_EQ(::setxattr(Target().c_str(), "system.posix_acl_access", kNamedUserMayWrite.data(),
                             kNamedUserMayWrite.size(), 0),
                  0);
    };
    for (const int error : {EPERM, EIO, ENOSPC, EDQUOT}) {
        SCOPED_TRACE(std::strerror(error));
        auto failing = [&](const std::function<int()> &call) {
            system_calls::FailAccessList(error);
            const int rc = call();
            system_calls::FailAccessList(0);
            EXPECT_TRUE(Attribute(Target(), "system.posix_acl_access") == kNamedUserMayWrite);
            return rc;
        };
        BothRoads(make, failing, true, {});
    }
}

// A target without an access list gets none from the folder's default: the
// new file would otherwise open the database to the users the default names.
TEST_F(TargetAttributes, ATargetWithoutAnAccessListGetsNoneFromTheFoldersDefault)
{
    // user::rwx, user:4243:rwx, group::r-x, mask::rwx, other::---
    const Bytes opening = AccessList({{0x01, 7, kAny}, {0x02, 7, kMember}, {0x04, 5, kAny}, {0x10, 7, kAny}, {0x20, 0, kAny}});
    if (::setxattr((dir / "data").c_str(), "system.posix_acl_default", opening.data(), opening.size(), 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system keeps no access lists";
    auto make = [&] {
        WriteFile(Target(), "the old records");
        ASSERT_EQ(::removexattr(Target().c_str(), "system.posix_acl_access"), 0) << "inherited from the default";
        ASSERT_EQ(::chmod(Target().c_str(), 0640), 0);
    };
    auto inProcess = [&](const std::function<int()> &call) {
        const int rc = call();
        EXPECT_TRUE(Attribute(Target(), "system.posix_acl_access").empty()) << "the folder's default was given";
        return rc;
    };
    BothRoads(make, inProcess, false, Entry{0640, ::geteuid(), ::getegid()});
}

// FAT holds no owner and no access list, and the same mode for every file:
// nothing there refuses a restore.
TEST_F(TargetAttributes, ARestoreOnFatIsNotRefused)
{
    // A medium of its own for each road: Debian 13's fusefat spins on a
    // rename onto a name that was itself replaced and then rewritten.
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "CopyFileA" : "UnZip");
        std::string reason;
        const auto fat = ScopedMount::FatFloppy(&reason);
        if (!fat)
            GTEST_SKIP() << reason;
        const std::string target = *fat / "db";
        WriteFile(target, "the old records");
        const Entry before = Inspect(target);
        if (copy) {
            EXPECT_NE(platform::CopyFileA((dir / "copy").c_str(), target.c_str(), false), 0);
        } else {
            EXPECT_EQ(UnZip((dir / "db.zst").c_str(), target.c_str()), BACKUP_OK);
        }
        EXPECT_EQ(ReadFile(target), copy ? "copied records" : "restored records");
        EXPECT_EQ(Inspect(target), before);
        EXPECT_EQ(Names(fat->Path()), std::set<std::string>{"db"});
    }
}

} // namespace
