/*
 * Orders indices by 64-bit keys that stay where they are, with one stable scatter per key byte
 * from lowest to highest.
 */
#include "meshlib/core/oxRadixSortUInt64.h"

#include <utility>

namespace ox {

void radixSortUInt64Keys(const uint64_t* keys, uint64_t* permutation, uint64_t* scratch, size_t count)
{
    uint64_t histogram[8][256] = {};
    for (size_t i = 0; i < count; ++i) {
        for (int digit = 0; digit < 8; ++digit)
            ++histogram[digit][(keys[i] >> (8 * digit)) & 0xFFu];
        // The ascending start is what leaves equal keys in ascending index order, since no pass
        // reorders equal bytes.
        permutation[i] = i;
    }
    uint64_t* from = permutation;
    uint64_t* to = scratch;
    for (int digit = 0; digit < 8; ++digit) {
        uint64_t offset[256];
        uint64_t sum = 0;
        for (int b = 0; b < 256; ++b) {
            offset[b] = sum;
            sum += histogram[digit][b];
        }
        // Walking from front to back keeps the pass stable.
        for (size_t i = 0; i < count; ++i) {
            const uint64_t index = from[i];
            to[offset[(keys[index] >> (8 * digit)) & 0xFFu]++] = index;
        }
        std::swap(from, to);
    }
    // Eight passes, an even number: the result is back in permutation.
}

} // namespace ox
