/*
 * Checks a drive name made of a letter and a colon, and maps it to the folder ChooseDrive picks.
 */
#include "Drive.h"

#include "DriveRule.h"

#include <cctype>
#include <cstring>

namespace platform {

DriveResult DriveFolder(const char *drive, DriveUse use, std::string *folder)
{
    if (drive == nullptr || std::strlen(drive) != 2 || drive[1] != ':'
        || !std::isalpha(static_cast<unsigned char>(drive[0])))
        return DriveResult::BadDrive;
    // Case is ignored: "a:" and "A:" both become 'A'.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
    const DriveChoice choice = ChooseDrive(letter, use, SystemDriveFacts(letter));
    if (!choice.folder)
        return DriveResult::Unavailable;
    *folder = *choice.folder;
    return DriveResult::Ok;
}

} // namespace platform
