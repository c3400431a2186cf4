/*
 * Wraps xxHash's 128-bit XXH3 in Hasher, whose state sits behind a pointer so callers of the
 * header need no xxhash.h. Reset, Add and Value hash bytes given in pieces, and DigestOf hashes
 * one buffer; both give the same two halves, low then high.
 */
#include "Digest.h"

#include <new>
#include <xxhash.h>

namespace backup {

struct Hasher::State {
    XXH3_state_t *xxh = XXH3_createState();
    ~State() { XXH3_freeState(xxh); }
};

Hasher::Hasher() : state_(std::make_unique<State>())
{
    // A state that could not be made is thrown as bad_alloc, so every Hasher that exists can be
    // used.
    if (!state_->xxh)
        throw std::bad_alloc();
    Reset();
}

Hasher::~Hasher() = default;

void Hasher::Reset()
{
    XXH3_128bits_reset(state_->xxh);
}

void Hasher::Add(const void *data, size_t size)
{
    XXH3_128bits_update(state_->xxh, data, size);
}

Digest Hasher::Value() const
{
    const XXH128_hash_t h = XXH3_128bits_digest(state_->xxh);
    return {h.low64, h.high64};
}

Digest DigestOf(const void *data, size_t size)
{
    const XXH128_hash_t h = XXH3_128bits(data, size);
    return {h.low64, h.high64};
}

} // namespace backup
