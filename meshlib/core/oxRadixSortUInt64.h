#pragma once

#include "meshlib/oxMeshLibApi.h"

#include <cstddef>
#include <cstdint>

namespace ox {

// Fills permutation with 0 ... count-1 ordered by ascending 64-bit key: a
// stable least-significant-digit radix sort of eight 8-bit passes, equal keys
// in ascending index order. permutation and scratch hold count entries each;
// the result ends in permutation.
OX_MESHLIB_API void radixSortUInt64Keys(const uint64_t* keys, uint64_t* permutation, uint64_t* scratch, size_t count);

} // namespace ox
