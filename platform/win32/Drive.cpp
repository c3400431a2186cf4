#include <windows.h>

#include "Drive.h"

#include "Text.h"

#include <cctype>
#include <cstring>

namespace platform {

namespace {

bool IsFolder(const std::string &path)
{
    std::wstring wide;
    if (!win32::Widen(path, &wide))
        return false;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether the drive whose root is `root` ("A:\") exists and holds a medium.
bool HasMedium(const std::string &root)
{
    std::wstring wide;
    if (!win32::Widen(root, &wide))
        return false;
    const UINT type = ::GetDriveTypeW(wide.c_str());
    if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR)
        return false;
    // An empty floppy or card reader fails here, at once, under QuietDriveErrors.
    return ::GetVolumeInformationW(wide.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
}

} // namespace

DriveResult DriveFolder(const char *drive, std::string *folder)
{
    if (drive == nullptr || std::strlen(drive) != 2 || drive[1] != ':'
        || !std::isalpha(static_cast<unsigned char>(drive[0])))
        return DriveResult::BadDrive;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
    const std::wstring variable = L"BACKUP_DRIVE_" + std::wstring(1, static_cast<wchar_t>(letter));
    std::string found;
    if (win32::Environment(variable.c_str(), &found)) {
        if (!IsFolder(found))
            return DriveResult::Unavailable;
    } else {
        found = std::string(1, letter) + ":\\";
        const QuietDriveErrors quiet;
        if (!HasMedium(found))
            return DriveResult::Unavailable;
    }
    if (found.back() != '\\' && found.back() != '/')
        found += '\\';
    *folder = found;
    return DriveResult::Ok;
}

QuietDriveErrors::QuietDriveErrors()
{
    DWORD previous = 0;
    if (::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous))
        previous_ = previous;
}

QuietDriveErrors::~QuietDriveErrors()
{
    ::SetThreadErrorMode(previous_, nullptr);
}

} // namespace platform
