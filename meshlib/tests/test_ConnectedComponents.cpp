/*
 * Exercises the component functions on small meshes assembled from boxes and single triangles:
 * labelling the triangles, erasing components that face inward, and keeping the largest one. The
 * helpers build, flip and join meshes without merging vertices, so joined parts stay separate
 * components. Expected counts follow from a box having 8 vertices and 12 triangles, that is 36
 * indices.
 */
#include "oxMeshLibTestMeshes.h"

#include "meshlib/core/oxMeshProcessing.h"

#include "scenegraph/geometry/oxTriMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace ox {
namespace {

using test::MeshData;
using test::Vec3;

// Swapping the last two corners of a triangle flips its winding and with it the face normal; the
// positions stay as they are.
MeshData reversed(MeshData m)
{
    for (size_t i = 0; i < m.indices.size(); i += 3)
        std::swap(m.indices[i + 1], m.indices[i + 2]);
    return m;
}

MeshData joined(const MeshData& a, const MeshData& b)
{
    MeshData m = a;
    // The indices of b move past the vertices of a. For two boxes the base is 8, so the second one
    // uses vertices 8 to 15.
    const uint32_t base = uint32_t(a.positions.size());
    m.positions.insert(m.positions.end(), b.positions.begin(), b.positions.end());
    for (uint32_t i : b.indices)
        m.indices.push_back(base + i);
    return m;
}

MeshData box(const Vec3& low, const Vec3& high)
{
    MeshData m;
    test::appendBox(m, low, high);
    return m;
}

TEST(ConnectedComponents, TrianglesConnectAcrossEdgesOnly)
{
    struct Row {
        const char* name;
        std::vector<uint32_t> indices;
        std::vector<unsigned> labels;
    };
    // Each label belongs to one triangle. In the numbering case triangles 0 and 3 share edge 6-7,
    // while 1 and 2 share edge 1-2; triangle 0 comes first, so its group is 0 and the labels read
    // 0, 1, 1, 0.
    const std::vector<Row> rows = {
        {"empty", {}, {}},
        {"sharing one vertex", {0, 1, 2, 0, 3, 4}, {0, 1}},
        {"sharing an edge", {0, 1, 2, 2, 1, 3}, {0, 0}},
        {"numbered by lowest triangle", {5, 6, 7, 0, 1, 2, 1, 2, 3, 6, 7, 8}, {0, 1, 1, 0}},
        {"non-manifold edge joins all", {0, 1, 2, 0, 1, 3, 1, 0, 4}, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        MeshData m;
        // All nine positions coincide, so only the indices can tell the triangles apart or connect
        // them. Nine vertices cover the highest index used, 8.
        m.positions.assign(9, Vec3(0, 0, 0));
        m.indices = row.indices;
        // The stale entry shows whether the call replaces the old contents, also for the empty
        // mesh.
        std::vector<unsigned> labels = {42};
        const unsigned count = oxMeshProcessing::ClusterizeConnectedComponents(*test::makeGeometry(m), labels);
        EXPECT_EQ(labels, row.labels) << row.name;
        // Labels run without gaps from 0, so the count is the largest label plus one. The empty
        // row is handled apart because max_element would return the end iterator there.
        EXPECT_EQ(count, row.labels.empty() ? 0u : *std::max_element(row.labels.begin(), row.labels.end()) + 1)
            << row.name;
    }
}

TEST(ConnectedComponents, OnlyTheReversedCubeIsErased)
{
    const MeshData cube = box(Vec3(0, 0, 0), Vec3(1, 1, 1));
    const MeshData inside = reversed(box(Vec3(3, 0, 0), Vec3(4, 1, 1)));
    const MeshData data = joined(cube, inside);
    // The buffers are filled by hand to give the mesh texture coordinates, which the call is
    // expected to drop while keeping normals.
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    layout.SetTCoordChannels(0, 2);
    auto* vertices = new oxVertexBuffer(layout, int(data.positions.size()));
    for (size_t i = 0; i < data.positions.size(); ++i)
        vertices->Position3(int(i)) = data.positions[i];
    auto* indices = new oxIndexBuffer(int(data.indices.size()), oxIndexBuffer::IBT_32);
    for (size_t i = 0; i < data.indices.size(); ++i)
        (*indices)[int(i)] = int(data.indices[i]);
    oxPointer<oxTriMesh> mesh(new oxTriMesh(vertices, indices, true, -2));
    oxMeshProcessing::EraseComponentsWithInvertedNormals(*mesh);
    // Half of the 72 indices and 8 of the 16 vertices remain. The outward cube ends at x = 1 and
    // the reversed one starts at x = 3, so 1.5 separates them.
    EXPECT_EQ(mesh->getIndexBuffer()->GetIndexQuantity(), 36);
    EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), 8);
    for (int v = 0; v < 8; ++v)
        EXPECT_LT(mesh->getVertexBuffer()->Position3(v).X(), 1.5f) << "the outward cube stays";
    EXPECT_FALSE(mesh->getVertexBuffer()->GetAttributes().HasTCoord(0)) << "texture coordinates go";
    EXPECT_TRUE(mesh->getVertexBuffer()->GetAttributes().HasNormal());

    // When the only component is inverted, nothing is left.
    auto alone = test::makeGeometry(reversed(cube));
    oxMeshProcessing::EraseComponentsWithInvertedNormals(*alone);
    EXPECT_EQ(alone->getIndexBuffer()->GetIndexQuantity(), 0);
}

TEST(ConnectedComponents, TheLargestComponentStaysAndTiesKeepTheFirst)
{
    // Two boxes of twelve triangles and a lone triangle: the first box wins.
    const MeshData data = joined(joined(box(Vec3(5, 0, 0), Vec3(6, 1, 1)), box(Vec3(0, 0, 0), Vec3(1, 1, 1))),
                                 MeshData{{Vec3(9, 9, 9), Vec3(9, 8, 9), Vec3(8, 9, 9)}, {0, 1, 2}});
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetColorChannels(0, 3);
    layout.SetTCoordChannels(0, 2);
    auto* vertices = new oxVertexBuffer(layout, int(data.positions.size()));
    // Every vertex gets the texture coordinate 0.5, but no colour is written, which the checks on
    // the kept vertices rely on.
    for (size_t i = 0; i < data.positions.size(); ++i) {
        vertices->Position3(int(i)) = data.positions[i];
        vertices->TCoord2(0, int(i)) = Wm4::Vector2<float>(0.5f, 0.5f);
    }
    auto* indices = new oxIndexBuffer(int(data.indices.size()), oxIndexBuffer::IBT_32);
    for (size_t i = 0; i < data.indices.size(); ++i)
        (*indices)[int(i)] = int(data.indices[i]);
    oxPointer<oxGeometry> coloured(new oxGeometry(vertices, indices, false, -2));
    oxMeshProcessing::KeepSingleConnectedComponent(*coloured);
    const oxVertexBuffer& kept = *coloured->getVertexBuffer();
    ASSERT_EQ(kept.GetVertexQuantity(), 8);
    EXPECT_EQ(coloured->getIndexBuffer()->GetIndexQuantity(), 36);
    for (int v = 0; v < 8; ++v) {
        // The winning box lies at x from 5 to 6 and the equal one at 0 to 1, so the x value tells
        // which box was kept.
        EXPECT_GE(kept.Position3(v).X(), 5.0f) << "the first of the equal boxes";
        // Red reads 1 although no colour was set, and the texture coordinate reads 0 although 0.5
        // was stored: the kept vertices carry new attribute values, not copies.
        EXPECT_EQ(kept.Color3(0, v).R(), 1.0f);
        EXPECT_EQ(kept.TCoord2(0, v).X(), 0.0f);
    }
}

TEST(ConnectedComponents, EmptyMeshesAndComponentsFacingSideways)
{
    // With no triangles there is no largest component to pick, and the mesh must come back empty.
    auto empty = test::makeGeometry(MeshData{});
    oxMeshProcessing::KeepSingleConnectedComponent(*empty);
    EXPECT_EQ(empty->getVertexBuffer()->GetVertexQuantity(), 0);
    EXPECT_EQ(empty->getIndexBuffer()->GetIndexQuantity(), 0);

    // A flat triangle facing +z: its normal at the leftmost vertex has x
    // exactly 0, which does not count as inverted.
    auto flat = test::makeGeometry(MeshData{{Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)}, {0, 1, 2}});
    oxMeshProcessing::EraseComponentsWithInvertedNormals(*flat);
    EXPECT_EQ(flat->getIndexBuffer()->GetIndexQuantity(), 3);
    EXPECT_EQ(flat->getVertexBuffer()->GetVertexQuantity(), 3);
}

} // namespace
} // namespace ox
