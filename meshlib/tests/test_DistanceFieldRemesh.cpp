// The distance-field remeshers and the wrap: CGAL's checks of their meshes
// (closed, manifold, outward, free of self-intersections) and their
// placement against the field.
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/distancefield/oxSurfacicDistanceField.h"
#include "meshlib/tests/oxDistanceFieldTestSupport.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/geometry/oxPoint.h"
#include "scenegraph/nodes/oxNode.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace ox {
namespace {

using dftest::Vec3;
using KernelDF = CGAL::Exact_predicates_inexact_constructions_kernel;
using MeshDF = CGAL::Surface_mesh<KernelDF::Point_3>;
namespace PMPDF = CGAL::Polygon_mesh_processing;

// Checks go from cheap to strict, and each ASSERT guards the step after it. An ASSERT returns from
// this helper only, so the calling test carries on after a failure here.
void expectSoundSurface(const oxTriMesh& mesh, int euler, const std::string& name)
{
    const oxVertexBuffer& vb = *mesh.getVertexBuffer();
    const oxIndexBuffer& ib = *mesh.getIndexBuffer();
    // An empty mesh has an Euler number of 0, the value expected of a torus, so it has to be ruled
    // out first.
    ASSERT_GT(ib.GetIndexQuantity(), 0) << name;
    std::vector<KernelDF::Point_3> points;
    for (int v = 0; v < vb.GetVertexQuantity(); ++v)
        points.emplace_back(vb.Position3(v).X(), vb.Position3(v).Y(), vb.Position3(v).Z());
    std::vector<std::vector<std::size_t>> polygons;
    for (int t = 0; t < ib.GetIndexQuantity() / 3; ++t)
        polygons.push_back({std::size_t(ib[3 * t]), std::size_t(ib[3 * t + 1]), std::size_t(ib[3 * t + 2])});
    // Converting the soup requires that it describes a polygon mesh, so this must hold before
    // polygon_soup_to_polygon_mesh is called.
    ASSERT_TRUE(PMPDF::is_polygon_soup_a_polygon_mesh(polygons)) << name << ": not manifold";
    MeshDF cg;
    PMPDF::polygon_soup_to_polygon_mesh(points, polygons, cg);
    EXPECT_TRUE(CGAL::is_closed(cg)) << name;
    EXPECT_TRUE(PMPDF::is_outward_oriented(cg)) << name;
    EXPECT_FALSE(PMPDF::does_self_intersect(cg)) << name;
    // V - E + F is 2 for one sphere-like surface and 0 for one torus; an icosahedron gives 12 - 30
    // + 20 = 2. Two separate spheres give 4, so a stray second shell shows up here even if it is
    // closed.
    const int chi = int(cg.number_of_vertices()) - int(cg.number_of_edges()) + int(cg.number_of_faces());
    EXPECT_EQ(chi, euler) << name;
}

// One input with the offset to remesh at and the Euler number its offset surface must have.
struct ShapeDF {
    const char* name;
    test::MeshData data;
    float offset;
    int euler;
};

// The V2 tests pick rows by index, so the order matters: 0 is the cube, 1 the icosphere, 2 the
// torus. New shapes belong at the end.
std::vector<ShapeDF> remeshShapes()
{
    return {{"cube", dftest::boxMesh(Vec3(-0.5f, -0.4f, -0.3f), Vec3(0.5f, 0.4f, 0.3f)), 0.1f, 2},
            {"icosphere", test::icosphere(2, 0.6f), 0.08f, 2},
            {"torus", test::torus(24, 12, 0.6f, 0.2f), 0.06f, 0}};
}

// Largest distance of the mesh's vertices from the field's offset surface.
float worstOffsetError(const oxSurfacicDistanceField& field, const oxTriMesh& mesh)
{
    float worst = 0.0f;
    // The potential already has the offset taken off, so it is 0 on the offset surface and its
    // absolute value is the error. Only vertices are measured, not the insides of triangles.
    for (int v = 0; v < mesh.getVertexBuffer()->GetVertexQuantity(); ++v)
        worst = std::max(worst, std::fabs(field.computePotential(mesh.getVertexBuffer()->Position3(v))));
    return worst;
}

void remeshV2Shape(const ShapeDF& shape)
{
    auto mesh = dftest::plainMesh(shape.data);
    oxSurfacicDistanceField field(mesh.get());
    field.setSurfaceOffset(shape.offset);
    // With 0 projection passes the vertices stay on the offset surface, which the error check
    // below relies on.
    const oxPointer<oxTriMesh> remeshed = field.remeshV2(0, 1e-4f, 5, 5);
    ASSERT_TRUE(remeshed) << shape.name;
    expectSoundSurface(*remeshed, shape.euler, shape.name);
    // The bound scales with the shape: for the cube, 0.05 of an offset of 0.1 allows 0.005.
    EXPECT_LT(worstOffsetError(field, *remeshed), 0.05f * shape.offset) << shape.name;
}

// One case per test: each octree build is heavy.
TEST(DistanceFieldRemeshV2, ACubeComesOutClosedOutwardAndAtTheOffset)
{
    remeshV2Shape(remeshShapes()[0]);
}
TEST(DistanceFieldRemeshV2, AnIcosphereComesOutClosedOutwardAndAtTheOffset)
{
    remeshV2Shape(remeshShapes()[1]);
}
TEST(DistanceFieldRemeshV2, ATorusComesOutClosedOutwardAndAtTheOffset)
{
    remeshV2Shape(remeshShapes()[2]);
}

// Projection passes move the vertices from the offset surface back to the input itself, so this
// test measures against the cube and not against the offset.
TEST(DistanceFieldRemeshV2, ProjectionPassesLandOnTheCubeAndItsCorners)
{
    auto mesh = dftest::plainMesh(dftest::boxMesh(Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f)));
    oxSurfacicDistanceField field(mesh.get());
    field.setSurfaceOffset(0.1f);
    const oxPointer<oxTriMesh> remeshed = field.remeshV2(2, 1e-4f, 6, 5);
    ASSERT_TRUE(remeshed);
    const oxVertexBuffer& vb = *remeshed->getVertexBuffer();
    // Adding the offset of 0.1 back turns the potential into the distance from the cube.
    for (int v = 0; v < vb.GetVertexQuantity(); ++v)
        ASSERT_LT(field.computePotential(vb.Position3(v)) + 0.1f, 2e-3f) << "vertex " << v;
    for (int c = 0; c < 8; ++c) {
        // The low three bits of c choose the signs of x, y and z: c = 5 gives (0.5, -0.5, 0.5).
        const Vec3 corner((c & 1) ? 0.5f : -0.5f, (c & 2) ? 0.5f : -0.5f, (c & 4) ? 0.5f : -0.5f);
        float nearest = 1e9f;
        for (int v = 0; v < vb.GetVertexQuantity(); ++v)
            nearest = std::min(nearest, (vb.Position3(v) - corner).Length());
        // Vertices can all lie on the faces and still cut off the corners, so each corner needs a
        // vertex of its own close by.
        EXPECT_LT(nearest, 5e-3f) << "corner " << c;
    }
}

TEST(DistanceFieldRemeshV2, RefusesAnOffsetThatIsNotPositive)
{
    auto mesh = dftest::plainMesh(dftest::boxMesh(Vec3(0, 0, 0), Vec3(1, 1, 1)));
    oxSurfacicDistanceField field(mesh.get());
    // A NaN compares false with everything, so a guard written as offset <= 0 would let it
    // through. It is listed to pin that case down.
    for (const float offset : {0.0f, -1.0f, std::nanf("")}) {
        field.setSurfaceOffset(offset);
        EXPECT_FALSE(field.remeshV2(0, 1e-4f, 5, 5)) << offset;
        EXPECT_FALSE(field.remesh(0, false)) << offset;
    }
    // Positive, but cells of 0.8e-9 on a unit box need about 1.25e9 per axis, far beyond the 2^20
    // = 1048576 that 20 bits can number.
    field.setSurfaceOffset(1e-9f);
    EXPECT_FALSE(field.remesh(0, false)) << "a grid past the 20-bit edge keys";
}

// Same shapes as the V2 tests but in one loop; a null result ends the test at that shape, so later
// ones are not tried.
TEST(DistanceFieldRemesh, MarchingCubesShapesAreClosedAndAtTheOffset)
{
    for (const ShapeDF& shape : remeshShapes()) {
        auto mesh = dftest::plainMesh(shape.data);
        oxSurfacicDistanceField field(mesh.get());
        field.setSurfaceOffset(shape.offset);
        const oxPointer<oxTriMesh> remeshed = field.remesh(0, false);
        ASSERT_TRUE(remeshed) << shape.name;
        expectSoundSurface(*remeshed, shape.euler, shape.name);
        // Linear interpolation along cell edges of 0.8 offset.
        EXPECT_LT(worstOffsetError(field, *remeshed), 0.1f * shape.offset) << shape.name;
    }
}

TEST(DistanceFieldRemesh, ATinyMeshUsesAFourCellGrid)
{
    auto mesh = dftest::plainMesh(dftest::boxMesh(Vec3(0, 0, 0), Vec3(0.01f, 0.01f, 0.01f)));
    oxSurfacicDistanceField field(mesh.get());
    field.setSurfaceOffset(1.0f);
    const oxPointer<oxTriMesh> remeshed = field.remesh(0, false);
    ASSERT_TRUE(remeshed);
    // Grown box: 3.01 wide, h = 0.8, so 4 cells: every vertex lies on a grid
    // edge, two of its coordinates on the 5 grid lines.
    const float h = 0.8f;
    // The grid is centred on the box, so it starts half its width, two of the four cells, before
    // the centre: 0.005 - 1.6 = -1.595 on each axis.
    const Vec3 origin = Vec3(0.005f, 0.005f, 0.005f) - Vec3(2 * h, 2 * h, 2 * h);
    const oxVertexBuffer& vb = *remeshed->getVertexBuffer();
    ASSERT_GT(vb.GetVertexQuantity(), 0);
    for (int v = 0; v < vb.GetVertexQuantity(); ++v) {
        int onLines = 0;
        for (int a = 0; a < 3; ++a) {
            // k is the coordinate in cells from the origin. It counts as on a grid line when it is
            // within 1e-4 of a whole number from 0 to 4.
            const float k = (vb.Position3(v)[a] - origin[a]) / h;
            if (std::fabs(k - std::round(k)) < 1e-4f && k > -1e-4f && k < 4.0001f)
                ++onLines;
        }
        // A vertex on a grid edge is free along one axis only. One that falls on a grid node
        // matches on all three, hence "at least".
        EXPECT_GE(onLines, 2) << "vertex " << v;
    }
}

TEST(DistanceFieldRemesh, RefinementRoundsKeepTheSurfaceClosed)
{
    auto mesh = dftest::plainMesh(test::icosphere(2, 0.6f));
    oxSurfacicDistanceField field(mesh.get());
    field.setSurfaceOffset(0.08f);
    // Refinement may move and add vertices, so only closedness, orientation, self-intersection and
    // the Euler number are checked, not the distance from the offset.
    const oxPointer<oxTriMesh> remeshed = field.remesh(1, true);
    ASSERT_TRUE(remeshed);
    expectSoundSurface(*remeshed, 2, "refined icosphere");
}

// --- wrap ------------------------------------------------------------------

oxPointer<oxGeometry> wrapBox(const Vec3& low, const Vec3& high, float tx)
{
    auto g = test::makeGeometry(dftest::boxMesh(low, high));
    // The shift goes into the local transform and leaves the vertices alone, so the tests can tell
    // a kept transform from one baked into the positions.
    g->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(tx, 0, 0));
    return g;
}

TEST(WrapRemesh, RebuildsNodesAroundWrappedMeshes)
{
    oxPointer<oxNode> root(new oxNode());
    root->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(0, 0, 7));
    auto first = wrapBox(Vec3(0, 0, 0), Vec3(1, 1, 1), 3.0f);
    auto second = wrapBox(Vec3(0, 0, 0), Vec3(2, 1, 1), -3.0f);
    root->attachChild(first.get());
    root->setNbChildren(2); // a null slot between the two meshes
    root->attachChild(second.get());
    root->attachChild(new oxPoint(3));

    // With true as the third argument the offset is an absolute length: both boxes grow by 0.1 on
    // each side whatever their size.
    const oxPointer<oxSpatial> result = oxMeshProcessing::WrapRemesh(*root, 0.1f, true, false, 0, 1e-4f, 5, 5, nullptr);
    auto* node = oxStaticCast<oxNode>(result.get());
    ASSERT_NE(node, nullptr);
    // The result is a new node and the input root is not handed back, yet its transform must carry
    // over.
    EXPECT_NE(node, root.get());
    EXPECT_EQ(node->getLocalTransform().GetTranslate(), Vec3(0, 0, 7));
    ASSERT_EQ(node->getNbChildren(), 2) << "the null slot and the point set are left out";
    auto* a = oxStaticCast<oxGeometry>(node->getChild(0));
    auto* b = oxStaticCast<oxGeometry>(node->getChild(1));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->getLocalTransform().GetTranslate(), Vec3(3, 0, 0));
    EXPECT_EQ(b->getLocalTransform().GetTranslate(), Vec3(-3, 0, 0));
    // In order: the second box is twice as long.
    oxBBox boxA, boxB;
    for (int v = 0; v < a->getVertexBuffer()->GetVertexQuantity(); ++v)
        boxA.selfExpand(a->getVertexBuffer()->Position3(v));
    for (int v = 0; v < b->getVertexBuffer()->GetVertexQuantity(); ++v)
        boxB.selfExpand(b->getVertexBuffer()->Position3(v));
    // Vertices are read in each geometry's own frame, so the shifts of 3 and -3 do not matter: 1 +
    // 2 * 0.1 = 1.2 and 2 + 2 * 0.1 = 2.2. A relative offset would have made the second 2.4.
    EXPECT_NEAR(boxA.extentX(), 1.2f, 0.02f);
    EXPECT_NEAR(boxB.extentX(), 2.2f, 0.02f);
}

TEST(WrapRemesh, MergedSubtreeAndRelativeOffset)
{
    oxPointer<oxNode> root(new oxNode());
    auto first = test::makeGeometry(dftest::boxMesh(Vec3(0, 0, 0), Vec3(10, 4, 2)));
    auto second = test::makeGeometry(dftest::boxMesh(Vec3(0, 0, 3), Vec3(1, 1, 4)));
    root->attachChild(first.get());
    root->attachChild(second.get());
    // Here the third argument is false, for a relative offset, and the fourth is true, which joins
    // the whole subtree into one geometry.
    const oxPointer<oxSpatial> merged =
        oxMeshProcessing::WrapRemesh(*root, 0.05f, false, true, 0, 1e-4f, 5, 5, nullptr);
    ASSERT_TRUE(oxStaticCast<oxGeometry>(merged.get())) << "one geometry";

    // 0.05 of the largest extent 10: the wrap lies 0.5 off the box.
    auto alone = test::makeGeometry(dftest::boxMesh(Vec3(0, 0, 0), Vec3(10, 4, 2)));
    const oxPointer<oxSpatial> wrapped =
        oxMeshProcessing::WrapRemesh(*alone, 0.05f, false, false, 0, 1e-4f, 5, 5, nullptr);
    auto* g = oxStaticCast<oxGeometry>(wrapped.get());
    ASSERT_TRUE(g);
    // The field is built on the unwrapped box with the expected absolute offset of 0.5, so each
    // vertex of the wrap should have a potential near 0.
    oxSurfacicDistanceField check(alone.get());
    check.setSurfaceOffset(0.5f);
    EXPECT_LT(worstOffsetError(check, *g), 0.03f);
}

TEST(WrapRemesh, APointSetRootComesBackAsItIs)
{
    oxPointer<oxPoint> points(new oxPoint(4));
    const oxPointer<oxSpatial> result =
        oxMeshProcessing::WrapRemesh(*points, 0.1f, true, false, 0, 1e-4f, 5, 5, nullptr);
    // The pointers are compared, so an equal copy would fail: a root without triangles must come
    // back as the same object.
    EXPECT_EQ(result.get(), points.get());
}

} // namespace
} // namespace ox
