#include "Drive.h"

#include "RemovableDrive.h"

#include <cctype>
#include <cstring>

namespace platform {

DriveResult DriveFolder(const char *drive, std::string *folder)
{
    if (drive == nullptr || std::strlen(drive) != 2 || drive[1] != ':'
        || !std::isalpha(static_cast<unsigned char>(drive[0])))
        return DriveResult::BadDrive;
    const std::optional<std::string> found = FindDriveFolder(drive[0]);
    if (!found)
        return DriveResult::Unavailable;
    *folder = *found;
    if (folder->back() != '/')
        *folder += '/';
    return DriveResult::Ok;
}

QuietDriveErrors::QuietDriveErrors() = default;
QuietDriveErrors::~QuietDriveErrors() = default;

} // namespace platform
