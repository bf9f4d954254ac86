/*
 * Sorts indices by key without moving the keys, passing the indices between two buffers one key
 * byte at a time, lowest byte first.
 */
#include "meshlib/core/oxRadixSort.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace ox {

unsigned* radixSortIndices(const unsigned* keys, unsigned* permutation, unsigned* scratch, unsigned count)
{
    uint32_t histogram[4][256] = {};
    // One count serves all four passes, because reordering the indices never changes how many keys
    // hold a given byte value.
    for (unsigned i = 0; i < count; ++i)
        for (int digit = 0; digit < 4; ++digit)
            ++histogram[digit][(keys[i] >> (8 * digit)) & 0xFFu];
    for (unsigned i = 0; i < count; ++i)
        permutation[i] = i;
    unsigned* from = permutation;
    unsigned* to = scratch;
    for (int digit = 0; digit < 4; ++digit) {
        uint32_t offset[256];
        uint32_t sum = 0;
        for (int b = 0; b < 256; ++b) {
            // Counts 2, 0, 3 give first slots 0, 2, 2.
            offset[b] = sum;
            sum += histogram[digit][b];
        }
        for (unsigned i = 0; i < count; ++i) {
            const unsigned index = from[i];
            to[offset[(keys[index] >> (8 * digit)) & 0xFFu]++] = index;
        }
        std::swap(from, to);
    }
    // An even number of passes: the result is back in permutation.
    return from;
}

} // namespace ox
