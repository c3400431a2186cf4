#include "Proof.h"

#include "Decoder.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <memory>
#include <thread>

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
constexpr size_t kChunk = 1 << 20;

class SourceFile : public ArchiveSource {
public:
    explicit SourceFile(InputFile &in) : in_(in) {}
    int64_t ReadAt(void *data, size_t size, uint64_t offset) override { return in_.ReadAt(data, size, offset); }

private:
    InputFile &in_;
};

class WrittenFile : public ArchiveSource {
public:
    explicit WrittenFile(AtomicFile &out) : out_(out) {}
    int64_t ReadAt(void *data, size_t size, uint64_t offset) override { return out_.ReadBack(data, size, offset); }

private:
    AtomicFile &out_;
};

class Writer : public ContentSink {
public:
    explicit Writer(AtomicFile &out) : out_(out) {}
    BackupResult Data(const char *data, size_t size) override
    {
        return out_.Write(data, size) ? BACKUP_OK : BACKUP_WRITE_FAILED;
    }

private:
    AtomicFile &out_;
};

class Comparer : public ContentSink {
public:
    explicit Comparer(const std::vector<Digest> &expected) : expected_(expected) {}
    BackupResult Data(const char *, size_t) override { return BACKUP_OK; }
    BackupResult FrameDone(const Digest &digest) override
    {
        if (next_ >= expected_.size() || !(expected_[next_] == digest))
            return BACKUP_ARCHIVE_MISMATCH;
        ++next_;
        return BACKUP_OK;
    }
    bool AllSeen() const { return next_ == expected_.size(); }

private:
    const std::vector<Digest> &expected_;
    size_t next_ = 0;
};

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
    ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, kLevel);
    ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 1);
    // A library without threads refuses this and compresses on one core.
    if (!ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_nbWorkers, Workers(tuning))))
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
                return BACKUP_SOURCE_UNREADABLE;
            if (static_cast<size_t>(n) < want)
                return BACKUP_SOURCE_CHANGED;
            frameLeft -= static_cast<uint64_t>(n);
            left -= static_cast<uint64_t>(n);
            frameEnds = frameLeft == 0;
            if (left == 0) {
                char extra;
                const int64_t more = in.Read(&extra, 1);
                if (more < 0)
                    return BACKUP_SOURCE_UNREADABLE;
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
                    return BACKUP_WRITE_FAILED;
                done = frameEnds ? rest == 0 : input.pos == input.size;
            }
        }
        digests->push_back(hasher.Value());
    } while (left > 0);
    return BACKUP_OK;
}

BackupResult SourceUnchanged(InputFile &in, uint64_t size, const Tuning &tuning, const std::vector<Digest> &digests)
{
    const uint64_t frameSize = std::max<uint64_t>(tuning.frameSize, 1);
    std::vector<char> buffer(kChunk);
    Hasher hasher;
    uint64_t at = 0;
    size_t frame = 0;
    do {
        const uint64_t end = std::min(size, at + frameSize);
        hasher.Reset();
        while (at < end) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(end - at, buffer.size()));
            const int64_t n = in.ReadAt(buffer.data(), want, at);
            if (n < 0)
                return BACKUP_SOURCE_UNREADABLE;
            if (static_cast<size_t>(n) < want)
                return BACKUP_SOURCE_CHANGED;
            hasher.Add(buffer.data(), want);
            at += want;
        }
        if (frame >= digests.size() || !(hasher.Value() == digests[frame]))
            return BACKUP_SOURCE_CHANGED;
        ++frame;
    } while (at < size);
    char extra;
    const int64_t more = in.ReadAt(&extra, 1, size);
    if (more < 0)
        return BACKUP_SOURCE_UNREADABLE;
    return more == 0 && frame == digests.size() ? BACKUP_OK : BACKUP_SOURCE_CHANGED;
}

BackupResult ArchiveMatches(AtomicFile &out, const std::vector<Digest> &digests, const Tuning &tuning)
{
    WrittenFile written(out);
    Comparer comparer(digests);
    DecodeOptions options;
    options.workers = Workers(tuning);
    options.digests = true;
    options.readFailure = BACKUP_WRITE_FAILED;
    const BackupResult rc = DecodeArchive(written, comparer, options);
    // What does not decode is not what was compressed.
    if (rc == BACKUP_DAMAGED_ARCHIVE || (rc == BACKUP_OK && !comparer.AllSeen()))
        return BACKUP_ARCHIVE_MISMATCH;
    return rc;
}

BackupResult RestoreArchive(InputFile &in, AtomicFile &out, const Tuning &tuning)
{
    SourceFile archive(in);
    uint64_t declared = 0;
    const BackupResult walked = DeclaredContent(archive, &declared, BACKUP_SOURCE_UNREADABLE);
    if (walked == BACKUP_SOURCE_UNREADABLE)
        return walked;
    // A file that cannot fit is refused before a byte of it is written,
    // even where the archive turns out damaged further on.
    switch (out.Reserve(declared)) {
    case AtomicFile::ReserveResult::Ok:
        break;
    case AtomicFile::ReserveResult::NoRoom:
        return BACKUP_NO_ROOM;
    case AtomicFile::ReserveResult::Failed:
        return BACKUP_WRITE_FAILED;
    }
    if (walked != BACKUP_OK)
        return walked;
    Writer writer(out);
    DecodeOptions options;
    options.workers = Workers(tuning);
    return DecodeArchive(archive, writer, options);
}

} // namespace backup
