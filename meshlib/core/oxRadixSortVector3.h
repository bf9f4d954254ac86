#pragma once

#include "meshlib/oxMeshLibApi.h"

#include <cstdint>

namespace ox {

// Fills permutation with the indices of count 12-byte records (three floats
// each) in ascending order of their raw bytes, byte 11 most significant: a
// stable least-significant-byte radix sort of twelve passes, so records with
// identical bytes (identical positions) end up next to each other in
// ascending index order. Both buffers hold count entries; the result ends in
// permutation.
OX_MESHLIB_API void radixSortVector3Keys(const void* records, uint64_t*& permutation, uint64_t*& scratch,
                                         uint64_t count);

} // namespace ox
