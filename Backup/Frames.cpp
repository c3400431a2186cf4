#include "Frames.h"

#include <algorithm>
#include <cstring>

namespace backup {

namespace {

constexpr uint32_t kFrameMagic = 0xFD2FB528;
constexpr uint32_t kSkippableMagic = 0x184D2A50; // the low four bits are free
constexpr uint64_t kBlockSizeMax = 128 << 10;
constexpr uint64_t kSizeUnknown = UINT64_MAX;

uint64_t Little(const unsigned char *p, size_t size)
{
    uint64_t v = 0;
    for (size_t i = size; i > 0; --i)
        v = v << 8 | p[i - 1];
    return v;
}

// Where a frame header's fields lie, from its descriptor byte.
struct HeaderLayout {
    bool singleSegment = false;
    size_t window = 0; // bytes of each field
    size_t dictionary = 0;
    size_t content = 0;
};

HeaderLayout LayoutOf(unsigned descriptor)
{
    static const size_t dictionaryBytes[] = {0, 1, 2, 4};
    static const size_t sizeBytes[] = {0, 2, 4, 8};
    const unsigned sizeFlag = descriptor >> 6;
    HeaderLayout layout;
    layout.singleSegment = (descriptor >> 5) & 1;
    layout.window = layout.singleSegment ? 0 : 1;
    layout.dictionary = dictionaryBytes[descriptor & 3];
    layout.content = sizeFlag == 0 && layout.singleSegment ? 1 : sizeBytes[sizeFlag];
    return layout;
}

// The content size the header declares, and the window it asks for.
void ReadSizes(const unsigned char *h, const HeaderLayout &layout, Frame *frame)
{
    if (layout.content > 0) {
        const uint64_t declared =
            Little(h + 5 + layout.window + layout.dictionary, layout.content) + (layout.content == 2 ? 256 : 0);
        // zstd reads the all-ones size as none declared, and so does a restore.
        frame->sized = declared != kSizeUnknown;
        frame->contentSize = frame->sized ? declared : 0;
    }
    if (layout.singleSegment) {
        frame->windowSize = frame->contentSize;
    } else {
        const unsigned exponent = h[5] >> 3;
        const uint64_t base = uint64_t{1} << (10 + exponent);
        frame->windowSize = base + base / 8 * (h[5] & 7);
    }
}

} // namespace

FrameWalker::FrameWalker(ArchiveSource &source, size_t buffer) : source_(source), buffer_(buffer) {}

int64_t FrameWalker::Fetch(void *data, size_t size, uint64_t offset)
{
    char *p = static_cast<char *>(data);
    size_t done = 0;
    while (done < size) {
        const uint64_t at = offset + done;
        if (at >= bufferAt_ && at < bufferAt_ + bufferSize_) {
            const size_t skip = static_cast<size_t>(at - bufferAt_);
            const size_t n = std::min(size - done, bufferSize_ - skip);
            std::memcpy(p + done, buffer_.data() + skip, n);
            done += n;
            continue;
        }
        if (size - done >= buffer_.size()) {
            const int64_t n = source_.ReadAt(p + done, size - done, at);
            return n < 0 ? -1 : static_cast<int64_t>(done) + n;
        }
        const int64_t n = source_.ReadAt(buffer_.data(), buffer_.size(), at);
        if (n < 0)
            return -1;
        bufferAt_ = at;
        bufferSize_ = static_cast<size_t>(n);
        if (n == 0)
            break;
    }
    return static_cast<int64_t>(done);
}

Walk FrameWalker::ReadHeader(Frame *frame)
{
    *frame = Frame{};
    frame->offset = at_;
    uint32_t magic = 0;
    if (const Walk w = ReadMagic(&magic); w != Walk::Frame)
        return w;
    if ((magic & 0xFFFFFFF0) == kSkippableMagic)
        return StartSkippable(frame);
    if (magic != kFrameMagic)
        return Walk::Damaged;
    return StartFrame(frame);
}

// The four bytes that say what follows; End where the archive ends there.
Walk FrameWalker::ReadMagic(uint32_t *magic)
{
    const int64_t n = Fetch(header_, 4, at_);
    if (n < 0)
        return Walk::ReadFailed;
    if (n == 0)
        return Walk::End;
    if (n < 4)
        return Walk::Damaged;
    *magic = static_cast<uint32_t>(Little(header_, 4));
    return Walk::Frame;
}

// Reads `size` more bytes of the header, `from` bytes into it.
Walk FrameWalker::FetchHeader(size_t from, size_t size)
{
    const int64_t n = Fetch(header_ + from, size, at_ + from);
    if (n == static_cast<int64_t>(size))
        return Walk::Frame;
    return n < 0 ? Walk::ReadFailed : Walk::Damaged;
}

Walk FrameWalker::StartSkippable(Frame *frame)
{
    if (const Walk w = FetchHeader(4, 4); w != Walk::Frame)
        return w;
    frame->skippable = true;
    headerSize_ = 8;
    at_ += 8;
    // Its payload is given as one last block without a checksum.
    stage_ = Stage::BlockBody;
    left_ = Little(header_ + 4, 4);
    lastBlock_ = true;
    checksum_ = false;
    bound_ = 0;
    return Walk::Frame;
}

Walk FrameWalker::StartFrame(Frame *frame)
{
    if (const Walk w = FetchHeader(4, 1); w != Walk::Frame)
        return w;
    const unsigned descriptor = header_[4];
    if (descriptor & 0x08) // reserved
        return Walk::Damaged;
    const HeaderLayout layout = LayoutOf(descriptor);
    checksum_ = (descriptor >> 2) & 1;
    headerSize_ = 5 + layout.window + layout.dictionary + layout.content;
    if (headerSize_ > 5)
        if (const Walk w = FetchHeader(5, headerSize_ - 5); w != Walk::Frame)
            return w;
    ReadSizes(header_, layout, frame);
    blockMax_ = std::min(frame->windowSize, kBlockSizeMax);
    bound_ = 0;
    stage_ = Stage::Header;
    left_ = headerSize_;
    return Walk::Frame;
}

Walk FrameWalker::ReadBlockHeader(unsigned char *b)
{
    const int64_t n = Fetch(b, 3, at_);
    if (n != 3)
        return n < 0 ? Walk::ReadFailed : Walk::Damaged;
    const uint32_t v = static_cast<uint32_t>(Little(b, 3));
    const unsigned type = (v >> 1) & 3;
    const uint64_t size = v >> 3;
    if (type == 3 || size > kBlockSizeMax)
        return Walk::Damaged;
    lastBlock_ = v & 1;
    // A raw block holds its content, a run-length block one byte repeated,
    // a compressed one at most a block of content.
    bound_ += type == 2 ? blockMax_ : size;
    left_ = type == 1 ? 1 : size;
    return Walk::More;
}

// Moves through the current frame, appending what it passes to `out` unless
// `out` is null (then only the block headers are read).
Walk FrameWalker::Advance(Bytes *out, size_t max)
{
    size_t given = 0;
    for (;;) {
        std::optional<Walk> answer;
        switch (stage_) {
        case Stage::None:
            return Walk::End;
        case Stage::Done:
            return Walk::FrameEnd;
        case Stage::Header:
            answer = PassHeader(out, max, &given);
            break;
        case Stage::BlockHeader:
            answer = PassBlockHeader(out, max, &given);
            break;
        case Stage::BlockBody:
        case Stage::Checksum:
            answer = PassBody(out, max, &given);
            break;
        }
        if (answer)
            return *answer;
    }
}

// The frame header, kept since it was read, is given first.
std::optional<Walk> FrameWalker::PassHeader(Bytes *out, size_t max, size_t *given)
{
    if (out) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left_, max - *given));
        const unsigned char *from = header_ + (headerSize_ - left_);
        out->insert(out->end(), from, from + n);
        *given += n;
        left_ -= n;
        if (left_ > 0)
            return Walk::More;
    }
    at_ += headerSize_;
    stage_ = Stage::BlockHeader;
    return std::nullopt;
}

std::optional<Walk> FrameWalker::PassBlockHeader(Bytes *out, size_t max, size_t *given)
{
    if (out && max - *given < 3)
        return Walk::More;
    unsigned char b[3];
    if (const Walk w = ReadBlockHeader(b); w != Walk::More)
        return w;
    if (out) {
        out->insert(out->end(), b, b + 3);
        *given += 3;
    }
    at_ += 3;
    stage_ = Stage::BlockBody;
    return std::nullopt;
}

// A block's body or the checksum: given, or skipped without a read.
std::optional<Walk> FrameWalker::PassBody(Bytes *out, size_t max, size_t *given)
{
    if (out && left_ > 0) {
        if (const std::optional<Walk> answer = GiveBody(out, max, given))
            return answer;
    } else if (left_ > 0) {
        at_ += left_;
        left_ = 0;
    }
    return EndBody();
}

std::optional<Walk> FrameWalker::GiveBody(Bytes *out, size_t max, size_t *given)
{
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left_, max - *given));
    if (n == 0)
        return Walk::More;
    const size_t was = out->size();
    // Grown by half again, in what the memory really comes in, so the
    // capacity a budget counts is what is taken.
    if (out->capacity() < was + n)
        out->reserve(platform::LargeCapacity(std::max(was + n, out->capacity() + out->capacity() / 2)));
    out->resize(was + n);
    const int64_t got = Fetch(out->data() + was, n, at_);
    if (got != static_cast<int64_t>(n))
        return got < 0 ? Walk::ReadFailed : Walk::Damaged;
    *given += n;
    left_ -= n;
    at_ += n;
    if (left_ > 0)
        return Walk::More;
    return std::nullopt;
}

// After a block's body: the next block, the checksum, or the frame's end.
std::optional<Walk> FrameWalker::EndBody()
{
    if (stage_ == Stage::BlockBody && !lastBlock_) {
        stage_ = Stage::BlockHeader;
        return std::nullopt;
    }
    if (stage_ == Stage::BlockBody && checksum_) {
        stage_ = Stage::Checksum;
        left_ = 4;
        return std::nullopt;
    }
    // What was skipped must be there: a cut archive is not one that ends
    // cleanly after its last frame.
    char last;
    const int64_t got = at_ > 0 ? Fetch(&last, 1, at_ - 1) : 1;
    if (got != 1)
        return got < 0 ? Walk::ReadFailed : Walk::Damaged;
    stage_ = Stage::Done;
    return std::nullopt;
}

Walk FrameWalker::Next(Frame *frame)
{
    if (stage_ != Stage::None && stage_ != Stage::Done)
        if (const Walk w = Skip(); w != Walk::FrameEnd)
            return w;
    return ReadHeader(frame);
}

Walk FrameWalker::Take(Bytes *out, size_t max)
{
    return Advance(out, max);
}

Walk FrameWalker::Skip()
{
    return Advance(nullptr, 0);
}

} // namespace backup
