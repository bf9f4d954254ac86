/*
 * Meshes analytic fields of known shape and compares the triangles with that shape. The usual path
 * is that an AnalyticField goes into oxDualOctree::init, mesh() returns a geometry, soupOf turns
 * it into points and index triples, and the helpers here measure topology, volume and distance
 * from the surface. The tree has to be built before it is meshed, and mesh() is handed the field
 * again. Further tests cover rebuilding an octree, limiting its depth, boxes off the origin and
 * reuse of the corner values that init kept.
 */
#include "meshlib/dualoctree/oxDualOctree.h"
#include "meshlib/dualoctree/oxPotentialField.h"
#include "meshlib/tests/oxDualOctreeTestFields.h"

#include "scenegraph/core/oxPointer.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

namespace ox {
namespace {

using namespace dualoctreetest;

struct MeshCaseDO {
    const char* name;
    AnalyticField::Eval eval;
    int componentCount;
    int euler; // per the whole mesh
    double volume;
};

// Builds in the caller's octree if keep is given, so that the tree outlives the call; otherwise
// the tree goes with the local octree and just the geometry is returned.
oxPointer<oxGeometry> meshFieldDO(const AnalyticField& field, unsigned maxLevel, oxDualOctree* keep = nullptr)
{
    oxDualOctree local(maxLevel);
    oxDualOctree& octree = keep ? *keep : local;
    // A kept octree may come with another depth, so the level is set before init builds the tree.
    octree.setMaxLevel(maxLevel);
    octree.init(field, oxBBox::Make(Vec3(-1, -1, -1), Vec3(1, 1, 1)), 4);
    return oxPointer<oxGeometry>(octree.mesh(field, false));
}

// Computes V - E + F from the triangles alone, so a point that no triangle uses is not counted. A
// tetrahedron gives 4 - 6 + 4 = 2.
int eulerOfDO(const Soup& s)
{
    std::set<std::pair<int, int>> edges;
    std::set<int> vertices;
    for (const auto& t : s.triangles)
        for (int k = 0; k < 3; ++k) {
            vertices.insert(t[k]);
            // Ordering the two ends makes the edge count once, although its two triangles run
            // along it in opposite directions.
            edges.insert({std::min(t[k], t[(k + 1) % 3]), std::max(t[k], t[(k + 1) % 3])});
        }
    return int(vertices.size()) - int(edges.size()) + int(s.triangles.size());
}

void checkAnalyticMeshDO(const MeshCaseDO& c, unsigned maxLevel)
{
    AnalyticField field(c.eval);
    oxPointer<oxGeometry> mesh = meshFieldDO(field, maxLevel);
    ASSERT_TRUE(mesh) << c.name;
    const Soup soup = soupOf(*mesh);
    // Keeps the checks below from passing on next to nothing: without points, worst would stay 0.
    ASSERT_GT(soup.triangles.size(), 100u) << c.name;
    std::string why;
    EXPECT_TRUE(closedAndOriented(soup, &why)) << c.name << ": " << why;
    EXPECT_EQ(components(soup), c.componentCount) << c.name;
    EXPECT_EQ(eulerOfDO(soup), c.euler) << c.name;
    // The volume is signed, so a mesh facing inward fails here even if its size is right.
    EXPECT_NEAR(signedVolume(soup), c.volume, 0.01 * c.volume) << c.name << " (outward, enclosing the solid)";
    float worst = 0.0f;
    for (const Vec3& p : soup.points)
        worst = std::max(worst, std::abs(field.value(p)));
    EXPECT_LT(worst, 1e-3f) << c.name << ": vertices lie on the surface";
}

constexpr float kPiDO = 3.14159265f;

TEST(DualOctreeMesh, ASphereIsClosedOutwardAndOnItsSurface)
{
    // 0.216 is the radius cubed, 0.6 * 0.6 * 0.6.
    checkAnalyticMeshDO({"sphere", sphereField(Vec3(0.05f, 0.02f, -0.03f), 0.6f), 1, 2, 4.0 / 3.0 * kPiDO * 0.216}, 5);
}

TEST(DualOctreeMesh, ABoxIsClosedOutwardAndOnItsSurface)
{
    checkAnalyticMeshDO(
        {"box", boxField(Vec3(0.03f, -0.02f, 0.01f), Vec3(0.5f, 0.4f, 0.3f)), 1, 2, 8.0 * 0.5 * 0.4 * 0.3}, 5);
}

TEST(DualOctreeMesh, ATorusHasGenusOne)
{
    // The volume is 2 * pi^2 * R * r^2 with R = 0.55 and r^2 = 0.2 * 0.2 = 0.04.
    checkAnalyticMeshDO({"torus", torusField(0.55f, 0.2f), 1, 0, 2.0 * kPiDO * kPiDO * 0.55 * 0.04}, 5);
}

TEST(DualOctreeMesh, TwoSpheresGiveTwoClosedComponents)
{
    // The radii cubed are 0.027 and 0.042875, and each sphere adds 2 to the Euler characteristic.
    checkAnalyticMeshDO({"two spheres", twoSpheresField(Vec3(-0.45f, 0, 0), 0.3f, Vec3(0.45f, 0.05f, 0), 0.35f), 2, 4,
                         4.0 / 3.0 * kPiDO * (0.027 + 0.042875)},
                        5);
}

TEST(DualOctreeMesh, TheBoxKeepsItsCornersAndEdges)
{
    const Vec3 centre(0.03f, -0.02f, 0.01f), half(0.5f, 0.4f, 0.3f);
    AnalyticField field(boxField(centre, half));
    // At level 6 the finest cells are 2 / 64 = 0.03125 wide. The tolerance of 2e-3 below is about
    // a sixteenth of that, so corners cut off at cell size would fail.
    oxPointer<oxGeometry> mesh = meshFieldDO(field, 6);
    const Soup soup = soupOf(*mesh);
    // Bit a of c picks the side on axis a: c = 5 is binary 101, so +x, -y, +z, the corner (0.53,
    // -0.42, 0.31).
    for (int c = 0; c < 8; ++c) {
        Vec3 corner;
        for (int a = 0; a < 3; ++a)
            corner[a] = centre[a] + ((c >> a) & 1 ? half[a] : -half[a]);
        float nearest = 1e9f;
        for (const Vec3& p : soup.points)
            nearest = std::min(nearest, (p - corner).Length());
        EXPECT_LT(nearest, 2e-3f) << "corner " << c;
    }
    // Midpoints of the twelve edges: a vertex on the crease nearby.
    for (int axis = 0; axis < 3; ++axis)
        for (int s = 0; s < 4; ++s) {
            Vec3 m = centre;
            // u and v are the two axes across the edge: (1, 2), (0, 2) and (0, 1) for axis 0, 1
            // and 2. The bits of s then choose the side on each.
            const int u = axis == 0 ? 1 : 0, v = axis == 2 ? 1 : 2;
            m[u] += (s & 1) ? half[u] : -half[u];
            m[v] += (s & 2) ? half[v] : -half[v];
            float nearest = 1e9f;
            for (const Vec3& p : soup.points) {
                const float du = std::abs(p[u] - m[u]), dv = std::abs(p[v] - m[v]);
                // Vertices need not sit exactly at the midpoint, so about three cells of slack are
                // allowed along the edge, while the distance is measured only across it.
                if (std::abs(p[axis] - m[axis]) < 0.1f)
                    nearest = std::min(nearest, std::sqrt(du * du + dv * dv));
            }
            EXPECT_LT(nearest, 2e-3f) << "edge along " << axis << " side " << s;
        }
}

// A field without a sign change must still give a geometry, one with no points, rather than a null
// pointer.
TEST(DualOctreeMesh, AnAllPositiveFieldGivesAnEmptyGeometry)
{
    AnalyticField field([](const Vec3&, Vec3& g) {
        g = Vec3(0, 0, 1);
        return 1.0f;
    });
    oxPointer<oxGeometry> mesh = meshFieldDO(field, 5);
    ASSERT_TRUE(mesh);
    const Soup soup = soupOf(*mesh);
    EXPECT_TRUE(soup.points.empty());
    EXPECT_TRUE(soup.triangles.empty());
}

// Vertex numbers follow record addresses, so the meshes are compared as sets
// of triangles by their corners' positions.
// The triangles as corner positions, each rotated so that its smallest
// corner comes first (orientation kept): equal for one mesh whatever the
// order of its vertices.
std::multiset<std::array<float, 9>> canonicalDO(const Soup& s)
{
    // A multiset, so that a triangle present twice in one mesh and once in the other makes them
    // differ.
    std::multiset<std::array<float, 9>> triangles;
    for (const auto& t : s.triangles) {
        int first = 0;
        for (int k = 1; k < 3; ++k)
            if (s.points[t[k]] < s.points[t[first]])
                first = k;
        std::array<float, 9> key;
        // Stepping on cyclically from the smallest corner keeps the winding: (c, a, b) becomes (a,
        // b, c), but the reversed (c, b, a) becomes (a, c, b).
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a)
                key[3 * k + a] = s.points[t[(first + k) % 3]][a];
        triangles.insert(key);
    }
    return triangles;
}

TEST(DualOctreeMesh, TwoRunsGiveOneMeshUpToVertexOrder)
{
    AnalyticField field(torusField(0.5f, 0.22f));
    const auto first = canonicalDO(soupOf(*meshFieldDO(field, 5)));
    // Two empty meshes would compare equal and prove nothing.
    EXPECT_FALSE(first.empty());
    // The floats are compared exactly, so a second run has to reproduce each position, not just
    // come close.
    EXPECT_TRUE(first == canonicalDO(soupOf(*meshFieldDO(field, 5))));
}

TEST(DualOctreeMesh, ASecondInitReplacesTheTree)
{
    oxDualOctree octree(4);
    AnalyticField big(sphereField(Vec3(0, 0, 0), 0.7f));
    AnalyticField small(sphereField(Vec3(0, 0, 0), 0.3f));
    octree.init(big, oxBBox::Make(Vec3(-1, -1, -1), Vec3(1, 1, 1)), 4);
    octree.init(small, oxBBox::Make(Vec3(-1, -1, -1), Vec3(1, 1, 1)), 4);
    const Soup soup = soupOf(*oxPointer<oxGeometry>(octree.mesh(small, false)));
    ASSERT_FALSE(soup.points.empty());
    // Anything left of the first tree would show up as points near radius 0.7.
    for (const Vec3& p : soup.points)
        EXPECT_NEAR(p.Length(), 0.3f, 5e-3f);
}

TEST(DualOctreeMesh, MaxLevelIsClampedToTheDeepestKeyableLevel)
{
    oxDualOctree octree(40);
    EXPECT_EQ(octree.getMaxLevel(), oxDualOctree::kDeepestLevel);
    // 15 is one past the limit, so this tests the boundary itself, and that the setter clamps as
    // the constructor does.
    octree.setMaxLevel(15);
    EXPECT_EQ(octree.getMaxLevel(), 14u);
    octree.setMaxLevel(3);
    EXPECT_EQ(octree.getMaxLevel(), 3u);
}

TEST(DualOctreeMesh, AWorldBoxAwayFromTheOriginIsMeshedInWorldUnits)
{
    const Vec3 centre(10.0f, -4.0f, 2.0f);
    AnalyticField field(sphereField(centre, 3.0f));
    oxDualOctree octree(5);
    octree.init(field, oxBBox::Make(centre - Vec3(5, 4, 4), centre + Vec3(5, 4, 4)), 4);
    // The box has half sides 5, 4 and 4, and the largest sets the half extent.
    EXPECT_FLOAT_EQ(octree.getHalfExtent(), 5.0f);
    const Soup soup = soupOf(*oxPointer<oxGeometry>(octree.mesh(field, true)));
    ASSERT_FALSE(soup.points.empty());
    EXPECT_TRUE(closedAndOriented(soup));
    for (const Vec3& p : soup.points)
        EXPECT_NEAR((p - centre).Length(), 3.0f, 0.02f);
}

TEST(DualOctreeMesh, LeafCornersSampledByInitAreNotSampledAgainAndMeshAlike)
{
    // Meshing with another field object of the same function bypasses the
    // corner values init kept: both meshes must be the same to the bit.
    const Vec3 centre(3.0f, -1.0f, 0.5f);
    const auto eval = torusField(1.1f, 0.4f);
    auto shifted = [eval, centre](const Vec3& p, Vec3& g) { return eval(p - centre, g); };
    // Two objects with one function: their values agree everywhere, so only the object's identity
    // can tell them apart.
    AnalyticField initField(shifted), otherField(shifted);
    const oxBBox box = oxBBox::Make(centre - Vec3(2, 2, 1), centre + Vec3(2, 2, 1));
    oxDualOctree kept(6), fresh(6);
    kept.init(initField, box, 4);
    fresh.init(initField, box, 4);

    // Both init calls sampled through initField, so its count restarts here to cover meshing
    // alone. otherField is first sampled by its own mesh() call and needs no reset.
    initField.evaluations = 0;
    const Soup withKept = soupOf(*oxPointer<oxGeometry>(kept.mesh(initField, false)));
    const std::uint64_t keptEvaluations = initField.evaluations;
    const Soup withFresh = soupOf(*oxPointer<oxGeometry>(fresh.mesh(otherField, false)));

    ASSERT_GT(withKept.triangles.size(), 100u);
    EXPECT_TRUE(canonicalDO(withKept) == canonicalDO(withFresh));
    // The saving shows that the kept values were really used; equal triangles alone would not.
    EXPECT_LT(keptEvaluations, otherField.evaluations);
    float value = 0.0f;
    // Corner 0 of the root cell. The lookup must refuse it for otherField, although that field
    // would give the same value there.
    const tVertexKey origin = tMetaNodeCommon::cornerKey(tVertexKey(0, 0, 0, 0), 0);
    EXPECT_FALSE(kept.sampledCornerValue(otherField, origin, value)) << "another field's values are not init's";
}

} // namespace
} // namespace ox
