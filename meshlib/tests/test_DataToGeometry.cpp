/*
 * Checks the debug drawings that turn graphs, cross fields, voxels, curvature tables and point
 * sets into coloured geometry. Small hand-made inputs are prepared first, and a table of deferred
 * calls then compares vertex, triangle and quad counts and one chosen colour per drawing. A second
 * test measures positions, sizes and index order. The inputs are referenced by the table's lambdas
 * and by the fields and voxelizer built on them, so they stay in scope until the last row has been
 * drawn.
 */
#include "meshlib/core/oxMeshProperties.h"
#include "meshlib/debug/oxDataToGeometry.h"
#include "meshlib/pointset/oxPointSetSurface.h"
#include "meshlib/polygonize/oxHierarchicalVoxelizer.h"
#include "meshlib/quadremesh/oxCrossField.h"
#include "meshlib/tests/oxQuadRemeshTestAccess.h"

#include "addons/box/oxBBox.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include "scenegraph/geometry/oxGenericGeometry.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include "platform/wm4/Wm4ColorRGB.h"
#include "platform/wm4/Wm4Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace ox {
namespace {

using Vec3 = Wm4::Vector3<float>;
using Rgb = Wm4::ColorRGB;

oxPointer<oxVertexBuffer> drawingPoints(const std::vector<Vec3>& positions, const std::vector<Vec3>& normals)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    // The normal channel exists only when normals are given, which is how the tests obtain point
    // sets without them. The layout has to be complete before the buffer is created from it. When
    // given, there must be at least as many normals as positions.
    if (!normals.empty())
        layout.SetNormalChannels(3);
    oxPointer<oxVertexBuffer> buffer(new oxVertexBuffer(layout, int(positions.size())));
    for (size_t i = 0; i < positions.size(); ++i) {
        buffer->Position3(int(i)) = positions[i];
        if (!normals.empty())
            buffer->Normal3(int(i)) = normals[i];
    }
    return buffer;
}

// A right triangle two long in x: the model's largest extent is 2.
struct DrawingCurvatureMesh {
    DrawingCurvatureMesh() : mesh(drawingTriangle()), properties(mesh.get()) {}
    static oxPointer<oxTriMesh> drawingTriangle()
    {
        oxAttributes layout;
        layout.SetPositionChannels(3);
        auto* vertices = new oxVertexBuffer(layout, 3);
        vertices->Position3(0) = Vec3(0, 0, 0);
        vertices->Position3(1) = Vec3(2, 0, 0);
        vertices->Position3(2) = Vec3(0, 1, 0);
        auto* indices = new oxIndexBuffer(3, oxIndexBuffer::IBT_32);
        for (int k = 0; k < 3; ++k)
            (*indices)[k] = k;
        return oxPointer<oxTriMesh>(new oxTriMesh(vertices, indices, false, -2));
    }
    // The curvature whose drawing value is v.
    static float curvatureFor(float v) { return v * 31.415928f / 2.0f; }

    // Must stay declared before properties: members are initialised in declaration order, and
    // properties is built from this mesh.
    oxPointer<oxTriMesh> mesh;
    oxMeshProperties properties;
};

// Two triangles sharing an edge: five edges in the edge table.
oxPointer<oxTriMesh> drawingHinge()
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    auto* vertices = new oxVertexBuffer(layout, 4);
    vertices->Position3(0) = Vec3(0, 0, 0);
    vertices->Position3(1) = Vec3(1, 0, 0);
    vertices->Position3(2) = Vec3(0.5f, 1, 0);
    vertices->Position3(3) = Vec3(0.5f, -1, 0);
    auto* indices = new oxIndexBuffer(6, oxIndexBuffer::IBT_32);
    // The shared edge runs from 0 to 1 in the first triangle and from 1 to 0 in the second, so
    // both face the same way. Six triangle sides less one shared leave the five edges.
    const int corners[6] = {0, 1, 2, 1, 0, 3};
    for (int k = 0; k < 6; ++k)
        (*indices)[k] = corners[k];
    return oxPointer<oxTriMesh>(new oxTriMesh(vertices, indices, false, -2));
}

// Outside everywhere: the voxeliser splits only down to its maximum level.
class DrawingFlatSurface : public oxPointSetSurface {
public:
    DrawingFlatSurface() : oxPointSetSurface(nullptr) {}
    // A constant potential never changes sign, so no cell contains a surface that would call for
    // finer voxels.
    float computePotential(const Vector3&) const override { return 1.0f; }
    Vector3 computeGradient(const Vector3&) const override { return Vector3(0, 0, 1); }
    Vector3 projectOntoSurface(const Vector3& x, const Vector3*, unsigned) const override { return x; }
};

TEST(DataToGeometry, CountsAndColoursOfEveryDrawing)
{
    const oxPointer<oxVertexBuffer> pair = drawingPoints({Vec3(0, 0, 0), Vec3(1, 0, 0)}, {});
    const oxPointer<oxVertexBuffer> oriented =
        drawingPoints({Vec3(0, 0, 0), Vec3(1, 2, 0), Vec3(3, 1, 1)}, {Vec3(0, 0, 1), Vec3(0, 0, 1), Vec3(0, 0, 1)});
    const oxPointer<oxVertexBuffer> bare = drawingPoints({Vec3(0, 0, 0), Vec3(1, 2, 0), Vec3(3, 1, 1)}, {});

    DrawingCurvatureMesh curved;
    // Computing first gives the table one entry per vertex; the entries are then overwritten to
    // put known values on the ramp.
    curved.properties.computeCurvature();
    tGenericProperty<tCurvature>& table = curved.properties.curvature();
    ASSERT_EQ(table.values.size(), 3u);
    table.values[0] = tCurvature();
    table.values[1].curvature1 = 0.1f;
    // Negative and far larger than the 0.1 beside it: the colour expected for this vertex is that
    // of 0.5, so the drawing has to go by the greater magnitude and ignore the sign.
    table.values[1].curvature2 = -DrawingCurvatureMesh::curvatureFor(0.5f);
    table.values[2].curvature2 = DrawingCurvatureMesh::curvatureFor(0.25f);

    DrawingCurvatureMesh stale;
    stale.properties.computeCurvature();
    // One entry for three vertices. The drawing has to notice the mismatch and fall back to white
    // instead of indexing by vertex, which is why vertex 2, beyond the table's end, is the one
    // checked.
    stale.properties.curvature().values.resize(1, tCurvature{Vec3(), 5.0f, Vec3(), 5.0f});

    const oxPointer<oxTriMesh> hinge = drawingHinge();
    oxCrossField uncut(hinge.get());
    // The arguments are one angle per triangle, one cut flag per edge and the list of singular
    // vertices.
    oxCrossFieldTestAccess::handMade(uncut, {0.0f, 0.3f}, std::vector<bool>(5, false), {});
    oxCrossField field(hinge.get());
    // Triangle 0 has no usable angle, edge 0 is cut and vertex 2 is singular, so this one field
    // covers the ribbon, both kinds of cross and the octahedron.
    oxCrossFieldTestAccess::handMade(field, {std::numeric_limits<float>::infinity(), 0.3f},
                                     {true, false, false, false, false}, {2});

    DrawingFlatSurface flat;
    oxHierarchicalVoxelizer voxels(&flat);
    // One level of splitting gives 2 x 2 x 2 leaves. These share 3 x 3 x 3 = 27 corners, and six
    // faces on each of the 8 leaves make 48 quads.
    voxels.setMaxLevel(1);
    voxels.computeVoxelization(oxBBox::Make(Vec3(0, 0, 0), Vec3(1, 1, 1)));

    struct Row {
        const char* name;
        // Drawing is deferred to the loop, so each row gets fresh geometry and a failure is
        // reported under its own name.
        std::function<oxGenericGeometry*()> draw;
        int vertices, triangles, quads;
        // One vertex's colour to check, -1 for none.
        int vertex;
        Rgb colour;
    };
    const Rgb white(1, 1, 1);
    // The cross field's 22 vertices are two crosses of 8 and an octahedron of 6; its 16 triangles
    // are 4 per cross and 8 octahedron faces. Vertices 0 and 1 thus belong to the first cross, 9
    // to the second and 21 to the octahedron. A splat of three has its ring first and its centre
    // last, so 3 is the first centre and 4 starts the second ring. The ramp colours fit stops a
    // third apart: 0.25 * 3 = 0.75 of the way from red to yellow.
    const std::vector<Row> rows = {
        {"one graph edge listed from both ends",
         [&] {
             return oxDataToGeometry::GraphToGeometry(pair.get(), {{1}, {0}});
         },
         8, 0, 4, 5, white},
        {"a graph without edges",
         [&] {
             return oxDataToGeometry::GraphToGeometry(pair.get(), {{}, {}});
         },
         0, 0, 0, -1, white},
        {"no cut edge draws nothing", [&] { return oxDataToGeometry::CutGraphToGeometry(uncut); }, 0, 0, 0, -1, white},
        {"one cut edge is a green ribbon in both windings", [&] { return oxDataToGeometry::CutGraphToGeometry(field); },
         4, 4, 0, 3, Rgb(0.3f, 1, 0.4f)},
        {"an infinite cross angle is drawn red", [&] { return oxDataToGeometry::CrossFieldToGeometry(field); }, 22, 16,
         0, 1, Rgb(1, 0, 0)},
        {"the reference branch's tip stays brown", [&] { return oxDataToGeometry::CrossFieldToGeometry(field); }, 22,
         16, 0, 0, Rgb(0.7f, 0.5f, 0.2f)},
        {"a cross with an angle is white", [&] { return oxDataToGeometry::CrossFieldToGeometry(field); }, 22, 16, 0, 9,
         white},
        {"a singular vertex is an orange octahedron", [&] { return oxDataToGeometry::CrossFieldToGeometry(field); }, 22,
         16, 0, 21, Rgb(0.9f, 0.5f, 0.2f)},
        {"six white quads per leaf voxel over the voxeliser's vertices",
         [&] { return oxDataToGeometry::HierarchicalVoxelizerToGeometry(voxels); }, 27, 0, 48, 26, white},
        {"zero curvature is white", [&] { return oxDataToGeometry::CurvatureToGeometry(curved.properties); }, 3, 1, 0,
         0, white},
        {"the ramp at 0.5 mixes yellow and green",
         [&] { return oxDataToGeometry::CurvatureToGeometry(curved.properties); }, 3, 1, 0, 1, Rgb(0.5f, 1, 0)},
        {"the ramp at 0.25 is three quarters to yellow",
         [&] { return oxDataToGeometry::CurvatureToGeometry(curved.properties); }, 3, 1, 0, 2, Rgb(1, 0.75f, 0)},
        {"a table of another size draws white", [&] { return oxDataToGeometry::CurvatureToGeometry(stale.properties); },
         3, 1, 0, 2, white},
        {"a splat fan of three around a black centre",
         [&] { return oxDataToGeometry::VertexBufferToSplatGeometry(oriented.get(), 1.0f, 3); }, 12, 9, 0, 3,
         Rgb(0, 0, 0)},
        {"a splat ring takes its normal's colour, +z blue",
         [&] { return oxDataToGeometry::VertexBufferToSplatGeometry(oriented.get(), 1.0f, 3); }, 12, 9, 0, 4,
         Rgb(0, 0, 1)},
        {"needles along normals", [&] { return oxDataToGeometry::VertexBufferToGeometry(oriented.get(), true); }, 24,
         36, 0, -1, white},
        {"needles without normals become crosses",
         [&] { return oxDataToGeometry::VertexBufferToGeometry(bare.get(), true); }, 18, 24, 0, -1, white},
        {"crosses when not asked for needles",
         [&] { return oxDataToGeometry::VertexBufferToGeometry(oriented.get(), false); }, 18, 24, 0, -1, white},
        {"one triangle per point", [&] { return oxDataToGeometry::VertexBufferToGeometry2(oriented.get()); }, 9, 3, 0,
         -1, white},
    };
    for (const Row& row : rows) {
        // The returned geometry is held by a smart pointer for one pass of the loop, so no drawing
        // outlives its row.
        const oxPointer<oxGenericGeometry> drawing(row.draw());
        ASSERT_NE(drawing.get(), nullptr) << "case " << row.name;
        const oxVertexBuffer* vertices = drawing->getVertexBuffer();
        EXPECT_EQ(vertices->GetVertexQuantity(), row.vertices) << "case " << row.name;
        // Triangles are counted from the index buffer and quads separately, so a drawing made of
        // quads alone must leave the index buffer empty.
        EXPECT_EQ(drawing->getIndexBuffer()->GetIndexQuantity() / 3, row.triangles) << "case " << row.name;
        EXPECT_EQ(drawing->GetQuadQuantity(), row.quads) << "case " << row.name;
        EXPECT_EQ(drawing->getIndexBuffer()->GetIndexType(), oxIndexBuffer::IBT_32) << "case " << row.name;
        if (row.vertex >= 0) {
            const Rgb c = vertices->Color3(0, row.vertex);
            // Colours are compared channel by channel with a tolerance, because mixed ramp colours
            // come out of float arithmetic.
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(c[k], row.colour[k], 1e-5f) << "case " << row.name << ", channel " << k;
        }
    }
}

TEST(DataToGeometry, ShapesSitWhereTheirPointsAre)
{
    // The graph ribbons: a hundredth of the mean length on each side, both
    // windings of each ribbon.
    const oxPointer<oxVertexBuffer> pair = drawingPoints({Vec3(0, 0, 0), Vec3(10, 0, 0)}, {});
    const oxPointer<oxGenericGeometry> graph(oxDataToGeometry::GraphToGeometry(pair.get(), {{1}, {0}}));
    const oxVertexBuffer* ribbon = graph->getVertexBuffer();
    // Vertices 0 and 1 are the two sides of one ribbon at the first point. The length is 10, a
    // hundredth of it is 0.1 to each side, so they lie 0.2 apart.
    EXPECT_NEAR((ribbon->Position3(0) - ribbon->Position3(1)).Length(), 0.2f, 1e-6f);
    // The first four vertices belong to the first point and the next four to the second, so vertex
    // 4 sits at the far end.
    EXPECT_NEAR(ribbon->Position3(4).X(), 10.0f, 1e-6f);
    int a, b, c, d, e, f, g, h;
    ASSERT_TRUE(graph->GetQuad(0, a, b, c, d));
    ASSERT_TRUE(graph->GetQuad(1, e, f, g, h));
    // The second quad uses the same four vertices in the opposite sense, which makes the ribbon
    // visible from behind. The extra parentheses keep the macro from splitting its arguments at
    // the commas inside the braces.
    EXPECT_EQ((std::vector<int>{a, b, c, d, e, f, g, h}), (std::vector<int>{0, 1, 5, 4, 1, 0, 4, 5}));

    // The splat fan closes on itself around the point, radius its size.
    const oxPointer<oxVertexBuffer> one = drawingPoints({Vec3(1, 2, 3)}, {Vec3(0, 0, 2)});
    const oxPointer<oxGenericGeometry> splat(oxDataToGeometry::VertexBufferToSplatGeometry(one.get(), 0.5f, 3));
    const oxVertexBuffer* fan = splat->getVertexBuffer();
    std::vector<int> fanIndices;
    for (int k = 0; k < splat->getIndexBuffer()->GetIndexQuantity(); ++k)
        fanIndices.push_back((*splat->getIndexBuffer())[k]);
    // Index 3 is the centre in all three triangles, and the last one runs from ring vertex 2 back
    // to 0 to close the fan.
    EXPECT_EQ(fanIndices, (std::vector<int>{0, 1, 3, 1, 2, 3, 2, 0, 3}));
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR((fan->Position3(j) - Vec3(1, 2, 3)).Length(), 0.5f, 1e-5f) << "ring vertex " << j;
        // The normal points along z, so a ring lying in the tangent plane keeps the centre's
        // height of 3.
        EXPECT_NEAR(fan->Position3(j).Z(), 3.0f, 1e-5f) << "ring vertex " << j << " in the tangent plane";
    }

    // The triangle per point is equilateral with side the point spacing.
    const oxPointer<oxVertexBuffer> square =
        drawingPoints({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(1, 1, 0)},
                      {Vec3(0, 0, 1), Vec3(0, 0, 1), Vec3(0, 0, 1), Vec3(0, 0, 1)});
    const oxPointer<oxGenericGeometry> triangles(oxDataToGeometry::VertexBufferToGeometry2(square.get()));
    // With the unit square's area of 1 shared by 4 points, the root of 2 / 4 / pi gives a spacing
    // of about 0.399.
    const float spacing = std::sqrt(2.0f * 1.0f / 4.0f / 3.14159265f);
    const oxVertexBuffer* tri = triangles->getVertexBuffer();
    // The remainder wraps the third side back to vertex 0, so all three sides are measured and the
    // triangle is shown to be equilateral.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR((tri->Position3(k) - tri->Position3((k + 1) % 3)).Length(), spacing, 1e-5f) << "side " << k;
}

} // namespace
} // namespace ox
