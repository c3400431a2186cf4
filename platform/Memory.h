// Memory for large buffers that are filled again and again (an archive's
// frames while it is decoded). Where the system can, it comes in large
// pages: a fresh page costs a fault when first touched, and in 4 KiB pages
// those faults cost more than decoding the data on some virtual machines.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace platform {

// `size` bytes, uninitialised; nullptr when there is no memory.
void *AllocateLarge(size_t size);
// How much memory AllocateLarge(size) really takes: asking for that much
// wastes nothing, and a budget counts it.
size_t LargeCapacity(size_t size);
// Gives back what AllocateLarge gave for the same `size`.
void FreeLarge(void *data, size_t size);

// For containers of such buffers (std::vector<char, LargeAllocator<char>>).
template <class T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U> &) noexcept
    {
    }
    T *allocate(size_t n)
    {
        if (n > static_cast<size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        void *p = AllocateLarge(n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t n) noexcept { FreeLarge(p, n * sizeof(T)); }
    // Grown elements are left uninitialised, as the data read into them
    // fills them at once.
    template <class U>
    void construct(U *p) noexcept
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <class U, class... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const LargeAllocator<U> &) const noexcept
    {
        return true;
    }
};

} // namespace platform
