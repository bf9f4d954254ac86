#pragma once

#include "simplification/singlemesh/detail/oxEdgeCollapseEngine.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ox::impl {

// Names the edge of every face corner k (corner k to k + 1) by the id of its
// pair of position vertices, ids given in the order pairs are first met
// corner by corner, and appends each new pair to edges, smaller vertex first.
// Every corner's position vertex is below vertexCount.
void numberEdges(std::vector<tFaceRecord>& faces, uint32_t vertexCount, std::vector<std::array<uint32_t, 2>>& edges);

} // namespace ox::impl
