#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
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
    {
    }

    T* allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kSmallest)
            return std::allocator<T>().allocate(n);
        const std::size_t size = wholePages(bytes);
        void* block = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        // The block is one huge page larger than needed: the parts before
        // the first boundary and after the last page go back at once.
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
        const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
        const std::uintptr_t end = start + size + kHugePage;
        if (aligned > start)
            (void)munmap(block, aligned - start);
        if (end > aligned + size)
            (void)munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
        (void)madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
        return reinterpret_cast<T*>(aligned);
    }
    void deallocate(T* data, std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kSmallest) {
            std::allocator<T>().deallocate(data, n);
            return;
        }
        (void)munmap(data, wholePages(bytes));
    }
    friend bool operator==(const tHugePageAllocator&, const tHugePageAllocator&) { return true; }

private:
    static constexpr std::size_t kHugePage = std::size_t(2) << 20;
    static constexpr std::size_t kSmallest = std::size_t(1) << 20;
    static std::size_t wholePages(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }
};

template <class T>
using tHugePageVector = std::vector<T, tHugePageAllocator<T>>;

} // namespace ox::impl
