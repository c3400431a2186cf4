// Where a drive letter's medium is reached.
#pragma once

#include <string>

namespace platform {

enum class DriveResult { Ok, BadDrive, Unavailable };

// Whether the drive is wanted for reading its files or for writing one.
enum class DriveUse { Read, Write };

// The folder standing for `drive` ("a:" or "A:", any letter), ending in a
// separator. Drive X is the folder named by the environment variable
// BACKUP_DRIVE_X when it is set; otherwise the system's own drive X when it
// holds a medium (on Windows X:\; on Linux A: is /media/floppy0, B:
// /media/floppy1); otherwise, for A:, the one removable medium mounted
// (DriveRule.h). A read-only one is Unavailable for writing.
DriveResult DriveFolder(const char *drive, DriveUse use, std::string *folder);

// While one lives, a drive without a medium gives an error to the calling
// thread at once instead of a box of the system's own asking for a disk
// (Windows); nothing to do elsewhere.
class QuietDriveErrors {
public:
    QuietDriveErrors();
    ~QuietDriveErrors();
    QuietDriveErrors(const QuietDriveErrors &) = delete;
    QuietDriveErrors &operator=(const QuietDriveErrors &) = delete;

private:
    [[maybe_unused]] unsigned previous_ = 0; // the thread's error mode before, where there is one
};

} // namespace platform
