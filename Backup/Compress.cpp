// Zip: one file compressed into a single zstd stream, taken from the file
// as it was at one moment even while a program writes it.
#include "Operations.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace backup {

namespace {

using platform::AtomicFile;
using platform::InputFile;

// On database pages (bench/run) level 3 keeps pace with `zstd -3 -T0` and
// comes within 2% of zip -6's size; level 1 is 15% faster but 7% larger.
constexpr int kLevel = 3;
// Each worker holds a job's input and output, so the workers are capped to
// keep peak memory under 64 MiB on machines with many cores.
constexpr int kMaxWorkers = 4;
constexpr int kJobSize = 4 << 20;

// A source that changes while it is read is read again after a pause; a
// database that is written without a break gets no archive at all.
constexpr int kAttempts = 4;
constexpr std::chrono::milliseconds kFirstPause{100};
// File times tick coarsely: a write this soon after the last one may leave
// the times as they were, so a source this fresh is let settle first.
constexpr std::chrono::milliseconds kSettle{50};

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

} // namespace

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

} // namespace backup
