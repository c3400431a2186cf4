// Zip: one file compressed into independent zstd frames, taken from the
// file as it was at one moment even while a program writes it, and proven
// before it is put in place.
#include "Operations.h"
#include "Proof.h"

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
// comes within 2 to 3% of zip -6's size; level 1 is faster but up to 6% larger.
constexpr int kLevel = 3;
// Each worker holds a job's input and output, so the workers are capped to
// keep peak memory under 64 MiB on machines with many cores.
constexpr int kMaxWorkers = 4;
constexpr int kJobSize = 4 << 20;

// A source that changes while it is read is read again after a pause; a
// database that is written without a break gets no archive at all.
constexpr int kAttempts = 4;

// One attempt at an archive of the file as it was at one moment: a clone
// where the file system makes one, else the file itself, read twice with
// the same content, or read while no other program could write it.
BackupResult ZipOnce(const std::string &file, const std::string &archive, const Tuning &tuning)
{
    InputFile source;
    if (const BackupResult rc = OpenInput(source, file, platform::Links::Follow, platform::Writers::Denied); rc != BACKUP_OK)
        return rc;
    if (const BackupResult rc = CheckOutput(file, source, archive); rc != BACKUP_OK)
        return rc;

    InputFile clone = source.Clone();
    InputFile &reader = clone.IsOpen() ? clone : source;
    const bool frozen = clone.IsOpen() || source.WritersDenied();
    const uint64_t size = reader.Stamp().size;

    AtomicFile out(archive, source.Permissions() & 0600);
    if (const BackupResult rc = Created(out); rc != BACKUP_OK)
        return rc;
    std::vector<Digest> digests;
    if (const BackupResult rc = CompressFrames(reader, size, out, tuning, &digests); rc != BACKUP_OK)
        return rc;
    // Only the content counts: times that moved while it stayed the same
    // (a write of the same bytes, a touch) are no reason to fail, and writes
    // that move no time at all (through a mapping, within a FAT clock tick)
    // are still seen. The two reads go side by side: the source is mostly
    // in the cache, the archive comes from the disk.
    BackupResult unchanged = BACKUP_OK;
    std::thread reread;
    if (!frozen)
        reread = std::thread([&]() noexcept {
            try {
                unchanged = SourceUnchanged(reader, size, tuning, digests);
            } catch (...) {
                unchanged = BACKUP_INTERNAL_ERROR;
            }
        });
    BackupResult archived = BACKUP_INTERNAL_ERROR;
    try {
        archived = ArchiveMatches(out, digests, tuning);
    } catch (...) {
        if (reread.joinable())
            reread.join();
        throw;
    }
    if (reread.joinable())
        reread.join();
    // A changed source is read again from the start, so it is told first.
    if (unchanged != BACKUP_OK)
        return unchanged;
    if (archived != BACKUP_OK)
        return archived;
    return Finish(out);
}

} // namespace

int Workers(const Tuning &tuning)
{
    if (tuning.workers > 0)
        return tuning.workers;
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(cores), 1, kMaxWorkers);
}

BackupResult CompressFrames(InputFile &in, uint64_t size, AtomicFile &out, const Tuning &tuning,
                            std::vector<Digest> *digests)
{
    std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
    if (!cctx)
        return BACKUP_INTERNAL_ERROR;
    ZSTD_CCtx *c = cctx.get();
    // Each frame must carry its checksum and declare its size.
    if (ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, kLevel))
        || ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1))
        || ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 1)))
        return BACKUP_INTERNAL_ERROR;
    // A library without threads refuses this and compresses on one core.
    if (!ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_nbWorkers, Workers(tuning))))
        // Only the pace of the workers: a refusal leaves zstd's own job size.
        ZSTD_CCtx_setParameter(c, ZSTD_c_jobSize, kJobSize);

    const uint64_t frameSize = std::max<uint64_t>(tuning.frameSize, 1);
    std::vector<char> inBuf(kChunk);
    std::vector<char> outBuf(ZSTD_CStreamOutSize());
    Hasher hasher;
    uint64_t left = size;
    digests->clear();
    do {
        // Each frame is ended on its own and declares its size, so any
        // frame can later be found and decoded without the others.
        uint64_t frameLeft = std::min(left, frameSize);
        if (ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(c, frameLeft)))
            return BACKUP_INTERNAL_ERROR;
        hasher.Reset();
        for (bool frameEnds = false; !frameEnds;) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(frameLeft, inBuf.size()));
            const int64_t n = in.Read(inBuf.data(), want);
            if (n < 0)
                return ResultOf(Step::ReadSource, in.LastFailure());
            if (static_cast<size_t>(n) < want)
                return BACKUP_SOURCE_CHANGED;
            frameLeft -= static_cast<uint64_t>(n);
            left -= static_cast<uint64_t>(n);
            frameEnds = frameLeft == 0;
            if (left == 0) {
                char extra;
                const int64_t more = in.Read(&extra, 1);
                if (more < 0)
                    return ResultOf(Step::ReadSource, in.LastFailure());
                if (more > 0)
                    return BACKUP_SOURCE_CHANGED;
            }
            hasher.Add(inBuf.data(), static_cast<size_t>(n));
            ZSTD_inBuffer input{inBuf.data(), static_cast<size_t>(n), 0};
            for (bool done = false; !done;) {
                ZSTD_outBuffer output{outBuf.data(), outBuf.size(), 0};
                const size_t rest =
                    ZSTD_compressStream2(c, &output, &input, frameEnds ? ZSTD_e_end : ZSTD_e_continue);
                if (ZSTD_isError(rest))
                    return ZSTD_getErrorCode(rest) == ZSTD_error_srcSize_wrong ? BACKUP_SOURCE_CHANGED
                                                                               : BACKUP_INTERNAL_ERROR;
                if (!out.Write(outBuf.data(), output.pos))
                    return ResultOf(Step::WriteOutput, out.LastFailure());
                done = frameEnds ? rest == 0 : input.pos == input.size;
            }
        }
        digests->push_back(hasher.Value());
    } while (left > 0);
    return BACKUP_OK;
}


BackupResult ZipImpl(const char *file, const char *archive, const Tuning &tuning)
{
    if (Empty(file) || Empty(archive))
        return BACKUP_BAD_ARGUMENT;
    auto pause = tuning.retryPause;
    for (int attempt = 1;; ++attempt) {
        const BackupResult rc = ZipOnce(file, archive, tuning);
        if (rc != BACKUP_SOURCE_CHANGED || attempt == kAttempts)
            return rc;
        std::this_thread::sleep_for(pause);
        pause *= 3;
    }
}

} // namespace backup
