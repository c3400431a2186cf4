// Decoding an archive frame by frame: frames that declare a size small
// enough are decoded on several threads at once and given out in order;
// any other frame is decoded as a stream, in as much memory as it asks.
#pragma once

#include "Backup.h"
#include "Digest.h"
#include "File.h"
#include "Frames.h"
#include "Results.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace backup {

// Receives an archive's content in order.
class ContentSink {
public:
    virtual ~ContentSink() = default;
    virtual BackupResult Data(const char *data, size_t size) = 0;
    // After each frame that holds content (a skippable frame holds none),
    // with its content's digest when digests were asked for.
    virtual BackupResult FrameDone(const Digest &) { return BACKUP_OK; }
};

// An archive read from a file.
class InputSource : public ArchiveSource {
public:
    explicit InputSource(platform::InputFile &in) : in_(in) {}
    int64_t ReadAt(void *data, size_t size, uint64_t offset) override { return in_.ReadAt(data, size, offset); }
    platform::Failure LastFailure() const override { return in_.LastFailure(); }

private:
    platform::InputFile &in_;
};

struct DecodeOptions {
    int workers = 1;
    bool digests = false;
    // What a read of the archive is, for the answer when one fails.
    Step reading = Step::ReadSource;
    // Seams for tests that hold the decoding back: run on a worker before
    // each frame it decodes, and on the reading thread before it waits for
    // a frame to be decoded.
    std::function<void()> beforeDecode;
    std::function<void()> beforeWait;
};

// Gives everything `source` holds to `sink`. BACKUP_DAMAGED_ARCHIVE for
// anything but one or more complete, intact frames.
BackupResult DecodeArchive(ArchiveSource &source, ContentSink &sink, const DecodeOptions &options);

// The sum of the content sizes the archive's frames declare (frames that
// declare none count nothing), found by hopping from header to header. On
// a damaged archive, `total` is the sum up to the damage; `readFailed`,
// where given, tells a read that failed from damage.
BackupResult DeclaredContent(ArchiveSource &source, uint64_t *total, Step reading, bool *readFailed = nullptr);

} // namespace backup
