#pragma once

#include "system/oxParallelFor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ox {

// Stable least-significant-digit radix sort of unsigned codes by bytes on
// every core, moving order along with them: equal codes keep their order.
// Each pass, every chunk of grain items counts its bytes and moves its items
// to its own slots of each bucket, after those of the chunks before it.
// Bytes on which all codes agree are skipped: the pass would move nothing.
// The scratch vectors are resized to the codes' count; callers pick where
// their storage lives.
template <class Code>
void parallelRadixSort(std::vector<Code>& codes, std::vector<std::uint32_t>& order, std::vector<Code>& codeScratch,
                       std::vector<std::uint32_t>& orderScratch, std::size_t grain)
{
    const std::size_t n = codes.size();
    codeScratch.resize(n);
    orderScratch.resize(n);
    const std::size_t chunks = parallelChunkCount(n, grain);
    std::vector<std::size_t> slots(chunks * 256);
    for (unsigned shift = 0; shift < 8 * sizeof(Code); shift += 8) {
        std::fill(slots.begin(), slots.end(), 0);
        (void)parallelFor(n, grain, [&](const ParallelChunk& chunk) {
            std::size_t* counts = &slots[chunk.index * 256];
            for (std::size_t i = chunk.begin; i < chunk.end; ++i)
                ++counts[(codes[i] >> shift) & 0xFF];
        });
        bool trivial = false;
        std::size_t next = 0;
        for (std::size_t b = 0; b < 256; ++b) {
            std::size_t bucket = 0;
            for (std::size_t c = 0; c < chunks; ++c) {
                const std::size_t here = slots[c * 256 + b];
                slots[c * 256 + b] = next;
                next += here;
                bucket += here;
            }
            trivial = trivial || bucket == n;
        }
        if (trivial)
            continue;
        (void)parallelFor(n, grain, [&](const ParallelChunk& chunk) {
            std::size_t* to = &slots[chunk.index * 256];
            for (std::size_t i = chunk.begin; i < chunk.end; ++i) {
                const std::size_t slot = to[(codes[i] >> shift) & 0xFF]++;
                codeScratch[slot] = codes[i];
                orderScratch[slot] = order[i];
            }
        });
        codes.swap(codeScratch);
        order.swap(orderScratch);
    }
}

} // namespace ox
