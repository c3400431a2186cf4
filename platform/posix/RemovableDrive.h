// Which folder stands for a drive letter on a Linux desktop, where nobody has
// a floppy drive any more and the USB stick the user plugged in is drive A:.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// One line of the mount table.
struct MountEntry {
    std::string source; // "/dev/sdb1", "server:/export", "tmpfs"
    std::string target; // the mount point
    std::string fsType;
    bool readOnly = false;
};

struct DriveChoice {
    enum class Why {
        FloppyMounted,   // a medium is mounted at the drive's floppy mount point
        OneRemovable,    // the one writable removable medium
        NoSuchDrive,     // only A: and B: have a default
        NoMedium,        // nothing suitable is mounted
        SeveralMedia,    // more than one candidate: we never guess between them
    };
    std::optional<std::string> folder;
    Why why;
};

// The floppy mount point Debian uses for `letter` (A: /media/floppy0,
// B: /media/floppy1); empty for any other letter.
std::string FloppyMountPoint(char letter);

// The folder for drive `letter` (upper case) from a parsed mount table and a
// sysfs tree (normally "/sys"): the medium mounted at the floppy mount point,
// else for A: only the one writable mount of a removable or hot-plugged
// (USB, SD card) block device. Touches nothing but `sysfsRoot`.
DriveChoice ChooseDriveFolder(char letter, const std::vector<MountEntry> &mounts, const std::string &sysfsRoot);

// The current mount table, read through libmount. Device sources are given
// by their real node (/dev/mapper/x becomes /dev/dm-0). Null with `error`
// set when it cannot be read.
std::optional<std::vector<MountEntry>> ReadMountTable(std::string *error = nullptr);

// The folder for drive `letter`: the folder named by BACKUP_DRIVE_<LETTER>
// when set, else the choice above on this system. Null when there is none
// or it is not a folder.
std::optional<std::string> FindDriveFolder(char letter);

} // namespace platform
