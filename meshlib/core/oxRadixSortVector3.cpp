/*
 * Sorts the indices of 12-byte records by raw bytes, which brings bitwise equal positions
 * together; this is not the numeric order of the floats.
 */
#include "meshlib/core/oxRadixSortVector3.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace ox {

void radixSortVector3Keys(const void* records, uint64_t*& permutation, uint64_t*& scratch, uint64_t count)
{
    constexpr int kBytes = 12;
    // Reading single bytes asks no alignment of the records. Since bits decide, 0.0 and -0.0 count
    // as different.
    const auto* bytes = static_cast<const unsigned char*>(records);
    // Twelve tables of 256 counters: too large for some thread stacks.
    std::vector<uint64_t> histogram(size_t(kBytes) * 256, 0);
    for (uint64_t i = 0; i < count; ++i) {
        const unsigned char* record = bytes + kBytes * i;
        for (int b = 0; b < kBytes; ++b)
            ++histogram[size_t(b) * 256 + record[b]];
        permutation[i] = i;
    }
    for (int b = 0; b < kBytes; ++b) {
        uint64_t* offset = histogram.data() + size_t(b) * 256;
        uint64_t sum = 0;
        for (int value = 0; value < 256; ++value) {
            const uint64_t n = offset[value];
            offset[value] = sum;
            sum += n;
        }
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t index = permutation[i];
            scratch[offset[bytes[kBytes * index + uint64_t(b)]]++] = index;
        }
        // Both parameters are references, so this exchanges the caller's own pointers, and the
        // next pass reads what this one wrote.
        std::swap(permutation, scratch);
    }
    // Twelve exchanges: the caller's arrays hold their original roles again.
}

} // namespace ox
