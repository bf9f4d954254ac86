/*
 * Tests convex hulls in both directions: computeMesh cuts a cube around the origin with
 * half-spaces and returns a triangle mesh, while ComputePointSetConvexHull turns points into such
 * half-spaces. Many tests chain the two, splicing the planes into a hull and comparing the mesh's
 * volume with a known value, a brute-force sum or Qhull. A plane (n, w) keeps the points with n.p
 * + w >= 0, so normals point into the solid. The remaining tests cover the exact orientation
 * predicates and the points taken from depth maps, which are appended to the caller's list just as
 * planes are.
 */
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/meshalgo/oxConvexHull.h"
#include "scenegraph/meshalgo/detail/oxHullPredicates.h"
#include "scenegraph/testsupport/oxTestHullChecks.h"
#include "scenegraph/testsupport/oxTestQhull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <list>
#include <random>
#include <string>
#include <vector>

namespace {

using ox::oxConvexHull;
using ox::oxPointer;
using ox::oxTriMesh;
using ChVec3 = Wm4::Vector3<double>;
using ChPlane = Wm4::Vector4<double>;

// Brings the scene graph up before each test and down after it. The pointers a test holds are
// locals of its body, so they are released before TearDown runs.
class ConvexHullTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }
};

// Positive on the kept side. The value is a distance only if the normal has unit length:
// ChPlane(0, 0, -1, 0) gives 1 at z = -1.
double convexPlaneSide(const ChPlane& plane, const ChVec3& p)
{
    return plane.X() * p.X() + plane.Y() * p.Y() + plane.Z() * p.Z() + plane.W();
}

// Hull volume of points in general position by brute force: every triple
// with all other points on one side is a face, and the faces fan to the
// centroid.
double bruteForceHullVolume(const std::vector<ChVec3>& p)
{
    // The mean of the points lies inside their hull, so the tetrahedra from it to the faces fill
    // the hull without overlapping.
    ChVec3 centroid(0, 0, 0);
    for (const ChVec3& q : p)
        centroid += q;
    centroid /= double(p.size());
    double volume = 0.0;
    for (size_t i = 0; i < p.size(); ++i)
        for (size_t j = i + 1; j < p.size(); ++j)
            for (size_t k = j + 1; k < p.size(); ++k) {
                // The cross product is twice the triangle's area long, so its dot product with the
                // vector to the centroid, divided by 6, is the tetrahedron's volume.
                const ChVec3 n = (p[j] - p[i]).Cross(p[k] - p[i]);
                int above = 0, below = 0;
                for (size_t m = 0; m < p.size(); ++m) {
                    const double s = n.Dot(p[m] - p[i]);
                    above += s > 1e-12;
                    below += s < -1e-12;
                }
                // Four coplanar points on a face would break the sum: a cube face has four corner
                // triples, which together cover it twice. The cost grows with the fourth power of
                // the count, so this suits only small clouds.
                if (above == 0 || below == 0)
                    volume += std::abs(n.Dot(centroid - p[i])) / 6.0;
            }
    return volume;
}

// Fills a cube of half size 3 around (5, -2, 1), or a sphere of radius 3 there. The origin lies
// outside the cloud, so code that assumes it is inside gets caught.
std::vector<ChVec3> convexSeededCloud(unsigned seed, int count, bool sphere)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    std::vector<ChVec3> points;
    while (int(points.size()) < count) {
        ChVec3 p(coordinate(random), coordinate(random), coordinate(random));
        if (sphere) {
            // Very short vectors are drawn again because normalizing them magnifies rounding. The
            // loop counts accepted points, so the result still has the requested size.
            if (p.Length() < 0.1)
                continue;
            p.Normalize();
        }
        points.push_back(p * 3.0 + ChVec3(5.0, -2.0, 1.0));
    }
    return points;
}

TEST_F(ConvexHullTest, HalfSpacesCutTheCubeIntoClosedOutwardMeshes)
{
    struct Case {
        const char* name;
        std::vector<ChPlane> planes;
        double offset;
        int vertices;
        int triangles;
        double volume;
    };
    const double s = 1.0 / std::sqrt(3.0);
    // A closed triangle mesh without holes has 2V - 4 triangles, which ties the two counts
    // together: 8 gives 12 and 10 gives 16. The plane x + y + z <= 2 replaces one corner by three
    // vertices, 8 - 1 + 3 = 10, and removes a tetrahedron with legs of 1, volume 1/6. The plane
    // through the corner also makes three vertices, but they coincide there, so the volume stays
    // 8. An offset of 0.5 moves z <= 0 to z <= 0.5, giving 2 * 2 * 1.5 = 6.
    const Case cases[] = {
        {"no plane", {}, 0.0, 8, 12, 8.0},
        {"plane keeping every corner", {ChPlane(0, 0, 1, 5)}, 0.0, 8, 12, 8.0},
        {"lower half", {ChPlane(0, 0, -1, 0)}, 0.0, 8, 12, 4.0},
        {"lower half moved out by the offset", {ChPlane(0, 0, -1, 0)}, 0.5, 8, 12, 6.0},
        {"slab", {ChPlane(0, 0, -1, 0.5), ChPlane(0, 0, 1, 0.5)}, 0.0, 8, 12, 4.0},
        {"corner cut off", {ChPlane(-s, -s, -s, 2.0 * s)}, 0.0, 10, 16, 8.0 - 1.0 / 6.0},
        // Same plane twice: applied twice, nothing changes the second time.
        {"duplicate planes", {ChPlane(0, 0, -1, 0), ChPlane(0, 0, -1, 0)}, 0.0, 8, 12, 4.0},
        // Touches the corner (1, 1, 1) only: the corner counts as outside.
        {"plane through a corner", {ChPlane(-1, -1, -1, 3)}, 0.0, 10, 16, 8.0},
    };
    for (const Case& c : cases) {
        oxConvexHull hull;
        for (const ChPlane& p : c.planes)
            hull.pushPlane(ChVec3(p.X(), p.Y(), p.Z()), p.W());
        const oxPointer<oxTriMesh> mesh = hull.computeMesh(c.offset, 1.0);
        ASSERT_TRUE(mesh) << c.name;
        EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), c.vertices) << c.name;
        EXPECT_EQ(mesh->GetTriangleQuantity(), c.triangles) << c.name;
        EXPECT_NEAR(ox::test::hullSignedVolume(*mesh), c.volume, 1e-5) << c.name;
        EXPECT_TRUE(ox::test::hullIsClosed(*mesh)) << c.name;
        // Being closed and having the right volume does not prove the position, so each vertex is
        // also held to the cube and to the planes moved out by the offset.
        for (const ChVec3& v : ox::test::hullPositions(*mesh)) {
            for (int k = 0; k < 3; ++k)
                EXPECT_LE(std::abs(v[k]), 1.0 + 1e-6) << c.name;
            for (const ChPlane& p : c.planes)
                EXPECT_GE(convexPlaneSide(p, v) + c.offset, -1e-6) << c.name;
        }
        // Every triangle faces away from the region's centre (the regions
        // here are convex and hold the origin's neighbourhood or the box centre).
        const std::vector<ChVec3> positions = ox::test::hullPositions(*mesh);
        ChVec3 centre(0, 0, 0);
        for (const ChVec3& v : positions)
            centre += v / double(positions.size());
        const std::vector<int> t = ox::test::hullIndices(*mesh);
        for (size_t i = 0; i < t.size(); i += 3) {
            const ChVec3 &a = positions[size_t(t[i])], &b = positions[size_t(t[i + 1])],
                         &d = positions[size_t(t[i + 2])];
            // The cross product follows the index order, so this fixes the winding as well as the
            // shape. Zero-area triangles, as at the touched corner, give 0 and pass.
            EXPECT_GE((b - a).Cross(d - a).Dot(a - centre), -1e-9) << c.name << " triangle " << i / 3;
        }
    }
}

TEST_F(ConvexHullTest, EmptyRegionsAndBadHalfSizesGiveEmptyMeshes)
{
    oxConvexHull hull;
    hull.pushPlane(ChVec3(0, 0, 1), -5.0); // z > 5: outside the cube
    for (double half : {1.0, 0.0, -1.0}) {
        // An empty result is still a mesh object with empty buffers, not a null pointer.
        const oxPointer<oxTriMesh> mesh = hull.computeMesh(0.0, half);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), 0) << half;
        EXPECT_EQ(mesh->GetTriangleQuantity(), 0) << half;
    }
    // A plane that is not a number keeps nothing rather than making NaN vertices.
    oxConvexHull broken;
    // With a NaN in the normal, the plane's value is NaN at each point, and no comparison can put
    // a point on the kept side.
    broken.pushPlane(ChVec3(std::nan(""), 0, 0), 1.0);
    EXPECT_EQ(broken.computeMesh(0.0, 1.0)->getVertexBuffer()->GetVertexQuantity(), 0);
}

TEST_F(ConvexHullTest, TolerancesMergePlanesAndWeldShortEdges)
{
    oxConvexHull hull;
    hull.pushPlane(ChVec3(0, 0, -1), 0.0);
    hull.pushPlane(ChVec3(0, 0, -1), 0.3);       // looser than the first: z < 0.3
    hull.pushPlane(ChVec3(-1, -1, 0), 1.999999); // shaves a sliver off one edge
    const oxPointer<oxTriMesh> exact = hull.computeMesh(0.0, 1.0);
    // The half cube has 8 corners. The sliver plane replaces the two ends of the edge x = y = 1 by
    // two vertices each, 8 - 2 + 4 = 10, with the new pairs only about 1.4e-6 apart.
    EXPECT_EQ(exact->getVertexBuffer()->GetVertexQuantity(), 10);

    // Larger than both the 0.3 between the parallel planes and the sliver's width, yet smaller
    // than the half cube's shortest edge of 1, so the true corners survive.
    hull.setDistanceTolerance(0.5);
    const oxPointer<oxTriMesh> merged = hull.computeMesh(0.0, 1.0);
    // The second plane drops out (z < 0 stands) and the sliver's vertices
    // weld onto their neighbours.
    EXPECT_NEAR(ox::test::hullSignedVolume(*merged), 4.0, 1e-3);
    const std::vector<int> t = ox::test::hullIndices(*merged);
    // Welding can collapse a triangle onto an edge or a point. Such triangles must be dropped, or
    // they would repeat an index.
    for (size_t i = 0; i < t.size(); i += 3) {
        EXPECT_NE(t[i], t[i + 1]);
        EXPECT_NE(t[i + 1], t[i + 2]);
        EXPECT_NE(t[i], t[i + 2]);
    }
    // After welding no edge may be shorter than the tolerance.
    const std::vector<ChVec3> p = ox::test::hullPositions(*merged);
    for (size_t i = 0; i < t.size(); i += 3)
        for (int e = 0; e < 3; ++e)
            EXPECT_GE((p[size_t(t[i + size_t(e)])] - p[size_t(t[i + size_t((e + 1) % 3)])]).Length(), 0.5);
}

TEST_F(ConvexHullTest, SplicingMovesPlanesAndCopiesOwnTheirLists)
{
    oxConvexHull hull;
    hull.pushPlane(ChVec3(1, 0, 0), 0.0);
    std::list<ChPlane> more{ChPlane(0, 1, 0, 0), ChPlane(0, 0, 1, 0)};
    // Moves the planes behind the existing ones in their order, and leaves the source list empty.
    hull.splicePlaneList(more);
    EXPECT_TRUE(more.empty());
    ASSERT_EQ(hull.getPlanes().size(), 3u);
    EXPECT_EQ(hull.getPlanes().back(), ChPlane(0, 0, 1, 0));

    std::list<ChPlane> none;
    hull.splicePlaneList(none);
    // std::list does not allow splicing a whole list into itself, so a hull handed its own list
    // needs a case of its own. The cast is there only because getPlanes returns a const reference.
    hull.splicePlaneList(const_cast<std::list<ChPlane>&>(hull.getPlanes()));
    EXPECT_EQ(hull.getPlanes().size(), 3u);

    // Copy construction and assignment both have to duplicate the list: a plane pushed into the
    // copy must not appear in the original, and assigning must replace the copy's four planes, not
    // add to them.
    oxConvexHull copy(hull);
    copy.pushPlane(ChVec3(-1, 0, 0), 0.5);
    EXPECT_EQ(hull.getPlanes().size(), 3u);
    EXPECT_EQ(copy.getPlanes().size(), 4u);
    copy = hull;
    EXPECT_EQ(copy.getPlanes().size(), 3u);
}

TEST_F(ConvexHullTest, PointSetHullsOfSimpleSolids)
{
    {
        std::list<ChVec3> points{ChVec3(0, 0, 0), ChVec3(1, 0, 0), ChVec3(0, 1, 0), ChVec3(0, 0, 1)};
        std::list<ChPlane> planes;
        // The return value is the diagonal of the points' bounding box, here that of a unit cube.
        EXPECT_DOUBLE_EQ(oxConvexHull::ComputePointSetConvexHull(points, planes, 0.0), std::sqrt(3.0));
        ASSERT_EQ(planes.size(), 4u);
        const double s = 1.0 / std::sqrt(3.0);
        // Three faces lie on the coordinate planes. The fourth is x + y + z <= 1 with its normal
        // scaled to unit length. The order of the planes is not part of the contract, hence the
        // search.
        for (const ChPlane& expected :
             {ChPlane(1, 0, 0, 0), ChPlane(0, 1, 0, 0), ChPlane(0, 0, 1, 0), ChPlane(-s, -s, -s, s)}) {
            const bool found = std::any_of(planes.begin(), planes.end(), [&](const ChPlane& p) {
                return std::abs(p.X() - expected.X()) < 1e-12 && std::abs(p.Y() - expected.Y()) < 1e-12 &&
                       std::abs(p.Z() - expected.Z()) < 1e-12 && std::abs(p.W() - expected.W()) < 1e-12;
            });
            EXPECT_TRUE(found) << expected.X() << " " << expected.Y() << " " << expected.Z() << " " << expected.W();
        }
        oxConvexHull hull;
        hull.splicePlaneList(planes);
        // The cube must enclose the solid, or its own faces would show up in the mesh. Half size 2
        // leaves room around coordinates from 0 to 1.
        const oxPointer<oxTriMesh> mesh = hull.computeMesh(0.0, 2.0);
        EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), 4);
        EXPECT_EQ(mesh->GetTriangleQuantity(), 4);
        EXPECT_NEAR(ox::test::hullSignedVolume(*mesh), 1.0 / 6.0, 1e-6);
    }
    {
        std::list<ChVec3> corners;
        // The three bits of k are the coordinates: k = 5 gives (1, 0, 1).
        for (int k = 0; k < 8; ++k)
            corners.emplace_back(k & 1, (k >> 1) & 1, (k >> 2) & 1);
        std::list<ChPlane> planes;
        EXPECT_DOUBLE_EQ(oxConvexHull::ComputePointSetConvexHull(corners, planes, 0.0), std::sqrt(3.0));
        // Two planes per face, one for each triangle of it. Meshing must treat such pairs as one
        // plane, which the 8 vertices and 12 triangles below confirm.
        EXPECT_EQ(planes.size(), 12u);
        oxConvexHull hull;
        hull.splicePlaneList(planes);
        const oxPointer<oxTriMesh> mesh = hull.computeMesh(0.0, 2.0);
        EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), 8);
        EXPECT_EQ(mesh->GetTriangleQuantity(), 12);
        EXPECT_NEAR(ox::test::hullSignedVolume(*mesh), 1.0, 1e-6);
        EXPECT_TRUE(ox::test::hullIsClosed(*mesh));
    }
    {
        // Too few points, or all equal: no plane, and the list is only appended to.
        std::list<ChPlane> planes{ChPlane(9, 9, 9, 9)};
        // A 3-4-5 triangle makes the diagonal exactly 5, so the return value is useful even when
        // no plane comes out.
        EXPECT_EQ(oxConvexHull::ComputePointSetConvexHull({ChVec3(0, 0, 0), ChVec3(3, 4, 0)}, planes, 0.1), 5.0);
        EXPECT_EQ(oxConvexHull::ComputePointSetConvexHull(std::list<ChVec3>(6, ChVec3(1, 2, 3)), planes, 0.1), 0.0);
        // No points give an infinite diagonal, which callers must tell apart from the 0 of
        // coinciding points.
        EXPECT_TRUE(std::isinf(oxConvexHull::ComputePointSetConvexHull({}, planes, 0.1)));
        EXPECT_EQ(planes.size(), 1u);
    }
}

TEST_F(ConvexHullTest, SeededCloudsLieInsideSupportingPlanesAndMatchQhullsVolume)
{
    struct Cloud {
        const char* name;
        unsigned seed;
        int count;
        bool sphere;
        double noise;
    };
    const Cloud clouds[] = {
        {"box cloud", 11u, 40, false, 0.0},
        {"sphere shell", 12u, 40, true, 0.0},
        {"larger box cloud", 13u, 60, false, 0.0},
        {"jittered", 14u, 50, false, 1e-7},
    };
    for (const Cloud& cloud : clouds) {
        const std::vector<ChVec3> points = convexSeededCloud(cloud.seed, cloud.count, cloud.sphere);
        std::list<ChPlane> planes;
        const double diagonal =
            oxConvexHull::ComputePointSetConvexHull({points.begin(), points.end()}, planes, cloud.noise);
        ASSERT_GE(planes.size(), 4u) << cloud.name;
        // The slack grows with the cloud's size, and its factor is ten times the largest noise in
        // the table.
        const double eps = 1e-6 * diagonal;
        for (const ChPlane& plane : planes) {
            EXPECT_NEAR(ChVec3(plane.X(), plane.Y(), plane.Z()).Length(), 1.0, 1e-9) << cloud.name;
            // Smallest signed distance from the plane to a point. Together the two checks hold it
            // between -eps and eps: no point lies outside, and at least one lies on the plane.
            double nearest = INFINITY;
            for (const ChVec3& p : points) {
                const double s = convexPlaneSide(plane, p);
                EXPECT_GE(s, -eps) << cloud.name;
                nearest = std::min(nearest, s);
            }
            EXPECT_LE(nearest, eps) << cloud.name << ": a plane that touches no point is not supporting";
        }
        oxConvexHull hull;
        // Empties planes, so the loop over them has to come first.
        hull.splicePlaneList(planes);
        // The cloud's coordinates reach at most 8, well inside a half size of 20.
        const oxPointer<oxTriMesh> mesh = hull.computeMesh(0.0, 20.0);
        EXPECT_TRUE(ox::test::hullIsClosed(*mesh)) << cloud.name;
        const double volume = ox::test::hullSignedVolume(*mesh);
        EXPECT_NEAR(volume, bruteForceHullVolume(points), 1e-4) << cloud.name;
        EXPECT_NEAR(volume, ox::test::qhullVolume(points), 1e-4) << cloud.name;
    }

    // A big cloud: containment, and the volume against Qhull's alone.
    const std::vector<ChVec3> points = convexSeededCloud(15u, 3000, false);
    std::list<ChPlane> planes;
    oxConvexHull::ComputePointSetConvexHull({points.begin(), points.end()}, planes, 0.0);
    for (const ChPlane& plane : planes)
        for (const ChVec3& p : points)
            ASSERT_GE(convexPlaneSide(plane, p), -1e-9);
    oxConvexHull hull;
    hull.splicePlaneList(planes);
    const oxPointer<oxTriMesh> mesh = hull.computeMesh(0.0, 20.0);
    EXPECT_TRUE(ox::test::hullIsClosed(*mesh));
    EXPECT_NEAR(ox::test::hullSignedVolume(*mesh), ox::test::qhullVolume(points), 1e-4);
}

// Faces of the box [0, sx] x [0, sy] x [0, sz] sampled on a grid of step 1,
// as a tessellated CAD part gives them: points of edges and corners repeat
// on every face they belong to.
std::vector<ChVec3> convexGridBox(int sx, int sy, int sz)
{
    std::vector<ChVec3> points;
    const int size[3] = {sx, sy, sz};
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            // The two axes that span the face. For axis 2 they are 0 and 1.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            // Both ends are included, so a corner appears three times and any other edge point
            // twice. A 12 x 7 x 5 box yields 460 points.
            for (int i = 0; i <= size[u]; ++i)
                for (int j = 0; j <= size[v]; ++j) {
                    ChVec3 p;
                    p[axis] = side * size[axis];
                    p[u] = i;
                    p[v] = j;
                    points.push_back(p);
                }
        }
    return points;
}

// Rings of a regular polygon at several heights, each ring exactly flat.
std::vector<ChVec3> convexRings(int sides, int rings, double radius, double height)
{
    std::vector<ChVec3> points;
    for (int r = 0; r < rings; ++r)
        for (int k = 0; k < sides; ++k) {
            const double angle = 2.0 * 3.141592653589793 * k / sides;
            // Needs at least two rings, as the divisor is rings - 1. Five rings of height 3 lie at
            // 0, 0.75, 1.5, 2.25 and 3. The angle does not depend on the ring, so points above
            // each other share x and y exactly and the side walls contain exactly collinear
            // points.
            points.emplace_back(radius * std::cos(angle), radius * std::sin(angle), height * r / (rings - 1));
        }
    return points;
}

TEST_F(ConvexHullTest, DegeneratePointSetsGiveClosedHullsHoldingEveryPoint)
{
    struct Case {
        const char* name;
        std::vector<ChVec3> points;
        double noise;
        double volume; // negative: Qhull's
    };
    std::vector<ChVec3> cornersRepeated;
    for (int k = 0; k < 8; ++k)
        for (int r = 0; r < 40; ++r)
            cornersRepeated.emplace_back(k & 1, (k >> 1) & 1, (k >> 2) & 1);
    // Maps the cloud from half size 3 to about 0.46 around the cube's centre. These points stay
    // strictly inside, so the hull's volume remains 1.
    for (const ChVec3& p : convexSeededCloud(21u, 200, false))
        cornersRepeated.push_back((p - ChVec3(5.0, -2.0, 1.0)) / 6.5 + ChVec3(0.5, 0.5, 0.5));

    // A grid on z = 0 with a few points above it, two of them on one
    // vertical plane with grid points.
    std::vector<ChVec3> gridAndApexes;
    // 31 x 21 points, 15 by 10 units, all on the hull's flat bottom, which must still come out
    // closed.
    for (int i = 0; i <= 30; ++i)
        for (int j = 0; j <= 20; ++j)
            gridAndApexes.emplace_back(i * 0.5, j * 0.5, 0.0);
    gridAndApexes.insert(gridAndApexes.end(), {ChVec3(3, 3, 4), ChVec3(3, 7, 4), ChVec3(12, 5, 2.5), ChVec3(3, 3, 4)});

    std::vector<ChVec3> box = convexGridBox(12, 7, 5);
    // The factor 0.1 and the shift to x near 1000 are not exact in binary, so rounding leaves the
    // faces only nearly flat.
    std::vector<ChVec3> shiftedBox;
    for (const ChVec3& p : box)
        shiftedBox.push_back(p * 0.1 + ChVec3(1000.3, -20.7, 3.1));
    box.insert(box.end(), box.begin(), box.begin() + 100);

    // Area of a regular hexagon, 3 * sqrt(3) / 2 times the squared radius. The rings multiply it
    // by their height of 3.
    const double hexagon = 3.0 * std::sqrt(3.0) / 2.0 * 4.0; // radius 2
    const std::vector<ChVec3> sphere = convexSeededCloud(22u, 2000, true);
    // Twins closer than the merge distance (1e-4 diagonal) and farther out:
    // faces through merged twins tilt.
    std::vector<ChVec3> twins = convexSeededCloud(23u, 300, true);
    // The bound is the original count because the vector grows inside the loop. Testing against
    // size() would never end.
    for (size_t i = 0; i < 300; ++i) {
        const ChVec3 radial = twins[i] - ChVec3(5.0, -2.0, 1.0);
        // Moves the twin outward by 3e-5 and sideways by at most 9e-5, at right angles to the
        // radius.
        twins.push_back(twins[i] + radial * 1e-5 + ChVec3(radial.Y(), -radial.X(), 0.0) * 3e-5);
    }
    const Case cases[] = {
        {"grid box with repeated points", box, 0.0, 12.0 * 7.0 * 5.0},
        {"grid box far from the origin", shiftedBox, 0.0, 1.2 * 0.7 * 0.5},
        {"grid box jittered", convexGridBox(24, 14, 10), 1e-9, 24.0 * 14.0 * 10.0},
        {"grid with points above", gridAndApexes, 0.0, -1.0},
        {"cube corners repeated", cornersRepeated, 0.0, 1.0},
        {"hexagonal rings", convexRings(6, 5, 2.0, 3.0), 0.0, hexagon * 3.0},
        {"many-sided rings", convexRings(64, 9, 1.5, 4.0), 0.0, -1.0},
        {"sphere", sphere, 0.0, -1.0},
        {"sphere with near twins", twins, 0.0, -1.0},
    };
    for (const Case& c : cases) {
        // A jitter makes many nearly coincident planes: a few draws of it.
        for (unsigned seed = 1; seed <= (c.noise > 0.0 ? 20u : 1u); ++seed) {
            // Restarts the std::rand sequence, so a draw that fails under a reported seed can be
            // repeated.
            std::srand(seed);
            std::list<ChPlane> planes;
            const double diagonal =
                oxConvexHull::ComputePointSetConvexHull({c.points.begin(), c.points.end()}, planes, c.noise);
            ASSERT_GE(planes.size(), 4u) << c.name;
            // Noise scales with the diagonal, so its allowance does too. Without noise, only 1e-9
            // of the diagonal remains for rounding.
            const double eps = 1e-9 * diagonal + 2.0 * c.noise * diagonal;
            // Counting first gives one failure per draw instead of one for each point and plane.
            size_t outside = 0;
            for (const ChPlane& plane : planes)
                for (const ChVec3& p : c.points)
                    outside += convexPlaneSide(plane, p) < -eps;
            EXPECT_EQ(outside, 0u) << c.name << ", seed " << seed;

            ChVec3 centre(0, 0, 0);
            for (const ChVec3& p : c.points)
                centre += p / double(c.points.size());
            oxConvexHull hull;
            // Moves the solid to the origin, where computeMesh places its cube. Putting p = q +
            // centre into n.p + w leaves n.q + (w + n.centre). For the shifted box, x <= 1001.5
            // with its centre at 1000.9 becomes x <= 0.6. Left in place, a cube as small as the
            // diagonal, about 1.5, would miss the box entirely.
            for (const ChPlane& plane : planes)
                hull.pushPlane(ChVec3(plane.X(), plane.Y(), plane.Z()),
                               plane.W() + plane.X() * centre.X() + plane.Y() * centre.Y() + plane.Z() * centre.Z());
            // No point is farther from the mean than the bounding box diagonal, so this half size
            // encloses the solid.
            const oxPointer<oxTriMesh> mesh = hull.computeMesh(0.0, diagonal);
            EXPECT_TRUE(ox::test::hullIsClosed(*mesh)) << c.name << ", seed " << seed;
            std::vector<ChVec3> centred;
            for (const ChVec3& p : c.points)
                centred.push_back(p - centre);
            // Shifting does not change a volume, so known volumes need no correction.
            const double reference = c.volume > 0.0 ? c.volume : ox::test::qhullVolume(centred);
            EXPECT_NEAR(ox::test::hullSignedVolume(*mesh), reference, 1e-5 * reference) << c.name << ", seed " << seed;
        }
    }
}

TEST_F(ConvexHullTest, CoplanarPointsGiveTheirFlatPolygon)
{
    // A rectangle of 5 |u| x 3 on a tilted plane sampled on a grid, every
    // point repeated; the coordinates are exact, so the points are exactly
    // coplanar.
    const ChVec3 origin(1, 2, 3), u(1.0, 0.0, 0.5), v(0.0, 1.0, 0.0);
    std::list<ChVec3> points;
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 6; ++j)
            for (int r = 0; r < 2; ++r)
                points.push_back(origin + u * (0.5 * i) + v * (0.5 * j));
    std::list<ChPlane> planes;
    oxConvexHull::ComputePointSetConvexHull(points, planes, 0.0);
    // The plane both ways and one upright plane per side of the rectangle.
    ASSERT_EQ(planes.size(), 6u);
    for (const ChPlane& plane : planes)
        for (const ChVec3& p : points)
            EXPECT_GE(convexPlaneSide(plane, p), -1e-12);
    oxConvexHull hull;
    hull.splicePlaneList(planes);
    // Nothing inside a flat polygon; moved out by 0.5 it is a box one unit
    // larger on every axis.
    EXPECT_EQ(hull.computeMesh(0.0, 20.0)->GetTriangleQuantity(), 0);
    const oxPointer<oxTriMesh> slab = hull.computeMesh(0.5, 20.0);
    EXPECT_TRUE(ox::test::hullIsClosed(*slab));
    // Each pair of opposite planes moves apart by 2 * 0.5 = 1, so 5 |u| x 3 x 0 becomes (5 |u| +
    // 1) x 4 x 1, about 26.36.
    EXPECT_NEAR(ox::test::hullSignedVolume(*slab), (5.0 * u.Length() + 1.0) * 4.0 * 1.0, 1e-4);

    // Points on one line span no plane: no plane, like fewer than four.
    std::list<ChVec3> line;
    for (int i = 0; i < 10; ++i)
        line.push_back(origin + u * double(i % 5));
    planes.clear();
    oxConvexHull::ComputePointSetConvexHull(line, planes, 0.0);
    EXPECT_TRUE(planes.empty());
}

TEST(ConvexHullPredicates, SignsAreExactWhereRoundingWouldGuess)
{
    // Integer points on the plane x + 2y + 3z = c and on the line y = 3x + c,
    // far from the origin: every coordinate and difference is exact, the
    // products that a plain determinant rounds are not.
    std::mt19937 random(31u);
    std::uniform_int_distribution<int64_t> coordinate(-(int64_t(1) << 24), int64_t(1) << 24);
    const double far = double(int64_t(1) << 26);
    const auto onPlane = [&] {
        // With y and z within 2^24 in size, far - 2y - 3z is an integer below 2^28, so x is exact
        // and the point lies exactly on the plane.
        const double y = double(coordinate(random)), z = double(coordinate(random));
        return ChVec3(far - 2.0 * y - 3.0 * z, y, z);
    };
    int zeros = 0, signs = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        const ChVec3 a = onPlane(), b = onPlane(), c = onPlane(), d = onPlane();
        // All four points share a plane, so the only correct answer is 0. A product of three
        // differences can need more than the 53 bits of a double.
        zeros += ox::detail::hullOrient3d(a, b, c, d) == 0;
        // One unit in the last place off the plane along x: the side is the
        // sign of the normal's x component, exact for these integers.
        const double nx = (b - a).Cross(c - a).X();
        const ChVec3 off(std::nextafter(d.X(), INFINITY), d.Y(), d.Z());
        signs += ox::detail::hullOrient3d(a, b, c, off) == (nx > 0.0) - (nx < 0.0);
        // Swapping two points reverses the normal and must reverse the sign. With two checks per
        // trial, 2000 trials give the 4000 expected below.
        signs += ox::detail::hullOrient3d(b, a, c, off) == (nx < 0.0) - (nx > 0.0);

        const double x[3] = {double(coordinate(random)), double(coordinate(random)), double(coordinate(random))};
        EXPECT_EQ(ox::detail::hullOrient2d(x[0], 3.0 * x[0] + far, x[1], 3.0 * x[1] + far, x[2], 3.0 * x[2] + far), 0);
    }
    EXPECT_EQ(zeros, 2000);
    EXPECT_EQ(signs, 4000);
}

TEST_F(ConvexHullTest, DepthMapPointsTakeTheFarthestSampleOfEachBlock)
{
    oxPointer<ox::oxCamera> camera = new ox::oxCamera;
    camera->SetFrame(Wm4::Vector3<float>(0, 0, 0), Wm4::Vector3<float>(0, 0, -1), Wm4::Vector3<float>(0, 1, 0),
                     Wm4::Vector3<float>(1, 0, 0));
    camera->SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 100.0f);

    // 17 values read as 4 x 4; every sample at depth 0.5.
    std::vector<double> depth(17, 0.5);
    std::list<ChVec3> points;
    // The side is the whole part of the square root of 17, which is 4, and the surplus value is
    // ignored. One 4 x 4 block covers the map and gives one point.
    oxConvexHull::ComputePointSetFromDepthMap(depth, *camera, 4, points);
    EXPECT_EQ(points.size(), 1u);
    // Points are appended, so the count is only meaningful after clearing.
    points.clear();
    // Four samples in blocks of three make two blocks per side. The partial blocks count, which
    // gives 2 x 2 = 4 points.
    oxConvexHull::ComputePointSetFromDepthMap(depth, *camera, 3, points);
    EXPECT_EQ(points.size(), 4u);
    points.clear();
    oxConvexHull::ComputePointSetFromDepthMap(depth, *camera, 0, points);
    EXPECT_TRUE(points.empty());

    // The farthest sample of a block decides: negative there, nothing.
    std::vector<double> mixed(16, 0.5);
    mixed[0] = 0.9;   // farther, positive: chosen
    // Index 10 is row 2, column 2, in the last block, whose other three samples are at 0.5 and so
    // win.
    mixed[10] = -0.5; // nearer: never chosen, its block still gives a point
    oxConvexHull::ComputePointSetFromDepthMap(mixed, *camera, 2, points);
    EXPECT_EQ(points.size(), 4u);
    points.clear();
    // Here the farthest sample of each block is itself negative, so no block gives a point.
    std::vector<double> behind(16, -0.2);
    oxConvexHull::ComputePointSetFromDepthMap(behind, *camera, 2, points);
    EXPECT_TRUE(points.empty());
}

TEST_F(ConvexHullTest, ParallelCameraDepthMapsAreUnprojectedAlongParallelRays)
{
    struct Case {
        const char* name;
        bool perspective;
    };
    for (const Case c : {Case{"parallel", false}, Case{"perspective", true}}) {
        oxPointer<ox::oxCamera> camera = new ox::oxCamera;
        camera->SetFrame(Wm4::Vector3<float>(0, 0, 10), Wm4::Vector3<float>(0, 0, -1), Wm4::Vector3<float>(0, 1, 0),
                         Wm4::Vector3<float>(1, 0, 0));
        camera->SetFrustum(-2.0f, 2.0f, -2.0f, 2.0f, 1.0f, 21.0f);
        camera->setPerspective(c.perspective);
        // A plane at view distance 15 (z = -5 in world space).
        const double n = 1.0, f = 21.0, v = 15.0;
        // Stored depth runs from -1 at the near plane to 1 at the far plane. Distance 15 gives 1.1
        // - 0.14 = 0.96 in perspective and (30 - 22) / 20 = 0.4 in parallel projection.
        const double z = c.perspective ? (f + n) / (f - n) - 2.0 * f * n / ((f - n) * v) : (2.0 * v - f - n) / (f - n);
        std::list<ChVec3> points;
        oxConvexHull::ComputePointSetFromDepthMap(std::vector<double>(16, z), *camera, 1, points);
        ASSERT_EQ(points.size(), 16u) << c.name;
        auto it = points.begin();
        // Column blocks outer, row blocks inner.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j, ++it) {
                // Perspective rays spread with distance, so near-plane coordinates grow by 15 / 1.
                // Parallel rays keep theirs.
                const double scale = c.perspective ? v / n : 1.0;
                // Samples sit at cell centres. The window from -2 to 2 has four cells of width 1,
                // so the first centre is -1.5, or -22.5 in perspective.
                EXPECT_NEAR(it->X(), (-2.0 + (i + 0.5)) * scale, 1e-4) << c.name;
                EXPECT_NEAR(it->Y(), (-2.0 + (j + 0.5)) * scale, 1e-4) << c.name;
                EXPECT_NEAR(it->Z(), -5.0, 1e-4) << c.name;
            }
    }
}

} // namespace
