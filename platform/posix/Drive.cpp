#include "Drive.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace platform {

namespace {

bool IsFolder(const std::string &path, struct stat *st)
{
    return ::stat(path.c_str(), st) == 0 && S_ISDIR(st->st_mode);
}

std::string WithSeparator(std::string folder)
{
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

DriveResult DriveFolder(const char *drive, std::string *folder)
{
    if (drive == nullptr || std::strlen(drive) != 2 || drive[1] != ':'
        || !std::isalpha(static_cast<unsigned char>(drive[0])))
        return DriveResult::BadDrive;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
    const std::string variable = std::string("BACKUP_DRIVE_") + letter;
    struct stat st {};
    if (const char *configured = std::getenv(variable.c_str()); configured && *configured) {
        if (!IsFolder(configured, &st))
            return DriveResult::Unavailable;
        *folder = WithSeparator(configured);
        return DriveResult::Ok;
    }
    if (letter != 'A' && letter != 'B')
        return DriveResult::Unavailable;
    const std::string mountPoint = letter == 'A' ? "/media/floppy0" : "/media/floppy1";
    // With no medium the mount point is a plain folder on the system disk;
    // writing there would look like a backup and fill the wrong disk.
    struct stat parent {};
    if (!IsFolder(mountPoint, &st) || ::stat((mountPoint + "/..").c_str(), &parent) != 0
        || st.st_dev == parent.st_dev)
        return DriveResult::Unavailable;
    *folder = WithSeparator(mountPoint);
    return DriveResult::Ok;
}

} // namespace platform
