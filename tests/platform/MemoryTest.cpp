// Large buffers: every byte of what LargeCapacity promises is there, and
// each size goes back the way it came.
#include "Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// LargeCapacity must cover the size asked for and map its own result to itself. The whole
// capacity, not just the size, is written, to show that the extra bytes are really there.
TEST(LargeMemory, GivesAtLeastTheSizeAndAllOfItsCapacityIsUsable)
{
    constexpr size_t kMiB = 1 << 20;
    for (const size_t size : {size_t{0}, size_t{1}, 2 * kMiB - 1, 2 * kMiB, 2 * kMiB + 1, 5 * kMiB}) {
        SCOPED_TRACE(size);
        const size_t capacity = platform::LargeCapacity(size);
        EXPECT_GE(capacity, size);
        EXPECT_EQ(platform::LargeCapacity(capacity), capacity);
        char *data = static_cast<char *>(platform::AllocateLarge(size));
        ASSERT_NE(data, nullptr);
        // With a capacity of 0, capacity - 1 would wrap around, so nothing is written.
        if (capacity > 0) {
            std::memset(data, 0x5A, capacity);
            EXPECT_EQ(data[capacity - 1], 0x5A);
        }
        // Frees with the size that was asked for, not the capacity.
        platform::FreeLarge(data, size);
    }
}

TEST(LargeMemory, AVectorGrownThroughItKeepsItsContent)
{
    std::vector<char, platform::LargeAllocator<char>> bytes;
    // Each pass appends 1 MiB filled with its own letter ('a' to 'e'), so the vector reallocates
    // through LargeAllocator several times. The checks below read the first byte of each MiB to
    // show that earlier content survived every move.
    for (int i = 0; i < 5; ++i) {
        const size_t was = bytes.size();
        bytes.reserve(platform::LargeCapacity(was + (1 << 20)));
        bytes.resize(was + (1 << 20));
        std::memset(bytes.data() + was, 'a' + i, 1 << 20);
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bytes[static_cast<size_t>(i) << 20], 'a' + i);
}
