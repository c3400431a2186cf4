// What a Linux machine has that could be a drive letter's medium, where
// nobody has a floppy drive any more and the USB stick the user plugged in
// is drive A:. The choice itself is DriveRule.h's.
#pragma once

#include "DriveRule.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// One line of the mount table.
struct MountEntry {
    MountEntry() = default;
    MountEntry(std::string source, std::string target, std::string fsType, bool readOnly, std::string options = {},
               std::string device = {})
        : source(std::move(source)), target(std::move(target)), fsType(std::move(fsType)), readOnly(readOnly),
          options(std::move(options)), device(std::move(device))
    {
    }

    std::string source; // "/dev/sdb1", "server:/export", "tmpfs", "overlay"
    std::string target; // the mount point
    std::string fsType;
    bool readOnly = false;
    std::string options; // the file system's own: an overlay's "lowerdir=…,upperdir=…"
    std::string device;  // "8:17", the device number, for a source with no node ("/dev/root")
};

// The floppy mount point Debian uses for `letter` (A: /media/floppy0,
// B: /media/floppy1); empty for any other letter.
std::string FloppyMountPoint(char letter);

// The letter's own drive (its floppy mount point) and, for A:, every mount
// of a block device, from a parsed mount table, the swap areas and a sysfs
// tree (normally "/sys"). A disk is the system's when anything behind /,
// /usr, /boot, /home or a swap area lies on it, through overlays, loop
// devices' backing files and device-mapper's devices. Touches nothing but
// `sysfsRoot`.
DriveFacts ListMedia(char letter, const std::vector<MountEntry> &mounts, const std::vector<std::string> &swaps,
                     const std::string &sysfsRoot);

// The current mount table, read through libmount. Device sources are given
// by their real node (/dev/mapper/x becomes /dev/dm-0). Null with `error`
// set when it cannot be read.
std::optional<std::vector<MountEntry>> ReadMountTable(std::string *error = nullptr);

// The swap areas in use (devices by their real node, and files), from a
// table laid out as /proc/swaps.
std::vector<std::string> ReadSwaps(const std::string &table = "/proc/swaps");

} // namespace platform
