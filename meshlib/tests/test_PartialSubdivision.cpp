/*
 * The tests split selected triangles of a closed mesh in four and check that their neighbours are
 * cut to match, so that no gap opens along a split edge. Closedness is judged from the directed
 * edges alone, on a box with countable results and on spheres with random selections. Along with
 * the mesh, the call can update a flag per triangle and the index of one triangle that the caller
 * wants to follow.
 */
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/distancefield/oxSurfacicDistanceField.h"
#include "meshlib/tests/oxDistanceFieldTestSupport.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include "platform/wm4/Wm4ColorRGB.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

namespace ox {
namespace {

using dftest::Vec3;

// Every directed edge used once and met by its reverse once.
bool subdivClosed(const oxTriMesh& mesh)
{
    // A rim edge has no reverse, and a neighbour with flipped orientation runs through the same
    // direction a second time; either gives false. A mesh without triangles counts as closed.
    std::map<std::pair<int, int>, int> directed;
    const oxIndexBuffer& ib = *mesh.getIndexBuffer();
    for (int t = 0; t < ib.GetIndexQuantity() / 3; ++t)
        for (int k = 0; k < 3; ++k)
            ++directed[{ib[3 * t + k], ib[3 * t + (k + 1) % 3]}];
    for (const auto& [edge, count] : directed) {
        auto reverse = directed.find({edge.second, edge.first});
        if (count != 1 || reverse == directed.end() || reverse->second != 1)
            return false;
    }
    return true;
}

TEST(PartialMeshSubdivision, SplitsSelectedTrianglesConformingly)
{
    // Box triangles 0 {0,2,3} and 1 {0,3,1} share the edge 0-3; triangle 0's
    // other neighbours are 7 {2,7,3} and 9 {0,6,2}.
    struct Row {
        const char* name;
        std::vector<int> selected;
        unsigned faceIndex;
        int triangles, vertices;
        unsigned faceIndexAfter;
    };
    // Three split edges turn a triangle into four, one split edge into two, and each split edge
    // adds a vertex. One selected: 12 + 3 + 3 neighbours = 18 triangles, 8 + 3 vertices. Two
    // adjacent: five split edges, four of them towards other triangles. Surrounded: 1, 7 and 9
    // split nine edges, among them all three of triangle 0, which is cut in four as well. Pieces
    // take their triangle's place in the order: those of triangle 0 fill 0 to 3, so faceIndex 1
    // becomes 4. An index past the end becomes the new triangle count.
    const Row rows[] = {
        {"none selected", {}, 5, 12, 8, 5},
        {"one selected", {0}, 0, 18, 11, 0},
        {"two adjacent", {0, 1}, 1, 12 + 6 + 4, 13, 4},
        {"surrounded", {1, 7, 9}, 1, 12 + 9 + 6 + 3, 8 + 9, 4},
        {"faceIndex past the end", {0}, 40, 18, 11, 18},
    };
    for (const Row& row : rows) {
        auto mesh = test::makeColouredMesh(dftest::boxMesh(Vec3(0, 0, 0), Vec3(1, 1, 1)));
        std::vector<bool> selected(12, false);
        for (int t : row.selected)
            selected[size_t(t)] = true;
        std::vector<bool> created;
        unsigned faceIndex = row.faceIndex;
        ASSERT_TRUE(oxMeshProcessing::PartialMeshSubdivision(*mesh, selected, &created, &faceIndex)) << row.name;
        EXPECT_EQ(mesh->GetTriangleQuantity(), row.triangles) << "case " << row.name;
        EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), row.vertices) << "case " << row.name;
        EXPECT_EQ(faceIndex, row.faceIndexAfter) << "case " << row.name;
        EXPECT_EQ(created.size(), size_t(row.triangles)) << "case " << row.name;
        EXPECT_TRUE(subdivClosed(*mesh)) << "case " << row.name;
        const oxVertexBuffer& vb = *mesh->getVertexBuffer();
        for (int v = 0; v < vb.GetVertexQuantity(); ++v) {
            const Wm4::ColorRGB want = v < 8 ? Wm4::ColorRGB(1, 0, 0) : Wm4::ColorRGB(0, 1, 1);
            EXPECT_EQ(vb.Color3(0, v), want) << "case " << row.name << " vertex " << v;
        }
        if (row.selected.empty()) {
            EXPECT_EQ(created, std::vector<bool>(12, false));
            const auto original = dftest::boxMesh(Vec3(0, 0, 0), Vec3(1, 1, 1));
            for (int i = 0; i < 36; ++i)
                EXPECT_EQ(uint32_t((*mesh->getIndexBuffer())[i]), original.indices[size_t(i)]);
        }
    }
}

TEST(PartialMeshSubdivision, AMidpointSitsHalfwayAndPiecesKeepTheirOrientation)
{
    // With side 2 the corners are at 0 or 2 and the midpoints at whole numbers, so positions can
    // be compared exactly.
    auto mesh = test::makeColouredMesh(dftest::boxMesh(Vec3(0, 0, 0), Vec3(2, 2, 2)));
    std::vector<bool> selected(12, false);
    selected[0] = true;
    ASSERT_TRUE(oxMeshProcessing::PartialMeshSubdivision(*mesh, selected, nullptr, nullptr));
    const oxVertexBuffer& vb = *mesh->getVertexBuffer();
    // Triangle 0 is {0, 2, 3}: its first edge 0-2 gets vertex 8.
    EXPECT_EQ(vb.Position3(8), (vb.Position3(0) + vb.Position3(2)) * 0.5f);
    // All pieces of the face z = 0 still face -z.
    const oxIndexBuffer& ib = *mesh->getIndexBuffer();
    // The first four triangles are the pieces of triangle 0, which come before those of its
    // neighbours.
    for (int t = 0; t < 4; ++t) {
        const Vec3 a = vb.Position3(ib[3 * t]), b = vb.Position3(ib[3 * t + 1]), c = vb.Position3(ib[3 * t + 2]);
        EXPECT_LT((b - a).Cross(c - a).Z(), 0.0f) << "piece " << t;
    }
}

TEST(PartialMeshSubdivision, RandomSelectionsKeepAClosedMeshClosed)
{
    std::mt19937 random(5);
    for (int round = 0; round < 5; ++round) {
        auto mesh = dftest::plainMesh(test::icosphere(2));
        const int triangles = mesh->GetTriangleQuantity();
        std::vector<bool> selected(static_cast<size_t>(triangles));
        // About one triangle in five is chosen, so unselected ones with one, two or three split
        // edges can occur in the same mesh.
        for (int t = 0; t < triangles; ++t)
            selected[size_t(t)] = random() % 5 == 0;
        ASSERT_TRUE(oxMeshProcessing::PartialMeshSubdivision(*mesh, selected, nullptr, nullptr));
        EXPECT_TRUE(subdivClosed(*mesh)) << "round " << round;
    }
}

TEST(PartialMeshSubdivision, RefusesASelectionShorterThanTheTriangles)
{
    auto mesh = dftest::plainMesh(dftest::boxMesh(Vec3(0, 0, 0), Vec3(1, 1, 1)));
    // The pointer shows that a refused call does not even replace the index buffer, besides
    // leaving the count at 12.
    const oxIndexBuffer* before = mesh->getIndexBuffer();
    EXPECT_FALSE(oxMeshProcessing::PartialMeshSubdivision(*mesh, std::vector<bool>(11, true), nullptr, nullptr));
    EXPECT_EQ(mesh->getIndexBuffer(), before);
    EXPECT_EQ(mesh->GetTriangleQuantity(), 12);
}

} // namespace
} // namespace ox
