// The copy of an archive kept on a removable drive, and its way back.
#include "Operations.h"

#include "Drive.h"

#include <cstring>
#include <vector>

namespace backup {

namespace {

using platform::AtomicFile;
using platform::InputFile;

// The archive's name on the drive: 8.3, so any FAT medium holds it.
constexpr const char *kDriveFileName = "NOLVZIP.ZST";

BackupResult DriveFile(const char *drive, std::string *path)
{
    switch (platform::DriveFolder(drive, path)) {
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

} // namespace

BackupResult DiskToFloppyImpl(const char *file, const char *drive)
{
    if (Empty(file))
        return BACKUP_BAD_ARGUMENT;
    const platform::QuietDriveErrors quiet;
    std::string onDrive;
    BackupResult rc = DriveFile(drive, &onDrive);
    if (rc != BACKUP_OK)
        return rc;
    InputFile in;
    if ((rc = OpenInput(in, file)) != BACKUP_OK || (rc = CheckOutput(file, in, onDrive)) != BACKUP_OK)
        return rc;

    AtomicFile out(onDrive, 0600);
    if (!out.Ok())
        return BACKUP_WRITE_FAILED;
    if ((rc = Reserve(out, in.Stamp().size)) != BACKUP_OK || (rc = CopyAll(in, out)) != BACKUP_OK
        || (rc = VerifyOnMedium(file, out)) != BACKUP_OK)
        return rc;
    return Finish(out);
}

BackupResult FloppyToDiskImpl(const char *file, const char *drive)
{
    if (Empty(file))
        return BACKUP_BAD_ARGUMENT;
    const platform::QuietDriveErrors quiet;
    std::string onDrive;
    BackupResult rc = DriveFile(drive, &onDrive);
    if (rc != BACKUP_OK)
        return rc;
    // Only a regular file on the medium itself: a link there could lead to
    // any file of the machine.
    InputFile in;
    if ((rc = OpenInput(in, onDrive, false)) != BACKUP_OK || (rc = CheckOutput(onDrive, in, file)) != BACKUP_OK)
        return rc;

    AtomicFile out(file, 0600);
    if (!out.Ok())
        return BACKUP_WRITE_FAILED;
    if ((rc = Reserve(out, in.Stamp().size)) != BACKUP_OK || (rc = CopyAll(in, out)) != BACKUP_OK)
        return rc;
    return Finish(out);
}

} // namespace backup
