#pragma once

#include "meshlib/oxMeshLibApi.h"

#include <cstdint>

namespace ox {

// Sorts 64-bit items by their low 32 bits: a stable least-significant-digit
// radix sort of four 8-bit passes, alternating between items and scratch
// (room for as many items), so that the result ends in items, which is
// returned. The high 32 bits ride along unread.
OX_MESHLIB_API uint64_t* radixSortByKey(uint64_t* items, uint64_t* scratch, uint64_t count);

} // namespace ox
