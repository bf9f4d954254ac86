#include "system/oxFirstTouch.h"

#include "system/oxParallelFor.h"

#include <cstdint>

namespace ox {

namespace {

constexpr std::size_t kPage = 4096;
// Below this, waking helpers costs more than the faults they would share.
constexpr std::size_t kParallelBytes = std::size_t(4) << 20;

} // namespace

void touchPagesInParallel(void* data, std::size_t bytes)
{
    if (!data || bytes < kParallelBytes)
        return;
    auto* begin = static_cast<unsigned char*>(data);
    // The first whole page: a partial one at the start may hold live objects of the caller's.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(begin);
    auto* first = begin + ((kPage - start % kPage) % kPage);
    unsigned char* const end = begin + bytes;
    if (first >= end)
        return;
    const std::size_t pages = std::size_t(end - first + kPage - 1) / kPage;
    // 2 MiB per chunk: one huge page, or 512 small ones.
    (void)parallelFor(pages, 512, [first](const ParallelChunk& chunk) {
        for (std::size_t p = chunk.begin; p < chunk.end; ++p)
            *static_cast<volatile unsigned char*>(first + p * kPage) = 0;
    });
}

} // namespace ox
