/*
 * Builds four-wide hierarchies from small and random meshes and checks their layout and their ray
 * and convex region queries. The random tests compare each query with a slow reference. For rays,
 * lanesOf locates every triangle in the hierarchy, scalarHit repeats the leaf arithmetic on the
 * stored equations and bruteForce keeps the nearest hit; for regions, clippedTriangleSurvives
 * clips the mesh's own triangles. A hierarchy answers only the queries whose data it was built
 * with: ray queries need the triangle equations, region queries the vertices.
 */
#include "addons/bvh/oxBVHTriangleContainer.h"
#include "addons/bvh/oxGenericBVHBuilder.h"
#include "addons/bvh/oxLinearGenericBVHBuilder.h"
#include "addons/qbvh/oxQBVH.h"

#include "addons/tests/bvh/oxMeshFixtures.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace ox;
using V2 = Wm4::Vector2<float>;
using V3 = Wm4::Vector3<float>;
using V4 = Wm4::Vector4<float>;

namespace {

// Passed as the starting t of a ray query, this means no limit. t is both the farthest distance
// allowed and the result, so it has to be set again before a new query.
constexpr float kRayInf = std::numeric_limits<float>::infinity();
constexpr oxQBVH::tQBVHDataFlags kBoth = oxQBVH::tQBVHDataFlags(3);

using QBVH = test::MeshTest;

// The lane of every mesh triangle in the built hierarchy.
struct Lane {
    // Index shared by the id and equation arrays; the lane picks one of the four triangles stored
    // there.
    std::uint32_t quadruplet;
    int lane;
};

std::vector<Lane> lanesOf(const oxQBVH& qbvh, unsigned triangles)
{
    // Lane -1 marks a triangle not found in any quadruplet. scalarHit uses the lane as a
    // subscript, so it needs every triangle to have been found.
    std::vector<Lane> lanes(triangles, Lane{0, -1});
    for (std::uint32_t q = 0; q < qbvh.getNoTriangleQuadruplets(); ++q)
        for (int lane = 0; lane < 4; ++lane) {
            // Unused lanes of a quadruplet have a negative id and belong to no triangle.
            const int id = qbvh.getTriangleIds()[q].id[lane];
            if (id >= 0)
                lanes[std::size_t(id)] = Lane{q, lane};
        }
    return lanes;
}

// The leaf step of one triangle in scalar arithmetic, in the order the four
// lanes compute it: the distance along the ray, or NaN when the triangle is
// not hit. symmetric: the front-side distance |t'| along the whole line.
struct ScalarHit {
    // NaN stands for a miss because every ordered comparison with it is false: the test for a
    // nearer hit in bruteForce then skips it without a separate flag.
    float t = std::numeric_limits<float>::quiet_NaN();
    float wP = 0, wQ = 0, wR = 0;
};

// Intersects the ray with the triangle's plane, then gets the corner weights of that point from
// two further linear equations. From (1, 1, 5) along (0, 0, -1) to the plane z = 0 with normal (0,
// 0, 1), D is -1 and the numerator 5, so t is 5. The tests compare results with ==, so regrouping
// a sum here could break them by a rounding step.
ScalarHit scalarHit(const oxQBVH& qbvh, const Lane& where, const V3& o, const V3& d, float tMin, float tMax,
                    oxQBVH::tIntersectionPolicy policy, bool symmetric)
{
    const oxQBVH::TriangleEquations& e = qbvh.getTriangleEquations()[where.quadruplet];
    const int i = where.lane;
    const float D = e.nx[i] * d[0] + e.ny[i] * d[1] + e.nz[i] * d[2];
    const float numerator = e.nx[i] * o[0] + e.ny[i] * o[1] + e.nz[i] * o[2] + e.nd[i];
    const float t = -numerator / D;
    const float px = o[0] + t * d[0], py = o[1] + t * d[1], pz = o[2] + t * d[2];
    ScalarHit hit;
    hit.wQ = e.b1x[i] * px + e.b1y[i] * py + e.b1z[i] * pz + e.b1w[i];
    hit.wR = e.b2x[i] * px + e.b2y[i] * py + e.b2z[i] * pz + e.b2w[i];
    // The three weights add up to 1, so only two are computed from equations.
    hit.wP = 1.0f - hit.wQ - hit.wR;
    // Written as a negated conjunction so that NaN weights are rejected too. They arise when the
    // ray is parallel to the plane, where D is 0 and t is infinite or NaN.
    if (!(hit.wP > -0.0001f && hit.wQ > -0.0001f && hit.wR > -0.0001f))
        return hit;
    // This mode ignores tMin and the policy: the distance counts in both directions and the
    // triangle must face against the ray direction.
    if (symmetric) {
        if (std::fabs(t) <= tMax && D <= 0.0f)
            hit.t = std::fabs(t);
        return hit;
    }
    // D is negative when the ray runs against the normal, which means it meets the front side.
    const bool side = policy == oxQBVH::eFrontSide ? D <= 0.0f : policy == oxQBVH::eBackSide ? D >= 0.0f : true;
    if (tMin <= t && t <= tMax && side)
        hit.t = t;
    return hit;
}

// Brute force over every triangle: the nearest accepted distance.
struct Nearest {
    float t = kRayInf;
    int triangle = -1;
    bool inToleranceBand = false;
};

Nearest bruteForce(const oxQBVH& qbvh, const std::vector<Lane>& lanes, const V3& o, const V3& d, float tMin,
                   float tMax, oxQBVH::tIntersectionPolicy policy, bool symmetric)
{
    Nearest nearest;
    for (std::size_t tri = 0; tri < lanes.size(); ++tri) {
        const ScalarHit hit = scalarHit(qbvh, lanes[tri], o, d, tMin, tMax, policy, symmetric);
        // The strict comparison drops NaN misses and, at equal distances, keeps the triangle with
        // the lower index.
        if (hit.t < nearest.t) {
            nearest.t = hit.t;
            nearest.triangle = int(tri);
            // A negative weight on an accepted hit means that the point lies just beyond an edge,
            // within the tolerance. Such a point can be outside the box around the triangle.
            nearest.inToleranceBand = hit.wP < 0.0f || hit.wQ < 0.0f || hit.wR < 0.0f;
        }
    }
    return nearest;
}

// The Sutherland-Hodgman clip of one triangle by every plane, as the leaf
// test does it: whether more than two corners survive.
bool clippedTriangleSurvives(const V3& p, const V3& q, const V3& r, const std::vector<V4>& planes)
{
    // n planes leave at most n + 3 corners.
    std::vector<V3> polygon(planes.size() + 3), out(planes.size() + 3);
    // Each plane that cuts a convex polygon removes at least one corner and adds at most two, a
    // net gain of one, so the two buffers never need to grow.
    polygon[0] = p, polygon[1] = q, polygon[2] = r;
    std::size_t corners = 3;
    for (const V4& plane : planes) {
        std::size_t kept = 0;
        const auto value = [&](const V3& v) { return plane[0] * v[0] + plane[1] * v[1] + plane[2] * v[2] + plane[3]; };
        for (std::size_t k = 0; k < corners; ++k) {
            // The previous corner wraps around: with three corners, k = 0 pairs corner 2 with
            // corner 0. With no corners left the loop body does not run, so there is no remainder
            // by zero.
            const V3& a = polygon[(k + corners - 1) % corners];
            const V3& b = polygon[k];
            const float va = value(a), vb = value(b);
            if ((va > 0.0f) != (vb > 0.0f)) {
                // The two values lie on different sides of the test, so the divisor cannot be
                // zero. For va = 1 and vb = -3, s is 0.25, a quarter of the way from a to b.
                const float s = va / (va - vb);
                out[kept++] = V3(a[0] + (b[0] - a[0]) * s, a[1] + (b[1] - a[1]) * s, a[2] + (b[2] - a[2]) * s);
            }
            if (vb > 0.0f)
                out[kept++] = b;
        }
        polygon.swap(out);
        corners = kept;
    }
    // Corners exactly on a plane count as outside, so a triangle that merely touches the region
    // loses its corners and does not survive.
    return corners > 2;
}

// Owns the plane set for one scope, so that a fatal assertion, which returns from the test early,
// still frees it. It must not be copied: both destructors would delete the same set.
struct PlaneSet {
    explicit PlaneSet(const std::vector<V4>& planes)
        : set(oxQBVH::CreateSOAPlaneEquationSet(planes.data(), unsigned(planes.size()))), count(unsigned(planes.size()))
    {}
    ~PlaneSet() { oxQBVH::DeleteSOAPlaneEquationSet(set); }
    oxQBVH::tSOASinglePlaneEqn* set;
    unsigned count;
};

oxPointer<oxTriMesh> oneTriangle()
{
    return test::positionMesh({V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)}, {0, 1, 2});
}

} // namespace

TEST_F(QBVH, OneTriangleHasNoNodeAndOneQuadruplet)
{
    const oxPointer<oxTriMesh> mesh = oneTriangle();
    oxQBVH qbvh;
    qbvh.buildFromMesh(kBoth, *mesh, 4);
    EXPECT_EQ(qbvh.getNoNodes(), 0u);
    ASSERT_EQ(qbvh.getNoTriangleQuadruplets(), 1u);
    EXPECT_EQ(qbvh.getTriangleIds()[0].id[0], 0);
    // The three unused lanes hold padding that must not produce a hit. In the formula of scalarHit
    // an infinite nd gives no finite distance, and the constant -1 pulls a weight below the
    // tolerance.
    for (int lane = 1; lane < 4; ++lane) {
        EXPECT_EQ(qbvh.getTriangleIds()[0].id[lane], -1);
        EXPECT_EQ(qbvh.getTriangleEquations()[0].nd[lane], kRayInf);
        EXPECT_EQ(qbvh.getTriangleEquations()[0].b1w[lane], -1.0f);
    }
    EXPECT_EQ(qbvh.getRootBBox().getMaxPoint(), V3(1, 1, 0));

    // In this triangle the weight of corner (0, 1, 0) equals y. At y = -0.00005 it is still above
    // the limit of -0.0001 and the ray hits; at y = -0.001 it is below and the ray misses.
    struct Row {
        const char* name;
        V3 origin;
        bool hit;
    } rows[] = {
        {"through the centroid", V3(1.0f / 3, 1.0f / 3, 1), true},
        {"missing an edge by less than the tolerance", V3(0.5f, -0.00005f, 1), true},
        {"missing an edge by more", V3(0.5f, -0.001f, 1), false},
        {"beside the triangle", V3(2, 2, 1), false},
    };
    for (const Row& row : rows) {
        float t = kRayInf;
        // The odd starting values show what a query writes: a miss sets the triangle to ~0u and
        // leaves t as it was.
        V2 uv(7, 7);
        unsigned triangle = 5;
        EXPECT_EQ(qbvh.intersectRay(row.origin, V3(0, 0, -1), 0.0f, t, uv, triangle, oxQBVH::eBothSides), row.hit)
            << row.name;
        if (row.hit) {
            EXPECT_FLOAT_EQ(t, 1.0f) << row.name;
            EXPECT_EQ(triangle, 0u) << row.name;
        } else {
            EXPECT_EQ(triangle, ~0u) << row.name;
            EXPECT_EQ(t, kRayInf) << row.name;
        }
    }
    float t = kRayInf;
    V2 uv;
    unsigned triangle;
    ASSERT_TRUE(qbvh.intersectRay(V3(1.0f / 3, 1.0f / 3, 1), V3(0, 0, -1), 0.0f, t, uv, triangle, oxQBVH::eBothSides));
    EXPECT_NEAR(uv[0], 1.0f / 3, 1e-6f);
    EXPECT_NEAR(uv[1], 1.0f / 3, 1e-6f);
}

TEST_F(QBVH, NearestHitPoliciesAndTheSymmetricQuery)
{
    // Two overlapping triangles facing +z at z = 3 and z = 0; the ray starts
    // at z = 5 going down: distances 2 and 5.
    const oxPointer<oxTriMesh> mesh = test::positionMesh(
        {V3(0, 0, 0), V3(4, 0, 0), V3(0, 4, 0), V3(0, 0, 3), V3(4, 0, 3), V3(0, 4, 3)}, {0, 1, 2, 3, 4, 5});
    oxQBVH qbvh;
    qbvh.buildFromMesh(oxQBVH::eTrianglesEquations, *mesh, 1);
    const V3 down(0, 0, -1), up(0, 0, 1);
    float t = kRayInf;
    V2 uv;
    unsigned triangle = 9;
    ASSERT_TRUE(qbvh.intersectRay(V3(1, 1, 5), down, 0.0f, t, uv, triangle, oxQBVH::eBothSides));
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_EQ(triangle, 1u);
    // The limit of 1 lies before the nearest triangle at 2, so this is a miss and t keeps the
    // limit.
    t = 1.0f;
    EXPECT_FALSE(qbvh.intersectRay(V3(1, 1, 5), down, 0.0f, t, uv, triangle, oxQBVH::eBothSides));
    EXPECT_EQ(t, 1.0f);
    EXPECT_EQ(triangle, ~0u);
    t = kRayInf;
    ASSERT_TRUE(qbvh.intersectRay(V3(1, 1, 5), down, 2.5f, t, uv, triangle, oxQBVH::eBothSides));
    EXPECT_EQ(triangle, 0u) << "tMin skips the nearer one";

    struct Row {
        const char* name;
        oxQBVH::tIntersectionPolicy policy;
        bool hit;
    } fromBehind[] = {
        {"front sides only", oxQBVH::eFrontSide, false},
        {"back sides only", oxQBVH::eBackSide, true},
        {"both sides", oxQBVH::eBothSides, true},
    };
    for (const Row& row : fromBehind) {
        // A hit in the previous row shortened t, so it is reset here or the next row would search
        // only up to that distance.
        t = kRayInf;
        EXPECT_EQ(qbvh.intersectRay(V3(1, 1, -1), up, 0.0f, t, uv, triangle, row.policy), row.hit) << row.name;
    }

    // The whole line, either way: front sides only, at |t'|.
    t = 100.0f;
    // From z = 7 the planes lie at 4 and 7 along the ray, and the nearer one at z = 3 belongs to
    // triangle 1.
    ASSERT_TRUE(qbvh.intersectRaySymmetric(V3(1, 1, 7), down, t, uv, triangle));
    EXPECT_FLOAT_EQ(t, 4.0f);
    EXPECT_EQ(triangle, 1u);
    // The mesh behind the origin (below it, looking down): found at t' = -4.
    t = 100.0f;
    ASSERT_TRUE(qbvh.intersectRaySymmetric(V3(1, 1, -4), down, t, uv, triangle));
    EXPECT_FLOAT_EQ(t, 4.0f);
    EXPECT_EQ(triangle, 0u);
    t = -100.0f;
    ASSERT_TRUE(qbvh.intersectRaySymmetric(V3(1, 1, -4), down, t, uv, triangle)) << "|t| bounds the search";
    EXPECT_FLOAT_EQ(t, 4.0f);
    // The nearest triangle is 4 away, beyond the limit of 3, although its signed distance of -4 is
    // below that limit.
    t = 3.0f;
    EXPECT_FALSE(qbvh.intersectRaySymmetric(V3(1, 1, -4), down, t, uv, triangle));
    // A ray along the normals: D > 0, never hit whichever way the mesh lies.
    t = 100.0f;
    EXPECT_FALSE(qbvh.intersectRaySymmetric(V3(1, 1, -1), up, t, uv, triangle));
    EXPECT_FALSE(qbvh.intersectRaySymmetric(V3(1, 1, 7), up, t, uv, triangle));
}

TEST_F(QBVH, QueriesRefuseHierarchiesWithoutTheirData)
{
    const oxPointer<oxTriMesh> mesh = oneTriangle();
    oxQBVH vertices, equations;
    vertices.buildFromMesh(oxQBVH::eTrianglesVertices, *mesh, 4);
    equations.buildFromMesh(oxQBVH::eTrianglesEquations, *mesh, 4);
    EXPECT_EQ(vertices.getTriangleEquations(), nullptr);
    EXPECT_EQ(equations.getTriangleVertices(), nullptr);

    float t = kRayInf;
    V2 uv(3, 3);
    unsigned triangle = 42;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vertices.intersectRay(V3(0.2f, 0.2f, 1), V3(0, 0, -1), 0.0f, t, uv, triangle, oxQBVH::eBothSides));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "error: QBVH is not built with the right data type (should be oxQBVH::eTrianglesEquations)\n");
    // A refused query returns before it touches its outputs, unlike a miss, which would have set
    // the triangle to ~0u.
    EXPECT_EQ(triangle, 42u);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vertices.intersectRaySymmetric(V3(0.2f, 0.2f, 1), V3(0, 0, -1), t, uv, triangle));
    // The symmetric query refuses the same hierarchy without printing a message.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(triangle, 42u);
    EXPECT_EQ(t, kRayInf);

    const PlaneSet everything({});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(equations.intersectConvexHull(everything.set, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "error: QBVH is not built with the right data type (should be oxQBVH::eTrianglesVertices)\n");
    EXPECT_TRUE(vertices.intersectConvexHull(everything.set, 0)) << "no plane: any triangle is inside";

    const oxPointer<oxTriMesh> none = test::positionMesh({}, {});
    oxQBVH empty;
    empty.buildFromMesh(kBoth, *none, 4);
    EXPECT_EQ(empty.getNoNodes(), 0u);
    EXPECT_EQ(empty.getNoTriangleQuadruplets(), 0u);
    // Without planes any triangle would count as inside, but an empty mesh has none, so the answer
    // is still false.
    EXPECT_FALSE(empty.intersectConvexHull(everything.set, 0));
    t = 3.0f;
    // The data type is right here, so this is an ordinary miss: t is kept and the triangle becomes
    // ~0u.
    EXPECT_FALSE(empty.intersectRay(V3(0, 0, 1), V3(0, 0, -1), 0.0f, t, uv, triangle, oxQBVH::eBothSides));
    EXPECT_EQ(t, 3.0f);
    EXPECT_EQ(triangle, ~0u);
}

TEST_F(QBVH, ConvexRegionEdgeCases)
{
    // Three small triangles around the origin without touching it: one leaf
    // whose box holds the origin, with one empty lane of zeros.
    const oxPointer<oxTriMesh> mesh = test::positionMesh(
        {V3(1, 1, 0), V3(2, 1, 0), V3(1, 2, 0), V3(-2, -2, 0), V3(-1, -2, 0), V3(-2, -1, 0), V3(-2, 1, 0),
         V3(-1, 2, 0), V3(-2, 2, 0)},
        {0, 1, 2, 3, 4, 5, 6, 7, 8});
    oxQBVH qbvh;
    qbvh.buildFromMesh(oxQBVH::eTrianglesVertices, *mesh, 4);
    // With no inner node and a single quadruplet, the answers below come from the clipping of
    // triangles and not from the boxes of a node.
    ASSERT_EQ(qbvh.getNoNodes(), 0u);
    ASSERT_EQ(qbvh.getNoTriangleQuadruplets(), 1u);
    // Gives six planes whose positive side is the inside of the box. x > -0.3 becomes (1, 0, 0,
    // 0.3) and x < 0.3 becomes (-1, 0, 0, 0.3).
    const auto box = [](float x0, float y0, float z0, float x1, float y1, float z1) {
        return std::vector<V4>{V4(1, 0, 0, -x0), V4(-1, 0, 0, x1), V4(0, 1, 0, -y0),
                               V4(0, -1, 0, y1), V4(0, 0, 1, -z0), V4(0, 0, -1, z1)};
    };
    // The last region, 1.1 to 1.3 in x and y, lies wholly within the first triangle and holds none
    // of its corners, so a test of corners alone would miss it. The region touching a corner ends
    // at x = 1, where that triangle begins, and clipping by that plane leaves nothing.
    struct Row {
        const char* name;
        std::vector<V4> planes;
        bool meets;
    } rows[] = {
        {"around the origin, where the empty lane's zeros lie", box(-0.3f, -0.3f, -0.3f, 0.3f, 0.3f, 0.3f), false},
        {"the gap between the triangles", box(0.2f, -0.9f, -1, 0.9f, 0.5f, 1), false},
        {"the whole leaf", box(-3, -3, -1, 3, 3, 1), true},
        {"touching one corner only", box(0.5f, 0.5f, -1, 1, 1, 1), false},
        {"cutting one triangle", box(1.1f, 1.1f, -1, 1.3f, 1.3f, 1), true},
    };
    for (const Row& row : rows) {
        const PlaneSet planes(row.planes);
        EXPECT_EQ(qbvh.intersectConvexHull(planes.set, planes.count), row.meets) << row.name;
    }
}

TEST_F(QBVH, ABinaryHierarchyOfDepthOneGivesOneNodeWithTwoEmptySlots)
{
    const oxPointer<oxTriMesh> mesh = test::positionMesh(
        {V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), V3(10, 0, 0), V3(11, 0, 0), V3(10, 1, 0)}, {0, 1, 2, 3, 4, 5});
    oxLinearGenericBVHBuilder builder(oxBVHTriangleContainer{*mesh});
    builder.setMaxPrimitivesPerLeaf(1);
    oxGenericBVH bvh;
    ASSERT_TRUE(builder.build(bvh, nullptr, 10));
    // The root and its two leaves are the smallest binary tree that still gives a four-wide node.
    ASSERT_EQ(bvh.getNoNodes(), 3);
    oxQBVH qbvh;
    qbvh.buildFromBVH(kBoth, bvh, *mesh);
    ASSERT_EQ(qbvh.getNoNodes(), 1u);
    EXPECT_EQ(qbvh.getNoTriangleQuadruplets(), 2u);
    const oxQBVH::Node& node = qbvh.getNodes()[0];
    // Each child of the binary root has two slots for its own children. Both children are leaves
    // here, so each fills the first slot of its pair, 0 and 2, and slots 1 and 3 stay empty with
    // index -1 and count 0.
    const std::int32_t expectedIndex[4] = {0, -1, 1, -1}, expectedCount[4] = {1, 0, 1, 0};
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(node.index[slot], expectedIndex[slot]) << "slot " << slot;
        EXPECT_EQ(node.count[slot], expectedCount[slot]) << "slot " << slot;
    }
    // Empty slots have an inverted box, minimum at infinity and maximum at minus infinity, which
    // contains no point and adds nothing to a union of boxes.
    EXPECT_EQ(node.minX[1], kRayInf);
    EXPECT_EQ(node.maxX[3], -kRayInf);
    EXPECT_EQ(node.maxX[2], 11.0f);
    EXPECT_EQ(qbvh.getRootBBox().getMaxPoint(), V3(11, 1, 0));

    // Straight down along the leaf box's face x = 0: the slab test divides
    // 0 by 0 there, and the ray still reaches the triangle's edge.
    float t = kRayInf;
    V2 uv;
    unsigned triangle = 7;
    ASSERT_TRUE(qbvh.intersectRay(V3(0, 0.2f, 1), V3(0, 0, -1), 0.0f, t, uv, triangle, oxQBVH::eBothSides));
    EXPECT_EQ(triangle, 0u);
    EXPECT_FLOAT_EQ(t, 1.0f);
}

TEST_F(QBVH, RandomRaysMatchBruteForce)
{
    const unsigned triangles = 800;
    const oxPointer<oxTriMesh> mesh = test::randomTriangleSoup(triangles, 21);
    oxQBVH linear, binned;
    linear.buildFromMesh(kBoth, *mesh, 3);
    {
        // Builder and binary hierarchy end with this block, before the first query, so binned has
        // to hold all its data itself.
        oxGenericBVHBuilder builder(oxBVHTriangleContainer{*mesh});
        oxGenericBVH bvh;
        builder.build(bvh);
        binned.buildFromBVH(kBoth, bvh, *mesh);
    }
    std::mt19937 random(77);
    std::uniform_real_distribution<float> where(-2.0f, 12.0f), direction(-1.0f, 1.0f), unit(0.0f, 1.0f);
    for (const oxQBVH* qbvh : {&linear, &binned}) {
        ASSERT_GT(qbvh->getNoNodes(), 10u);
        // Found again for each hierarchy, because the two builds may place the same triangle in
        // different quadruplets.
        const std::vector<Lane> lanes = lanesOf(*qbvh, triangles);
        int hits = 0, bandMisses = 0;
        for (int n = 0; n < 10000; ++n) {
            const V3 origin(where(random), where(random), where(random));
            V3 dir(direction(random), direction(random), direction(random));
            // Every tenth ray runs along an axis: zero direction components.
            if (n % 10 == 0)
                dir = V3(0, 0, 0), dir[n % 3] = n % 20 == 0 ? 1.0f : -1.0f;
            // The cases repeat with different periods, 7 for symmetric, 3 for the policy, 5 for
            // tMin and 4 for tMax, so that over 10000 rays they meet in many combinations.
            const bool symmetric = n % 7 == 0;
            const oxQBVH::tIntersectionPolicy policy = oxQBVH::tIntersectionPolicy(n % 3);
            const float tMin = n % 5 == 0 ? unit(random) : 0.0f;
            const float tMax = n % 4 == 0 ? 3.0f * unit(random) : kRayInf;

            // For odd n the symmetric query gets a negative limit, since only its size counts; the
            // reference below is given the positive value.
            float t = symmetric && n % 2 ? -tMax : tMax;
            V2 uv;
            unsigned triangle = 0;
            const bool hit = symmetric ? qbvh->intersectRaySymmetric(origin, dir, t, uv, triangle)
                                       : qbvh->intersectRay(origin, dir, tMin, t, uv, triangle, policy);
            const Nearest expected = bruteForce(*qbvh, lanes, origin, dir, tMin, tMax, policy, symmetric);
            const bool expectedHit = expected.triangle >= 0;
            // The hierarchy may overlook a hit in the tolerance band but may not invent one: a hit
            // without an expected one, or one nearer than expected, fails at once.
            ASSERT_FALSE(hit && !expectedHit) << "ray " << n;
            ASSERT_FALSE(hit && t < expected.t) << "ray " << n << ": nearer than every triangle";
            // Distances are compared exactly, which is possible because both sides do the same
            // arithmetic in the same order on the same stored equations.
            if (hit != expectedHit || (hit && t != expected.t)) {
                // Only a hit in the tolerance band beyond an edge may lie
                // outside its leaf's box, where the traversal need not look.
                ASSERT_TRUE(expected.inToleranceBand)
                    << "ray " << n << " hit " << hit << " t " << t << " expected " << expected.t;
                ++bandMisses;
                continue;
            }
            if (!hit) {
                EXPECT_EQ(triangle, ~0u);
                continue;
            }
            ++hits;
            // Equal distances may come from different triangles; the one
            // returned must be hit at exactly that distance.
            const ScalarHit own = scalarHit(*qbvh, lanes[triangle], origin, dir, tMin, tMax, policy, symmetric);
            ASSERT_EQ(own.t, t) << "ray " << n;
            // uv holds the weights wP and wQ; the third follows as 1 minus their sum.
            EXPECT_EQ(uv[0], own.wP) << "ray " << n;
            EXPECT_EQ(uv[1], own.wQ) << "ray " << n;
        }
        // Guards against a test that passes because hardly any ray hits, and against one that
        // excuses too many differences by the tolerance.
        EXPECT_GT(hits, 2000);
        EXPECT_LT(bandMisses, 10);
    }
}

TEST_F(QBVH, RandomConvexRegionsMatchBruteForce)
{
    const unsigned triangles = 800;
    const oxPointer<oxTriMesh> mesh = test::randomTriangleSoup(triangles, 5);
    oxQBVH qbvh;
    qbvh.buildFromMesh(oxQBVH::eTrianglesVertices, *mesh, 4);
    // The reference reads the triangles from the mesh and not from the hierarchy, so a triangle
    // lost or damaged in the build would show up as well.
    const oxVertexBuffer* vertices = mesh->getVertexBuffer();
    const int* indices = mesh->getIndexBuffer()->getData();
    std::mt19937 random(99);
    std::uniform_real_distribution<float> where(-3.0f, 13.0f), radius(0.05f, 1.5f), normal(-1.0f, 1.0f);
    // With 0 planes the region is the whole space and every region query must succeed.
    std::uniform_int_distribution<int> planeCount(0, 8);
    int met = 0;
    for (int n = 0; n < 2000; ++n) {
        // Planes tangent to a sphere, facing it: a convex region around the
        // sphere, unbounded when the normals leave gaps.
        const V3 center(where(random), where(random), where(random));
        const float r = radius(random);
        std::vector<V4> planes;
        for (int k = planeCount(random); k > 0; --k) {
            V3 inward(normal(random), normal(random), normal(random));
            // With a unit normal the plane value is a true distance, which the radius added below
            // relies on.
            inward.Normalize();
            // The value is r at the centre and falls to 0 at the point r away against the normal,
            // so the plane touches the sphere and has it on the positive side.
            planes.push_back(V4(inward[0], inward[1], inward[2], -inward.Dot(center) + r));
        }
        bool expected = false;
        for (unsigned tri = 0; tri < triangles && !expected; ++tri)
            expected = clippedTriangleSurvives(vertices->Position3(indices[3 * tri]),
                                               vertices->Position3(indices[3 * tri + 1]),
                                               vertices->Position3(indices[3 * tri + 2]), planes);
        const PlaneSet set(planes);
        ASSERT_EQ(qbvh.intersectConvexHull(set.set, set.count), expected) << "region " << n;
        met += expected;
    }
    // Both answers must occur often among the 2000 regions, or a query that gives the same answer
    // each time could nearly pass.
    EXPECT_GT(met, 200);
    EXPECT_LT(met, 1800);
}
