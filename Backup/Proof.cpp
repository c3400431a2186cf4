/*
 * Checks a finished archive against its source in two passes that share the per-frame digests made
 * while compressing. SourceUnchanged re-reads the source in tuning.frameSize pieces and compares
 * each piece's hash in order. ArchiveMatches decodes the archive as read back from the output, and
 * Comparer checks each decoded frame's digest against the same list.
 */
#include "Proof.h"

#include "Decoder.h"

#include <algorithm>

namespace backup {

namespace {

using platform::AtomicFile;
using platform::InputFile;

// Lets the decoder read the output file through ReadBack rather than from what was kept in memory.
class WrittenFile : public ArchiveSource {
public:
    explicit WrittenFile(AtomicFile &out) : out_(out) {}
    int64_t ReadAt(void *data, size_t size, uint64_t offset) override { return out_.ReadBack(data, size, offset); }
    platform::Failure LastFailure() const override { return out_.LastFailure(); }

private:
    AtomicFile &out_;
};

class Comparer : public ContentSink {
public:
    explicit Comparer(const std::vector<Digest> &expected) : expected_(expected) {}
    BackupResult Data(const char *, size_t) override { return BACKUP_OK; }
    BackupResult FrameDone(const Digest &digest) override
    {
        // A frame past the end of the list, or one out of order, is a mismatch. next_ advances
        // only on a match.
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

BackupResult SourceUnchanged(InputFile &in, uint64_t size, const Tuning &tuning, const std::vector<Digest> &digests)
{
    // A frameSize of 0 is raised to 1 so the loop always advances.
    const uint64_t frameSize = std::max<uint64_t>(tuning.frameSize, 1);
    std::vector<char> buffer(kChunk);
    Hasher hasher;
    uint64_t at = 0;
    size_t frame = 0;
    // A do-while, so a source of size 0 is still checked once, as one empty frame against
    // digests[0].
    do {
        const uint64_t end = std::min(size, at + frameSize);
        hasher.Reset();
        while (at < end) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(end - at, buffer.size()));
            const int64_t n = in.ReadAt(buffer.data(), want, at);
            if (n < 0)
                return ResultOf(Step::ReadSource, in.LastFailure());
            // Fewer bytes than the recorded size means the file shrank.
            if (static_cast<size_t>(n) < want)
                return BACKUP_SOURCE_CHANGED;
            hasher.Add(buffer.data(), want);
            at += want;
        }
        if (frame >= digests.size() || !(hasher.Value() == digests[frame]))
            return BACKUP_SOURCE_CHANGED;
        ++frame;
    } while (at < size);
    // One byte read at `size` shows the file grew. The frame count must also equal the digest
    // count.
    char extra;
    const int64_t more = in.ReadAt(&extra, 1, size);
    if (more < 0)
        return ResultOf(Step::ReadSource, in.LastFailure());
    return more == 0 && frame == digests.size() ? BACKUP_OK : BACKUP_SOURCE_CHANGED;
}

BackupResult ArchiveMatches(AtomicFile &out, const std::vector<Digest> &digests, const Tuning &tuning)
{
    WrittenFile written(out);
    Comparer comparer(digests);
    DecodeOptions options;
    options.workers = Workers(tuning);
    options.digests = true;
    options.reading = Step::ReadBack;
    const BackupResult rc = DecodeArchive(written, comparer, options);
    // What does not decode is not what was compressed.
    if (rc == BACKUP_DAMAGED_ARCHIVE || (rc == BACKUP_OK && !comparer.AllSeen()))
        return BACKUP_ARCHIVE_MISMATCH;
    return rc;
}

} // namespace backup
