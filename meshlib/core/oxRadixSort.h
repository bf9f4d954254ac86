#pragma once

#include "meshlib/oxMeshLibApi.h"

namespace ox {

// Fills permutation with 0 ... count-1 ordered by ascending key: a stable
// least-significant-digit radix sort of four 8-bit passes, histograms
// counted in one pass. scratch holds count entries; the result ends in
// permutation. Returns permutation.
OX_MESHLIB_API unsigned* radixSortIndices(const unsigned* keys, unsigned* permutation, unsigned* scratch,
                                          unsigned count);

} // namespace ox
