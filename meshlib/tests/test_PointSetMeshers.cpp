#include "meshlib/dualoctree/oxPSSField.h"
#include "meshlib/pointset/oxAPSSSurface.h"
#include "meshlib/polygonize/oxHierarchicalPolygonizer.h"
#include "meshlib/polygonize/oxHierarchicalVoxelizer.h"
#include "meshlib/polygonize/oxRegularGridSurfaceMesher.h"
#include "meshlib/tests/oxPointSetMesherSamples.h"

#include "addons/box/oxBBox.h"
#include "scenegraph/geometry/oxGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace ox {
namespace {

using Vec3 = Wm4::Vector3<float>;
using PmNode = oxHierarchicalVoxelizer::tNode;

constexpr float kMeshInf = std::numeric_limits<float>::infinity();

// The meshers report their steps on the standard output: kept off the test
// log, and kept for the tests that read it.
class PmQuiet {
public:
    PmQuiet() : mPrevious(std::cout.rdbuf(mSink.rdbuf())) {}
    ~PmQuiet() { std::cout.rdbuf(mPrevious); }
    std::string text() const { return mSink.str(); }

private:
    std::ostringstream mSink;
    std::streambuf* mPrevious;
};

float pmSphereFormula(const Vec3& p, const Vec3& centre, float radius)
{
    return (p - centre).Length() - radius;
}

// The sampled sphere of radius 1 and its surface, in the query's frame.
struct PmSphere {
    PmSphere() : set(test::fibonacciSphere(3000, 1.0f)), surface(set.query.get()) {}
    test::PreparedSet set;
    oxAPSSSurface surface;
};

struct PmBox {
    double lo[3], hi[3];
};

// Every node's box, from the root's corners down.
std::vector<PmBox> pmNodeBoxes(const oxHierarchicalVoxelizer& voxels)
{
    std::vector<PmBox> boxes(voxels.getNoNodes());
    const auto& v0 = voxels.getVertex(0);
    const auto& v7 = voxels.getVertex(7);
    for (int k = 0; k < 3; ++k) {
        boxes[0].lo[k] = v0.position[k];
        boxes[0].hi[k] = v7.position[k];
    }
    for (unsigned n = 0; n < voxels.getNoNodes(); ++n) {
        const PmNode& node = voxels.getNode(n);
        if (node.isLeaf())
            continue;
        for (int c = 0; c < 8; ++c) {
            PmBox& child = boxes[size_t(node.entries[c])];
            for (int k = 0; k < 3; ++k) {
                const double mid = 0.5 * (boxes[n].lo[k] + boxes[n].hi[k]);
                child.lo[k] = (c >> k) & 1 ? mid : boxes[n].lo[k];
                child.hi[k] = (c >> k) & 1 ? boxes[n].hi[k] : mid;
            }
        }
    }
    return boxes;
}

// The leaf holding a point, or -1 outside the root.
int pmLeafAt(const oxHierarchicalVoxelizer& voxels, const std::vector<PmBox>& boxes, const double* p)
{
    for (int k = 0; k < 3; ++k)
        if (p[k] < boxes[0].lo[k] || p[k] > boxes[0].hi[k])
            return -1;
    unsigned n = 0;
    while (!voxels.getNode(n).isLeaf()) {
        int c = 0;
        for (int k = 0; k < 3; ++k)
            if (p[k] >= 0.5 * (boxes[n].lo[k] + boxes[n].hi[k]))
                c |= 1 << k;
        n = unsigned(voxels.getNode(n).entries[c]);
    }
    return int(n);
}

// Checks the tree's invariants: leaves sharing a face or an edge are at most
// one level apart, every leaf's corners are the vertices at its box's
// corners, and no two vertices sit at one place. Returns the leaf count.
int pmCheckVoxelization(const oxHierarchicalVoxelizer& voxels)
{
    const std::vector<PmBox> boxes = pmNodeBoxes(voxels);
    int leaves = 0, unbalanced = 0, misplaced = 0;
    for (unsigned n = 0; n < voxels.getNoNodes(); ++n) {
        const PmNode& node = voxels.getNode(n);
        if (!node.isLeaf())
            continue;
        ++leaves;
        const PmBox& b = boxes[n];
        for (int c = 0; c < 8; ++c) {
            const auto& v = voxels.getVertex(unsigned(node.entries[c]));
            for (int k = 0; k < 3; ++k)
                if (std::fabs(v.position[k] - ((c >> k) & 1 ? b.hi[k] : b.lo[k])) > 1e-5)
                    ++misplaced;
        }
        // Probe just outside every face (a 4 x 4 grid) and edge (4 points):
        // a leaf two levels finer anywhere along it is met by one probe.
        const double size = b.hi[0] - b.lo[0];
        const double eps = size * 1e-3;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    const int d[3] = {dx, dy, dz};
                    const int offAxes = std::abs(dx) + std::abs(dy) + std::abs(dz);
                    if (offAxes == 0 || offAxes == 3)
                        continue;
                    for (int s = 0; s < 4; ++s)
                        for (int t = 0; t < 4; ++t) {
                            double p[3];
                            int free = 0;
                            for (int k = 0; k < 3; ++k) {
                                if (d[k] != 0) {
                                    p[k] = d[k] < 0 ? b.lo[k] - eps : b.hi[k] + eps;
                                } else {
                                    const int step = free++ == 0 ? s : t;
                                    p[k] = b.lo[k] + (b.hi[k] - b.lo[k]) * (0.125 + 0.25 * step);
                                }
                            }
                            if (offAxes == 2 && t > 0)
                                continue;
                            const int other = pmLeafAt(voxels, boxes, p);
                            if (other >= 0 &&
                                std::abs(int(voxels.getNode(unsigned(other)).level()) - int(node.level())) > 1)
                                ++unbalanced;
                        }
                }
    }
    EXPECT_EQ(unbalanced, 0);
    EXPECT_EQ(misplaced, 0);
    std::set<std::array<float, 3>> places;
    for (unsigned i = 0; i < voxels.getNoVertices(); ++i) {
        const auto& v = voxels.getVertex(i);
        places.insert({v.position[0], v.position[1], v.position[2]});
    }
    EXPECT_EQ(places.size(), size_t(voxels.getNoVertices())) << "a lattice point stored twice";
    return leaves;
}

TEST(HierarchicalVoxelizer, SplitsEverythingToLevelFiveAndStaysBalancedWithSharedVertices)
{
    PmSphere sphere;
    oxHierarchicalVoxelizer voxels(&sphere.surface);
    EXPECT_EQ(voxels.getMaxLevel(), 10u);
    voxels.setMaxLevel(5);
    voxels.computeVoxelization();
    EXPECT_EQ(pmCheckVoxelization(voxels), 32768);
    // The 33^3 lattice points, voxel centres included, each stored once.
    EXPECT_EQ(voxels.getNoVertices(), 35937u);
    for (unsigned i = 0; i < voxels.getNoVertices(); i += 97) {
        const auto& v = voxels.getVertex(i);
        EXPECT_EQ(v.potential, sphere.surface.computePotential(Vec3(v.position[0], v.position[1], v.position[2])));
    }
    // The grown box holds the points with room on every side.
    const auto& lo = voxels.getVertex(0);
    const auto& hi = voxels.getVertex(7);
    const Vec3 inside = sphere.set.toQuery(Vec3(1, 1, 1));
    for (int k = 0; k < 3; ++k) {
        EXPECT_LT(lo.position[k], -inside[k]);
        EXPECT_GT(hi.position[k], inside[k]);
    }
}

TEST(HierarchicalVoxelizer, DefaultsStopAtLevelFiveWhereNothingIsComplex)
{
    // A formula over a bare buffer never reports a complex box: the
    // defaults (levels 5 to 10) leave exactly the level-5 voxels.
    const Vec3 centre(0, 0, 0);
    test::AnalyticPointSurface surface(test::mesherSpherePositions(centre, 0.5f, 300), 0.05f,
                                       [&](const Vec3& p) { return pmSphereFormula(p, centre, 0.5f); });
    oxHierarchicalVoxelizer voxels(&surface);
    voxels.computeVoxelization();
    EXPECT_EQ(pmCheckVoxelization(voxels), 32768);
    EXPECT_EQ(surface.evaluations, 35937L) << "every lattice point evaluated once";
}

TEST(HierarchicalVoxelizer, RefinesPastLevelFiveOnlyWhereTheSurfaceIsComplex)
{
    // Two parallel sheets closer than a level-5 voxel of a cube around them:
    // the variance test fires along them, and the refinement there must keep
    // the balance.
    test::OrientedPoints sheets;
    for (int j = 0; j <= 30; ++j)
        for (int i = 0; i <= 30; ++i) {
            const Vec3 p(-1.0f + float(i) / 15.0f, -1.0f + float(j) / 15.0f, 0.0f);
            sheets.push_back({p + Vec3(0, 0, 0.03f), Vec3(0, 0, 1)});
            sheets.push_back({p - Vec3(0, 0, 0.03f), Vec3(0, 0, -1)});
        }
    test::PreparedSet set(sheets);
    oxAPSSSurface surface(set.query.get());
    oxHierarchicalVoxelizer voxels(&surface);
    voxels.setMaxLevel(7);
    // Level-5 voxels 0.075 high, one of them centred on the gap.
    voxels.computeVoxelization(oxBBox::Make(Vec3(-1.2f, -1.2f, -1.1625f), Vec3(1.2f, 1.2f, 1.2375f)));
    const int leaves = pmCheckVoxelization(voxels);
    EXPECT_GT(leaves, 32768);
    unsigned deepest = 0;
    for (unsigned n = 0; n < voxels.getNoNodes(); ++n)
        deepest = std::max(deepest, voxels.getNode(n).level());
    EXPECT_GT(deepest, 5u);
}

TEST(HierarchicalVoxelizer, ExplicitBoxesLevelZeroAndEmptySets)
{
    PmSphere sphere;
    oxHierarchicalVoxelizer voxels(&sphere.surface);
    voxels.setMaxLevel(0);
    const oxBBox box = oxBBox::Make(Vec3(-0.5f, -0.25f, 0.0f), Vec3(0.5f, 0.75f, 2.0f));
    voxels.computeVoxelization(box);
    ASSERT_EQ(voxels.getNoNodes(), 1u);
    ASSERT_EQ(voxels.getNoVertices(), 8u);
    EXPECT_TRUE(voxels.getNode(0).isLeaf());
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(voxels.getNode(0).neighbours[k], PmNode::kNone);
    for (int c = 0; c < 8; ++c) {
        const auto& v = voxels.getVertex(unsigned(c));
        EXPECT_EQ(v.position[0], (c & 1) ? 0.5f : -0.5f) << c;
        EXPECT_EQ(v.position[1], (c & 2) ? 0.75f : -0.25f) << c;
        EXPECT_EQ(v.position[2], (c & 4) ? 2.0f : 0.0f) << c;
        EXPECT_EQ(v.level, 0u);
    }

    // A second run starts afresh.
    voxels.setMaxLevel(1);
    voxels.computeVoxelization(box);
    EXPECT_EQ(voxels.getNoNodes(), 9u);
    EXPECT_EQ(voxels.getNoVertices(), 27u);

    test::PreparedSet none(test::OrientedPoints{});
    oxAPSSSurface empty(none.query.get());
    oxHierarchicalVoxelizer nothing(&empty);
    nothing.computeVoxelization();
    EXPECT_EQ(nothing.getNoNodes(), 0u);
    EXPECT_EQ(nothing.getNoVertices(), 0u);
}

TEST(PSSField, NeedsFiveInfluenceSpheresReachingIntoTheBox)
{
    PmSphere sphere;
    const oxPSSField field(&sphere.surface, 0.0f);
    EXPECT_EQ(field.getTargetPotentialValue(), 0.0f);

    const oxVertexBuffer* points = sphere.set.query->getVertices();
    auto reaching = [&](const oxBBox& box) {
        int count = 0;
        for (int i = 0; i < points->GetVertexQuantity(); ++i) {
            const float r = points->PSize1(i);
            count += box.overlapsSphere(points->Position3(i), r * r) ? 1 : 0;
        }
        return count;
    };
    // Single-point boxes moving out from a sample: fewer and fewer spheres
    // reach them, down to none.
    const Vec3 p = points->Position3(0);
    const Vec3 outward = p / p.Length();
    std::set<int> seen;
    for (float d = 0.0f; d < 0.5f; d += 0.0005f) {
        const Vec3 q = p + outward * d;
        const oxBBox box = oxBBox::Make(q, q);
        const int found = reaching(box);
        seen.insert(found);
        EXPECT_EQ(field.isosurfaceInsideBBox(box), found > 4) << "spheres reaching " << found;
    }
    EXPECT_TRUE(seen.count(4) && seen.count(5)) << "both sides of the threshold met";
    EXPECT_TRUE(seen.count(0));
    // Far off the points' hierarchy.
    const oxBBox far = oxBBox::Make(Vec3(50, 50, 50), Vec3(51, 51, 51));
    EXPECT_FALSE(field.isosurfaceInsideBBox(far));

    // Batches: the surface's own values, nothing written for no sample.
    tSOAMultipleVector3f samples(5), gradients(5);
    EXPECT_EQ(samples.getNoSamples(), 5u);
    for (unsigned i = 0; i < 5; ++i)
        samples.set(i, Vec3(0.1f * float(i), 0.2f, 0.3f));
    float values[5] = {7, 7, 7, 7, 7};
    field.multisamplePotentialAndGradient(samples, 0, far, values, gradients);
    EXPECT_EQ(values[0], 7.0f);
    field.multisamplePotentialAndGradient(samples, 5, far, values, gradients);
    for (unsigned i = 0; i < 5; ++i) {
        Vec3 g;
        EXPECT_EQ(values[i], sphere.surface.computePotentialAndGradient(samples.get(i), g));
        EXPECT_EQ(gradients.get(i), g);
        Vec3 single;
        EXPECT_EQ(field.samplePotentialAndGradient(samples.get(i), single), values[i]);
        EXPECT_EQ(single, g);
    }
}

// Whether every vertex has two coordinates on the grid of n cells over the
// cube of side extent around centre.
bool pmOnGrid(const oxGeometry& mesh, const Vec3& centre, float extent, unsigned n)
{
    const oxVertexBuffer* vertices = mesh.getVertexBuffer();
    for (int i = 0; i < vertices->GetVertexQuantity(); ++i) {
        const Vec3 p = vertices->Position3(i);
        int onGrid = 0;
        for (int k = 0; k < 3; ++k) {
            const double u = (double(p[k]) - double(centre[k])) / double(extent) * double(n) + 0.5 * double(n);
            onGrid += std::fabs(u - std::round(u)) < 1e-2 ? 1 : 0;
        }
        if (onGrid < 2)
            return false;
    }
    return true;
}

TEST(RegularGridSurfaceMesher, DepthIsClampedToTwoUpTo1024CellsPerAxis)
{
    // A large sphere fills the grid; a tiny one far from a lone point keeps
    // the finest grid's surface small. The points' box is their spheres'.
    const Vec3 origin(0, 0, 0);
    const struct {
        unsigned depth;
        float radius;
        unsigned cells;
    } rows[] = {{0, 0.6f, 2}, {1, 0.6f, 2}, {3, 0.6f, 8}, {12, 0.02f, 1024}};
    for (const auto& row : rows) {
        std::vector<Vec3> positions = test::mesherSpherePositions(origin, row.radius, 400);
        positions.push_back(Vec3(1.0f, 1.0f, 1.0f));
        test::AnalyticPointSurface surface(positions, 0.01f,
                                           [&](const Vec3& p) { return pmSphereFormula(p, origin, row.radius); });
        oxRegularGridSurfaceMesher mesher(&surface);
        EXPECT_EQ(mesher.getDepth(), 7u);
        mesher.setDepth(row.depth);
        PmQuiet quiet;
        const oxPointer<oxGeometry> mesh(mesher.computeMesh());
        ASSERT_NE(mesh.get(), nullptr);
        ASSERT_GT(mesh->getIndexBuffer()->GetIndexQuantity(), 0) << "depth " << row.depth;
        Vec3 lo(kMeshInf, kMeshInf, kMeshInf), hi(-kMeshInf, -kMeshInf, -kMeshInf);
        for (const Vec3& q : positions)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], q[k] - 0.01f);
                hi[k] = std::max(hi[k], q[k] + 0.01f);
            }
        const Vec3 centre = (lo + hi) * 0.5f;
        const float extent = std::max({hi.X() - lo.X(), hi.Y() - lo.Y(), hi.Z() - lo.Z()});
        EXPECT_TRUE(pmOnGrid(*mesh, centre, extent, row.cells)) << "depth " << row.depth;
        if (row.cells > 2) {
            EXPECT_FALSE(pmOnGrid(*mesh, centre, extent, row.cells / 2)) << "depth " << row.depth;
        }
        EXPECT_NE(quiet.text().find("done"), std::string::npos);
    }
}

TEST(RegularGridSurfaceMesher, PlacesVerticesByBisectionAndGrowsOnlyAlongTheSurface)
{
    const Vec3 centre(0.1f, -0.05f, 0.02f);
    test::AnalyticPointSurface surface(test::mesherSpherePositions(centre, 0.5f, 600), 0.05f,
                                       [&](const Vec3& p) { return pmSphereFormula(p, centre, 0.5f); });
    oxRegularGridSurfaceMesher mesher(&surface);
    mesher.setDepth(6);
    PmQuiet quiet;
    const oxPointer<oxGeometry> mesh(mesher.computeMesh());
    const oxVertexBuffer* vertices = mesh->getVertexBuffer();
    ASSERT_GT(vertices->GetVertexQuantity(), 100);
    // Ten halvings of a 1.1/64 edge.
    for (int i = 0; i < vertices->GetVertexQuantity(); ++i)
        EXPECT_NEAR((vertices->Position3(i) - centre).Length(), 0.5f, 1.1f / 64.0f / 1024.0f + 1e-5f) << i;
    // The normals are left for the caller.
    EXPECT_EQ(vertices->Normal3(0), Vec3(0, 0, 0));
    EXPECT_NE(quiet.text().find("iteration :0"), std::string::npos);
    EXPECT_NE(quiet.text().find("searching precise surface position"), std::string::npos);
}

TEST(PointSetMeshers, EmptySetsAndSurfacesWithoutCrossingGiveEmptyMeshes)
{
    test::PreparedSet none(test::OrientedPoints{});
    oxAPSSSurface empty(none.query.get());
    test::AnalyticPointSurface outside(test::mesherSpherePositions(Vec3(0, 0, 0), 0.5f, 200), 0.05f,
                                       [](const Vec3&) { return 1.0f; });
    PmQuiet quiet;
    for (const oxPointSetSurface* surface :
         {static_cast<const oxPointSetSurface*>(&empty), static_cast<const oxPointSetSurface*>(&outside)}) {
        oxRegularGridSurfaceMesher grid(surface);
        oxHierarchicalPolygonizer polygonizer(surface);
        polygonizer.setMaxLevel(2);
        for (oxSurfacePolygonizer* mesher :
             {static_cast<oxSurfacePolygonizer*>(&grid), static_cast<oxSurfacePolygonizer*>(&polygonizer)}) {
            const oxPointer<oxGeometry> mesh(mesher->computeMesh());
            ASSERT_NE(mesh.get(), nullptr);
            EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), 0);
            EXPECT_EQ(mesh->getIndexBuffer()->GetIndexQuantity(), 0);
            EXPECT_EQ(mesh->getIndexBuffer()->GetIndexType(), oxIndexBuffer::IBT_32);
        }
    }
}

TEST(HierarchicalPolygonizer, LevelZeroMeshesTheRootVoxelAlone)
{
    // Each face of the lone root voxel has no finer point on its edges: two
    // triangles a face, twelve tetrahedra around the centre.
    const Vec3 centre(0, 0, 0);
    test::AnalyticPointSurface surface(test::mesherSpherePositions(centre, 0.5f, 200), 0.05f,
                                       [&](const Vec3& p) { return pmSphereFormula(p, centre, 0.5f); });
    oxHierarchicalPolygonizer polygonizer(&surface);
    EXPECT_EQ(polygonizer.getMaxLevel(), 10u);
    polygonizer.setMaxLevel(0);
    PmQuiet quiet;
    const oxPointer<oxGeometry> mesh(polygonizer.computeMesh());
    // Only the centre is inside: one triangle per tetrahedron, on the 8
    // corner-to-centre edges.
    EXPECT_EQ(mesh->getIndexBuffer()->GetIndexQuantity(), 36);
    EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), 8);
    const std::string text = quiet.text();
    EXPECT_NE(text.find("compute vertex neighbours\n"), std::string::npos);
    EXPECT_NE(text.find("level 0 no. leaves: 1\n"), std::string::npos);
    EXPECT_NE(text.find("tetrahedrize voxels\n"), std::string::npos);
    EXPECT_NE(text.find("done\n"), std::string::npos);
}

TEST(HierarchicalPolygonizer, InfinitePotentialsSwitchEdgesToBisection)
{
    // Past 0.8 from the centre the surface cannot be evaluated (+inf), so
    // every corner of the root voxel is +inf: a linear step would put no
    // vertex anywhere near the sphere.
    const Vec3 centre(0, 0, 0);
    test::AnalyticPointSurface surface(test::mesherSpherePositions(centre, 0.5f, 200), 0.05f, [&](const Vec3& p) {
        const float d = pmSphereFormula(p, centre, 0.5f);
        return d > 0.3f ? kMeshInf : d;
    });
    oxHierarchicalPolygonizer polygonizer(&surface);
    polygonizer.setMaxLevel(0);
    PmQuiet quiet;
    const oxPointer<oxGeometry> mesh(polygonizer.computeMesh());
    const oxVertexBuffer* vertices = mesh->getVertexBuffer();
    ASSERT_EQ(vertices->GetVertexQuantity(), 8);
    for (int i = 0; i < vertices->GetVertexQuantity(); ++i) {
        const float r = vertices->Position3(i).Length();
        // Ten halvings of a half diagonal of at most 1.
        EXPECT_NEAR(r, 0.5f, 1e-3f) << i;
        EXPECT_TRUE(std::isfinite(r));
    }
}

TEST(HierarchicalPolygonizer, ReportsLeavesForEveryLevelAndMeshesNearTheSurface)
{
    PmSphere sphere;
    oxHierarchicalPolygonizer polygonizer(&sphere.surface);
    polygonizer.setMaxLevel(6);
    PmQuiet quiet;
    const oxPointer<oxGeometry> mesh(polygonizer.computeMesh());
    const std::string text = quiet.text();
    for (int level = 0; level <= 6; ++level)
        EXPECT_NE(text.find("level " + std::to_string(level) + " no. leaves: "), std::string::npos) << level;
    EXPECT_NE(text.find("level 5 no. leaves: "), std::string::npos);
    EXPECT_EQ(text.find("level 7 "), std::string::npos);
    const oxVertexBuffer* vertices = mesh->getVertexBuffer();
    ASSERT_GT(vertices->GetVertexQuantity(), 1000);
    float worst = 0.0f;
    for (int i = 0; i < vertices->GetVertexQuantity(); ++i)
        worst = std::max(worst, std::fabs(sphere.set.fromQuery(vertices->Position3(i)).Length() - 1.0f));
    EXPECT_LT(worst, 0.01f);
    // Normals along the surface's gradient, outward.
    const Vec3 p = vertices->Position3(0);
    EXPECT_GT(vertices->Normal3(0).Dot(p), 0.0f);
}

} // namespace
} // namespace ox
