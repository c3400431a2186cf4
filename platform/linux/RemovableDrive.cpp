#include "RemovableDrive.h"

#include <libmount.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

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

// The kernel writes spaces and the like in names as \ooo.
std::string Unescape(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string digits = text.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The sysfs folder of a block device, by its /dev node, else by its number.
std::optional<fs::path> DeviceFolder(const MountEntry &m, const fs::path &sysfs)
{
    std::error_code ec;
    if (m.source.rfind("/dev/", 0) == 0) {
        const fs::path byName = fs::canonical(sysfs / "class" / "block" / fs::path(m.source).filename(), ec);
        if (!ec)
            return byName;
    }
    if (!m.device.empty() && m.device.rfind("0:", 0) != 0) {
        const fs::path byNumber = fs::canonical(sysfs / "dev" / "block" / m.device, ec);
        if (!ec)
            return byNumber;
    }
    return std::nullopt;
}

std::vector<fs::path> Slaves(const fs::path &device)
{
    std::vector<fs::path> below;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(device / "slaves", ec)) {
        const fs::path real = fs::canonical(entry.path(), ec);
        if (!ec)
            below.push_back(real);
    }
    return below;
}

fs::path WholeDisk(const fs::path &device)
{
    return fs::exists(device / "partition") ? device.parent_path() : device;
}

// The whole disk behind a mounted device: a partition's parent, and through
// device-mapper (an encrypted stick) the one device underneath. Null when
// sysfs does not know it or several devices lie underneath (RAID, LVM over
// disks), which is no stick.
std::optional<fs::path> DiskOf(const MountEntry &m, const fs::path &sysfs)
{
    std::optional<fs::path> device = DeviceFolder(m, sysfs);
    for (int depth = 0; device && depth < 8; ++depth) {
        const std::vector<fs::path> below = Slaves(*device);
        if (below.empty())
            return WholeDisk(*device);
        if (below.size() != 1)
            return std::nullopt;
        device = below.front();
    }
    return std::nullopt;
}

DriveMedium::Bus BusOf(const fs::path &disk, const fs::path &sysfs)
{
    std::error_code ec;
    const fs::path devices = fs::canonical(sysfs / "devices", ec);
    if (ec)
        return DriveMedium::Bus::Unknown;
    bool onMmc = false;
    for (const fs::path &part : disk.lexically_relative(devices)) {
        const std::string s = part.string();
        if (s.size() > 3 && s.compare(0, 3, "usb") == 0
            && s.find_first_not_of("0123456789", 3) == std::string::npos)
            return DriveMedium::Bus::Usb;
        onMmc = onMmc || s == "mmc_host";
    }
    if (!onMmc)
        return DriveMedium::Bus::Unknown;
    // .../mmc_host/mmc0/mmc0:0001/block/mmcblk0: the card is two levels up.
    // An eMMC chip is on the MMC bus too but is soldered in: its type is "MMC".
    return Attribute(disk.parent_path().parent_path() / "type") == "SD" ? DriveMedium::Bus::Sd
                                                                          : DriveMedium::Bus::Other;
}

DriveMedium::Kind KindOf(const fs::path &disk)
{
    // SCSI peripheral type 5: a CD or DVD drive, USB ones included.
    if (Attribute(disk / "device" / "type") == "5")
        return DriveMedium::Kind::Optical;
    return Attribute(disk / "removable") == "1" ? DriveMedium::Kind::Removable : DriveMedium::Kind::Fixed;
}

// Every disk that what the system runs from lies on. A live system's root
// is an overlay of folders on other mounts, one of them an image file seen
// through a loop device, on the stick it started from: each layer is
// followed down to its disks.
class SystemDisks {
public:
    SystemDisks(const std::vector<MountEntry> &mounts, const std::vector<std::string> &swaps, const fs::path &sysfs)
        : mounts_(mounts), sysfs_(sysfs)
    {
        for (const MountEntry &m : mounts)
            if (m.target == "/" || m.target == "/usr" || m.target == "/home" || m.target == "/boot"
                || m.target.rfind("/boot/", 0) == 0)
                Mount(m, 0);
        for (const std::string &swap : swaps) {
            if (swap.rfind("/dev/", 0) == 0)
                Mount(MountEntry(swap, {}, {}, false), 0);
            else
                Path(swap, 0);
        }
    }
    bool Holds(const fs::path &disk) const { return disks_.count(disk) != 0; }

private:
    static constexpr int kDepth = 16;

    // The mount a path lies in: the longest mount point above it, the last
    // mounted when two are stacked.
    void Path(const std::string &path, int depth)
    {
        const std::string p = fs::path(path).lexically_normal().string();
        if (p.empty() || p.front() != '/')
            return;
        const MountEntry *holder = nullptr;
        for (const MountEntry &m : mounts_) {
            const std::string &t = m.target;
            const bool above = t == "/" || p == t || (p.size() > t.size() && p.compare(0, t.size(), t) == 0 && p[t.size()] == '/');
            if (above && (!holder || t.size() >= holder->target.size()))
                holder = &m;
        }
        if (holder)
            Mount(*holder, depth + 1);
    }

    void Mount(const MountEntry &m, int depth)
    {
        if (depth > kDepth || !seen_.insert(m.source + '\n' + m.target + '\n' + m.options).second)
            return;
        if (m.fsType == "overlay") {
            for (const char *layer : {"lowerdir", "upperdir"})
                for (const std::string &dir : OverlayDirs(m.options, layer))
                    Path(dir, depth);
            return;
        }
        if (const std::optional<fs::path> device = DeviceFolder(m, sysfs_))
            Device(*device, depth);
    }

    void Device(const fs::path &device, int depth)
    {
        if (depth > kDepth || !seen_.insert(device.string()).second)
            return;
        if (fs::exists(device / "loop" / "backing_file")) {
            Path(Attribute(device / "loop" / "backing_file"), depth + 1);
            return;
        }
        const std::vector<fs::path> below = Slaves(device);
        for (const fs::path &slave : below)
            Device(slave, depth + 1);
        if (below.empty())
            disks_.insert(WholeDisk(device));
    }

    // The folders of one overlay option: "a:b" with "\:" for a colon in a name.
    static std::vector<std::string> OverlayDirs(const std::string &options, const char *name)
    {
        char *value = nullptr;
        size_t size = 0;
        if (options.empty() || mnt_optstr_get_option(options.c_str(), name, &value, &size) != 0 || !value)
            return {};
        const std::string text(value, size);
        std::vector<std::string> dirs(1);
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == ':')
                dirs.back() += text[++i];
            else if (text[i] == ':')
                dirs.emplace_back();
            else
                dirs.back() += text[i];
        }
        std::vector<std::string> out;
        for (const std::string &d : dirs)
            if (!d.empty())
                out.push_back(Unescape(d));
        return out;
    }

    const std::vector<MountEntry> &mounts_;
    fs::path sysfs_;
    std::set<fs::path> disks_;
    std::set<std::string> seen_;
};

bool IsFolder(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// A folder named by the user or found without a mount table.
DriveMedium Folder(const std::string &path, bool hasMedium)
{
    DriveMedium m;
    m.folder = WithSlash(path);
    m.identity = path;
    m.hasMedium = hasMedium && IsFolder(path);
    struct statvfs vfs {};
    // Flags that cannot be read are taken as writable: a write there then
    // fails with its own cause.
    m.readOnly = m.hasMedium && ::statvfs(path.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
    return m;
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

DriveFacts ListMedia(char letter, const std::vector<MountEntry> &mounts, const std::vector<std::string> &swaps,
                     const std::string &sysfsRoot)
{
    const fs::path sysfs(sysfsRoot);
    const SystemDisks system(mounts, swaps, sysfs);
    const auto describe = [&](const MountEntry &m) {
        DriveMedium d;
        d.folder = WithSlash(m.target);
        d.identity = m.source;
        d.hasMedium = true;
        d.readOnly = m.readOnly;
        if (const std::optional<fs::path> disk = DiskOf(m, sysfs)) {
            d.kind = KindOf(*disk);
            d.bus = BusOf(*disk, sysfs);
            d.systemDisk = system.Holds(*disk);
        }
        return d;
    };

    DriveFacts facts;
    const std::string floppy = FloppyMountPoint(letter);
    for (const MountEntry &m : mounts)
        if (!floppy.empty() && m.target == floppy)
            facts.own = describe(m);
    if (letter == 'A')
        for (const MountEntry &m : mounts)
            if (DiskOf(m, sysfs))
                facts.media.push_back(describe(m));
    return facts;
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
        const char *options = mnt_fs_get_fs_options(fs);
        m.source = source ? source : "";
        m.target = target ? target : "";
        m.fsType = type ? type : "";
        m.options = options ? options : "";
        // Read-only per mount or for the whole file system.
        m.readOnly = hasRo(mnt_fs_get_vfs_options(fs)) || hasRo(options);
        if (const dev_t number = mnt_fs_get_devno(fs); number != 0)
            m.device = std::to_string(major(number)) + ":" + std::to_string(minor(number));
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

std::vector<std::string> ReadSwaps(const std::string &table)
{
    // A table that cannot be read lists no swap area; a disk used for swap
    // alone is then known as the system's only by its mounts.
    std::ifstream in(table);
    std::string line;
    std::getline(in, line); // the heading
    std::vector<std::string> swaps;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        if (!(fields >> name))
            continue;
        name = Unescape(name);
        if (name.rfind("/dev/", 0) == 0) {
            std::error_code ec;
            const fs::path real = fs::canonical(name, ec);
            if (!ec)
                name = real.string();
        }
        swaps.push_back(name);
    }
    return swaps;
}

DriveFacts SystemDriveFacts(char letter)
{
    const std::string variable = std::string("BACKUP_DRIVE_") + letter;
    // A set-id program or one with file capabilities takes no drive from
    // its caller's environment: the caller could send its writes anywhere.
    if (const char *configured = ::secure_getenv(variable.c_str()); configured && *configured)
        return DriveFacts{Folder(configured, true), std::nullopt, {}};

    if (const auto mounts = ReadMountTable())
        return ListMedia(letter, *mounts, ReadSwaps(), "/sys");
    DriveFacts facts;
    if (const std::string floppy = FloppyMountPoint(letter); !floppy.empty()) {
        // Without a mount table only the floppy mount point can be trusted,
        // and only when it holds another file system than its parent: an
        // empty mount point is a folder on the system disk, and writing
        // there would look like a backup while filling the wrong disk.
        struct stat st {};
        struct stat parent {};
        facts.own = Folder(floppy, ::stat(floppy.c_str(), &st) == 0
                                       && ::stat((floppy + "/..").c_str(), &parent) == 0 && st.st_dev != parent.st_dev);
    }
    return facts;
}

} // namespace platform
