// Which folder is drive A: (or B:) on Linux: a table of mount tables over a
// fake sysfs tree, then the real mount table and the whole drive road with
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
using platform::DriveUse;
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
    // A CD or DVD drive: SCSI peripheral type 5, and removable media.
    void Optical(const std::string &path)
    {
        Disk(path, "1");
        fs::create_directories(Root() + "/devices/" + path + "/device");
        WriteFile(Root() + "/devices/" + path + "/device/type", "5\n");
    }
    // A device-mapper device (an opened encrypted stick, a logical volume)
    // over the devices below it.
    void Mapper(const std::string &name, const std::vector<std::string> &below)
    {
        const std::string dir = Virtual(name);
        fs::create_directories(dir + "/slaves");
        for (const std::string &b : below)
            fs::create_symlink(fs::canonical(Root() + "/class/block/" + b), dir + "/slaves/" + b);
    }
    // A loop device showing the image file `backing`.
    void Loop(const std::string &name, const std::string &backing)
    {
        const std::string dir = Virtual(name);
        fs::create_directories(dir + "/loop");
        WriteFile(dir + "/loop/backing_file", backing + "\n");
    }
    // The device number's link, by which a source with no node is found.
    void Number(const std::string &name, const std::string &number)
    {
        fs::create_directories(Root() + "/dev/block");
        fs::create_symlink(fs::canonical(Root() + "/class/block/" + name), Root() + "/dev/block/" + number);
    }

private:
    std::string Virtual(const std::string &name)
    {
        const std::string dir = Root() + "/devices/virtual/block/" + name;
        fs::create_directories(dir);
        WriteFile(dir + "/removable", "0\n");
        Link(dir);
        return dir;
    }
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
const std::string kUsbCd = "pci0000:00/0000:00:14.0/usb2/2-3/2-3:1.0/host8/target8:0:0/8:0:0:0/block/sr0";

// One machine: a virtio system disk, a SATA disk, an internal card reader
// reporting removable media, two USB sticks (the second reports fixed media,
// as many do), an SD card, an eMMC chip, an encrypted volume on stick 2, a
// logical volume over the system disk and stick 1, a USB DVD drive, and two
// loop devices: a live system's image on stick 1 and an image in a home.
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
    s->Mapper("dm-0", {"sdc1"});
    s->Mapper("dm-1", {"vda1", "sdb2"});
    s->Optical(kUsbCd);
    s->Loop("loop0", "/run/live/medium/live/filesystem.squashfs");
    s->Loop("loop1", "/home/u/disc.iso");
    s->Number("sdb2", "8:18");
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

// A Debian live system started from stick 1: its root is an overlay of the
// image file on the stick (seen through loop0) and of a tmpfs, or of a
// persistence partition of the same stick.
std::vector<MountEntry> LiveSystem(const std::string &upper, std::vector<MountEntry> more)
{
    std::vector<MountEntry> m = {
        {"/dev/sdb1", "/run/live/medium", "iso9660", true},
        {"/dev/loop0", "/run/live/rootfs/filesystem.squashfs", "squashfs", true},
        {"tmpfs", "/run/live/overlay", "tmpfs", false},
        {"overlay", "/", "overlay", false,
         "lowerdir=/run/live/rootfs/filesystem.squashfs/,upperdir=" + upper + ",workdir=/run/live/overlay/work"},
        {"proc", "/proc", "proc", false},
    };
    m.insert(m.end(), more.begin(), more.end());
    return m;
}

struct Expect {
    std::optional<std::string> folder;
    Why why;
};

TEST(RemovableDrive, ChoosesTheOneRemovableMedium)
{
    const Expect none{std::nullopt, Why::NoMedium};
    const Expect several{std::nullopt, Why::SeveralMedia};
    const Expect stick{"/media/u/STICK/", Why::OneMedium};
    const Expect other{"/media/u/OTHER/", Why::OneMedium};
    const MountEntry readOnlyStick{"/dev/sdb1", "/media/u/STICK", "vfat", true};
    const struct {
        const char *name;
        char letter;
        std::vector<MountEntry> mounts;
        std::vector<std::string> swaps;
        Expect read, write;
    } cases[] = {
        {"OneStick", 'A', System({kStick}), {}, stick, stick},
        {"ReadOnlyStickIsForReading", 'A', System({readOnlyStick}), {}, stick, {std::nullopt, Why::ReadOnly}},
        {"ReadOnlyStickBesideAnother", 'A', System({readOnlyStick, kStick2}), {}, several, several},
        {"TwoSticks", 'A', System({kStick, kStick2}), {}, several, several},
        {"UsbStickReportingFixedMedia", 'A', System({kStick2}), {}, other, other},
        {"SdCard", 'A', System({{"/dev/mmcblk0p1", "/media/u/SD", "vfat", false}}), {},
         {"/media/u/SD/", Why::OneMedium}, {"/media/u/SD/", Why::OneMedium}},
        {"PartitionOfRemovableDisk", 'A', System({{"/dev/sdd1", "/media/u/CARD", "vfat", false}}), {},
         {"/media/u/CARD/", Why::OneMedium}, {"/media/u/CARD/", Why::OneMedium}},
        {"FixedDiskUnderMedia", 'A', System({{"/dev/sda2", "/media/u/DATA", "ext4", false}}), {}, none, none},
        {"EmmcChip", 'A', System({{"/dev/mmcblk1p2", "/media/u/EMMC", "ext4", false}}), {}, none, none},
        {"DvdInAUsbDrive", 'A', System({{"/dev/sr0", "/media/u/DVD", "iso9660", true}}), {}, none, none},
        {"DvdBesideStick", 'A', System({{"/dev/sr0", "/media/u/DVD", "iso9660", true}, kStick}), {}, stick, stick},
        {"ImageFileOnALoopDevice", 'A', System({{"/dev/loop1", "/media/u/DISC", "iso9660", true}}), {}, none, none},
        {"NetworkFileSystems", 'A',
         System({{"srv:/export", "/media/u/net", "nfs4", false}, {"//srv/share", "/media/u/smb", "cifs", false}}), {},
         none, none},
        {"NothingMounted", 'A', System(), {}, none, none},
        {"UnknownDevice", 'A', System({{"/dev/sdz1", "/media/u/GONE", "vfat", false}}), {}, none, none},
        {"FloppyBesideStick", 'A', System({kStick, {"/dev/sde", "/media/floppy0", "vfat", false}}), {},
         {"/media/floppy0/", Why::OwnDrive}, {"/media/floppy0/", Why::OwnDrive}},
        {"EncryptedStick", 'A', System({{"/dev/dm-0", "/media/u/SECRET", "ext4", false}}), {},
         {"/media/u/SECRET/", Why::OneMedium}, {"/media/u/SECRET/", Why::OneMedium}},
        {"StickMountedTwice", 'A', System({kStick, {"/dev/sdb1", "/mnt/stick", "vfat", false}}), {}, stick, stick},
        // The disks the system runs from are never the medium.
        {"SystemOnUsbDisk", 'A',
         {{"/dev/sdb2", "/", "ext4", false}, {"/dev/sdb1", "/boot/firmware", "vfat", false}, kStick2}, {}, other,
         other},
        {"SystemOnEncryptedUsbDisk", 'A',
         {{"/dev/dm-0", "/", "ext4", false}, {"/dev/dm-0", "/media/u/SECRET", "ext4", false}, kStick}, {}, stick,
         stick},
        {"SystemOnALogicalVolumeReachingAStick", 'A', {{"/dev/dm-1", "/", "ext4", false}, kStick, kStick2}, {},
         other, other},
        {"RootKnownOnlyByItsNumber", 'A', {{"/dev/root", "/", "ext4", false, "", "8:18"}, kStick, kStick2}, {},
         other, other},
        {"UsrOnAUsbDisk", 'A', System({{"/dev/sdb2", "/usr", "ext4", false}, kStick, kStick2}), {}, other, other},
        {"HomeOnAUsbDisk", 'A', System({{"/dev/sdc1", "/home", "ext4", false}, kStick, kStick2}), {}, stick, stick},
        {"SwapPartitionOnAUsbDisk", 'A', System({kStick, kStick2}), {"/dev/sdb2"}, other, other},
        {"SwapFileOnAUsbDisk", 'A', System({kStick, kStick2}), {"/media/u/OTHER/swap file", "/dev/zram0"}, stick,
         stick},
        {"LiveSystemAlone", 'A', LiveSystem("/run/live/overlay/rw", {}), {}, none, none},
        {"LiveSystemBesideABackupStick", 'A', LiveSystem("/run/live/overlay/rw", {kStick2}), {}, other, other},
        {"LiveSystemWithPersistence", 'A',
         LiveSystem("/run/live/persistence/sdb2/rw", {{"/dev/sdb2", "/run/live/persistence/sdb2", "ext4", false}}),
         {}, none, none},
        {"LiveSystemWithPersistenceBesideABackupStick", 'A',
         LiveSystem("/run/live/persistence/sdb2/rw",
                    {{"/dev/sdb2", "/run/live/persistence/sdb2", "ext4", false}, kStick2}),
         {}, other, other},
        // A container's root is an overlay of folders it cannot see.
        {"OverlayOfFoldersOutOfSight", 'A',
         {{"overlay", "/", "overlay", false, "lowerdir=/var/lib/x/l/A:/var/lib/x/l/B,upperdir=/var/lib/x/u"}, kStick},
         {}, stick, stick},
        {"DriveBNeverChoosesAStick", 'B', System({kStick}), {}, none, none},
        {"DriveBFloppy", 'B', System({kStick, {"/dev/sdf", "/media/floppy1", "vfat", false}}), {},
         {"/media/floppy1/", Why::OwnDrive}, {"/media/floppy1/", Why::OwnDrive}},
        {"OtherLetters", 'C', System({kStick}), {}, none, none},
    };
    FakeSysfs machine;
    BuildMachine(&machine);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &[use, expect] : {std::pair{DriveUse::Read, c.read}, std::pair{DriveUse::Write, c.write}}) {
            SCOPED_TRACE(use == DriveUse::Read ? "read" : "write");
            const DriveChoice got =
                platform::ChooseDrive(c.letter, use, platform::ListMedia(c.letter, c.mounts, c.swaps, machine.Root()));
            EXPECT_EQ(got.folder, expect.folder);
            EXPECT_EQ(got.why, expect.why);
        }
    }
}

// The swap areas as the kernel lists them: a heading, and names with their
// spaces written as \040.
TEST(RemovableDrive, ReadsTheSwapTable)
{
    TempFolder dir;
    WriteFile(dir / "swaps", "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
                             "/media/u/OTHER/swap\\040file              file\t\t1048572\t\t0\t\t-2\n"
                             "/nolvzip/no/such/node/zram0                 partition\t1048572\t\t0\t\t100\n");
    EXPECT_EQ(platform::ReadSwaps(dir / "swaps"),
              (std::vector<std::string>{"/media/u/OTHER/swap file", "/nolvzip/no/such/node/zram0"}));
    EXPECT_TRUE(platform::ReadSwaps(dir / "absent").empty());
}

#define CHILD_CHECK(cond)                                                                          \
    do {                                                                                           \
        if (!(cond))                                                                               \
            return std::string("line ") + std::to_string(__LINE__) + ": " #cond;                   \
    } while (0)

// Runs `body` in a child process with its own mount namespace, so every
// mount it makes vanishes with it and the machine's own mounts are safe.
// Returns what the body said ("" when it passed, or what failed), or
// "no: why" when no private mount namespace can be made here.
std::string InMountNamespace(const std::function<std::string()> &body)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return std::string("pipe failed: ") + std::strerror(errno);
    const pid_t pid = ::fork();
    if (pid < 0)
        return std::string("fork failed: ") + std::strerror(errno);
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string result;
        if (::unshare(CLONE_NEWNS) != 0)
            result = std::string("no: no private mount namespace (needs root): ") + std::strerror(errno);
        else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            result = std::string("no: cannot make mounts private: ") + std::strerror(errno);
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

// Whether this system can do what a case needs, asked of a child with a
// private mount namespace so that what it mounts to find out vanishes with
// it. `whyNot` returns "" when it can. A child that gives no answer fails
// the case, so a broken probe never passes for a skip.
struct Answer {
    bool yes;
    std::string why;
};
Answer Ask(const std::function<std::string()> &whyNot)
{
    const std::string said = InMountNamespace([&] {
        const std::string why = whyNot();
        return why.empty() ? std::string("yes") : "no: " + why;
    });
    if (said == "yes")
        return {true, ""};
    if (said.rfind("no: ", 0) == 0)
        return {false, said.substr(4)};
    ADD_FAILURE() << "the probe gave no answer: " << said;
    return {false, "the probe gave no answer"};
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

// Drive `letter` on this system, for `use`.
std::optional<std::string> DriveOf(const char *letter, DriveUse use = DriveUse::Read)
{
    std::string folder;
    if (platform::DriveFolder(letter, use, &folder) != platform::DriveResult::Ok)
        return std::nullopt;
    return folder;
}

// Cases that mount media, each in a private mount namespace; on a system
// that cannot make one (no root) they skip.
class RemovableDriveMounts : public testing::Test {
protected:
    void SetUp() override
    {
        const Answer privateMounts = Ask([] { return std::string(); });
        if (!privateMounts.yes)
            GTEST_SKIP() << privateMounts.why;
    }
};

// Overlay layers in `folder`, mounted at `folder`/root; "" or why not.
std::string MountOverlay(const std::string &folder)
{
    for (const char *dir : {"lower", "upper", "work", "root"})
        fs::create_directory(folder + "/" + dir);
    const std::string options = "lowerdir=" + folder + "/lower,upperdir=" + folder + "/upper,workdir=" + folder + "/work";
    if (::mount("overlay", (folder + "/root").c_str(), "overlay", 0, options.c_str()) != 0)
        return std::string("cannot mount an overlay here: ") + std::strerror(errno);
    return "";
}

// libmount reads the live table: a mount point with a space, its type, and
// the read-only flag after a remount.
TEST_F(RemovableDriveMounts, ReadsTheRealMountTable)
{
    TempFolder tmp;
    const std::string at = tmp / "my stick";
    fs::create_directory(at);
    const std::string failure = InMountNamespace([&]() -> std::string {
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
    });
    EXPECT_EQ(failure, "");
}

// libmount reads an overlay's layers from the live table.
TEST_F(RemovableDriveMounts, ReadsAnOverlaysLayers)
{
    TempFolder tmp;
    const std::string layers = tmp / "layers";
    fs::create_directory(layers);
    // The layers sit on a tmpfs of their own, as the temporary folder may
    // itself be an overlay, which cannot be an upper layer.
    const Answer overlay = Ask([&]() -> std::string {
        if (!MountTmpfs(layers, "64k"))
            return ""; // the case itself reports a tmpfs it cannot mount
        return MountOverlay(layers);
    });
    if (!overlay.yes)
        GTEST_SKIP() << overlay.why;
    const std::string failure = InMountNamespace([&]() -> std::string {
        CHILD_CHECK(MountTmpfs(layers, "64k"));
        const std::string mounted = MountOverlay(layers);
        CHILD_CHECK(mounted.empty());
        const auto mounts = platform::ReadMountTable();
        CHILD_CHECK(mounts);
        const MountEntry *m = Find(*mounts, layers + "/root");
        CHILD_CHECK(m && m->fsType == "overlay");
        CHILD_CHECK(m->options.find("lowerdir=" + layers + "/lower") != std::string::npos);
        CHILD_CHECK(m->options.find("upperdir=" + layers + "/upper") != std::string::npos);
        return "";
    });
    EXPECT_EQ(failure, "");
}

// The drive road on this system with no variable set: a size-limited tmpfs
// mounted at /media/floppy0 is drive A:, filling it keeps the previous copy,
// made read-only it is read but never written, and without it a tmpfs
// mounted where a stick would be is not taken.
TEST_F(RemovableDriveMounts, DefaultDriveOnThisSystem)
{
    ScopedEnv env("BACKUP_DRIVE_A", nullptr);
    // The child starts with this process's mounts, so what it would find is
    // seen here.
    if (!fs::is_directory("/media"))
        GTEST_SKIP() << "this system has no /media folder";
    if (DriveOf("a:"))
        GTEST_SKIP() << "a medium is mounted on this machine";
    TempFolder local;
    WriteFile(local / "small.zst", RandomBytes(100000));
    WriteFile(local / "large.zst", RandomBytes(400000, 2));
    const std::string small = local / "small.zst";
    const std::string large = local / "large.zst";
    const std::string fetched = local / "fetched.zst";
    const std::string failure = InMountNamespace([&]() -> std::string {
        // A private /media, so the folders made below never reach the machine.
        CHILD_CHECK(MountTmpfs("/media", "1m"));
        fs::create_directories("/media/floppy0");
        fs::create_directories("/media/u/STICK");
        CHILD_CHECK(MountTmpfs("/media/u/STICK", "1m"));
        CHILD_CHECK(!DriveOf("a:"));
        CHILD_CHECK(DiskToFloppy(small.c_str(), "a:") == BACKUP_DRIVE_UNAVAILABLE);

        CHILD_CHECK(MountTmpfs("/media/floppy0", "256k"));
        CHILD_CHECK(DriveOf("a:") == "/media/floppy0/");
        CHILD_CHECK(DiskToFloppy(small.c_str(), "a:") == BACKUP_OK);
        CHILD_CHECK(ReadFile("/media/floppy0/NOLVZIP.ZST") == ReadFile(small));
        CHILD_CHECK(DiskToFloppy(large.c_str(), "a:") == BACKUP_NO_ROOM);
        CHILD_CHECK(FloppyToDisk(fetched.c_str(), "a:") == BACKUP_OK);
        CHILD_CHECK(ReadFile(fetched) == ReadFile(small));
        CHILD_CHECK(!DriveOf("b:"));

        CHILD_CHECK(::mount(nullptr, "/media/floppy0", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0);
        CHILD_CHECK(DriveOf("a:", DriveUse::Read) == "/media/floppy0/");
        CHILD_CHECK(!DriveOf("a:", DriveUse::Write));
        CHILD_CHECK(DiskToFloppy(large.c_str(), "a:") == BACKUP_DRIVE_UNAVAILABLE);
        CHILD_CHECK(fs::directory_iterator("/media/floppy0")->path().filename() == "NOLVZIP.ZST");
        CHILD_CHECK(ReadFile("/media/floppy0/NOLVZIP.ZST") == ReadFile(small));
        fs::remove(fetched);
        CHILD_CHECK(FloppyToDisk(fetched.c_str(), "a:") == BACKUP_OK);
        CHILD_CHECK(ReadFile(fetched) == ReadFile(small));

        // The variable's folder on a read-only medium: the same refusal.
        CHILD_CHECK(::setenv("BACKUP_DRIVE_A", "/media/floppy0", 1) == 0);
        CHILD_CHECK(DiskToFloppy(large.c_str(), "a:") == BACKUP_DRIVE_UNAVAILABLE);
        CHILD_CHECK(FloppyToDisk(fetched.c_str(), "a:") == BACKUP_OK);
        return "";
    });
    EXPECT_EQ(failure, "");
}

// An empty /proc hides the mount table from libmount.
bool HideProc()
{
    return ::mount("tmpfs", "/proc", "tmpfs", 0, "size=64k") == 0;
}

// Without a mount table, only a medium mounted at /media/floppy0 is drive
// A:: the bare folder is on the system disk, and writing there would look
// like a backup while filling the wrong disk.
TEST_F(RemovableDriveMounts, WithoutAMountTableAnEmptyFloppyMountPointIsNoDrive)
{
    ScopedEnv env("BACKUP_DRIVE_A", nullptr);
    if (!fs::is_directory("/media"))
        GTEST_SKIP() << "this system has no /media folder";
    const Answer hidden = Ask([]() -> std::string {
        if (!HideProc())
            return ""; // the case itself reports a /proc it cannot cover
        return platform::ReadMountTable() ? "the mount table can still be read without /proc" : "";
    });
    if (!hidden.yes)
        GTEST_SKIP() << hidden.why;
    TempFolder local;
    WriteFile(local / "small.zst", RandomBytes(100000));
    const std::string small = local / "small.zst";
    const std::string failure = InMountNamespace([&]() -> std::string {
        CHILD_CHECK(MountTmpfs("/media", "1m"));
        fs::create_directories("/media/floppy0");
        CHILD_CHECK(HideProc());
        CHILD_CHECK(!platform::ReadMountTable());
        std::string folder;
        CHILD_CHECK(platform::DriveFolder("A:", platform::DriveUse::Read, &folder) == platform::DriveResult::Unavailable);
        CHILD_CHECK(DiskToFloppy(small.c_str(), "a:") == BACKUP_DRIVE_UNAVAILABLE);
        CHILD_CHECK(fs::is_empty("/media/floppy0"));

        CHILD_CHECK(MountTmpfs("/media/floppy0", "256k"));
        CHILD_CHECK(platform::DriveFolder("a:", platform::DriveUse::Read, &folder) == platform::DriveResult::Ok);
        CHILD_CHECK(folder == "/media/floppy0/");
        CHILD_CHECK(DiskToFloppy(small.c_str(), "a:") == BACKUP_OK);
        CHILD_CHECK(ReadFile("/media/floppy0/NOLVZIP.ZST") == ReadFile(small));
        return "";
    });
    EXPECT_EQ(failure, "");
}

} // namespace
