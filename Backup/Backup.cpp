// The archive library: one file compressed into a single zstd stream, and the
// copy of that archive kept on a removable drive.
//
// Every output goes through platform::AtomicFile, so a failure at any point
// leaves what stood at the output path as it was, and a crash leaves nothing
// that blocks the next call.
#include "Backup.h"

#include "Drive.h"
#include "File.h"
#include "Proof.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::AtomicFile;
using platform::InputFile;
using platform::OpenResult;

constexpr size_t kChunk = 1 << 20;

// A source that changes while it is read is read again after a pause; a
// database that is written without a break gets no archive at all.
constexpr int kAttempts = 4;
constexpr std::chrono::milliseconds kFirstPause{100};

// The archive's name on the drive: 8.3, so any FAT medium holds it.
constexpr const char *kDriveFileName = "NOLVZIP.ZST";

bool Empty(const char *path)
{
    return path == nullptr || *path == '\0';
}

BackupResult OpenInput(InputFile &in, const std::string &path, bool followLinks = true, bool denyWriters = false)
{
    switch (in.Open(path, followLinks, denyWriters)) {
    case OpenResult::Ok:
        return BACKUP_OK;
    case OpenResult::Locked:
        return BACKUP_SOURCE_LOCKED;
    case OpenResult::Missing:
    case OpenResult::NotRegular:
        break;
    }
    return BACKUP_SOURCE_UNREADABLE;
}

// Refuses an output that is the input itself, and an existing output that
// is not a regular file: replacing it would remove a device or a folder's
// meaning, never what the caller wants.
BackupResult CheckOutput(const std::string &input, const InputFile &in, const std::string &output)
{
    if (input == output || in.IsSameFile(output))
        return BACKUP_SAME_FILE;
    return platform::KindOf(output) == platform::PathKind::Other ? BACKUP_BAD_ARGUMENT : BACKUP_OK;
}

BackupResult Reserve(AtomicFile &out, uint64_t size)
{
    switch (out.Reserve(size)) {
    case AtomicFile::ReserveResult::Ok:
        return BACKUP_OK;
    case AtomicFile::ReserveResult::NoRoom:
        return BACKUP_NO_ROOM;
    case AtomicFile::ReserveResult::Failed:
        break;
    }
    return BACKUP_WRITE_FAILED;
}

BackupResult Finish(AtomicFile &out)
{
    return out.Commit() ? BACKUP_OK : BACKUP_WRITE_FAILED;
}

// One attempt at an archive of the file as it was at one moment: a clone
// where the file system makes one, else the file itself, read twice with
// the same content, or read while no other program could write it.
BackupResult ZipOnce(const std::string &file, const std::string &archive, const backup::Tuning &tuning)
{
    InputFile source;
    if (const BackupResult rc = OpenInput(source, file, true, true); rc != BACKUP_OK)
        return rc;
    if (const BackupResult rc = CheckOutput(file, source, archive); rc != BACKUP_OK)
        return rc;

    InputFile clone = source.Clone();
    InputFile &reader = clone.IsOpen() ? clone : source;
    const bool frozen = clone.IsOpen() || source.WritersDenied();
    const uint64_t size = reader.Stamp().size;

    AtomicFile out(archive, source.Permissions() & 0600);
    if (!out.Ok())
        return BACKUP_WRITE_FAILED;
    std::vector<backup::Digest> digests;
    if (const BackupResult rc = backup::CompressFrames(reader, size, out, tuning, &digests); rc != BACKUP_OK)
        return rc;
    if (!frozen)
        if (const BackupResult rc = backup::SourceUnchanged(reader, size, tuning, digests); rc != BACKUP_OK)
            return rc;
    if (const BackupResult rc = backup::ArchiveMatches(out, digests, tuning); rc != BACKUP_OK)
        return rc;
    return Finish(out);
}

BackupResult ZipImpl(const char *file, const char *archive, const backup::Tuning &tuning = {})
{
    if (Empty(file) || Empty(archive))
        return BACKUP_BAD_ARGUMENT;
    auto pause = kFirstPause;
    for (int attempt = 1;; ++attempt) {
        const BackupResult rc = ZipOnce(file, archive, tuning);
        if (rc != BACKUP_SOURCE_CHANGED || attempt == kAttempts)
            return rc;
        std::this_thread::sleep_for(pause);
        pause *= 3;
    }
}

BackupResult UnZipImpl(const char *archive, const char *target, const backup::Tuning &tuning = {})
{
    if (Empty(archive) || Empty(target))
        return BACKUP_BAD_ARGUMENT;
    InputFile in;
    if (const BackupResult rc = OpenInput(in, archive); rc != BACKUP_OK)
        return rc;
    if (const BackupResult rc = CheckOutput(archive, in, target); rc != BACKUP_OK)
        return rc;

    // The restored file is a database: a file it replaces keeps its owner,
    // group and mode, so its server can still open it; a new one is owner-only.
    AtomicFile out(target, 0600, true);
    if (!out.Ok())
        return BACKUP_WRITE_FAILED;

    if (const BackupResult rc = backup::RestoreArchive(in, out, tuning); rc != BACKUP_OK)
        return rc;
    return Finish(out);
}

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

// Nothing may escape into a caller that is not C++.
template <typename F>
int32_t Guarded(F body) noexcept
{
    try {
        return body();
    } catch (...) {
        return BACKUP_INTERNAL_ERROR;
    }
}

} // namespace

extern "C" {

int32_t Zip(const char *file, const char *archive)
{
    return Guarded([&] { return ZipImpl(file, archive); });
}

int32_t UnZip(const char *archive, const char *target)
{
    return Guarded([&] { return UnZipImpl(archive, target); });
}

int32_t DiskToFloppy(const char *file, const char *drive)
{
    return Guarded([&] { return DiskToFloppyImpl(file, drive); });
}

int32_t FloppyToDisk(const char *file, const char *drive)
{
    return Guarded([&] { return FloppyToDiskImpl(file, drive); });
}
}
