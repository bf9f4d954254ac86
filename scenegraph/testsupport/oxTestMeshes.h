#pragma once

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"

#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"

#include <vector>

namespace ox::test {

// Channels of a test mesh layout beyond the 3 position floats.
struct oxTestMeshLayout {
    bool normals = true;
    bool tangents = false; // tangent and bitangent
    int tcoordSets = 0;    // sets of 2 floats
    int colorSets = 0;     // sets of 4 floats
};

oxAttributes makeTestLayout(const oxTestMeshLayout& layout);
// Positions (and set-0 coordinates when given and the layout has them) filled in.
oxPointer<oxVertexBuffer> makeTestVertices(const std::vector<Wm4::Vector3<float>>& positions,
                                           const oxTestMeshLayout& layout,
                                           const std::vector<Wm4::Vector2<float>>& tcoords = {});
oxPointer<oxIndexBuffer> makeTestIndices(const std::vector<int>& indices);

} // namespace ox::test
