#pragma once

#include "system/oxSystemApi.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ox {

// The size of one transparent huge page.
inline constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

// Asks for transparent huge pages on the whole 2 MiB pages inside
// [data, data + bytes), before anything there is touched. Arrays over
// millions of items are touched once, page by page: where page faults are
// dear (virtual machines) the first touch of a few hundred megabytes costs
// more than the work done in them, and huge pages make 512 times fewer
// faults. Only a request: without huge pages nothing changes.
inline void adviseHugePages(void* data, std::size_t bytes)
{
    constexpr std::uintptr_t kHugePage = kHugePageBytes;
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

// A new private anonymous mapping of bytes bytes, zero-filled, the whole of
// it asked for huge pages. Advising the whole mapping keeps it one region, so
// that it can later grow with mremap. Null when it cannot be mapped; free it
// with munmap.
OX_SYSTEM_API void* mapHugePages(std::size_t bytes);

// A zero-filled mapping that starts on a huge-page boundary and spans bytes
// rounded up to whole huge pages, all asked for huge pages: an ordinary
// mapping starts and ends part-way through a huge page, and those parts fault
// in small pages. Null when it cannot be mapped; free it with
// unmapHugePagesAligned and the same bytes.
OX_SYSTEM_API void* mapHugePagesAligned(std::size_t bytes);
OX_SYSTEM_API void unmapHugePagesAligned(void* data, std::size_t bytes);

// A zero-filled block of bytes bytes: from mapFrom bytes up a mapping of its
// own asked for huge pages, below that from calloc. Null when it cannot be
// had; free it with releaseZeroed and the same bytes and mapFrom.
OX_SYSTEM_API void* allocateZeroed(std::size_t bytes, std::size_t mapFrom);
OX_SYSTEM_API void releaseZeroed(void* data, std::size_t bytes, std::size_t mapFrom);

} // namespace ox
