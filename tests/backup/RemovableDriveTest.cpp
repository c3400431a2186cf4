// Which folder is drive A: (or B:): a table of mount tables over a fake
// sysfs tree, then the real mount table and the whole drive road with
// size-limited tmpfs media in a private mount namespace.
#include "Backup.h"
#include "BackupTestSupport.h"
#include "RemovableDrive.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

using namespace backup_test;
using platform::DriveChoice;
using platform::MountEntry;
using Why = DriveChoice::Why;
namespace fs = std::filesystem;

namespace {

// A sysfs tree as the kernel lays it out: devices/ holds the real device
// folders, class/block/ links every disk and partition to its folder.
class FakeSysfs {
public:
    FakeSysfs()
    {
        fs::create_directories(Root() + "/class/block");
        fs::create_directories(Root() + "/devices");
    }
    std::string Root() const { return dir_ / "sys"; }

    // `path` is below devices/ and ends in block/<disk name>.
    void Disk(const std::string &path, const char *removable)
    {
        const std::string dir = Root() + "/devices/" + path;
        fs::create_directories(dir);
        WriteFile(dir + "/removable", std::string(removable) + "\n");
        Link(dir);
    }
    void Partition(const std::string &diskPath, const std::string &name)
    {
        const std::string dir = Root() + "/devices/" + diskPath + "/" + name;
        fs::create_directories(dir);
        WriteFile(dir + "/partition", "1\n");
        Link(dir);
    }
    // The card folder of an MMC-bus disk holds its type: "SD" or "MMC" (eMMC).
    void CardType(const std::string &cardPath, const char *type)
    {
        WriteFile(Root() + "/devices/" + cardPath + "/type", std::string(type) + "\n");
    }
    // A device-mapper device (an opened encrypted stick) over one partition.
    void Mapper(const std::string &name, const std::string &below)
    {
        const std::string dir = Root() + "/devices/virtual/block/" + name;
        fs::create_directories(dir + "/slaves");
        WriteFile(dir + "/removable", "0\n");
        fs::create_symlink(fs::canonical(Root() + "/class/block/" + below), dir + "/slaves/" + below);
        Link(dir);
    }

private:
    void Link(const std::string &dir)
    {
        fs::create_symlink(dir, Root() + "/class/block/" + fs::path(dir).filename().string());
    }
    TempFolder dir_;
};

const std::string kUsb1 = "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
const std::string kUsb2 = "pci0000:00/0000:00:14.0/usb2/2-2/2-2:1.0/host7/target7:0:0/7:0:0:0/block/sdc";
const std::string kSata = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda";
const std::string kReader = "pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0/block/sdd";
const std::string kSdCard = "pci0000:00/0000:00:1e.6/mmc_host/mmc0/mmc0:aaaa";
const std::string kEmmc = "platform/fe330000.mmc/mmc_host/mmc1/mmc1:0001";

// One machine: a virtio system disk, a SATA disk, an internal card reader
// reporting removable media, two USB sticks (the second reports fixed media,
// as many do), an SD card, an eMMC chip, and an encrypted volume on stick 2.
void BuildMachine(FakeSysfs *s)
{
    s->Disk("pci0000:00/0000:00:02.0/virtio1/block/vda", "0");
    s->Partition("pci0000:00/0000:00:02.0/virtio1/block/vda", "vda1");
    s->Disk(kSata, "0");
    s->Partition(kSata, "sda2");
    s->Disk(kReader, "1");
    s->Partition(kReader, "sdd1");
    s->Disk(kUsb1, "1");
    s->Partition(kUsb1, "sdb1");
    s->Partition(kUsb1, "sdb2");
    s->Disk(kUsb2, "0");
    s->Partition(kUsb2, "sdc1");
    s->Disk(kSdCard + "/block/mmcblk0", "0");
    s->Partition(kSdCard + "/block/mmcblk0", "mmcblk0p1");
    s->CardType(kSdCard, "SD");
    s->Disk(kEmmc + "/block/mmcblk1", "0");
    s->Partition(kEmmc + "/block/mmcblk1", "mmcblk1p2");
    s->CardType(kEmmc, "MMC");
    s->Mapper("dm-0", "sdc1");
}

std::vector<MountEntry> System(std::vector<MountEntry> more = {})
{
    std::vector<MountEntry> m = {
        {"/dev/vda1", "/", "ext4", false},
        {"proc", "/proc", "proc", false},
        {"sysfs", "/sys", "sysfs", false},
        {"tmpfs", "/run", "tmpfs", false},
        {"tmpfs", "/run/user/1000", "tmpfs", false},
    };
    m.insert(m.end(), more.begin(), more.end());
    return m;
}

const MountEntry kStick{"/dev/sdb1", "/media/u/STICK", "vfat", false};
const MountEntry kStick2{"/dev/sdc1", "/media/u/OTHER", "exfat", false};

TEST(RemovableDrive, ChoosesTheOneWritableRemovableMedium)
{
    const struct {
        const char *name;
        char letter;
        std::vector<MountEntry> mounts;
        std::optional<std::string> folder;
        Why why;
    } cases[] = {
        {"OneStick", 'A', System({kStick}), "/media/u/STICK", Why::OneRemovable},
        {"StickReadOnly", 'A', System({{"/dev/sdb1", "/media/u/STICK", "vfat", true}}), {}, Why::NoMedium},
        {"TwoSticks", 'A', System({kStick, kStick2}), {}, Why::SeveralMedia},
        {"UsbStickReportingFixedMedia", 'A', System({kStick2}), "/media/u/OTHER", Why::OneRemovable},
        {"SdCard", 'A', System({{"/dev/mmcblk0p1", "/media/u/SD", "vfat", false}}), "/media/u/SD", Why::OneRemovable},
        {"PartitionOfRemovableDisk", 'A', System({{"/dev/sdd1", "/media/u/CARD", "vfat", false}}), "/media/u/CARD",
         Why::OneRemovable},
        {"FixedDiskUnderMedia", 'A', System({{"/dev/sda2", "/media/u/DATA", "ext4", false}}), {}, Why::NoMedium},
        {"EmmcChip", 'A', System({{"/dev/mmcblk1p2", "/media/u/EMMC", "ext4", false}}), {}, Why::NoMedium},
        {"NetworkFileSystems", 'A',
         System({{"srv:/export", "/media/u/net", "nfs4", false}, {"//srv/share", "/media/u/smb", "cifs", false}}),
         {}, Why::NoMedium},
        {"NothingMounted", 'A', System(), {}, Why::NoMedium},
        {"UnknownDevice", 'A', System({{"/dev/sdz1", "/media/u/GONE", "vfat", false}}), {}, Why::NoMedium},
        {"FloppyBesideStick", 'A', System({kStick, {"/dev/sde", "/media/floppy0", "vfat", false}}), "/media/floppy0",
         Why::FloppyMounted},
        {"EncryptedStick", 'A', System({{"/dev/dm-0", "/media/u/SECRET", "ext4", false}}), "/media/u/SECRET",
         Why::OneRemovable},
        {"StickMountedTwice", 'A', System({kStick, {"/dev/sdb1", "/mnt/stick", "vfat", false}}), "/media/u/STICK",
         Why::OneRemovable},
        // A system running from a USB disk: that disk is not the medium.
        {"SystemOnUsbDisk", 'A',
         {{"/dev/sdb2", "/", "ext4", false}, {"/dev/sdb1", "/boot/firmware", "vfat", false}, kStick2},
         "/media/u/OTHER", Why::OneRemovable},
        {"DriveBNeverChoosesAStick", 'B', System({kStick}), {}, Why::NoMedium},
        {"DriveBFloppy", 'B', System({kStick, {"/dev/sdf", "/media/floppy1", "vfat", false}}), "/media/floppy1",
         Why::FloppyMounted},
        {"OtherLetters", 'C', System({kStick}), {}, Why::NoSuchDrive},
    };
    FakeSysfs machine;
    BuildMachine(&machine);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const DriveChoice got = platform::ChooseDriveFolder(c.letter, c.mounts, machine.Root());
        EXPECT_EQ(got.folder, c.folder);
        EXPECT_EQ(got.why, c.why);
    }
}

#define CHILD_CHECK(cond)                                                                          \
    do {                                                                                           \
        if (!(cond))                                                                               \
            return std::string("line ") + std::to_string(__LINE__) + ": " #cond;                   \
    } while (0)

// Runs `body` in a child process with its own mount namespace, so every
// mount it makes vanishes with it and the machine's own mounts are safe.
// Returns "" when it passed, "skip: why", or what failed.
std::string InMountNamespace(const std::function<std::string()> &body)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string result;
        if (::unshare(CLONE_NEWNS) != 0)
            result = std::string("skip: no private mount namespace (needs root): ") + std::strerror(errno);
        else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            result = std::string("skip: cannot make mounts private: ") + std::strerror(errno);
        else {
            try {
                result = body();
            } catch (const std::exception &e) {
                result = std::string("exception: ") + e.what();
            }
        }
        [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buf[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        result.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child process died: " + result;
    return result;
}

void Report(const std::string &result)
{
    if (result.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << result.substr(6);
    EXPECT_EQ(result, "");
}

bool MountTmpfs(const std::string &at, const char *size)
{
    return ::mount("tmpfs", at.c_str(), "tmpfs", 0, (std::string("mode=0755,size=") + size).c_str()) == 0;
}

const MountEntry *Find(const std::vector<MountEntry> &mounts, const std::string &target)
{
    for (const MountEntry &m : mounts)
        if (m.target == target)
            return &m;
    return nullptr;
}

// libmount reads the live table: a mount point with a space, its type, and
// the read-only flag after a remount.
TEST(RemovableDrive, ReadsTheRealMountTable)
{
    TempFolder tmp;
    const std::string at = tmp / "my stick";
    fs::create_directory(at);
    Report(InMountNamespace([&]() -> std::string {
        CHILD_CHECK(MountTmpfs(at, "64k"));
        auto mounts = platform::ReadMountTable();
        CHILD_CHECK(mounts);
        const MountEntry *m = Find(*mounts, at);
        CHILD_CHECK(m && m->fsType == "tmpfs" && !m->readOnly);
        CHILD_CHECK(::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0);
        mounts = platform::ReadMountTable();
        CHILD_CHECK(mounts);
        m = Find(*mounts, at);
        CHILD_CHECK(m && m->readOnly);
        return "";
    }));
}

// The drive road on this system with no variable set: a size-limited tmpfs
// mounted at /media/floppy0 is drive A:, filling it keeps the previous copy,
// and without it a tmpfs mounted where a stick would be is not taken.
TEST(RemovableDrive, DefaultDriveOnThisSystem)
{
    TempFolder local;
    WriteFile(local / "small.zst", RandomBytes(100000));
    WriteFile(local / "large.zst", RandomBytes(400000, 2));
    const std::string small = local / "small.zst";
    const std::string large = local / "large.zst";
    const std::string fetched = local / "fetched.zst";
    ScopedEnv env("BACKUP_DRIVE_A", nullptr);
    Report(InMountNamespace([&]() -> std::string {
        if (!fs::is_directory("/media"))
            return "skip: this system has no /media folder";
        if (platform::FindDriveFolder('A'))
            return "skip: a medium is mounted on this machine";
        // A private /media, so the folders made below never reach the machine.
        CHILD_CHECK(MountTmpfs("/media", "1m"));
        fs::create_directories("/media/floppy0");
        fs::create_directories("/media/u/STICK");
        CHILD_CHECK(MountTmpfs("/media/u/STICK", "1m"));
        CHILD_CHECK(!platform::FindDriveFolder('A'));
        CHILD_CHECK(DiskToFloppy(small.c_str(), "a:") == BACKUP_DRIVE_UNAVAILABLE);

        CHILD_CHECK(MountTmpfs("/media/floppy0", "256k"));
        CHILD_CHECK(platform::FindDriveFolder('a') == "/media/floppy0");
        CHILD_CHECK(DiskToFloppy(small.c_str(), "a:") == BACKUP_OK);
        CHILD_CHECK(ReadFile("/media/floppy0/NOLVZIP.ZST") == ReadFile(small));
        CHILD_CHECK(DiskToFloppy(large.c_str(), "a:") == BACKUP_NO_ROOM);
        CHILD_CHECK(FloppyToDisk(fetched.c_str(), "a:") == BACKUP_OK);
        CHILD_CHECK(ReadFile(fetched) == ReadFile(small));
        CHILD_CHECK(!platform::FindDriveFolder('B'));
        return "";
    }));
}

// Without a mount table, only a medium mounted at /media/floppy0 is drive
// A:: the bare folder is on the system disk, and writing there would look
// like a backup while filling the wrong disk.
TEST(RemovableDrive, WithoutAMountTableAnEmptyFloppyMountPointIsNoDrive)
{
    TempFolder local;
    WriteFile(local / "small.zst", RandomBytes(100000));
    const std::string small = local / "small.zst";
    ScopedEnv env("BACKUP_DRIVE_A", nullptr);
    Report(InMountNamespace([&]() -> std::string {
        if (!fs::is_directory("/media"))
            return "skip: this system has no /media folder";
        CHILD_CHECK(MountTmpfs("/media", "1m"));
        fs::create_directories("/media/floppy0");
        // An empty /proc hides the mount table from libmount.
        CHILD_CHECK(::mount("tmpfs", "/proc", "tmpfs", 0, "size=64k") == 0);
        if (platform::ReadMountTable())
            return "skip: the mount table can still be read without /proc";
        CHILD_CHECK(!platform::FindDriveFolder('A'));
        CHILD_CHECK(DiskToFloppy(small.c_str(), "a:") == BACKUP_DRIVE_UNAVAILABLE);
        CHILD_CHECK(fs::is_empty("/media/floppy0"));

        CHILD_CHECK(MountTmpfs("/media/floppy0", "256k"));
        CHILD_CHECK(platform::FindDriveFolder('a') == "/media/floppy0");
        CHILD_CHECK(DiskToFloppy(small.c_str(), "a:") == BACKUP_OK);
        CHILD_CHECK(ReadFile("/media/floppy0/NOLVZIP.ZST") == ReadFile(small));
        return "";
    }));
}

} // namespace
