#pragma once

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/testsupport/oxTestMeshes.h"

#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <vector>

namespace ox::test {

// Small meshes and mesh checks for the repair tests.

// A geometry over new buffers with its model bound computed from the
// positions (normals left zero unless set afterwards).
oxPointer<oxGeometry> makeRepairMesh(const std::vector<Wm4::Vector3<float>>& positions, const std::vector<int>& indices,
                                     const oxTestMeshLayout& layout = {});
std::vector<int> repairMeshIndices(const oxTriMesh& mesh);
std::vector<Wm4::Vector3<float>> repairMeshPositions(const oxTriMesh& mesh);

// The unit cube [0, 1]^3: 8 shared corners, 12 faces wound outward.
std::vector<Wm4::Vector3<float>> repairCubePositions(const Wm4::Vector3<float>& offset = {0.0f, 0.0f, 0.0f});
std::vector<int> repairCubeFaces(int firstVertex = 0);

// Six times the signed volume of the faces' cones from the origin: positive
// for a closed mesh wound outward.
double repairSignedVolume(const oxTriMesh& mesh);
bool repairIndicesInRange(const oxTriMesh& mesh);
// Edges (ends distinct) used by more than two non-degenerate faces.
int repairOverusedEdges(const oxTriMesh& mesh);
// Vertices whose non-degenerate faces fall into more than one edge-connected fan.
int repairSplitFanVertices(const oxTriMesh& mesh);
// Every edge used by two faces is used once in each direction.
bool repairConsistentlyWound(const oxTriMesh& mesh);

} // namespace ox::test
