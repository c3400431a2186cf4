// The copy of an archive kept on a removable drive, and its way back.
#include "Operations.h"

#include "Drive.h"
#include "Platform.h"

#include <cstring>
#include <optional>
#include <vector>

namespace backup {

namespace {

using platform::AtomicFile;
using platform::InputFile;

// The archive's name on the drive: 8.3, so any FAT medium holds it.
constexpr const char *kDriveFileName = "NOLVZIP.ZST";

BackupResult DriveFile(const char *drive, platform::DriveUse use, std::string *path)
{
    switch (platform::DriveFolder(drive, use, path)) {
    case platform::DriveResult::Ok:
        *path += kDriveFileName;
        return BACKUP_OK;
    case platform::DriveResult::BadDrive:
        return BACKUP_BAD_ARGUMENT;
    case platform::DriveResult::Unavailable:
        break;
    }
    return BACKUP_DRIVE_UNAVAILABLE;
}

BackupResult CopyAll(InputFile &from, AtomicFile &to)
{
    switch (to.CopyFrom(from)) {
    case AtomicFile::CopyResult::Done:
        return BACKUP_OK;
    case AtomicFile::CopyResult::ReadFailed:
        return BACKUP_SOURCE_UNREADABLE;
    case AtomicFile::CopyResult::WriteFailed:
        break;
    }
    return BACKUP_WRITE_FAILED;
}

// Compares what the medium holds with the local file, read afresh.
BackupResult VerifyOnMedium(const std::string &file, AtomicFile &written)
{
    InputFile local;
    if (const BackupResult rc = OpenInput(local, file); rc != BACKUP_OK)
        return rc;
    std::vector<char> a(kChunk);
    std::vector<char> b(kChunk);
    for (uint64_t at = 0;;) {
        const int64_t na = local.Read(a.data(), a.size());
        const int64_t nb = written.ReadBack(b.data(), b.size(), at);
        if (na < 0)
            return BACKUP_SOURCE_UNREADABLE;
        if (nb < 0)
            return BACKUP_WRITE_FAILED;
        if (na != nb || std::memcmp(a.data(), b.data(), static_cast<size_t>(na)) != 0)
            return BACKUP_VERIFY_MISMATCH;
        if (na == 0)
            return BACKUP_OK;
        at += static_cast<uint64_t>(na);
    }
}

// One copy of `file` onto the medium as `onDrive`, checked there before it
// replaces the previous copy. Where the medium lacks room, `room` gets the
// bytes it could take beside what it holds, when that is known: from the
// file system, or from what was written before it filled.
BackupResult CopyOnce(const std::string &file, const std::string &onDrive, uint64_t *size,
                      std::optional<uint64_t> *room)
{
    InputFile in;
    BackupResult rc;
    if ((rc = OpenInput(in, file)) != BACKUP_OK || (rc = CheckOutput(file, in, onDrive)) != BACKUP_OK)
        return rc;
    *size = in.Stamp().size;
    uint64_t free = 0;
    const bool known = platform::FreeSpace(onDrive, &free);
    AtomicFile out(onDrive, 0600);
    if (!out.Ok())
        return BACKUP_WRITE_FAILED;
    if ((rc = Reserve(out, *size)) == BACKUP_NO_ROOM) {
        if (known)
            *room = free;
        return rc;
    }
    if (rc != BACKUP_OK)
        return rc;
    if ((rc = CopyAll(in, out)) == BACKUP_WRITE_FAILED && out.Full()) {
        *room = out.Size();
        return BACKUP_NO_ROOM;
    }
    if (rc != BACKUP_OK || (rc = VerifyOnMedium(file, out)) != BACKUP_OK)
        return rc;
    return Finish(out);
}

// What both drive functions do around their own work: a local name given,
// the drive's own error messages kept quiet for the whole call, and the
// path of the copy on the drive's medium.
template <typename Work>
BackupResult WithDriveFile(const char *file, const char *drive, platform::DriveUse use, Work work)
{
    if (Empty(file))
        return BACKUP_BAD_ARGUMENT;
    const platform::QuietDriveErrors quiet;
    std::string onDrive;
    if (const BackupResult rc = DriveFile(drive, use, &onDrive); rc != BACKUP_OK)
        return rc;
    return work(std::string(file), onDrive);
}

} // namespace

BackupResult DiskToFloppyImpl(const char *file, const char *drive)
{
    // A read-only medium is refused when the drive is found, before anything is written.
    return WithDriveFile(file, drive, platform::DriveUse::Write, [](const std::string &local, const std::string &onDrive) {
        uint64_t size = 0;
        std::optional<uint64_t> room;
        const BackupResult rc = CopyOnce(local, onDrive, &size, &room);
        if (rc != BACKUP_NO_ROOM || !room)
            return rc;
        // A small medium never holds two copies: where the new one fits only in
        // the old one's place, the old one goes first. The local file stays, so
        // a good copy is still somewhere if this one then fails.
        const uint64_t old = platform::SpaceTaken(onDrive);
        if (old == 0 || *room + old < size)
            return rc;
        if (!platform::RemoveFile(onDrive))
            return BACKUP_WRITE_FAILED;
        return CopyOnce(local, onDrive, &size, &room);
    });
}

BackupResult FloppyToDiskImpl(const char *file, const char *drive)
{
    return WithDriveFile(file, drive, platform::DriveUse::Read, [](const std::string &local, const std::string &onDrive) {
        // Only a regular file on the medium itself: a link there could lead to
        // any file of the machine.
        InputFile in;
        BackupResult rc;
        if ((rc = OpenInput(in, onDrive, platform::Links::Refuse)) != BACKUP_OK || (rc = CheckOutput(onDrive, in, local)) != BACKUP_OK)
            return rc;
        AtomicFile out(local, 0600);
        if (!out.Ok())
            return BACKUP_WRITE_FAILED;
        if ((rc = Reserve(out, in.Stamp().size)) != BACKUP_OK || (rc = CopyAll(in, out)) != BACKUP_OK)
            return rc;
        return Finish(out);
    });
}

} // namespace backup
