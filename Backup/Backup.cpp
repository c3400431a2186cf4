// The archive library: one file compressed into a single zstd stream, and the
// copy of that archive kept on a removable drive.
//
// Every output goes through platform::AtomicFile, so a failure at any point
// leaves what stood at the output path as it was, and a crash leaves nothing
// that blocks the next call.
#include "Backup.h"

#include "Drive.h"
#include "File.h"

#include <zstd.h>
#include <zstd_errors.h>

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

// On database pages (bench/run) level 3 keeps pace with `zstd -3 -T0` and
// comes within 2% of zip -6's size; level 1 is 15% faster but 7% larger.
constexpr int kLevel = 3;
// Each worker holds a job's input and output, so the workers are capped to
// keep peak memory under 64 MiB on machines with many cores.
constexpr int kMaxWorkers = 4;
constexpr int kJobSize = 4 << 20;
constexpr size_t kChunk = 1 << 20;

// A source that changes while it is read is read again after a pause; a
// database that is written without a break gets no archive at all.
constexpr int kAttempts = 4;
constexpr std::chrono::milliseconds kFirstPause{100};
// File times tick coarsely: a write this soon after the last one may leave
// the times as they were, so a source this fresh is let settle first.
constexpr std::chrono::milliseconds kSettle{50};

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

int Workers()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(cores), 1, kMaxWorkers);
}

// Compresses exactly `size` bytes of `in` into `out`. The file must end
// there: one that grew or shrank meanwhile gives BACKUP_SOURCE_CHANGED.
BackupResult Compress(InputFile &in, uint64_t size, AtomicFile &out)
{
    std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
    if (!cctx)
        return BACKUP_INTERNAL_ERROR;
    ZSTD_CCtx *c = cctx.get();
    ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, kLevel);
    ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 1);
    // A library without threads refuses this and compresses on one core.
    if (!ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_nbWorkers, Workers())))
        ZSTD_CCtx_setParameter(c, ZSTD_c_jobSize, kJobSize);
    if (ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(c, size)))
        return BACKUP_INTERNAL_ERROR;

    std::vector<char> inBuf(kChunk);
    std::vector<char> outBuf(ZSTD_CStreamOutSize());
    uint64_t left = size;
    for (;;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, inBuf.size()));
        const int64_t n = in.Read(inBuf.data(), want);
        if (n < 0)
            return BACKUP_SOURCE_UNREADABLE;
        if (static_cast<size_t>(n) < want)
            return BACKUP_SOURCE_CHANGED;
        left -= static_cast<uint64_t>(n);
        const bool last = left == 0;
        if (last) {
            char extra;
            const int64_t more = in.Read(&extra, 1);
            if (more < 0)
                return BACKUP_SOURCE_UNREADABLE;
            if (more > 0)
                return BACKUP_SOURCE_CHANGED;
        }
        ZSTD_inBuffer input{inBuf.data(), static_cast<size_t>(n), 0};
        bool done = false;
        while (!done) {
            ZSTD_outBuffer output{outBuf.data(), outBuf.size(), 0};
            const size_t rest = ZSTD_compressStream2(c, &output, &input, last ? ZSTD_e_end : ZSTD_e_continue);
            if (ZSTD_isError(rest))
                return ZSTD_getErrorCode(rest) == ZSTD_error_srcSize_wrong ? BACKUP_SOURCE_CHANGED
                                                                           : BACKUP_INTERNAL_ERROR;
            if (!out.Write(outBuf.data(), output.pos))
                return BACKUP_WRITE_FAILED;
            done = last ? rest == 0 : input.pos == input.size;
        }
        if (last)
            return BACKUP_OK;
    }
}

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One attempt at an archive of the file as it was at one moment: a clone
// where the file system makes one, else the file itself, checked unchanged
// from before the first byte read to after the last.
BackupResult ZipOnce(const std::string &file, const std::string &archive)
{
    InputFile source;
    if (const BackupResult rc = OpenInput(source, file, true, true); rc != BACKUP_OK)
        return rc;
    if (const BackupResult rc = CheckOutput(file, source, archive); rc != BACKUP_OK)
        return rc;

    InputFile clone = source.Clone();
    InputFile &reader = clone.IsOpen() ? clone : source;
    platform::FileStamp before = source.Stamp();
    if (!clone.IsOpen() && NowNs() - before.modified < std::chrono::nanoseconds(kSettle).count()) {
        std::this_thread::sleep_for(kSettle);
        before = source.Stamp();
    }
    const uint64_t size = reader.Stamp().size;

    AtomicFile out(archive, source.Permissions() & 0600);
    if (!out.Ok())
        return BACKUP_WRITE_FAILED;
    if (const BackupResult rc = Compress(reader, size, out); rc != BACKUP_OK)
        return rc;
    if (!clone.IsOpen() && (source.Stamp() != before || before.size != size))
        return BACKUP_SOURCE_CHANGED;
    return Finish(out);
}

BackupResult ZipImpl(const char *file, const char *archive)
{
    if (Empty(file) || Empty(archive))
        return BACKUP_BAD_ARGUMENT;
    auto pause = kFirstPause;
    for (int attempt = 1;; ++attempt) {
        const BackupResult rc = ZipOnce(file, archive);
        if (rc != BACKUP_SOURCE_CHANGED || attempt == kAttempts)
            return rc;
        std::this_thread::sleep_for(pause);
        pause *= 3;
    }
}

// The content size the archive's first frame declares, if it does.
bool DeclaredSize(const std::vector<char> &head, size_t size, uint64_t *declared)
{
    const unsigned long long n = ZSTD_getFrameContentSize(head.data(), size);
    if (n == ZSTD_CONTENTSIZE_UNKNOWN || n == ZSTD_CONTENTSIZE_ERROR)
        return false;
    *declared = n;
    return true;
}

BackupResult UnZipImpl(const char *archive, const char *target)
{
    if (Empty(archive) || Empty(target))
        return BACKUP_BAD_ARGUMENT;
    InputFile in;
    if (const BackupResult rc = OpenInput(in, archive); rc != BACKUP_OK)
        return rc;
    if (const BackupResult rc = CheckOutput(archive, in, target); rc != BACKUP_OK)
        return rc;

    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> dctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!dctx)
        return BACKUP_INTERNAL_ERROR;

    // The restored file is a database: a file it replaces keeps its owner,
    // group and mode, so its server can still open it; a new one is owner-only.
    AtomicFile out(target, 0600, true);
    if (!out.Ok())
        return BACKUP_WRITE_FAILED;

    std::vector<char> inBuf(ZSTD_DStreamInSize());
    std::vector<char> outBuf(ZSTD_DStreamOutSize());
    int64_t n = in.Read(inBuf.data(), inBuf.size());
    if (n < 0)
        return BACKUP_SOURCE_UNREADABLE;
    // A file that cannot fit is refused before a byte of it is written.
    if (uint64_t declared = 0; DeclaredSize(inBuf, static_cast<size_t>(n), &declared))
        if (const BackupResult rc = Reserve(out, declared); rc != BACKUP_OK)
            return rc;

    bool readSomething = false;
    // Zero once the last frame has ended; an archive may end only there.
    size_t pending = 1;
    for (; n > 0; n = in.Read(inBuf.data(), inBuf.size())) {
        readSomething = true;
        ZSTD_inBuffer input{inBuf.data(), static_cast<size_t>(n), 0};
        ZSTD_outBuffer output{outBuf.data(), outBuf.size(), 0};
        // A full output buffer may mean more is waiting even with no input left.
        while (input.pos < input.size || output.pos == output.size) {
            output.pos = 0;
            const size_t consumed = input.pos;
            const size_t rc = ZSTD_decompressStream(dctx.get(), &output, &input);
            if (ZSTD_isError(rc))
                return ZSTD_getErrorCode(rc) == ZSTD_error_memory_allocation ? BACKUP_INTERNAL_ERROR
                                                                             : BACKUP_DAMAGED_ARCHIVE;
            if (!out.Write(outBuf.data(), output.pos))
                return BACKUP_WRITE_FAILED;
            // A call that did nothing, after a frame filled the buffer exactly,
            // reports the next frame's header as pending: it is not a cut.
            if (input.pos != consumed || output.pos != 0)
                pending = rc;
        }
    }
    if (n < 0)
        return BACKUP_SOURCE_UNREADABLE;
    if (!readSomething || pending != 0)
        return BACKUP_DAMAGED_ARCHIVE;
    return Finish(out);
}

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

BackupResult DiskToFloppyImpl(const char *file, const char *drive)
{
    if (Empty(file))
        return BACKUP_BAD_ARGUMENT;
    const platform::QuietDriveErrors quiet;
    std::string onDrive;
    // A read-only medium is refused here, before anything is written.
    BackupResult rc = DriveFile(drive, platform::DriveUse::Write, &onDrive);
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
    BackupResult rc = DriveFile(drive, platform::DriveUse::Read, &onDrive);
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
