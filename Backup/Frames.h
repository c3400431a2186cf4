// Finding the frames of a zstd archive by their frame and block headers,
// read through the file classes: a medium that goes away mid-read is an
// error, never a crash, and no size an archive declares is ever used to
// size memory before the blocks that would hold it have been seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Failure.h"
#include "Memory.h"

namespace backup {

// A frame's bytes or content: buffers of megabytes, filled again and again.
using Bytes = std::vector<char, platform::LargeAllocator<char>>;

// Where an archive is read: `size` bytes at `offset`, short only at the end,
// -1 on error.
class ArchiveSource {
public:
    virtual ~ArchiveSource() = default;
    virtual int64_t ReadAt(void *data, size_t size, uint64_t offset) = 0;
    // Why the last read that failed did; a source in memory never fails.
    virtual platform::Failure LastFailure() const { return {}; }
};

struct Frame {
    uint64_t offset = 0; // where it starts in the archive
    bool skippable = false;
    bool sized = false; // declares its content size
    uint64_t contentSize = 0;
    uint64_t windowSize = 0;
};

enum class Walk {
    Frame,      // a frame header was read
    More,       // bytes were given and the frame goes on
    FrameEnd,   // the frame's last bytes were given
    End,        // the archive ended cleanly between two frames
    Damaged,    // not a frame, a cut frame, or a block the format forbids
    ReadFailed, // the source could not be read
};

class FrameWalker {
public:
    // `buffer` is how much is read at once: small for a walk that only hops
    // from header to header, larger for one that takes every byte.
    FrameWalker(ArchiveSource &source, size_t buffer);

    // Reads the next frame's header, first skipping what is left of the
    // current frame.
    Walk Next(Frame *frame);
    // Appends up to `max` bytes of the current frame to `out`, its header
    // first and its checksum last: More, FrameEnd once it is all given.
    Walk Take(Bytes *out, size_t max);
    // Skips what is left of the current frame, reading only block headers.
    Walk Skip();

    // The most content the blocks seen so far of the current frame can
    // hold: what a frame may really decode to, whatever it declares.
    uint64_t ContentBound() const { return bound_; }

private:
    enum class Stage { None, Header, BlockHeader, BlockBody, Checksum, Done };

    int64_t Fetch(void *data, size_t size, uint64_t offset);

    Walk ReadHeader(Frame *frame);
    Walk ReadMagic(uint32_t *magic);
    Walk FetchHeader(size_t from, size_t size);
    Walk StartSkippable(Frame *frame);
    Walk StartFrame(Frame *frame);
    Walk ReadBlockHeader(unsigned char *bytes);

    // Each step of Advance gives what the walk answers, or nothing where
    // it goes on with the next stage.
    Walk Advance(Bytes *out, size_t max);
    std::optional<Walk> PassHeader(Bytes *out, size_t max, size_t *given);
    std::optional<Walk> PassBlockHeader(Bytes *out, size_t max, size_t *given);
    std::optional<Walk> PassBody(Bytes *out, size_t max, size_t *given);
    std::optional<Walk> GiveBody(Bytes *out, size_t max, size_t *given);
    std::optional<Walk> EndBody();

    ArchiveSource &source_;
    std::vector<char> buffer_;
    uint64_t bufferAt_ = 0;
    size_t bufferSize_ = 0;

    Stage stage_ = Stage::None;
    uint64_t at_ = 0;           // the next byte of the archive to give
    uint64_t left_ = 0;         // bytes left in the header, block or checksum
    unsigned char header_[18]{}; // the frame header, given before its blocks
    size_t headerSize_ = 0;
    bool lastBlock_ = false;
    bool checksum_ = false;
    uint64_t blockMax_ = 0;
    uint64_t bound_ = 0;
};

} // namespace backup
