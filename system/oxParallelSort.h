#pragma once

#include "system/oxFirstTouch.h"
#include "system/oxParallelFor.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace ox {

// Sorts items by less on every core: equal parts sorted apart, then merged
// pairwise, each round's merges side by side. Like std::sort it is not
// stable: callers whose equal items differ give less a tie-break.
template <class T, class Less>
void parallelSort(std::vector<T>& items, Less less)
{
    // Below this one thread sorts faster than the helpers wake.
    constexpr std::size_t kSerial = std::size_t(1) << 15;
    constexpr std::size_t kParts = 16;
    const std::size_t n = items.size();
    if (n < kSerial) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    std::size_t bounds[kParts + 1];
    for (std::size_t p = 0; p <= kParts; ++p)
        bounds[p] = n * p / kParts;
    const auto at = [](std::vector<T>& v, std::size_t i) { return v.begin() + std::ptrdiff_t(i); };
    (void)parallelFor(kParts, 1, [&](const ParallelChunk& chunk) {
        for (std::size_t p = chunk.begin; p < chunk.end; ++p)
            std::sort(at(items, bounds[p]), at(items, bounds[p + 1]), less);
    });
    std::vector<T> scratch;
    reserveHugeTouched(scratch, n);
    scratch.resize(n);
    for (std::size_t width = 1; width < kParts; width *= 2) {
        (void)parallelFor(kParts / (2 * width), 1, [&](const ParallelChunk& chunk) {
            for (std::size_t m = chunk.begin; m < chunk.end; ++m) {
                const std::size_t lo = bounds[2 * m * width], mid = bounds[(2 * m + 1) * width];
                const std::size_t hi = bounds[(2 * m + 2) * width];
                std::merge(std::make_move_iterator(at(items, lo)), std::make_move_iterator(at(items, mid)),
                           std::make_move_iterator(at(items, mid)), std::make_move_iterator(at(items, hi)),
                           at(scratch, lo), less);
            }
        });
        items.swap(scratch);
    }
}

} // namespace ox
