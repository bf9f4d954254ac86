#pragma once

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"

#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <random>
#include <vector>

namespace ox {
class oxCuller;
class oxLODPolicy;
class oxRenderableSpatial;
} // namespace ox

namespace ox::test {

// A triangle geometry over 3-float positions (no other channel), with its
// model bound computed.
oxPointer<oxGeometry> makeTriangleGeometry(const std::vector<Wm4::Vector3<float>>& positions,
                                           const std::vector<int>& indices);
// The 12 outward-facing triangles of a box of these half-extents about the origin.
oxPointer<oxGeometry> makeBoxGeometry(const Wm4::Vector3<float>& halfExtents);
// count random small triangles inside the cube [-size, size]^3.
oxPointer<oxGeometry> makeTriangleSoup(std::mt19937& rng, int count, float size);
// A uniformly random rotation.
Wm4::Matrix3<float> randomRotation(std::mt19937& rng);

// A generated assembly: groups of depth levels, each with fanOut children,
// geometries at the leaves, random local rotations and translations; world
// data updated. Leaves share one mesh of trianglesPerLeaf triangles.
struct oxTestAssembly {
    oxPointer<oxNode> root;
    std::vector<oxGeometry*> geometries;
    std::vector<oxNode*> groups;
};
oxTestAssembly makeAssembly(uint32_t seed, int depth, int fanOut, int trianglesPerLeaf, float spread);

// What a culling walk must collect, decided node by node without the plane
// state or any recorded walk: hidden and ignored subtrees are left out, a
// shown node lets its subtree in untested, every other node's bound must pass
// all planes, and a level-of-detail node gives only the level the policy
// picks (nothing without a policy).
void collectCullingReference(oxSpatial* spatial, const oxCuller& culler, bool noCull, const oxLODPolicy* policy,
                             std::vector<oxRenderableSpatial*>& out);

} // namespace ox::test
