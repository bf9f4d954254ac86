/*
 * Sorts the items themselves, copying them whole between the two buffers once for each byte of
 * their low half.
 */
#include "meshlib/core/oxRadixSortByKey.h"

#include <utility>

namespace ox {

uint64_t* radixSortByKey(uint64_t* items, uint64_t* scratch, uint64_t count)
{
    uint64_t histogram[4][256] = {};
    for (uint64_t i = 0; i < count; ++i)
        for (int digit = 0; digit < 4; ++digit)
            ++histogram[digit][(items[i] >> (8 * digit)) & 0xFFu];
    uint64_t* from = items;
    uint64_t* to = scratch;
    for (int digit = 0; digit < 4; ++digit) {
        uint64_t sum = 0;
        // Turns the counts into first output slots in place: 2, 0, 3 becomes 0, 2, 2.
        for (uint64_t& entry : histogram[digit]) {
            const uint64_t n = entry;
            entry = sum;
            sum += n;
        }
        for (uint64_t i = 0; i < count; ++i)
            to[histogram[digit][(from[i] >> (8 * digit)) & 0xFFu]++] = from[i];
        std::swap(from, to);
    }
    return items;
}

} // namespace ox
