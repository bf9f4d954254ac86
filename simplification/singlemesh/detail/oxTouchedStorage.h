#pragma once

#include "system/oxHugePages.h"
#include "system/oxParallelFor.h"

#include <cstddef>
#include <vector>

namespace ox::impl {

// Reserves storage for n elements of v, on huge pages where they can be had,
// and touches every page past the elements v holds on all threads. On a
// virtual machine the kernel's clearing of fresh pages costs about as much
// as a million-face set-up's own work; done on one thread it is a large
// share of the whole run.
template <class T>
void reserveTouched(std::vector<T>& v, std::size_t n)
{
    if (v.capacity() >= n)
        return;
    reserveHuge(v, n);
    // Storage past the elements holds no objects yet: a byte written there
    // is overwritten when the elements are made.
    volatile char* const base = reinterpret_cast<char*>(v.data());
    const std::size_t from = v.size() * sizeof(T), to = n * sizeof(T);
    constexpr std::size_t kPage = 4096;
    if (to <= from)
        return;
    const std::size_t pages = (to - from + kPage - 1) / kPage;
    (void)parallelFor(pages, 512, [&](const ParallelChunk& chunk) {
        for (std::size_t p = chunk.begin; p < chunk.end; ++p)
            base[from + p * kPage] = 0;
    });
}

} // namespace ox::impl
