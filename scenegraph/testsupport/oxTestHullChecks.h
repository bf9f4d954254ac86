#pragma once

#include "platform/wm4/Wm4Vector3.h"

#include <vector>

namespace ox {
class oxTriMesh;
}

namespace ox::test {

// Plain copies of a mesh's positions and 32-bit indices.
std::vector<Wm4::Vector3<double>> hullPositions(const oxTriMesh& mesh);
std::vector<int> hullIndices(const oxTriMesh& mesh);
// Signed volume by the divergence theorem: positive for a closed mesh wound
// counter-clockwise seen from outside.
double hullSignedVolume(const oxTriMesh& mesh);
// Every directed edge used once and its reverse once, by vertex index: a
// closed, consistently wound surface.
bool hullIsClosed(const oxTriMesh& mesh);

} // namespace ox::test
