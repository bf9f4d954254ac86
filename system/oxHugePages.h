#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ox {

// Asks for transparent huge pages on the whole 2 MiB pages inside
// [data, data + bytes), before anything there is touched. Arrays over
// millions of items are touched once, page by page: where page faults are
// dear (virtual machines) the first touch of a few hundred megabytes costs
// more than the work done in them, and huge pages make 512 times fewer
// faults. Only a request: without huge pages nothing changes.
inline void adviseHugePages(void* data, std::size_t bytes)
{
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(kHugePage - 1);
    if (end > begin)
        (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Reserves storage for n elements of v, on huge pages where they can be had.
template <class T, class Allocator>
void reserveHuge(std::vector<T, Allocator>& v, std::size_t n)
{
    if (v.capacity() >= n)
        return;
    v.reserve(n);
    adviseHugePages(v.data(), n * sizeof(T));
}

} // namespace ox
