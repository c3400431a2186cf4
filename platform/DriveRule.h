// Which medium a drive letter stands for: one rule for every system. A
// system only tells what it has (DriveFacts); the rule decides.
#pragma once

#include "Drive.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

// What a system tells of one drive, or of one mounted medium.
struct DriveMedium {
    enum class Kind {
        Removable, // the system says its media come and go: sticks, SD cards, floppies
        Fixed,     // a disk, wherever it is plugged
        Optical,   // CD, DVD, Blu-ray
        Other,     // network shares, RAM disks, anything else
    };
    enum class Bus { Unknown, Usb, Sd, Other };

    std::string folder;   // where its files are reached, ending in the system's separator
    std::string identity; // the same medium reached through two folders has one identity
    Kind kind = Kind::Other;
    Bus bus = Bus::Unknown;
    bool hasMedium = false;  // a drive with nothing in it still exists
    bool readOnly = false;
    bool systemDisk = false; // holds part of what the system runs from
};

struct DriveFacts {
    // BACKUP_DRIVE_<LETTER> when it is set; hasMedium tells whether it is a folder.
    std::optional<DriveMedium> variable;
    // The system's own place for the letter (A:\, /media/floppy0), when it has one.
    std::optional<DriveMedium> own;
    // Every drive or mounted medium of the machine, for A: only.
    std::vector<DriveMedium> media;
};

struct DriveChoice {
    enum class Why {
        Variable,     // the folder the user named
        OwnDrive,     // the letter's own drive, holding a medium
        OneMedium,    // the one hot-plugged medium
        NotAFolder,   // the variable names no folder
        NoMedium,     // nothing to take
        SeveralMedia, // more than one: never a guess between them
        ReadOnly,     // the drive is there but cannot be written
    };
    std::optional<std::string> folder; // set only when it serves the use asked for
    Why why = Why::NoMedium;
};

// Drive `letter` (upper case) for `use`: the variable's folder when it is
// set; else the letter's own drive when it holds a medium; else, for A:
// only, the one removable medium (a stick, an SD card, or a disk on USB or
// an SD slot) that holds a medium. Never an optical drive, never the disk
// the system runs from. A read-only medium counts like any other, and is
// only ever given for reading.
DriveChoice ChooseDrive(char letter, DriveUse use, const DriveFacts &facts);

// What this system has for drive `letter` (upper case).
DriveFacts SystemDriveFacts(char letter);

} // namespace platform
