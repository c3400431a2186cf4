// Where a drive letter's medium is reached.
#pragma once

#include <string>

namespace platform {

enum class DriveResult { Ok, BadDrive, Unavailable };

// The folder standing for `drive` ("a:" or "A:", any letter), ending in a
// separator. Drive X is the folder named by the environment variable
// BACKUP_DRIVE_X when it is set; otherwise the system's own place for that
// drive, which must hold a medium (on Windows: the drive's root, X:\; on
// Linux: the medium mounted at /media/floppy0, else for A: the one writable
// removable medium mounted).
DriveResult DriveFolder(const char *drive, std::string *folder);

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
