#pragma once

#include "simplification/records/oxSimplificationRecords.h"
#include "simplification/singlemesh/detail/oxQuadricMetric.h"

#include <cstdint>
#include <vector>

namespace ox::impl {

class oxEdgeCollapseEngine;

// Welds the vertices that fall into one cell of a 2^21 grid over the model's
// largest extent and, with channels, agree within 0.001 in every one. Entry v
// of the result: a wedge's position vertex (top bit clear), or the top bit and
// the wedge a duplicate stands for.
std::vector<uint32_t> weldVertices(const char* data, uint32_t stride, uint32_t posOffset, uint32_t count,
                                   const std::vector<tAttributeChannel>& channels);

// The live faces as a stand-alone mesh of the wedges they use, in the
// engine's vertex layout.
MultiPassSimplification::oxSimplificationOutput::oxMeshData extractLevelMesh(oxEdgeCollapseEngine& engine,
                                                                              const oxAttributes& layout);

} // namespace ox::impl
