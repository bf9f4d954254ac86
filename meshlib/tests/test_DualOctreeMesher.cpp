#include "meshlib/dualoctree/oxOctreeMesher.h"
#include "meshlib/dualoctree/oxOctreeSegmenters.h"
#include "meshlib/tests/oxDualOctreeTestFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace ox {
namespace {

using dualoctreetest::Vec3;

struct TreeMS {
    oxDualOctreeNode root;
    ~TreeMS() { releaseOctreeChildren(root); }
    static oxDualOctreeNode& split(oxDualOctreeNode& n)
    {
        auto* children = new oxDualOctreeNode[8];
        for (int c = 0; c < 8; ++c)
            children[c].setLeaf();
        n.setChildNodes(children);
        return n;
    }
};

tCompactMetaNode childMS(const tCompactMetaNode& n, unsigned c)
{
    return tCompactMetaNode::compactChild(n, c);
}

TEST(DualOctreeSegmenters, EqualLeavesAroundAnEdgeGiveTheFirstNodesEdge)
{
    oxDualOctreeNode leaves[4];
    const tCompactMetaNode q[4] = {{tVertexKey(0, 0, 0, 1), &leaves[0]},
                                   {tVertexKey(0, 1, 0, 1), &leaves[1]},
                                   {tVertexKey(0, 0, 1, 1), &leaves[2]},
                                   {tVertexKey(0, 1, 1, 1), &leaves[3]}};
    for (auto& l : leaves)
        l.setLeaf();
    const tMinimalEdge e = minimalEdge(0, q);
    EXPECT_EQ(e.A, tMetaNodeCommon::cornerKey(q[0].key, 6));
    EXPECT_EQ(e.B, tMetaNodeCommon::cornerKey(q[0].key, 7));
    EXPECT_EQ(e.M, tMetaNodeCommon::edgeMidpointKey(q[0].key, 3));
    EXPECT_EQ(e.A, tVertexKey(0, 2, 2, 0));
    EXPECT_EQ(e.M, tVertexKey(3, 2, 2, 0));
}

TEST(DualOctreeSegmenters, FaceCentresAreListedOnlyBetweenDifferentNodesInsideAFace)
{
    // The leaf is root child 0; around its x edge at (+y, +z) stand itself,
    // its +y neighbour, its +z neighbour and the diagonal cell.
    TreeMS tree;
    TreeMS::split(tree.root);
    const tCompactMetaNode root(tVertexKey(), &tree.root);
    const tCompactMetaNode self = childMS(root, 0);
    tFaceSegmenter segmenter(self);
    EXPECT_TRUE(segmenter.onBoundary(tMetaNodeCommon::faceCentreKey(self.key, 3)));
    EXPECT_FALSE(segmenter.onBoundary(tMetaNodeCommon::edgeMidpointKey(self.key, 3))) << "on an edge";
    EXPECT_FALSE(segmenter.onBoundary(tMetaNodeCommon::cornerKey(self.key, 7))) << "a corner";
    EXPECT_FALSE(segmenter.onBoundary(tMetaNodeCommon::faceCentreKey(childMS(root, 7).key, 0))) << "another cell";

    EXPECT_FALSE(segmenter.processEdgeX(self, childMS(root, 2), childMS(root, 4), childMS(root, 6)));
    const auto& s = segmenter.segments();
    // (A, M), (M, B), then (F, end) and (F, M) for the leaf's +y and +z faces.
    ASSERT_EQ(s.size(), 6u);
    const tMinimalEdge e = minimalEdge(0, {self, childMS(root, 2), childMS(root, 4), childMS(root, 6)});
    EXPECT_EQ(s[0], tOctreeSegment(e.A, e.M));
    EXPECT_EQ(s[1], tOctreeSegment(e.M, e.B));
    const tVertexKey fy = tMetaNodeCommon::faceCentreKey(self.key, 3);
    const tVertexKey fz = tMetaNodeCommon::faceCentreKey(self.key, 5);
    EXPECT_EQ(s[2], tOctreeSegment(fy, e.B)) << "pair (q0, q1) joins B along x";
    EXPECT_EQ(s[3], tOctreeSegment(fy, e.M));
    EXPECT_EQ(s[4], tOctreeSegment(fz, e.B)) << "pair (q0, q2) joins B along x";
    EXPECT_EQ(s[5], tOctreeSegment(fz, e.M));

    // The same coarse leaf standing on both sides of a face gives no face
    // centre; an open node defers the edge.
    tFaceSegmenter same(self);
    same.processEdgeX(self, self, childMS(root, 4), childMS(root, 4));
    ASSERT_EQ(same.segments().size(), 6u) << "the +z face centre, from (q0, q2) and (q1, q3)";
    for (std::size_t i = 2; i < 6; ++i)
        EXPECT_EQ(same.segments()[i].first, fz);
    TreeMS::split(tree.root.getChildNode(6));
    tFaceSegmenter deferred(self);
    EXPECT_TRUE(deferred.processEdgeX(self, childMS(root, 2), childMS(root, 4), childMS(root, 6)));
    EXPECT_TRUE(deferred.segments().empty());
}

TEST(DualOctreeSegmenters, AReversedEdgeRunGivesTheSameChainBackwards)
{
    // The root's x edge at its centre, split twice on the (+y +z) side.
    TreeMS tree;
    TreeMS::split(tree.root);
    TreeMS::split(TreeMS::split(tree.root.getChildNode(6)).getChildNode(0));
    const tCompactMetaNode root(tVertexKey(), &tree.root);
    const tCompactMetaNode q[4] = {childMS(root, 0), childMS(root, 2), childMS(root, 4), childMS(root, 6)};
    auto run = [&](bool direction) {
        tEdgeSegmenter segmenter;
        segmenter.direction = direction;
        oxProgressMonitorable progress;
        tOctreeTraversal<tCompactMetaNode, tEdgeSegmenter>::edgeProcX(q[0], q[1], q[2], q[3], segmenter, progress, 0.0f,
                                                                      1.0f);
        return std::vector<tOctreeSegment>(segmenter.segments().begin(), segmenter.segments().end());
    };
    const auto forward = run(true);
    const auto backward = run(false);
    ASSERT_EQ(forward.size(), 6u) << "pieces of a quarter, a quarter and a half, split at their midpoints";
    for (std::size_t i = 0; i + 1 < forward.size(); ++i)
        EXPECT_EQ(forward[i].second, forward[i + 1].first) << "a chain";
    EXPECT_EQ(forward.front().first.x, 0u) << "from the lower end (x = 0 is index 0)";
    EXPECT_EQ(forward.back().second.x, 2u) << "to the centre (index 2)";
    ASSERT_EQ(backward.size(), forward.size());
    for (std::size_t i = 0; i < forward.size(); ++i) {
        EXPECT_EQ(backward[i].first, forward[forward.size() - 1 - i].second);
        EXPECT_EQ(backward[i].second, forward[forward.size() - 1 - i].first);
    }
}

struct ContextMS {
    dualoctreetest::AnalyticField field;
    oxDualOctree octree{3}; // no tree needed: offset 0, half extent 1
    tMesherContext context;
    explicit ContextMS(dualoctreetest::AnalyticField::Eval eval) : field(std::move(eval)), context(octree, field, 64) {}
};

dualoctreetest::AnalyticField::Eval planeMS()
{
    return [](const Vec3& p, Vec3& g) {
        g = Vec3(1, 1, 1);
        return p.X() + p.Y() + p.Z() - 0.5f;
    };
}

TEST(DualOctreeMesherContext, TetrahedraGiveTheirCasesTrianglesWithSharedCrossings)
{
    struct Row {
        const char* name;
        float t[4];
        unsigned triangles;
    };
    const Row rows[] = {
        {"case 0", {1, 1, 1, 1}, 0},          {"one inside", {-1, 1, 1, 1}, 1}, {"two inside", {-1, -1, 1, 1}, 2},
        {"three inside", {-1, -1, -1, 1}, 1}, {"case 15", {-1, -1, -1, -1}, 0},
    };
    for (const Row& row : rows) {
        ContextMS c(planeMS());
        tVertexRecord r[4];
        for (int i = 0; i < 4; ++i)
            r[i] = tVertexRecord(Vec3(float(i == 1), float(i == 2), float(i == 3)), row.t[i]);
        c.context.polygoniseTetrahedron(&r[0], &r[1], &r[2], &r[3], false);
        EXPECT_EQ(c.context.indices.size(), 3 * row.triangles) << row.name;
    }
    // Two tetrahedra sharing the crossing edge (r0, r1) share its number,
    // whichever way round they name it.
    ContextMS c(planeMS());
    // Records holding the plane's own values.
    tVertexRecord r0(Vec3(0, 0, 0), -0.5f), r1(Vec3(1, 0, 0), 0.5f), r2(Vec3(0, 1, 0), 0.5f), r3(Vec3(0, 0, 1), 0.5f),
        r4(Vec3(1, 1, 0), 1.5f);
    c.context.polygoniseTetrahedron(&r0, &r1, &r2, &r3, false);
    c.context.polygoniseTetrahedron(&r1, &r0, &r4, &r3, false);
    EXPECT_EQ(c.context.edgeTable().getNoElements(), 4u) << "(r0 r1), (r0 r2), (r0 r3), (r0 r4)";
    std::set<int> numbers(c.context.indices.begin(), c.context.indices.end());
    EXPECT_EQ(numbers, (std::set<int>{0, 1, 2, 3}));
    // The swap flag reverses the orientation of the same triangle.
    ContextMS d(planeMS());
    d.context.polygoniseTetrahedron(&r0, &r1, &r2, &r3, false);
    d.context.polygoniseTetrahedron(&r0, &r1, &r2, &r3, true);
    const std::vector<int>& t = d.context.indices;
    ASSERT_EQ(t.size(), 6u);
    const std::set<std::pair<int, int>> forward = {{t[0], t[1]}, {t[1], t[2]}, {t[2], t[0]}};
    EXPECT_TRUE(forward.count({t[4], t[3]}) && forward.count({t[5], t[4]}) && forward.count({t[3], t[5]}));

    // Crossings land on the plane x + y + z = 0.5.
    c.context.finishVertices(c.field, nullptr);
    ASSERT_EQ(c.context.output.size(), 4u);
    for (const Vec3& p : c.context.output)
        EXPECT_NEAR(p.X() + p.Y() + p.Z(), 0.5f, 1e-5f);
}

TEST(DualOctreeMesherContext, CrossingsAssignedToOnePlacedVertexBecomeOne)
{
    ContextMS c(planeMS());
    tVertexRecord r0(Vec3(0, 0, 0), -1.0f), r1(Vec3(1, 0, 0), 1.0f), r2(Vec3(0, 1, 0), 1.0f), r3(Vec3(0, 0, 1), 1.0f);
    // Two inside: the quad of crossings (r0 r2), (r0 r3), (r1 r2), (r1 r3).
    r1.value = -1.0f;
    c.context.polygoniseTetrahedron(&r0, &r1, &r2, &r3, false);
    ASSERT_EQ(c.context.indices.size(), 6u);
    // Place one vertex for the crossings of (r0 r2) and (r0 r3).
    c.context.vertices.push_back(Vec3(0.1f, 0.2f, 0.2f));
    for (const tVertexRecord* other : {&r2, &r3}) {
        auto it = c.context.edgeTable().find(tEdgeKey(&r0, other));
        ASSERT_NE(it, c.context.edgeTable().end());
        it.value().second = new tEdgeMetaData;
        it.value().second->vertex = &c.context.vertices.back();
    }
    c.context.finishVertices(c.field, nullptr);
    // Four crossings, two merged into the placed vertex: three outputs; the
    // triangle holding both merged crossings is dropped.
    EXPECT_EQ(c.context.output.size(), 3u);
    ASSERT_EQ(c.context.indices.size(), 3u);
    std::set<int> used(c.context.indices.begin(), c.context.indices.end());
    EXPECT_EQ(used, (std::set<int>{0, 1, 2}));
    bool hasPlaced = false;
    for (const Vec3& p : c.context.output)
        hasPlaced = hasPlaced || p == Vec3(0.1f, 0.2f, 0.2f);
    EXPECT_TRUE(hasPlaced);
}

TEST(DualOctreeMesherContext, RiddersFindsTheRootWhereTheFieldBends)
{
    // Along the chord between two points just outside a sphere the field dips
    // inside: the search must keep a bracket with a sign change.
    const dualoctreetest::AnalyticField field(dualoctreetest::sphereField(Vec3(0, 0, 0), 1.0f));
    const Vec3 a(0.999f, 0.3f, 0.0f), b(0.3f, 0.999f, 0.0f);
    const tVertexRecord outside(a, field.value(a));
    const tVertexRecord inside(b * 0.95f, field.value(b * 0.95f));
    const tSurfacePoint p = refineAlongSegment(outside, inside, field, Vec3(0, 0, 0), 1.0f);
    EXPECT_NEAR(field.value(p.position), 0.0f, 1e-5f);
    // A linear field is solved at the first step.
    const dualoctreetest::AnalyticField linear(planeMS());
    const tSurfacePoint q = refineAlongSegment(tVertexRecord(Vec3(0, 0, 0), -0.5f), tVertexRecord(Vec3(1, 1, 1), 2.5f),
                                               linear, Vec3(0, 0, 0), 1.0f);
    EXPECT_NEAR(q.position.X(), 1.0f / 6.0f, 1e-6f);
    EXPECT_NEAR(q.potential, 0.0f, 1e-6f);
}

TEST(DualOctreeMesherContext, BatchedRootSearchesStopWhereTheirValueIsFound)
{
    // Edges from the origin's record (inside) to the corners of a cube around
    // it, all crossing: on the plane each is solved by its first sample; on
    // the sphere, where the field bends along them, each still ends within
    // the tolerance of the surface, and the search spends fewer samples than
    // six full steps.
    struct Row {
        const char* name;
        dualoctreetest::AnalyticField::Eval eval;
        Vec3 centre;
        float rounding;
    };
    const Row rows[] = {
        {"plane", planeMS(), Vec3(0.1f, 0.1f, 0.1f), 1e-6f},
        {"sphere", dualoctreetest::sphereField(Vec3(0, 0, 0), 0.5f), Vec3(0.3f, 0.2f, 0.25f), 1e-6f},
    };
    for (const Row& row : rows) {
        ContextMS c(row.eval);
        std::vector<tVertexRecord> records;
        records.reserve(9);
        records.emplace_back(row.centre, c.field.value(row.centre));
        ASSERT_LT(records[0].value, 0.0f) << row.name;
        for (unsigned k = 0; k < 8; ++k) {
            const Vec3 p = row.centre + Vec3(k & 1u ? 0.6f : -0.6f, k & 2u ? 0.6f : -0.6f, k & 4u ? 0.6f : -0.6f);
            records.emplace_back(p, c.field.value(p));
        }
        tOctreeMesherProcessingFunctor::tEdge edges[8];
        unsigned crossing = 0;
        for (unsigned k = 0; k < 8; ++k) {
            edges[k] = {&records[0], &records[k + 1]};
            if (records[k + 1].value >= 0.0f) {
                c.context.edgeTable().set(tEdgeKey(&records[0], &records[k + 1]), {crossing, nullptr});
                ++crossing;
            }
        }
        ASSERT_GE(crossing, 4u) << row.name;
        tOctreeMesherProcessingFunctor functor(c.context, c.field);
        c.field.evaluations = 0;
        functor.computeEdgeSurfacePoints(edges, 8);
        if (std::string(row.name) == "plane")
            EXPECT_EQ(c.field.evaluations, crossing) << "one sample per edge";
        else
            EXPECT_LT(c.field.evaluations, 12u * crossing) << row.name;
        for (unsigned k = 0; k < 8; ++k) {
            if (records[k + 1].value < 0.0f)
                continue;
            const tEdgeMetaData* meta = c.context.edgeMetaData(&records[0], &records[k + 1]);
            ASSERT_NE(meta, nullptr) << row.name << " edge " << k;
            const float span = records[k + 1].value - records[0].value;
            EXPECT_LE(std::fabs(c.field.value(meta->position)),
                      tOctreeMesherProcessingFunctor::kRootTolerance * span + row.rounding)
                << row.name << " edge " << k;
            EXPECT_NEAR(meta->potential, c.field.value(meta->position), 1e-6f) << row.name << " edge " << k;
            // The point lies on its edge.
            const Vec3 along = records[k + 1].position - records[0].position;
            const Vec3 from = meta->position - records[0].position;
            EXPECT_NEAR(from.Cross(along).Length(), 0.0f, 1e-5f) << row.name << " edge " << k;
        }
    }
}

TEST(DualOctreeMesherContext, QueuedEdgesOfSeveralListsAreRefinedOnceTogether)
{
    // Two octree edges' lists sharing the crossing (r0, r1): queued one after
    // the other, every crossing gets one point, the shared one once, and one
    // flush positions them all on the plane.
    ContextMS c(planeMS());
    tVertexRecord r0(Vec3(0, 0, 0), -0.5f), r1(Vec3(1, 0, 0), 0.5f), r2(Vec3(0, 1, 0), 0.5f), r3(Vec3(0, 0, 1), 0.5f);
    const tVertexRecord* ends[3] = {&r1, &r2, &r3};
    for (unsigned k = 0; k < 3; ++k)
        c.context.edgeTable().set(tEdgeKey(&r0, ends[k]), {k, nullptr});
    tOctreeMesherProcessingFunctor functor(c.context, c.field);
    const tOctreeMesherProcessingFunctor::tEdge first[2] = {{&r0, &r1}, {&r0, &r2}};
    const tOctreeMesherProcessingFunctor::tEdge second[2] = {{&r1, &r0}, {&r0, &r3}};
    c.field.evaluations = 0;
    functor.queueEdgeSurfacePoints(first, 2);
    functor.queueEdgeSurfacePoints(second, 2);
    EXPECT_EQ(c.field.evaluations, 0u) << "nothing sampled before the flush";
    functor.flushEdgeSurfacePoints();
    EXPECT_EQ(c.field.evaluations, 3u) << "one sample per distinct edge";
    for (const tVertexRecord* end : ends) {
        const tEdgeMetaData* meta = c.context.edgeMetaData(&r0, end);
        ASSERT_NE(meta, nullptr);
        EXPECT_NEAR(meta->position.X() + meta->position.Y() + meta->position.Z(), 0.5f, 1e-6f);
    }
}

TEST(DualOctreeMesherContext, ABatchedRootSearchFromAnEndWithoutFiniteValueStillFindsTheRoot)
{
    // The interpolation has no slope to use: an end of infinite value must
    // neither become the result nor stop the search.
    ContextMS c(planeMS());
    tVertexRecord inside(Vec3(0, 0, 0), -0.5f), outside(Vec3(1, 1, 1), std::numeric_limits<float>::infinity());
    c.context.edgeTable().set(tEdgeKey(&inside, &outside), {0u, nullptr});
    tOctreeMesherProcessingFunctor functor(c.context, c.field);
    tOctreeMesherProcessingFunctor::tEdge edge{&inside, &outside};
    functor.computeEdgeSurfacePoints(&edge, 1);
    const tEdgeMetaData* meta = c.context.edgeMetaData(&inside, &outside);
    ASSERT_NE(meta, nullptr);
    EXPECT_NEAR(c.field.value(meta->position), 0.0f, 1e-5f);
}

} // namespace
} // namespace ox
