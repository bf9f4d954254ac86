/*
 * Tests a geometry that precomputes a sequence of vertex collapses and then moves along it to
 * reach a requested triangle ratio. Each test builds a geometry from a mesh, calls
 * initializeSimplification to create the records, and afterwards sets ratios, which select a level
 * in that sequence. Vertex snapshots show that levels can be undone exactly and do not depend on
 * the path taken. Further tests inspect the compact meshes generated at a level, the welding of
 * nearly touching boxes, and inputs with nothing to collapse.
 */
#include "oxMeshLibTestMeshes.h"

#include "meshlib/simplification/oxSimplificationGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace ox {
namespace {

using test::MeshData;
using test::Vec3;

// Compares with exact float equality, without a tolerance, since returning to a level must
// reproduce the same values.
struct Snapshot {
    std::vector<Vec3> positions, normals;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const oxGeometry& g)
{
    Snapshot s;
    const oxVertexBuffer& b = *g.getVertexBuffer();
    for (int v = 0; v < b.GetVertexQuantity(); ++v) {
        s.positions.push_back(b.Position3(v));
        s.normals.push_back(b.Normal3(v));
    }
    return s;
}

// Record 0 is a sentinel for the unsimplified mesh, so the collapses start at index 1. A failing
// ASSERT leaves only this helper; the calling test goes on.
void expectRecordInvariants(const oxSimplificationGeometry& g, const std::string& name)
{
    const auto& records = g.getCollapseRecords();
    ASSERT_FALSE(records.empty()) << name;
    EXPECT_EQ(records[0].triangleRatio, 1.0f) << name;
    std::set<uint64_t> removed;
    for (size_t i = 1; i < records.size(); ++i) {
        const tCollapseRecord& r = records[i];
        // The lower index always survives, so kept and removed can't be the same vertex.
        ASSERT_LT(r.keptVertex, r.removedVertex) << name << " record " << i;
        ASSERT_TRUE(removed.insert(r.removedVertex).second) << name << ": removed twice";
        // Checked against all removals so far: a vertex that is gone can't take part in a later
        // collapse as the one kept.
        ASSERT_FALSE(removed.count(r.keptVertex)) << name << ": a removed vertex came back";
        // Equal ratios are allowed, because a collapse may join two vertices without removing a
        // triangle.
        ASSERT_LE(r.triangleRatio, records[i - 1].triangleRatio) << name;
    }
}

// `smooth` switches on the comparison of facing directions, which is skipped for the boxes with
// their sharp edges.
struct Shape {
    const char* name;
    MeshData mesh;
    bool smooth;
};

std::vector<Shape> shapes()
{
    MeshData boxes;
    test::appendBox(boxes, Vec3(0, 0, 0), Vec3(1, 1, 1));
    // The gap of 0.0001 is below the 0.001 tolerance the tests pass, so corners facing each other
    // across it can be paired.
    test::appendBox(boxes, Vec3(1.0001f, 0, 0), Vec3(2, 1, 1));
    return {{"icosphere 1", test::icosphere(1), true},
            {"icosphere 3", test::icosphere(3), true},
            {"noisy sphere", test::noisy(test::icosphere(3), 0.005f, 9), true},
            {"torus", test::torus(24, 12), true},
            {"two boxes", boxes, false}};
}

TEST(ProgressiveSimplification, RecordsHoldTheirInvariantsAndLevelsRestoreExactly)
{
    for (const Shape& shape : shapes()) {
        auto g = test::makeGeometry<oxSimplificationGeometry>(shape.mesh);
        const Snapshot original = snapshot(*g);
        g->initializeSimplification(0.001f, nullptr);
        expectRecordInvariants(*g, shape.name);
        EXPECT_EQ(snapshot(*g), original) << shape.name << ": building the records moves nothing";

        g->setSimplificationRatio(0.5f);
        // Makes sure some collapses were really applied; otherwise the restore below would hold
        // trivially.
        EXPECT_GT(g->getCurrentLevel(), 0u) << shape.name;
        g->setSimplificationRatio(1.0f);
        EXPECT_EQ(g->getCurrentLevel(), 0u);
        EXPECT_EQ(snapshot(*g), original) << shape.name << ": back to 1 restores bit for bit";

        // A sweep down and up again equals the direct jumps.
        for (float ratio = 1.0f; ratio >= 0.1f; ratio -= 0.1f)
            g->setSimplificationRatio(ratio);
        const Snapshot swept = snapshot(*g);
        auto direct = test::makeGeometry<oxSimplificationGeometry>(shape.mesh);
        direct->initializeSimplification(0.001f, nullptr);
        // Repeated subtraction of 0.1 rounds, so the sweep need not stop at exactly 0.1. Both
        // geometries are therefore set to one common ratio before they are compared. As `direct`
        // has its own records, the match also needs equal meshes to yield equal records.
        direct->setSimplificationRatio(0.1f + 1e-6f);
        g->setSimplificationRatio(0.1f + 1e-6f);
        EXPECT_EQ(snapshot(*g), snapshot(*direct)) << shape.name;
        EXPECT_EQ(g->getCurrentLevel(), direct->getCurrentLevel());
        (void)swept;
        for (float ratio = 0.1f; ratio <= 1.0f; ratio += 0.1f)
            g->setSimplificationRatio(ratio);
        // The upward sweep adds rounded steps too and may end just short of 1, so the full ratio
        // is set explicitly.
        g->setSimplificationRatio(1.0f);
        EXPECT_EQ(snapshot(*g), original) << shape.name;
    }
}

TEST(ProgressiveSimplification, CompactLevelsHaveNoDegenerateTriangleNoUnusedVertexAndNoFlip)
{
    for (const Shape& shape : shapes()) {
        auto g = test::makeGeometry<oxSimplificationGeometry>(shape.mesh);
        g->initializeSimplification(0.001f, nullptr);
        const int inputTriangles = int(shape.mesh.indices.size() / 3);
        {
            // No ratio has been set yet, so the level is 0 and the output must keep every input
            // triangle.
            oxPointer<oxGeometry> full = g->generateSimplifiedGeometry();
            ASSERT_TRUE(full) << shape.name;
            EXPECT_EQ(full->getIndexBuffer()->GetIndexQuantity(), inputTriangles * 3) << shape.name;
        }
        for (float ratio : {0.75f, 0.5f, 0.25f}) {
            // The same geometry is taken further down for each ratio; the compact mesh is
            // generated from whatever level is current.
            g->setSimplificationRatio(ratio);
            oxPointer<oxGeometry> compact = g->generateSimplifiedGeometry();
            ASSERT_TRUE(compact) << shape.name;
            const oxIndexBuffer& indices = *compact->getIndexBuffer();
            const oxVertexBuffer& vertices = *compact->getVertexBuffer();
            std::vector<bool> used(size_t(vertices.GetVertexQuantity()), false);
            for (int t = 0; t * 3 < indices.GetIndexQuantity(); ++t) {
                const int a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
                ASSERT_TRUE(a != b && b != c && a != c) << shape.name << " ratio " << ratio;
                used[size_t(a)] = used[size_t(b)] = used[size_t(c)] = true;
                if (!shape.smooth)
                    continue;
                // On a smooth closed shape no triangle faces against the
                // input triangle nearest to it.
                const Vec3 pa = vertices.Position3(a), pb = vertices.Position3(b), pc = vertices.Position3(c);
                // The nearest input triangle is found by centroid distance, trying all of them.
                // Squared lengths are enough for the ordering.
                const Vec3 centre = (pa + pb + pc) / 3.0f;
                const Vec3 normal = (pb - pa).Cross(pc - pa);
                // Starting from the largest float lets the first triangle in, so nearestNormal is
                // set before it is used.
                float best = std::numeric_limits<float>::max();
                Vec3 nearestNormal;
                for (size_t i = 0; i < shape.mesh.indices.size(); i += 3) {
                    const Vec3& qa = shape.mesh.positions[shape.mesh.indices[i]];
                    const Vec3& qb = shape.mesh.positions[shape.mesh.indices[i + 1]];
                    const Vec3& qc = shape.mesh.positions[shape.mesh.indices[i + 2]];
                    const float d = ((qa + qb + qc) / 3.0f - centre).SquaredLength();
                    if (d < best) {
                        best = d;
                        nearestNormal = (qb - qa).Cross(qc - qa);
                    }
                }
                // Neither normal has unit length; only the sign of the product matters. A product
                // of 0 fails as well, which rules out triangles without area.
                EXPECT_GT(normal.Dot(nearestNormal), 0.0f) << shape.name << " ratio " << ratio << " triangle " << t;
            }
            // A compact mesh has to leave out the vertices that were collapsed away, so each
            // remaining one must belong to a triangle.
            for (size_t v = 0; v < used.size(); ++v)
                ASSERT_TRUE(used[v]) << shape.name << ": vertex " << v << " unused at " << ratio;
        }
    }
}

TEST(ProgressiveSimplification, CloseBoxesWeldFirstWithoutLosingATriangle)
{
    MeshData boxes;
    test::appendBox(boxes, Vec3(0, 0, 0), Vec3(1, 1, 1));
    test::appendBox(boxes, Vec3(1.0001f, 0, 0), Vec3(2, 1, 1));
    auto g = test::makeGeometry<oxSimplificationGeometry>(boxes);
    g->initializeSimplification(0.001f, nullptr);
    const auto& records = g->getCollapseRecords();
    // The sentinel plus one record for each of the four facing corner pairs.
    ASSERT_GE(records.size(), 5u);
    // The four corner pairs across the gap cost nothing and remove no triangle.
    for (size_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(records[i].triangleRatio, 1.0f) << i;
        // The two corners lie about 0.0001 apart and share no triangle, which is why joining them
        // leaves the ratio at 1.
        EXPECT_LT((records[i].keptPosition - records[i].removedPosition).Length(), 0.001f) << i;
    }
    // An equal ratio picks the first record that has it: level 0.
    g->setSimplificationRatio(1.0f);
    // Records 0 to 4 all have ratio 1. Choosing the last of them would weld the boxes although the
    // full mesh was asked for.
    EXPECT_EQ(g->getCurrentLevel(), 0u);

    // Without a tolerance, no close pair becomes a candidate.
    auto apart = test::makeGeometry<oxSimplificationGeometry>(boxes);
    apart->initializeSimplification(0.0f, nullptr);
    // The first box owns vertices 0 to 7 and the second those from 8 up, so both comparisons agree
    // only if a record stays within one box. The sentinel passes through the same check.
    for (const tCollapseRecord& r : apart->getCollapseRecords())
        EXPECT_EQ(r.keptVertex < 8, r.removedVertex < 8) << "no collapse joins the two boxes";
}

TEST(ProgressiveSimplification, EmptyAndTrianglelessGeometriesGetOnlyTheSentinel)
{
    MeshData nothing;
    auto empty = test::makeGeometry<oxSimplificationGeometry>(nothing);
    empty->initializeSimplification(0.01f, nullptr);
    ASSERT_EQ(empty->getCollapseRecords().size(), 1u);
    // With the sentinel as the only record there is no further level, so even a low ratio stays at
    // 0.
    empty->setSimplificationRatio(0.2f);
    EXPECT_EQ(empty->getCurrentLevel(), 0u);

    MeshData points;
    points.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0)};
    auto loose = test::makeGeometry<oxSimplificationGeometry>(points);
    // The two points are 1 apart, no triangle edge links them and the tolerance is 0, so no pair
    // can be collapsed.
    loose->initializeSimplification(0.0f, nullptr);
    EXPECT_EQ(loose->getCollapseRecords().size(), 1u);
}

} // namespace
} // namespace ox
