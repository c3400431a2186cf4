#include "RemovableDrive.h"

#include <libmount.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace platform {
namespace {

// A sysfs attribute's first line, or empty.
std::string Attribute(const fs::path &file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line;
}

// The sysfs folder of the whole disk behind a /dev node: a partition's
// parent, and through device-mapper (an encrypted stick) the one device
// underneath. Null when the node is not a block device sysfs knows.
std::optional<fs::path> DiskOf(const std::string &source, const fs::path &sysfs)
{
    if (source.rfind("/dev/", 0) != 0)
        return std::nullopt;
    std::string name = fs::path(source).filename().string();
    std::error_code ec;
    for (int depth = 0; depth < 8; ++depth) {
        const fs::path device = fs::canonical(sysfs / "class" / "block" / name, ec);
        if (ec)
            return std::nullopt;
        std::vector<std::string> below;
        for (const auto &entry : fs::directory_iterator(device / "slaves", ec))
            below.push_back(entry.path().filename().string());
        if (below.empty())
            return fs::exists(device / "partition") ? device.parent_path() : device;
        // Several devices underneath (RAID, LVM over disks) is no stick.
        if (below.size() != 1)
            return std::nullopt;
        name = below.front();
    }
    return std::nullopt;
}

// Whether the kernel reports the disk as removable, or it sits on a bus
// where disks are plugged in while running: USB, or an SD card slot. An
// eMMC chip is on the MMC bus too but is soldered in: its card type is "MMC".
bool IsRemovableDisk(const fs::path &disk, const fs::path &sysfs)
{
    if (Attribute(disk / "removable") == "1")
        return true;
    std::error_code ec;
    const fs::path devices = fs::canonical(sysfs / "devices", ec);
    if (ec)
        return false;
    bool onMmc = false;
    for (const fs::path &part : disk.lexically_relative(devices)) {
        const std::string s = part.string();
        if (s.size() > 3 && s.compare(0, 3, "usb") == 0
            && s.find_first_not_of("0123456789", 3) == std::string::npos)
            return true;
        onMmc = onMmc || s == "mmc_host";
    }
    // .../mmc_host/mmc0/mmc0:0001/block/mmcblk0: the card is two levels up.
    return onMmc && Attribute(disk.parent_path().parent_path() / "type") == "SD";
}

} // namespace

std::string FloppyMountPoint(char letter)
{
    switch (letter) {
    case 'A':
        return "/media/floppy0";
    case 'B':
        return "/media/floppy1";
    default:
        return {};
    }
}

DriveChoice ChooseDriveFolder(char letter, const std::vector<MountEntry> &mounts, const std::string &sysfsRoot)
{
    using Why = DriveChoice::Why;
    const std::string floppy = FloppyMountPoint(letter);
    if (floppy.empty())
        return {std::nullopt, Why::NoSuchDrive};
    for (const MountEntry &m : mounts)
        if (m.target == floppy)
            return {floppy, Why::FloppyMounted};
    if (letter != 'A')
        return {std::nullopt, Why::NoMedium};

    const fs::path sysfs(sysfsRoot);
    // The disk the system runs from is never a medium, even when it is a
    // USB disk (a single-board computer, a live system on a stick).
    std::optional<fs::path> systemDisk;
    for (const MountEntry &m : mounts)
        if (m.target == "/")
            systemDisk = DiskOf(m.source, sysfs);

    std::optional<std::string> chosen;
    std::string chosenSource;
    for (const MountEntry &m : mounts) {
        if (m.readOnly)
            continue;
        const std::optional<fs::path> disk = DiskOf(m.source, sysfs);
        if (!disk || disk == systemDisk || !IsRemovableDisk(*disk, sysfs))
            continue;
        // One medium mounted in two places is still one medium.
        if (chosen && m.source == chosenSource)
            continue;
        if (chosen)
            return {std::nullopt, Why::SeveralMedia};
        chosen = m.target;
        chosenSource = m.source;
    }
    if (!chosen)
        return {std::nullopt, Why::NoMedium};
    return {chosen, Why::OneRemovable};
}

std::optional<std::vector<MountEntry>> ReadMountTable(std::string *error)
{
    const std::unique_ptr<libmnt_table, decltype(&mnt_unref_table)> table(mnt_new_table(), mnt_unref_table);
    const std::unique_ptr<libmnt_iter, decltype(&mnt_free_iter)> it(mnt_new_iter(MNT_ITER_FORWARD), mnt_free_iter);
    if (!table || !it) {
        if (error)
            *error = "out of memory";
        return std::nullopt;
    }
    if (const int rc = mnt_table_parse_mtab(table.get(), nullptr); rc != 0) {
        if (error)
            *error = std::string("cannot read the mount table: ") + std::strerror(-rc);
        return std::nullopt;
    }
    const auto hasRo = [](const char *options) {
        return options && mnt_optstr_get_option(options, "ro", nullptr, nullptr) == 0;
    };
    std::vector<MountEntry> mounts;
    libmnt_fs *fs = nullptr;
    while (mnt_table_next_fs(table.get(), it.get(), &fs) == 0) {
        MountEntry m;
        const char *source = mnt_fs_get_source(fs);
        const char *target = mnt_fs_get_target(fs);
        const char *type = mnt_fs_get_fstype(fs);
        m.source = source ? source : "";
        m.target = target ? target : "";
        m.fsType = type ? type : "";
        // Read-only per mount or for the whole file system.
        m.readOnly = hasRo(mnt_fs_get_vfs_options(fs)) || hasRo(mnt_fs_get_fs_options(fs));
        if (m.source.rfind("/dev/", 0) == 0) {
            std::error_code ec;
            const fs::path real = fs::canonical(m.source, ec);
            if (!ec)
                m.source = real.string();
        }
        mounts.push_back(std::move(m));
    }
    return mounts;
}

std::optional<std::string> FindDriveFolder(char letter)
{
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    const auto isFolder = [](const std::string &path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    const std::string variable = std::string("BACKUP_DRIVE_") + letter;
    if (const char *configured = std::getenv(variable.c_str()); configured && *configured) {
        if (!isFolder(configured))
            return std::nullopt;
        return std::string(configured);
    }

    std::optional<std::string> folder;
    if (const auto mounts = ReadMountTable()) {
        folder = ChooseDriveFolder(letter, *mounts, "/sys").folder;
    } else if (const std::string floppy = FloppyMountPoint(letter); !floppy.empty()) {
        // Without a mount table only the floppy mount point can be trusted,
        // and only when it holds another file system than its parent: an
        // empty mount point is a folder on the system disk, and writing
        // there would look like a backup while filling the wrong disk.
        struct stat st {};
        struct stat parent {};
        if (::stat(floppy.c_str(), &st) == 0 && ::stat((floppy + "/..").c_str(), &parent) == 0
            && st.st_dev != parent.st_dev)
            folder = floppy;
    }
    if (!folder || !isFolder(*folder))
        return std::nullopt;
    return folder;
}

} // namespace platform
