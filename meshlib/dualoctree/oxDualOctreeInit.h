#pragma once

#include "meshlib/dualoctree/oxDualOctree.h"
#include "meshlib/dualoctree/oxPotentialField.h"

#include <algorithm>
#include <vector>

namespace ox {

// What one build of the octree shares between its cells: the field, the
// current cell's sample grid of n^3 samples (i fastest) and the vertex-table
// records the current cell registered.
struct oxDualOctree::tInitContext {
    tInitContext(unsigned n, const oxPotentialFieldInterface& f)
        : samples(n), field(&f), samplePoints(capacity(n)), values(capacity(n)), sampleGradients(capacity(n))
    {
        currentVertices.reserve(18);
    }

    // The grid, and room for the 18 face and edge vertices sampled again.
    static std::size_t capacity(unsigned n) { return std::max<std::size_t>(std::size_t(n) * n * n, 18); }

    unsigned samples;
    float precision = 1e-4f;
    unsigned maxLevel = 0;
    unsigned batchLevel = 0;
    const oxPotentialFieldInterface* field;
    float iso = 0.0f;
    const oxDualOctree* octree = nullptr;
    tSOAMultipleVector3f samplePoints;
    tAlignedFloats values;
    tSOAMultipleVector3f sampleGradients;
    std::vector<oxDualOctreeNode::tLeafInternalData*> currentVertices;
    tVertexTable* vertexTable = nullptr;
};

} // namespace ox
