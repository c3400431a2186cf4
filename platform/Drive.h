// Where a drive letter's medium is reached.
#pragma once

#include <string>

namespace platform {

enum class DriveResult { Ok, BadDrive, Unavailable };

// The folder standing for `drive` ("a:" or "A:", any letter), ending in a
// separator. Drive X is the folder named by the environment variable
// BACKUP_DRIVE_X when it is set; otherwise the system's own place for that
// drive, which must hold a medium (on Linux: the medium mounted at
// /media/floppy0, else for A: the one writable removable medium mounted).
DriveResult DriveFolder(const char *drive, std::string *folder);

} // namespace platform
