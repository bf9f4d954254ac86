/*
 * Builds each standard shape through oxStandardMesh and checks the buffers it produces: counts,
 * index range, closure, winding, normals, bounds and vertex layout. standardMeshShape is the
 * measuring tool: it welds equal positions, pairs up directed edges and sums a signed volume, so
 * one number tells whether a closed surface faces outward. The table test runs every shape through
 * it, and the later tests look at flat shapes, the inside flag, transformations and narrow
 * layouts. The fixture starts the scene graph before each test and ends it afterwards.
 */
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"
#include "platform/wm4/Wm4Matrix3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using ox::oxAttributes;
using ox::oxGeometry;
using ox::oxPointer;
using ox::oxStandardMesh;
using SmVec3 = Wm4::Vector3<float>;

// Positions are always there, the rest is optional. Passing false and 0 gives a vertex of three
// floats.
oxAttributes standardMeshLayout(bool normals, int tcoordChannels)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    if (normals)
        layout.SetNormalChannels(3);
    if (tcoordChannels > 0)
        layout.SetTCoordChannels(0, tcoordChannels);
    return layout;
}

// Positions welded exactly: the builders copy seam and cap vertices bit for
// bit, so equal positions are the same surface point.
std::vector<int> standardMeshWeld(const ox::oxVertexBuffer& vb)
{
    std::map<std::tuple<float, float, float>, int> ids;
    std::vector<int> weld(size_t(vb.GetVertexQuantity()));
    for (int i = 0; i < vb.GetVertexQuantity(); ++i) {
        const SmVec3 p = vb.Position3(i);
        // emplace keeps an existing entry and returns it, so a repeated position gets the id of
        // its first occurrence. Positions P, Q, P give 0, 1, 0. The tuple compares with less-than,
        // so 0.0 and -0.0 share one id.
        weld[size_t(i)] = ids.emplace(std::make_tuple(p.X(), p.Y(), p.Z()), int(ids.size())).first->second;
    }
    return weld;
}

struct StandardMeshShape {
    int unmatchedEdges = 0; // directed edges without their opposite edge
    double signedVolume = 0.0;
    bool indicesInRange = true;
};

// The results mean something only when indicesInRange is true, so callers have to check that
// first. On a bad index the other two fields keep their initial zeros.
StandardMeshShape standardMeshShape(const oxGeometry& geometry)
{
    const ox::oxVertexBuffer& vb = *geometry.getVertexBuffer();
    const ox::oxIndexBuffer& ib = *geometry.getIndexBuffer();
    StandardMeshShape shape;
    for (int i = 0; i < ib.GetIndexQuantity(); ++i)
        if (ib[i] < 0 || ib[i] >= vb.GetVertexQuantity())
            shape.indicesInRange = false;
    // Leaves before any index is used to look up a weld id or a position, since a bad one would
    // read outside the arrays.
    if (!shape.indicesInRange)
        return shape;
    const std::vector<int> weld = standardMeshWeld(vb);
    std::map<std::pair<int, int>, int> edges;
    for (int t = 0; t + 2 < ib.GetIndexQuantity(); t += 3) {
        const int v[3] = {weld[size_t(ib[t])], weld[size_t(ib[t + 1])], weld[size_t(ib[t + 2])]};
        const SmVec3 p0 = vb.Position3(ib[t]), p1 = vb.Position3(ib[t + 1]), p2 = vb.Position3(ib[t + 2]);
        // Adds the signed volume of the tetrahedron between the triangle and the origin. The
        // corners (1,0,0), (0,1,0), (0,0,1) give 1/6, and in reversed order -1/6. Over a closed
        // surface the parts add up to the enclosed volume, positive when the triangles wind
        // counter-clockwise seen from outside.
        shape.signedVolume += double(p0.Dot(p1.Cross(p2))) / 6.0;
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2])
            continue; // collapsed at the cone's apex: no surface
        // Edges are kept with their direction. Two neighbours that wind the same way run along
        // their common edge in opposite directions.
        for (int k = 0; k < 3; ++k)
            ++edges[{v[k], v[(k + 1) % 3]}];
    }
    // In a closed, evenly wound mesh each directed edge occurs as often as its opposite. A lone
    // triangle has three edges without an opposite and gives 3. If one of two neighbours is
    // flipped, their common edge occurs twice in one direction and not at all in the other, which
    // adds 2.
    for (const auto& [edge, count] : edges) {
        const auto opposite = edges.find({edge.second, edge.first});
        const int other = opposite == edges.end() ? 0 : opposite->second;
        if (other != count)
            shape.unmatchedEdges += std::abs(count - other);
    }
    return shape;
}

// Test bodies hold their meshes in local pointers, which are released when the body ends and so
// before TearDown shuts the scene graph down.
class StandardMeshTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }
};

struct StandardMeshCase {
    const char* name;
    std::function<oxGeometry*(oxStandardMesh&)> build;
    int vertices;
    int indices;
    // False skips the edge and volume checks. The counts and the index range are still tested.
    bool closed;
    double volume; // expected signed volume; 0 for an open mesh (not checked)
    // A negative value means that no exact volume is expected, only one that is not below zero.
    double volumeTolerance;
};

const double kPi = 3.14159265358979323846;

TEST_F(StandardMeshTest, CountsClosureAndOutwardWindingOverATableOfParameters)
{
    // The counts follow from the grid. Sphere 8x12 has 7 rings of 12 vertices plus 2 poles, which
    // is 86, and 2 * 7 * 12 triangles, which is 504 indices. Torus 32x16 repeats its seams, so it
    // has 33 * 17 = 561 vertices. Coarse shapes use the volume of the polyhedron: the 2x3 sphere
    // is a double pyramid over a triangle of area 1.299, so 1.299 * 2 / 3 = 0.866.
    const std::vector<StandardMeshCase> cases = {
        {"box", [](oxStandardMesh& m) { return m.Box(1, 2, 3); }, 24, 36, true, 48.0, 1e-4},
        {"sphere clamped to 2x3", [](oxStandardMesh& m) { return m.Sphere(1, 1, 1); }, 5, 18, true, 0.866, 0.01},
        {"sphere 8x12", [](oxStandardMesh& m) { return m.Sphere(8, 12, 2); }, 86, 504, true, 4.0 / 3 * kPi * 8, 4.0},
        {"sphere 32x64", [](oxStandardMesh& m) { return m.Sphere(32, 64, 1); }, 1986, 11904, true, 4.0 / 3 * kPi, 0.05},
        {"half sphere 3x2", [](oxStandardMesh& m) { return m.HalfSphere(3, 2, 1); }, 7, 18, true, 2.0 / 3, 1e-4},
        {"half sphere 16x24", [](oxStandardMesh& m) { return m.HalfSphere(16, 24, 1); }, 380, 2100, true,
         2.0 / 3 * kPi, 0.1},
        {"cylinder clamped to 1x3", [](oxStandardMesh& m) { return m.Cylinder(0, 2, 1, 1, false); }, 14, 36, true,
         1.299, 0.01},
        {"open cylinder clamped", [](oxStandardMesh& m) { return m.Cylinder(0, 2, 1, 1, true); }, 6, 18, false, 0, 0},
        {"cylinder 4x16", [](oxStandardMesh& m) { return m.Cylinder(4, 16, 1, 2, false); }, 114, 480, true,
         2 * kPi, 0.3},
        {"cone clamped to 3", [](oxStandardMesh& m) { return m.Cone(0, 1, 1); }, 11, 27, true, 0.433, 0.01},
        {"cone 32", [](oxStandardMesh& m) { return m.Cone(32, 1, 3); }, 98, 288, true, kPi, 0.05},
        {"disk 2x3", [](oxStandardMesh& m) { return m.Disk(2, 3, 1); }, 4, 9, false, 0, 0},
        {"disk 5x16", [](oxStandardMesh& m) { return m.Disk(5, 16, 1); }, 65, 336, false, 0, 0},
        {"rectangle 2x2", [](oxStandardMesh& m) { return m.Rectangle(2, 2, 1, 1); }, 4, 6, false, 0, 0},
        {"rectangle 4x3", [](oxStandardMesh& m) { return m.Rectangle(4, 3, 1, 2); }, 12, 36, false, 0, 0},
        {"torus 1x1 (degenerate)", [](oxStandardMesh& m) { return m.Torus(1, 1, 2, 1); }, 4, 6, true, 0.0, -1},
        {"torus 32x16", [](oxStandardMesh& m) { return m.Torus(32, 16, 2, 0.5f); }, 561, 3072, true,
         2 * kPi * kPi * 2 * 0.25, 0.5},
        {"tetrahedron", [](oxStandardMesh& m) { return m.Tetrahedron(); }, 4, 12, true, 0.5132, 0.001},
        {"hexahedron", [](oxStandardMesh& m) { return m.Hexahedron(); }, 8, 36, true, 1.5396, 0.001},
        {"octahedron", [](oxStandardMesh& m) { return m.Octahedron(); }, 6, 24, true, 4.0 / 3, 1e-4},
        {"dodecahedron", [](oxStandardMesh& m) { return m.Dodecahedron(); }, 20, 108, true, 2.7852, 0.001},
    };
    // Counts, closure and volume must not depend on the layout, so the table runs with and without
    // normals. One builder makes all the shapes of a pass, so no build may leave anything behind
    // that changes the next.
    for (const bool normals : {false, true}) {
        oxStandardMesh builder(standardMeshLayout(normals, 2), false, nullptr);
        for (const StandardMeshCase& row : cases) {
            oxPointer<oxGeometry> geometry = row.build(builder);
            ASSERT_TRUE(geometry) << row.name;
            EXPECT_EQ(geometry->getVertexBuffer()->GetVertexQuantity(), row.vertices) << row.name;
            EXPECT_EQ(geometry->getIndexBuffer()->GetIndexQuantity(), row.indices) << row.name;
            EXPECT_EQ(geometry->getIndexBuffer()->GetIndexType(), ox::oxIndexBuffer::IBT_32) << row.name;
            const StandardMeshShape shape = standardMeshShape(*geometry);
            // Stops here on a bad index, because the edge count and volume would then be untouched
            // zeros and the edge check would pass for nothing.
            ASSERT_TRUE(shape.indicesInRange) << row.name;
            if (!row.closed)
                continue;
            EXPECT_EQ(shape.unmatchedEdges, 0) << row.name;
            // The 1x1 torus has the tolerance -1 and takes the other branch.
            if (row.volumeTolerance >= 0)
                EXPECT_NEAR(shape.signedVolume, row.volume, row.volumeTolerance) << row.name;
            else
                EXPECT_GE(shape.signedVolume, 0.0) << row.name;
        }
    }
}

TEST_F(StandardMeshTest, OpenFlatMeshesFaceUp)
{
    oxStandardMesh builder(standardMeshLayout(true, 2), false, nullptr);
    for (oxPointer<oxGeometry> geometry : {oxPointer<oxGeometry>(builder.Disk(4, 7, 2)),
                                           oxPointer<oxGeometry>(builder.Rectangle(3, 5, 1, 2))}) {
        const ox::oxVertexBuffer& vb = *geometry->getVertexBuffer();
        const ox::oxIndexBuffer& ib = *geometry->getIndexBuffer();
        for (int t = 0; t < ib.GetIndexQuantity(); t += 3) {
            const SmVec3 p0 = vb.Position3(ib[t]);
            // The z of the cross product is twice the signed area seen from above, so a value over
            // zero means counter-clockwise from +z. It also rules out triangles without area.
            EXPECT_GT((vb.Position3(ib[t + 1]) - p0).Cross(vb.Position3(ib[t + 2]) - p0).Z(), 0.0f) << t;
        }
        for (int i = 0; i < vb.GetVertexQuantity(); ++i)
            EXPECT_NEAR(vb.Normal3(i).Z(), 1.0f, 1e-5f);
    }
}

TEST_F(StandardMeshTest, InsideFlagTurnsOnlyTheHonouringBuildersInward)
{
    // The two builders differ only in the second argument, so any difference between their meshes
    // comes from that flag.
    oxStandardMesh outside(standardMeshLayout(true, 2), false, nullptr);
    oxStandardMesh inside(standardMeshLayout(true, 2), true, nullptr);
    using Build = std::function<oxGeometry*(oxStandardMesh&)>;
    // The order matters: the winding check further down picks the box and the tetrahedron by their
    // positions 0 and 1.
    const std::vector<std::pair<const char*, Build>> honouring = {
        {"box", [](oxStandardMesh& m) { return m.Box(1, 1, 1); }},
        {"tetrahedron", [](oxStandardMesh& m) { return m.Tetrahedron(); }},
        {"dodecahedron", [](oxStandardMesh& m) { return m.Dodecahedron(); }},
        {"half sphere", [](oxStandardMesh& m) { return m.HalfSphere(6, 8, 1); }},
        {"torus", [](oxStandardMesh& m) { return m.Torus(8, 6, 2, 0.5f); }},
    };
    for (const auto& [name, build] : honouring) {
        oxPointer<oxGeometry> out = build(outside);
        oxPointer<oxGeometry> in = build(inside);
        EXPECT_GT(standardMeshShape(*out).signedVolume, 0.0) << name;
        const ox::oxVertexBuffer& vIn = *in->getVertexBuffer();
        const ox::oxVertexBuffer& vOut = *out->getVertexBuffer();
        // Centroid-relative normals point inward for the whole curved surface.
        double outward = 0.0;
        for (int i = 0; i < vIn.GetVertexQuantity(); ++i) {
            EXPECT_EQ(vIn.Position3(i), vOut.Position3(i)) << name;
            // Only the sum has a dependable sign. On the torus with radii 2 and 0.5, an inward
            // normal gives -2.5 at the outer rim but +1.5 at the inner rim.
            outward += double(vIn.Normal3(i).Dot(vIn.Position3(i)));
        }
        EXPECT_LT(outward, 0.0) << name;
    }
    // For these two the triangles are checked as well as the normals. Swapping the second and
    // third index turns (0, 1, 2) into (0, 2, 1), which reverses the winding and so the sign of
    // the volume.
    for (const auto& [name, build] : std::vector<std::pair<const char*, Build>>{
             {"box", honouring[0].second}, {"tetrahedron", honouring[1].second}}) {
        oxPointer<oxGeometry> out = build(outside);
        oxPointer<oxGeometry> in = build(inside);
        EXPECT_LT(standardMeshShape(*in).signedVolume, 0.0) << name;
        const ox::oxIndexBuffer& a = *out->getIndexBuffer();
        const ox::oxIndexBuffer& b = *in->getIndexBuffer();
        for (int t = 0; t < a.GetIndexQuantity(); t += 3) {
            EXPECT_EQ(a[t], b[t]) << name;
            EXPECT_EQ(a[t + 1], b[t + 2]) << name;
            EXPECT_EQ(a[t + 2], b[t + 1]) << name;
        }
    }
    // These builders take no notice of the flag, so both builders must give equal vertex and index
    // buffers, normals included.
    const std::vector<std::pair<const char*, Build>> ignoring = {
        {"sphere", [](oxStandardMesh& m) { return m.Sphere(5, 7, 1); }},
        {"cylinder", [](oxStandardMesh& m) { return m.Cylinder(2, 7, 1, 1, false); }},
        {"cone", [](oxStandardMesh& m) { return m.Cone(7, 1, 1); }},
        {"disk", [](oxStandardMesh& m) { return m.Disk(3, 7, 1); }},
        {"rectangle", [](oxStandardMesh& m) { return m.Rectangle(3, 3, 1, 1); }},
    };
    for (const auto& [name, build] : ignoring) {
        oxPointer<oxGeometry> out = build(outside);
        oxPointer<oxGeometry> in = build(inside);
        EXPECT_TRUE(out->getVertexBuffer()->Equals(in->getVertexBuffer())) << name;
        EXPECT_TRUE(out->getIndexBuffer()->Equals(in->getIndexBuffer())) << name;
    }
}

TEST_F(StandardMeshTest, TransformationMovesPositionsAndKeepsNormalsUnitOrZero)
{
    ox::oxGenericTransformation<float> rotation;
    // A quarter turn about x, which carries the cylinder's axis from z to y.
    rotation.SetRotate(Wm4::Matrix3<float>(SmVec3(1, 0, 0), -0.5f * float(kPi)));
    oxStandardMesh builder(standardMeshLayout(true, 2), false, nullptr);
    builder.SetTransformation(rotation);
    // Open and with a single step along the axis, so there are just two rings, both at an end:
    // height 4 puts every vertex at |y| = 2. Caps would add normals along the axis, and more steps
    // would add rings in between.
    oxPointer<oxGeometry> cylinder = builder.Cylinder(1, 8, 1, 4, true);
    const ox::oxVertexBuffer& vb = *cylinder->getVertexBuffer();
    for (int i = 0; i < vb.GetVertexQuantity(); ++i) {
        // The axis now runs along y: |y| is the half height, normals have no y.
        EXPECT_NEAR(std::fabs(vb.Position3(i).Y()), 2.0f, 1e-5f) << i;
        EXPECT_NEAR(vb.Normal3(i).Y(), 0.0f, 1e-5f) << i;
        EXPECT_NEAR(vb.Normal3(i).Length(), 1.0f, 1e-5f) << i;
    }

    // A squashing scale takes normals to unit length, never to NaN; a
    // collapsed axis yields zero normals where nothing is left of them.
    ox::oxGenericTransformation<float> flatten;
    // Scaling z by 0 presses the cone flat, which leaves some normals with no direction to
    // normalise.
    flatten.SetScale(SmVec3(1.0f, 1.0f, 0.0f));
    oxStandardMesh flat(standardMeshLayout(true, 2), false, &flatten);
    oxPointer<oxGeometry> cone = flat.Cone(6, 1, 1);
    const ox::oxVertexBuffer& cv = *cone->getVertexBuffer();
    for (int i = 0; i < cv.GetVertexQuantity(); ++i) {
        const float length = cv.Normal3(i).Length();
        EXPECT_TRUE(std::isfinite(length)) << i;
        // Zero is compared exactly while unit length has a tolerance, so a normal that was merely
        // shortened, say to 0.5, fails.
        EXPECT_TRUE(std::fabs(length - 1.0f) < 1e-5f || length == 0.0f) << i << " " << length;
    }
}

TEST_F(StandardMeshTest, SphereBoundIsCentredAndLayoutsWithoutExtrasGetPositionsOnly)
{
    oxStandardMesh builder(standardMeshLayout(false, 0), false, nullptr);
    oxPointer<oxGeometry> sphere = builder.Sphere(6, 6, 3);
    EXPECT_EQ(sphere->getModelBound().getCenter(), SmVec3(0, 0, 0));
    // The bound has to come from the radius and not from the vertices. Six points 60 degrees apart
    // cannot reach 3 on both x and y; where x does, y ends at 3 * sin 60, about 2.6.
    EXPECT_EQ(sphere->getModelBound().getExtent(), SmVec3(3, 3, 3));
    // Three position floats of four bytes each, with no room for normals or texture coordinates.
    EXPECT_EQ(sphere->getVertexBuffer()->GetVertexSizeByte(), 12);
}

// A one-float texture set takes u alone: the second float belongs to the
// channel behind it.
TEST_F(StandardMeshTest, NarrowTextureSetDoesNotSpillIntoTheNextChannel)
{
    oxAttributes layout = standardMeshLayout(true, 1);
    // The box builder is expected to leave tangents at zero, so this channel shows up anything
    // written past the single texture float.
    layout.SetTangentChannels(3);
    oxStandardMesh builder(layout, false, nullptr);
    oxPointer<oxGeometry> box = builder.Box(1, 1, 1);
    const ox::oxVertexBuffer& vb = *box->getVertexBuffer();
    for (int i = 0; i < vb.GetVertexQuantity(); ++i)
        EXPECT_EQ(vb.Tangent3(i), SmVec3(0, 0, 0)) << i;
    // The u value must still arrive, so a narrow set is filled with what fits and not skipped
    // altogether.
    EXPECT_FLOAT_EQ(vb.TCoord1(0, 1), 0.75f);
}

} // namespace
