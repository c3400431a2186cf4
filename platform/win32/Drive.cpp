#include <windows.h>
#include <winioctl.h>

#include "Drive.h"
#include "DriveRule.h"

#include "Text.h"

#include <cstddef>
#include <set>

namespace platform {

namespace {

// The device of a drive letter, opened for asking questions only: that
// needs no rights and reads nothing from the medium.
class Volume {
public:
    explicit Volume(wchar_t letter)
    {
        const wchar_t path[] = {L'\\', L'\\', L'.', L'\\', letter, L':', L'\0'};
        handle_ = ::CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    ~Volume()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_); // opened to ask only
    }
    Volume(const Volume &) = delete;
    Volume &operator=(const Volume &) = delete;

    // False where the device could not be opened or answer: every question
    // here has an answer for "unknown".
    template <typename In, typename Out>
    bool Ask(DWORD code, const In *in, Out *out, DWORD minimum) const
    {
        DWORD got = 0;
        return handle_ != INVALID_HANDLE_VALUE
               && ::DeviceIoControl(handle_, code, const_cast<In *>(in), in ? sizeof *in : 0, out, sizeof *out, &got, nullptr)
               && got >= minimum;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The volume a drive's root is, so one reached by two letters counts once;
// where the system cannot say, the root itself, which counts the drive once
// per letter.
std::string VolumeOf(const std::wstring &root)
{
    wchar_t name[64];
    std::string text;
    if (::GetVolumeNameForVolumeMountPointW(root.c_str(), name, 64) && win32::AnsiFromWide(name, &text))
        return text;
    return win32::AnsiFromWide(root, &text) ? text : std::string();
}

// The bus of the disk behind a drive, where the system can tell it.
DriveMedium::Bus BusOf(const Volume &volume)
{
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    STORAGE_DEVICE_DESCRIPTOR descriptor{};
    if (!volume.Ask(IOCTL_STORAGE_QUERY_PROPERTY, &query, &descriptor,
                    offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) + sizeof descriptor.BusType))
        return DriveMedium::Bus::Unknown;
    switch (descriptor.BusType) {
    case BusTypeUsb:
        return DriveMedium::Bus::Usb;
    case BusTypeSd:
        return DriveMedium::Bus::Sd;
    default:
        // eMMC (BusTypeMmc) is soldered in, as the system's own disks are.
        return DriveMedium::Bus::Other;
    }
}

// The disks of the machine a drive's volume lies on ("disk 0": its
// physical drive numbers) or, where the system cannot say (a floppy), the
// volume itself.
std::set<std::string> DisksOf(const Volume &volume, const std::wstring &root)
{
    struct {
        VOLUME_DISK_EXTENTS head;
        DISK_EXTENT more[7];
    } extents{};
    std::set<std::string> disks;
    if (volume.Ask(IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, static_cast<const int *>(nullptr), &extents,
                   sizeof extents.head))
        for (DWORD i = 0; i < extents.head.NumberOfDiskExtents && i < 8; ++i)
            disks.insert("disk " + std::to_string(extents.head.Extents[i].DiskNumber));
    if (disks.empty())
        disks.insert(VolumeOf(root));
    return disks;
}

DriveMedium Describe(wchar_t letter, bool own, const std::set<std::string> &system)
{
    const std::wstring root = {letter, L':', L'\\'};
    DriveMedium d;
    win32::AnsiFromWide(root, &d.folder); // "X:\" is ASCII, in every code page
    d.identity = d.folder;
    switch (::GetDriveTypeW(root.c_str())) {
    case DRIVE_REMOVABLE:
        d.kind = DriveMedium::Kind::Removable;
        break;
    case DRIVE_FIXED:
        d.kind = DriveMedium::Kind::Fixed;
        d.bus = BusOf(Volume(letter));
        // An inner disk is never a medium; asking it for its volume costs,
        // and Wine warns for its root drive.
        if (!own && d.bus != DriveMedium::Bus::Usb && d.bus != DriveMedium::Bus::Sd)
            return d;
        break;
    case DRIVE_CDROM:
        // Never asked for its medium: that would spin a disc up for nothing.
        d.kind = DriveMedium::Kind::Optical;
        return d;
    case DRIVE_REMOTE:
    case DRIVE_RAMDISK:
        d.kind = DriveMedium::Kind::Other;
        // A network drive may keep the caller waiting: asked only when it is the letter itself.
        if (!own)
            return d;
        break;
    default:
        return d; // no such drive
    }
    DWORD flags = 0;
    // An empty drive fails here, at once, under QuietDriveErrors; any other
    // failure leaves no medium to use either.
    d.hasMedium = ::GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) != 0;
    d.readOnly = d.hasMedium && (flags & FILE_READ_ONLY_VOLUME);
    if (d.hasMedium) {
        d.identity = VolumeOf(root);
        for (const std::string &disk : DisksOf(Volume(letter), root))
            d.systemDisk = d.systemDisk || system.count(disk) != 0;
    }
    return d;
}

// The disks Windows itself runs from.
std::set<std::string> SystemDisks()
{
    wchar_t windows[MAX_PATH];
    const UINT n = ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
    // Unknown, none; kept so: the candidates are removable, USB or SD media,
    // which Windows almost never runs from, and refusing them all would
    // leave drive A: unusable.
    if (n < 3 || n >= MAX_PATH || windows[1] != L':')
        return {};
    return DisksOf(Volume(windows[0]), {windows[0], L':', L'\\'});
}

DriveMedium Folder(const std::string &path)
{
    DriveMedium d;
    d.folder = path;
    if (d.folder.back() != '\\' && d.folder.back() != '/')
        d.folder += '\\';
    d.identity = d.folder;
    std::wstring wide;
    // A folder the code page cannot name holds no medium this process can use.
    if (!win32::WideFromAnsi(path, &wide))
        return d;
    // A folder that cannot be looked at holds no medium this process can use.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    d.hasMedium = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    wchar_t volume[MAX_PATH];
    DWORD flags = 0;
    // A volume that does not say it is read-only is written to, and the
    // writes say so if it is.
    d.readOnly = d.hasMedium && ::GetVolumePathNameW(wide.c_str(), volume, MAX_PATH)
                 && ::GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)
                 && (flags & FILE_READ_ONLY_VOLUME);
    return d;
}

} // namespace

DriveFacts SystemDriveFacts(char letter)
{
    const QuietDriveErrors quiet;
    const std::wstring variable = L"BACKUP_DRIVE_" + std::wstring(1, static_cast<wchar_t>(letter));
    if (std::string found; win32::Environment(variable.c_str(), &found))
        return DriveFacts{Folder(found), std::nullopt, {}};

    DriveFacts facts;
    const std::set<std::string> systemDisks = SystemDisks();
    const wchar_t own = static_cast<wchar_t>(letter);
    facts.own = Describe(own, true, systemDisks);
    if (letter != 'A')
        return facts;
    facts.media.push_back(*facts.own);
    // 0 on failure: no other drive, so no medium to use.
    const DWORD present = ::GetLogicalDrives();
    for (wchar_t l = L'A'; l <= L'Z'; ++l)
        if (l != own && (present & (1u << (l - L'A'))))
            facts.media.push_back(Describe(l, false, systemDisks));
    return facts;
}

QuietDriveErrors::QuietDriveErrors()
{
    DWORD previous = 0;
    // Without it the system may ask the user about an empty drive: slower, not wrong.
    if (::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous))
        previous_ = previous;
}

QuietDriveErrors::~QuietDriveErrors()
{
    ::SetThreadErrorMode(previous_, nullptr); // the mode the thread had, set back as it was taken
}

} // namespace platform
