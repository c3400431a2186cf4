#include "Decoder.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace backup {

namespace {

// A frame decoded on its own holds its bytes and its content in memory at
// once; larger ones are streamed. The frames in flight together stay under
// the budget, so memory is bounded whatever the number of cores.
constexpr uint64_t kMaxFrameContent = 16 << 20;
constexpr size_t kMaxFrameBytes = kMaxFrameContent + (kMaxFrameContent >> 10) + 1024;
constexpr uint64_t kBudget = 40 << 20;
constexpr size_t kReadBuffer = 1 << 20;

using DCtx = std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)>;

BackupResult DecodeError(size_t rc)
{
    return ZSTD_getErrorCode(rc) == ZSTD_error_memory_allocation ? BACKUP_INTERNAL_ERROR : BACKUP_DAMAGED_ARCHIVE;
}

// The answer for a walk that stopped short of a frame's end.
BackupResult Stopped(Walk w, const ArchiveSource &source, Step reading)
{
    return w == Walk::ReadFailed ? ResultOf(reading, source.LastFailure()) : BACKUP_DAMAGED_ARCHIVE;
}

// Memory for a frame's content, uninitialised: the decoder fills it.
class ContentBuffer {
public:
    ContentBuffer() = default;
    explicit ContentBuffer(size_t capacity)
        : data_(static_cast<char *>(platform::AllocateLarge(capacity))), capacity_(platform::LargeCapacity(capacity))
    {
        if (!data_)
            throw std::bad_alloc();
    }
    ContentBuffer(ContentBuffer &&other) noexcept
        : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0))
    {
    }
    ContentBuffer &operator=(ContentBuffer &&other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(capacity_, other.capacity_);
        return *this;
    }
    ~ContentBuffer()
    {
        if (data_)
            platform::FreeLarge(data_, capacity_);
    }
    char *data() const { return data_; }
    size_t capacity() const { return capacity_; }

private:
    char *data_ = nullptr;
    size_t capacity_ = 0;
};

struct Job {
    Bytes bytes;
    uint64_t declared = 0;
    ContentBuffer content;
    size_t size = 0;
    uint64_t cost = 0;
    Digest digest;
    BackupResult rc = BACKUP_OK;
    bool done = false;
};

// Threads that each decode one whole frame at a time.
class Pool {
public:
    Pool(int workers, bool digests, std::function<void()> beforeDecode)
        : digests_(digests), beforeDecode_(std::move(beforeDecode))
    {
        try {
            for (int i = 0; i < workers; ++i)
                threads_.emplace_back([this] { Work(); });
        } catch (...) {
            Stop();
            throw;
        }
    }
    ~Pool() { Stop(); }

    void Submit(const std::shared_ptr<Job> &job)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            todo_.push_back(job);
        }
        wake_.notify_one();
    }

    bool IsDone(const Job &job)
    {
        std::lock_guard<std::mutex> guard(lock_);
        return job.done;
    }

    void WaitFor(const Job &job)
    {
        std::unique_lock<std::mutex> guard(lock_);
        finished_.wait(guard, [&] { return job.done; });
    }

private:
    void Stop()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread &t : threads_)
            t.join();
    }

    void Work()
    {
        DCtx dctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> guard(lock_);
                wake_.wait(guard, [&] { return stop_ || !todo_.empty(); });
                if (stop_)
                    return;
                job = std::move(todo_.front());
                todo_.pop_front();
            }
            if (beforeDecode_)
                beforeDecode_();
            Decode(dctx.get(), *job);
            {
                std::lock_guard<std::mutex> guard(lock_);
                job->done = true;
            }
            finished_.notify_all();
        }
    }

    void Decode(ZSTD_DCtx *dctx, Job &job) noexcept
    {
        try {
            if (!dctx) {
                job.rc = BACKUP_INTERNAL_ERROR;
                return;
            }
            const size_t capacity = static_cast<size_t>(job.declared);
            const size_t n =
                ZSTD_decompressDCtx(dctx, job.content.data(), capacity, job.bytes.data(), job.bytes.size());
            if (ZSTD_isError(n))
                job.rc = DecodeError(n);
            else if (n != capacity)
                job.rc = BACKUP_DAMAGED_ARCHIVE;
            job.size = n;
            if (job.rc == BACKUP_OK && digests_)
                job.digest = DigestOf(job.content.data(), job.size);
        } catch (...) {
            job.rc = BACKUP_INTERNAL_ERROR;
        }
    }

    const bool digests_;
    const std::function<void()> beforeDecode_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<std::shared_ptr<Job>> todo_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

class Decoder {
public:
    Decoder(ArchiveSource &source, ContentSink &sink, const DecodeOptions &options)
        : source_(source), walker_(source, kReadBuffer), sink_(sink), options_(options),
          pool_(std::max(options.workers, 1), options.digests, options.beforeDecode)
    {
    }

    BackupResult Run()
    {
        bool any = false;
        for (;;) {
            Frame frame;
            Walk w = walker_.Next(&frame);
            if (w == Walk::End)
                break;
            if (w != Walk::Frame)
                return Stopped(w, source_, options_.reading);
            any = true;
            if (frame.skippable) {
                if ((w = walker_.Skip()) != Walk::FrameEnd)
                    return Stopped(w, source_, options_.reading);
                continue;
            }
            Bytes bytes = SpareBytes();
            if (frame.sized && frame.contentSize <= kMaxFrameContent) {
                // Room is made before the frame is read, so that the frame
                // being read counts in the budget too.
                if (const BackupResult rc = MakeRoom(bytes.capacity() + frame.contentSize); rc != BACKUP_OK)
                    return rc;
                w = walker_.Take(&bytes, kMaxFrameBytes);
                if (w == Walk::FrameEnd) {
                    // No block structure can hold what it declares: it lies.
                    if (frame.contentSize > walker_.ContentBound())
                        return BACKUP_DAMAGED_ARCHIVE;
                    if (const BackupResult rc = Submit(std::move(bytes), frame.contentSize); rc != BACKUP_OK)
                        return rc;
                    continue;
                }
                if (w != Walk::More)
                    return Stopped(w, source_, options_.reading);
            }
            if (const BackupResult rc = Drain(true); rc != BACKUP_OK)
                return rc;
            if (const BackupResult rc = Stream(bytes); rc != BACKUP_OK)
                return rc;
        }
        if (const BackupResult rc = Drain(true); rc != BACKUP_OK)
            return rc;
        return any ? BACKUP_OK : BACKUP_DAMAGED_ARCHIVE;
    }

private:
    BackupResult Submit(Bytes bytes, uint64_t declared)
    {
        auto job = std::make_shared<Job>();
        job->declared = declared;
        job->bytes = std::move(bytes);
        if (const BackupResult rc = MakeRoom(job->bytes.capacity() + declared); rc != BACKUP_OK)
            return rc;
        job->content = SpareContent(static_cast<size_t>(declared));
        job->cost = job->bytes.capacity() + job->content.capacity();
        held_ += job->cost;
        order_.push_back(job);
        pool_.Submit(job);
        return Drain(false);
    }

    // Gives out decoded frames until `cost` more fits in the budget.
    BackupResult MakeRoom(uint64_t cost)
    {
        while (!order_.empty() && held_ + cost > kBudget)
            if (const BackupResult rc = GiveHead(true); rc != BACKUP_OK)
                return rc;
        return BACKUP_OK;
    }

    // Gives out the oldest frame; with `wait`, waits until it is decoded.
    BackupResult GiveHead(bool wait)
    {
        const std::shared_ptr<Job> job = order_.front();
        if (!pool_.IsDone(*job)) {
            if (!wait)
                return BACKUP_OK;
            if (options_.beforeWait)
                options_.beforeWait();
            pool_.WaitFor(*job);
        }
        order_.pop_front();
        held_ -= job->cost;
        if (job->rc != BACKUP_OK)
            return job->rc;
        if (const BackupResult rc = sink_.Data(job->content.data(), job->size); rc != BACKUP_OK)
            return rc;
        if (const BackupResult rc = sink_.FrameDone(job->digest); rc != BACKUP_OK)
            return rc;
        Recycle(*job);
        return BACKUP_OK;
    }

    // Buffers are used again rather than given back and taken anew: fresh
    // memory costs a page fault per page, more than the decoding itself on
    // some machines, and with several threads freed blocks of this size
    // would not all go back to the system.
    void Recycle(Job &job)
    {
        spare_ += job.cost;
        job.bytes.clear();
        spareBytes_.push_back(std::move(job.bytes));
        spareContent_.push_back(std::move(job.content));
    }

    Bytes SpareBytes()
    {
        if (spareBytes_.empty())
            return {};
        Bytes bytes = std::move(spareBytes_.back());
        spareBytes_.pop_back();
        spare_ -= std::min<uint64_t>(spare_, bytes.capacity());
        return bytes;
    }

    ContentBuffer SpareContent(size_t size)
    {
        ContentBuffer buffer;
        for (auto it = spareContent_.begin(); it != spareContent_.end(); ++it)
            if (it->capacity() >= size) {
                buffer = std::move(*it);
                spareContent_.erase(it);
                spare_ -= std::min<uint64_t>(spare_, buffer.capacity());
                return buffer;
            }
        // None fits: what is kept gives way, so memory stays in the budget.
        while (!spareContent_.empty() && held_ + spare_ + size > kBudget) {
            spare_ -= std::min<uint64_t>(spare_, spareContent_.back().capacity());
            spareContent_.pop_back();
        }
        return ContentBuffer(size);
    }

    // Gives out the decoded frames at the head, all of them with `wait`.
    BackupResult Drain(bool wait)
    {
        while (!order_.empty()) {
            const size_t before = order_.size();
            if (const BackupResult rc = GiveHead(wait); rc != BACKUP_OK)
                return rc;
            if (order_.size() == before)
                break;
        }
        return BACKUP_OK;
    }

    // Decodes the current frame as a stream; `start` holds its first bytes.
    BackupResult Stream(const Bytes &start)
    {
        if (!stream_) {
            stream_.reset(ZSTD_createDCtx());
            if (!stream_)
                return BACKUP_INTERNAL_ERROR;
            out_.resize(ZSTD_DStreamOutSize());
        }
        if (ZSTD_isError(ZSTD_DCtx_reset(stream_.get(), ZSTD_reset_session_only)))
            return BACKUP_INTERNAL_ERROR;
        hasher_.Reset();
        // Zero once the frame has ended and all it holds is given out.
        size_t pending = 1;
        auto feed = [&](const char *data, size_t size) -> BackupResult {
            ZSTD_inBuffer input{data, size, 0};
            for (;;) {
                ZSTD_outBuffer output{out_.data(), out_.size(), 0};
                const size_t consumed = input.pos;
                const size_t rc = ZSTD_decompressStream(stream_.get(), &output, &input);
                if (ZSTD_isError(rc))
                    return DecodeError(rc);
                if (output.pos > 0) {
                    if (const BackupResult r = sink_.Data(out_.data(), output.pos); r != BACKUP_OK)
                        return r;
                    if (options_.digests)
                        hasher_.Add(out_.data(), output.pos);
                }
                if (input.pos != consumed || output.pos != 0)
                    pending = rc;
                // A full output buffer may mean more is waiting even with no input left.
                if (input.pos == input.size && output.pos < output.size)
                    return BACKUP_OK;
            }
        };
        if (const BackupResult rc = feed(start.data(), start.size()); rc != BACKUP_OK)
            return rc;
        Bytes chunk;
        for (;;) {
            chunk.clear();
            const Walk w = walker_.Take(&chunk, kReadBuffer);
            if (w != Walk::More && w != Walk::FrameEnd)
                return Stopped(w, source_, options_.reading);
            if (const BackupResult rc = feed(chunk.data(), chunk.size()); rc != BACKUP_OK)
                return rc;
            if (w == Walk::FrameEnd)
                break;
        }
        if (pending != 0)
            return BACKUP_DAMAGED_ARCHIVE;
        return sink_.FrameDone(options_.digests ? hasher_.Value() : Digest{});
    }

    const ArchiveSource &source_;
    FrameWalker walker_;
    ContentSink &sink_;
    const DecodeOptions options_;
    std::deque<std::shared_ptr<Job>> order_;
    uint64_t held_ = 0;
    uint64_t spare_ = 0;
    std::vector<Bytes> spareBytes_;
    std::vector<ContentBuffer> spareContent_;
    DCtx stream_{nullptr, ZSTD_freeDCtx};
    std::vector<char> out_;
    Hasher hasher_;
    // Last, so that its threads stop before what they refer to goes.
    Pool pool_;
};

} // namespace

BackupResult DecodeArchive(ArchiveSource &source, ContentSink &sink, const DecodeOptions &options)
{
    Decoder decoder(source, sink, options);
    return decoder.Run();
}

BackupResult DeclaredContent(ArchiveSource &source, uint64_t *total, Step reading, bool *readFailed)
{
    // Headers are a few bytes some tens of KiB apart: small reads hop between them.
    FrameWalker walker(source, 4096);
    *total = 0;
    for (;;) {
        Frame frame;
        Walk w = walker.Next(&frame);
        if (w == Walk::End)
            return BACKUP_OK;
        if (w == Walk::Frame) {
            if (frame.sized)
                *total = frame.contentSize > UINT64_MAX - *total ? UINT64_MAX : *total + frame.contentSize;
            if ((w = walker.Skip()) == Walk::FrameEnd)
                continue;
        }
        if (readFailed)
            *readFailed = w == Walk::ReadFailed;
        return Stopped(w, source, reading);
    }
}

} // namespace backup
