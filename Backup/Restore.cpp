// UnZip: an archive restored over its target, which keeps its attributes.
#include "Operations.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <memory>
#include <vector>

namespace backup {

namespace {

using platform::AtomicFile;
using platform::InputFile;

// The content size the archive's first frame declares, if it does.
bool DeclaredSize(const std::vector<char> &head, size_t size, uint64_t *declared)
{
    const unsigned long long n = ZSTD_getFrameContentSize(head.data(), size);
    if (n == ZSTD_CONTENTSIZE_UNKNOWN || n == ZSTD_CONTENTSIZE_ERROR)
        return false;
    *declared = n;
    return true;
}

} // namespace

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

    // A server writing into the file would go on writing into the replaced,
    // nameless one, and its writes would be lost.
    if (platform::InUse(target))
        return BACKUP_SOURCE_LOCKED;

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
    // Checked again at the end: a server may have started meanwhile.
    if (platform::InUse(target))
        return BACKUP_SOURCE_LOCKED;
    return Finish(out);
}

} // namespace backup
