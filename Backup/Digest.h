// A strong, fast hash of a frame's content: what the source held and what
// the archive decodes to are compared by these, frame by frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace backup {

struct Digest {
    uint64_t low = 0;
    uint64_t high = 0;
    bool operator==(const Digest &) const = default;
};

// Hashes bytes given in pieces.
class Hasher {
public:
    Hasher();
    ~Hasher();
    Hasher(const Hasher &) = delete;
    Hasher &operator=(const Hasher &) = delete;

    void Reset();
    void Add(const void *data, size_t size);
    Digest Value() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

Digest DigestOf(const void *data, size_t size);

} // namespace backup
