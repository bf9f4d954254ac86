/*
 * Builds small triangle geometries and random node trees for spatial tests, and walks a tree to
 * produce the visible set a culler can be compared with. The geometry makers all end in
 * geometryOver, which wraps the buffers and computes the model bound. The random makers draw from
 * one generator passed along, so an added or removed draw changes what is generated after it. The
 * reference walk reads world bounds, so the tree must be updated before it runs.
 */
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include "scenegraph/testsupport/oxTestMeshes.h"

#include "scenegraph/bounds/oxCuller.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxLODPolicy.h"
#include "scenegraph/nodes/oxRenderableSpatial.h"

#include <cmath>

namespace ox::test {

namespace {

using Vec3 = Wm4::Vector3<float>;

oxPointer<oxGeometry> geometryOver(oxVertexBuffer* vertices, oxIndexBuffer* indices)
{
    oxPointer<oxGeometry> geometry = new oxGeometry(vertices, indices, false, -2);
    // World bounds are derived from the model bound, so it is computed before the geometry joins a
    // tree.
    geometry->UpdateModelBound();
    return geometry;
}

} // namespace

oxPointer<oxGeometry> makeTriangleGeometry(const std::vector<Vec3>& positions, const std::vector<int>& indices)
{
    oxTestMeshLayout layout;
    layout.normals = false;
    oxPointer<oxVertexBuffer> vertices = makeTestVertices(positions, layout);
    oxPointer<oxIndexBuffer> list = makeTestIndices(indices);
    return geometryOver(vertices.get(), list.get());
}

oxPointer<oxGeometry> makeBoxGeometry(const Vec3& h)
{
    std::vector<Vec3> p;
    // Each bit of the corner number picks the sign on one axis, X lowest: corner 5 (binary 101) is
    // (+x, -y, +z). The face list depends on this numbering.
    for (int i = 0; i < 8; ++i)
        p.emplace_back((i & 1) ? h.X() : -h.X(), (i & 2) ? h.Y() : -h.Y(), (i & 4) ? h.Z() : -h.Z());
    // Counter-clockwise seen from outside.
    const std::vector<int> faces{0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                 2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    return makeTriangleGeometry(p, faces);
}

oxPointer<oxGeometry> makeTriangleSoup(std::mt19937& rng, int count, float size)
{
    std::uniform_real_distribution<float> where(-size, size);
    std::uniform_real_distribution<float> offset(-size * 0.05f, size * 0.05f);
    std::vector<Vec3> p;
    std::vector<int> indices;
    for (int t = 0; t < count; ++t) {
        const Vec3 c(where(rng), where(rng), where(rng));
        for (int k = 0; k < 3; ++k) {
            // Corners stray from their centre by at most 0.05 * size on each axis, so with size 1
            // coordinates stay within 1.05. Triangles share no vertices: triangle 2 uses indices
            // 6, 7 and 8.
            p.push_back(c + Vec3(offset(rng), offset(rng), offset(rng)));
            indices.push_back(3 * t + k);
        }
    }
    return makeTriangleGeometry(p, indices);
}

Wm4::Matrix3<float> randomRotation(std::mt19937& rng)
{
    std::normal_distribution<float> n(0.0f, 1.0f);
    // Three normal draws favour no direction for the axis. Normalize answers the former length,
    // and a vector too short to give a reliable direction is replaced by the Z axis.
    Vec3 axis(n(rng), n(rng), n(rng));
    if (axis.Normalize() < 1e-4f)
        axis = Vec3::UNIT_Z;
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    return Wm4::Matrix3<float>(axis, angle(rng));
}

oxTestAssembly makeAssembly(uint32_t seed, int depth, int fanOut, int trianglesPerLeaf, float spread)
{
    std::mt19937 rng(seed);
    oxTestAssembly result;
    oxPointer<oxGeometry> prototype = makeTriangleSoup(rng, trianglesPerLeaf, 1.0f);
    std::uniform_real_distribution<float> where(-spread, spread);
    std::vector<std::pair<oxNode*, int>> open;
    result.root = new oxNode();
    result.groups.push_back(result.root.get());
    open.emplace_back(result.root.get(), 0);
    while (!open.empty()) {
        // The entry is copied out because the pushes below may reallocate the vector.
        auto [node, level] = open.back();
        open.pop_back();
        // Offsets halve with each level: spread 8 gives ±8 below the root, then ±4, then ±2.
        // Spread must not be 0, since it is also the divisor below.
        const float scale = spread / float(1 << level);
        for (int c = 0; c < fanOut; ++c) {
            oxPointer<oxSpatial> child;
            // The root is level 0, so depth 3 with fanOut 4 gives 1 + 4 + 16 = 21 groups and 64
            // geometries.
            if (level + 1 >= depth) {
                oxPointer<oxGeometry> leaf = geometryOver(prototype->getVertexBuffer(), prototype->getIndexBuffer());
                result.geometries.push_back(leaf.get());
                child = leaf.get();
            } else {
                oxPointer<oxNode> group = new oxNode();
                result.groups.push_back(group.get());
                // The stack holds raw pointers; child keeps the new group alive until attachChild
                // hands it to the parent.
                open.emplace_back(group.get(), level + 1);
                child = group.get();
            }
            auto& local = child->editLocalTransform(true);
            local.SetRotate(randomRotation(rng));
            local.SetTranslate(Vec3(where(rng), where(rng), where(rng)) * (scale / spread));
            node->attachChild(child.get());
        }
    }
    result.root->UpdateGS(true);
    return result;
}

void collectCullingReference(oxSpatial* spatial, const oxCuller& culler, bool noCull, const oxLODPolicy* policy,
                             std::vector<oxRenderableSpatial*>& out)
{
    const int mode = spatial->getCullingMode();
    // This test comes before noCull is looked at, so a hidden child stays out even below a shown
    // node.
    if (spatial->isIgnored() || mode == oxSpatial::CULLING_HIDDEN)
        return;
    if (!noCull && mode != oxSpatial::CULLING_SHOWN && !culler.isVisibleNoHierachy(spatial->getWorldBound()))
        return;
    const bool below = noCull || mode == oxSpatial::CULLING_SHOWN;
    // Level-of-detail nodes are asked for first, so they never reach the branch that visits every
    // child.
    if (auto* lod = oxStaticCast<oxLODNode>(spatial)) {
        if (oxSpatial* chosen = policy ? policy->selectItem(lod, culler.GetCamera()) : nullptr)
            collectCullingReference(chosen, culler, below, policy, out);
    } else if (auto* node = oxStaticCast<oxNode>(spatial)) {
        for (int i = 0; i < node->getNbChildren(); ++i)
            if (oxSpatial* child = node->getChild(i))
                collectCullingReference(child, culler, below, policy, out);
    } else {
        out.push_back(static_cast<oxRenderableSpatial*>(spatial));
    }
}

} // namespace ox::test
