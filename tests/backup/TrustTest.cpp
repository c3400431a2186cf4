// A root caller working in folders other users can write: what a link or a
// set-id file planted there must never gain. The other users are uids that
// exist only as numbers on the test's files, so the tests need root.
#include "Backup.h"
#include "BackupTestSupport.h"
#include "SystemCalls.h"

#include <cstring>
#include <fcntl.h>
#include <tuple>
#include <grp.h>
#include <linux/capability.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace backup_test;

namespace {

constexpr uid_t kUser = 4242;  // the user who plants the links
constexpr uid_t kOther = 4243; // a third user, whose private file is the bait
const char *const kDriveChild = NOLVZIP_DRIVE_CHILD;

struct Entry {
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    bool link = false;
};

Entry Inspect(const std::string &path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    return {st.st_mode & 07777, st.st_uid, st.st_gid, S_ISLNK(st.st_mode)};
}

void Own(const std::string &path, uid_t uid, mode_t mode)
{
    ASSERT_EQ(::chown(path.c_str(), uid, uid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

void Link(const std::string &to, const std::string &at, uid_t owner)
{
    std::filesystem::create_symlink(to, at);
    ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0) << at;
}

// A file capability (CAP_NET_RAW, permitted and effective), as setcap writes it.
bool GiveCapability(const std::string &path)
{
    vfs_cap_data cap{};
    cap.magic_etc = VFS_CAP_REVISION_2 | VFS_CAP_FLAGS_EFFECTIVE;
    cap.data[0].permitted = 1u << CAP_NET_RAW;
    return ::setxattr(path.c_str(), "security.capability", &cap, XATTR_CAPS_SZ_2, 0) == 0;
}

bool HasCapability(const std::string &path)
{
    return ::getxattr(path.c_str(), "security.capability", nullptr, 0) >= 0;
}

class OtherUsers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, to own files as other users";
        // The shared folder: the user writes in it, root restores into it.
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        std::filesystem::create_directory(dir / "shared");
        ASSERT_NO_FATAL_FAILURE(Own(dir / "shared", kUser, 0755));
    }

    std::string Archive(const std::string &name, const Bytes &content)
    {
        WriteFile(dir / (name + ".src"), content);
        EXPECT_EQ(Zip((dir / (name + ".src")).c_str(), (dir / name).c_str()), BACKUP_OK);
        std::filesystem::remove(dir / (name + ".src"));
        return dir / name;
    }

    TempFolder dir;
};

// The user swaps the target for a link to a file root must not turn into
// theirs or into a set-id program: the link is replaced by a new owner-only
// file of root's, and what it pointed to is untouched.
TEST_F(OtherUsers, OverALinkGivesANewOwnerOnlyFileAndLeavesWhatItPointedTo)
{
    const std::string archive = Archive("db.zst", "restored records");
    const struct {
        const char *name;
        uid_t owner;
        mode_t mode;
    } baits[] = {
        {"set-uid root program", 0, 04755},
        {"set-gid program", 0, 02755},
        {"third user's private file", kOther, 0600},
    };
    for (const auto &bait : baits) {
        SCOPED_TRACE(bait.name);
        const std::string target = dir / "shared/db";
        const std::string victim = dir / "victim";
        WriteFile(victim, "the bait's own content");
        ASSERT_NO_FATAL_FAILURE(Own(victim, bait.owner, bait.mode));
        ASSERT_NO_FATAL_FAILURE(Link(victim, target, kUser));

        ASSERT_EQ(UnZip(archive.c_str(), target.c_str()), BACKUP_OK);
        const Entry restored = Inspect(target);
        EXPECT_FALSE(restored.link);
        EXPECT_EQ(restored.mode, 0600u) << std::oct << restored.mode;
        EXPECT_EQ(std::make_pair(restored.uid, restored.gid), std::make_pair(::geteuid(), ::getegid()));
        EXPECT_EQ(ReadFile(target), "restored records");
        const Entry bait_after = Inspect(victim);
        EXPECT_EQ(std::make_pair(bait_after.uid, bait_after.mode), std::make_pair(bait.owner, bait.mode));
        EXPECT_EQ(ReadFile(victim), "the bait's own content");
        std::filesystem::remove(target);
        std::filesystem::remove(victim);
    }
}

// A regular file keeps its owner, group and permissions, but never set-id
// bits or capabilities: those would make a program of the archive's content.
TEST_F(OtherUsers, OverASetIdFileKeepsItsOwnerAndPermissionsButNoSetIdBitsOrCapabilities)
{
    const std::string archive = Archive("db.zst", "restored records");
    const struct {
        mode_t before;
        mode_t after;
    } cases[] = {{04755, 0755}, {02770, 0770}, {06750, 0750}, {01644, 0644}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::oct << c.before);
        const std::string target = dir / "shared/db";
        WriteFile(target, "old");
        ASSERT_NO_FATAL_FAILURE(Own(target, kUser, c.before));
        const bool capable = GiveCapability(target);
        ASSERT_EQ(UnZip(archive.c_str(), target.c_str()), BACKUP_OK);
        const Entry restored = Inspect(target);
        EXPECT_EQ(restored.mode, c.after) << std::oct << restored.mode;
        EXPECT_EQ(std::make_pair(restored.uid, restored.gid), std::make_pair(kUser, gid_t{kUser}));
        if (capable) {
            EXPECT_FALSE(HasCapability(target));
        }
        std::filesystem::remove(target);
    }
}

Bytes Attribute(const std::string &path, const char *name)
{
    Bytes value(4096, '\0');
    const ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
    return n < 0 ? Bytes() : value.substr(0, static_cast<size_t>(n));
}

// A named user's access to a database goes through its access list: a
// restore keeps it, set after the mode (which would rewrite its mask), and
// copies no other extended attribute.
TEST_F(OtherUsers, RestoreKeepsTheAccessListAndNoOtherExtendedAttribute)
{
    const std::string archive = Archive("db.zst", "restored records");
    const std::string target = dir / "shared/db";
    WriteFile(target, "old");
    ASSERT_NO_FATAL_FAILURE(Own(target, kUser, 0640));
    constexpr uint32_t kAny = 0xffffffff;
    // user::rw-, user:4243:rw-, group::r--, mask::rw-, other::---
    const Bytes acl = AccessList({{0x01, 6, kAny}, {0x02, 6, kOther}, {0x04, 4, kAny}, {0x10, 6, kAny}, {0x20, 0, kAny}});
    if (::setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system keeps no access lists";
    const bool other = ::setxattr(target.c_str(), "trusted.note", "x", 1, 0) == 0;
    const mode_t mode = Inspect(target).mode;
    ASSERT_EQ(mode, 0660u) << "the mask shows as the group's bits";

    ASSERT_EQ(UnZip(archive.c_str(), target.c_str()), BACKUP_OK);
    EXPECT_EQ(ReadFile(target), "restored records");
    EXPECT_TRUE(Attribute(target, "system.posix_acl_access") == acl);
    EXPECT_EQ(Inspect(target).mode, mode);
    if (other) {
        EXPECT_TRUE(Attribute(target, "trusted.note").empty());
    }
}

// Root reads through a link only where the link's owner is root or owns
// what it points to, on every link of the path: a user cannot make Zip,
// UnZip or the drive copy read a root-only file for them.
TEST_F(OtherUsers, APrivilegedCallerFollowsOnlyLinksOwnedByRootOrByTheOwnerOfWhatTheyPointTo)
{
    TempFolder medium;
    ScopedEnv drive("BACKUP_DRIVE_A", medium.Path().c_str());
    // Every bait is an archive, so each call has something valid to read.
    const std::string secret = Archive("secret.zst", "root's secrets");
    std::filesystem::create_directory(dir / "private");
    std::filesystem::copy_file(secret, dir / "private/secret.zst");
    ASSERT_NO_FATAL_FAILURE(Own(dir / "private", 0, 0700));
    const std::string mine = Archive("shared/mine.zst", "the user's own records");
    ASSERT_NO_FATAL_FAILURE(Own(mine, kUser, 0600));

    const std::string shared = dir / "shared/";
    Link(secret, shared + "planted", kUser);
    Link(mine, shared + "own", kUser);
    Link(secret, shared + "by-root", 0);
    Link(dir / "private", shared + "folder", kUser);
    Link(shared + "planted", dir / "root-to-planted", 0);
    Link(shared + "own", dir / "root-to-own", 0);

    const struct {
        const char *path;
        bool followed;
    } paths[] = {
        {"shared/planted", false},        {"shared/own", true},  {"shared/by-root", true},
        {"shared/folder/secret.zst", false}, {"root-to-planted", false}, {"root-to-own", true},
    };
    const struct {
        const char *name;
        std::function<int32_t(const std::string &)> call;
        const char *output;
    } calls[] = {
        {"Zip", [&](const std::string &in) { return Zip(in.c_str(), (dir / "out.zst").c_str()); }, "out.zst"},
        {"UnZip", [&](const std::string &in) { return UnZip(in.c_str(), (dir / "out").c_str()); }, "out"},
        {"DiskToFloppy", [](const std::string &in) { return DiskToFloppy(in.c_str(), "a:"); }, nullptr},
    };
    for (const auto &call : calls)
        for (const auto &p : paths) {
            SCOPED_TRACE(std::string(call.name) + " of " + p.path);
            const std::string output = call.output ? dir / call.output : medium / "NOLVZIP.ZST";
            EXPECT_EQ(call.call(dir / p.path), p.followed ? BACKUP_OK : BACKUP_SOURCE_UNREADABLE);
            EXPECT_EQ(std::filesystem::exists(output), p.followed);
            std::filesystem::remove(output);
        }
}

// A link whose text climbs out of a folder of the user's (`sub -> mydir/..`)
// points into that user's folder only while the folder stays there: moved
// into a folder of root's meanwhile, its `..` is root's folder, and the
// link, the user's, may not lead there. Each call's lookup of `..` is the
// instant the user moves it.
TEST_F(OtherUsers, ALinkThroughAFolderMovedDuringTheLookupIsNotFollowed)
{
    TempFolder medium;
    ScopedEnv drive("BACKUP_DRIVE_A", medium.Path().c_str());
    // A third user's private file in a sticky folder anyone may write.
    std::filesystem::create_directory(dir / "sticky");
    ASSERT_NO_FATAL_FAILURE(Own(dir / "sticky", 0, 01777));
    const std::string secret = Archive("sticky/db", "a third user's records");
    ASSERT_NO_FATAL_FAILURE(Own(secret, kOther, 0600));
    std::filesystem::create_directory(dir / "private");
    ASSERT_NO_FATAL_FAILURE(Own(dir / "private", 0, 0700));
    const std::string mydir = dir / "shared/mydir";
    Link("mydir/..", dir / "shared/sub", kUser);

    const struct {
        const char *name;
        std::function<int32_t(const std::string &)> call;
        std::string output;
    } calls[] = {
        {"Zip", [&](const std::string &in) { return Zip(in.c_str(), (dir / "private/out.zst").c_str()); },
         dir / "private/out.zst"},
        {"UnZip", [&](const std::string &in) { return UnZip(in.c_str(), (dir / "private/out").c_str()); },
         dir / "private/out"},
        {"DiskToFloppy", [](const std::string &in) { return DiskToFloppy(in.c_str(), "a:"); }, medium / "NOLVZIP.ZST"},
    };
    for (const auto &call : calls) {
        SCOPED_TRACE(call.name);
        std::filesystem::create_directory(mydir);
        ASSERT_NO_FATAL_FAILURE(Own(mydir, kUser, 0755));
        bool moved = false;
        system_calls::OnOpenAt([&](int, const char *name) {
            if (!moved && std::strcmp(name, "..") == 0)
                moved = ::rename(mydir.c_str(), (dir / "sticky/mydir").c_str()) == 0;
        });
        const int32_t rc = call.call(dir / "shared/sub/db");
        system_calls::OnOpenAt(nullptr);
        EXPECT_TRUE(moved) << "the folder was never moved";
        EXPECT_EQ(rc, BACKUP_SOURCE_UNREADABLE);
        EXPECT_FALSE(std::filesystem::exists(call.output));
        std::filesystem::remove_all(dir / "sticky/mydir");
        std::filesystem::remove_all(mydir);
    }
}

// A folder on the way to an output that the user turns into a link to a
// folder of root's: nothing is written there, under any name, and what is
// there stays. A link root owns is followed.
TEST_F(OtherUsers, AnOutputIsNeverWrittenThroughALinkedFolderTheCallerMayNotFollow)
{
    const std::string archive = Archive("db.zst", "the user's content");
    WriteFile(dir / "db", "the user's content");
    std::filesystem::create_directory(dir / "rootonly");
    ASSERT_NO_FATAL_FAILURE(Own(dir / "rootonly", 0, 0700));
    WriteFile(dir / "rootonly/app.db", "ORIGINAL");
    WriteFile(dir / "rootonly/NOLVZIP.ZST", ReadFile(archive));
    ASSERT_NO_FATAL_FAILURE(Own(dir / "rootonly/app.db", 0, 0600));
    ASSERT_NO_FATAL_FAILURE(Own(dir / "rootonly/NOLVZIP.ZST", 0, 0600));
    const std::string data = dir / "shared/data/";

    const struct {
        const char *name;
        std::function<int32_t()> call;
    } calls[] = {
        {"UnZip", [&] { return UnZip(archive.c_str(), (data + "app.db").c_str()); }},
        {"Zip", [&] { return Zip((dir / "db").c_str(), (data + "app.db").c_str()); }},
        {"DiskToFloppy", [&] { return DiskToFloppy((dir / "db").c_str(), "a:"); }},
        {"FloppyToDisk", [&] { return FloppyToDisk((data + "fetched").c_str(), "a:"); }},
        {"FloppyToDisk from it", [&] { return FloppyToDisk((dir / "fetched").c_str(), "a:"); }},
    };
    for (const uid_t linkOwner : {kUser, uid_t{0}}) {
        for (const auto &call : calls) {
            SCOPED_TRACE(std::string(call.name) + (linkOwner == 0 ? " through root's link" : " through the user's link"));
            Link(dir / "rootonly", dir / "shared/data", linkOwner);
            ScopedEnv drive("BACKUP_DRIVE_A", data.c_str());
            const int32_t rc = call.call();
            if (linkOwner == 0) {
                EXPECT_EQ(rc, BACKUP_OK);
            } else {
                EXPECT_NE(rc, BACKUP_OK);
                EXPECT_EQ(ReadFile(dir / "rootonly/app.db"), "ORIGINAL");
                EXPECT_TRUE(ReadFile(dir / "rootonly/NOLVZIP.ZST") == ReadFile(archive));
                EXPECT_FALSE(std::filesystem::exists(dir / "fetched"));
                std::set<std::string> names;
                for (const auto &entry : std::filesystem::directory_iterator(dir / "rootonly"))
                    names.insert(entry.path().filename().string());
                EXPECT_EQ(names, (std::set<std::string>{"app.db", "NOLVZIP.ZST"}));
            }
            std::filesystem::remove(dir / "shared/data");
            std::filesystem::remove(dir / "fetched");
            WriteFile(dir / "rootonly/app.db", "ORIGINAL");
            WriteFile(dir / "rootonly/NOLVZIP.ZST", ReadFile(archive));
            std::filesystem::remove(dir / "rootonly/fetched");
        }
    }
}

// A set-uid program run by another user takes no drive from that user's
// environment: the user could send its writes into, or take its reads from,
// any folder of the program's owner.
TEST_F(OtherUsers, ASetIdCallerTakesNoDriveFromItsCallersEnvironment)
{
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(dir.Path().c_str(), &fs), 0);
    if (fs.f_flag & ST_NOSUID)
        GTEST_SKIP() << "the temporary folder is mounted nosuid: no set-id program runs from it";
    // The program belongs to the user; its owner's folder holds a copy on "the drive".
    const std::string program = dir / "fetch";
    std::filesystem::copy_file(kDriveChild, program);
    ASSERT_NO_FATAL_FAILURE(Own(program, kUser, 04755));
    std::filesystem::create_directory(dir / "owners");
    ASSERT_NO_FATAL_FAILURE(Own(dir / "owners", kUser, 0700));
    Archive("owners/NOLVZIP.ZST", "the program owner's records");
    ASSERT_NO_FATAL_FAILURE(Own(dir / "owners/NOLVZIP.ZST", kUser, 0600));
    std::filesystem::create_directory(dir / "out");
    ASSERT_NO_FATAL_FAILURE(Own(dir / "out", kUser, 0777));

    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("BACKUP_DRIVE_A", (dir / "owners/").c_str(), 1);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kOther, kOther, kOther) != 0
            || ::setresuid(kOther, kOther, kOther) != 0)
            ::_exit(100);
        ::execl(program.c_str(), program.c_str(), (dir / "out/fetched").c_str(), "a:", static_cast<char *>(nullptr));
        ::_exit(101);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_LT(WEXITSTATUS(status), 100) << "the program did not run";
    EXPECT_NE(WEXITSTATUS(status), BACKUP_OK);
    EXPECT_FALSE(std::filesystem::exists(dir / "out/fetched"));
}

// The rule is for privileged callers: an ordinary user follows another
// user's link to a file it may read anyway, as the system lets it.
TEST_F(OtherUsers, AnOrdinaryCallerFollowsLinksAsTheSystemDoes)
{
    const std::string open = Archive("open.zst", "records anyone may read");
    ASSERT_NO_FATAL_FAILURE(Own(open, 0, 0644));
    Link(open, dir / "shared/link", kUser);
    std::filesystem::create_directory(dir / "out");
    ASSERT_NO_FATAL_FAILURE(Own(dir / "out", kOther, 0700));
    const int rc = WithFileSizeLimit(RLIM_INFINITY, [&] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kOther, kOther, kOther) != 0
            || ::setresuid(kOther, kOther, kOther) != 0)
            return 100;
        return static_cast<int>(UnZip((dir / "shared/link").c_str(), (dir / "out/restored").c_str()));
    });
    EXPECT_EQ(rc, BACKUP_OK);
    EXPECT_EQ(ReadFile(dir / "out/restored"), "records anyone may read");
}

} // namespace
