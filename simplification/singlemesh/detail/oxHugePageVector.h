#pragma once

#include "system/oxHugePages.h"

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace ox::impl {

// Allocator of the set-up's large temporary arrays: a block of a megabyte or
// more gets whole, aligned 2 MiB pages of its own, asked for as huge pages,
// so that every part of it can be one. An ordinary allocation of that size
// starts and ends part-way through a huge page, and those parts fault in
// 4 KiB at a time: several hundred faults per array, each dearer on a
// virtual machine than filling the whole page.
template <class T>
struct tHugePageAllocator {
    using value_type = T;

    tHugePageAllocator() = default;
    template <class U>
    tHugePageAllocator(const tHugePageAllocator<U>&)
    {}

    T* allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kSmallest)
            return std::allocator<T>().allocate(n);
        void* block = mapHugePagesAligned(bytes);
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* data, std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kSmallest) {
            std::allocator<T>().deallocate(data, n);
            return;
        }
        unmapHugePagesAligned(data, bytes);
    }
    friend bool operator==(const tHugePageAllocator&, const tHugePageAllocator&) { return true; }

private:
    static constexpr std::size_t kSmallest = std::size_t(1) << 20;
};

template <class T>
using tHugePageVector = std::vector<T, tHugePageAllocator<T>>;

} // namespace ox::impl
