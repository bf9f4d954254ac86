/*
 * Runs HQEdgeCollapse on generated meshes and judges it by the index buffer it leaves and by the
 * text it prints. The mesh is changed in place, so its triangles are read back after the call.
 * Progress goes to stdout, so each call sits between the start and the end of a gtest capture.
 */
#include "oxMeshLibTestMeshes.h"

#include "meshlib/core/oxMeshProcessing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>

namespace ox {
namespace {

using test::MeshData;
using test::Vec3;

// Corner order is kept, so a caller can still tell a triangle's winding; the bound i + 2 leaves
// out an incomplete group at the end.
std::vector<std::array<int, 3>> trianglesOf(const oxTriMesh& mesh)
{
    std::vector<std::array<int, 3>> out;
    const oxIndexBuffer& idx = *mesh.getIndexBuffer();
    for (int i = 0; i + 2 < idx.GetIndexQuantity(); i += 3)
        out.push_back({idx[i], idx[i + 1], idx[i + 2]});
    return out;
}

TEST(HQEdgeCollapse, AHundredThousandTrianglesEndNearTwentyThousandStillClosedAndUnturned)
{
    const MeshData torus = test::torus(250, 200);
    auto g = test::makeGeometry(torus);
    testing::internal::CaptureStdout();
    oxMeshProcessing::HQEdgeCollapse(*g, nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    // On a closed triangle mesh three edges go with two triangles: 250 * 200 = 50,000 vertices,
    // 100,000 triangles and 100,000 * 3 / 2 = 150,000 edges.
    EXPECT_NE(printed.find("no vertices: 50000\nno triangles: 100000\nno edges :150000\n"), std::string::npos)
        << printed.substr(0, 200);
    EXPECT_NE(printed.find("done\n"), std::string::npos);
    EXPECT_EQ(printed.find("error"), std::string::npos) << printed.substr(0, 400);
    const auto triangles = trianglesOf(*g);
    // If all 40,000 candidates collapsed, two triangles each, 100,000 - 80,000 = 20,000 would
    // remain; the upper bound leaves room for 2,000 refusals.
    EXPECT_GE(triangles.size(), 20000u);
    EXPECT_LE(triangles.size(), 24000u) << "40,000 candidates, two triangles for most of them";
    EXPECT_EQ(g->getVertexBuffer()->GetVertexQuantity(), 50000) << "the vertex buffer is not compacted";
    std::map<std::pair<int, int>, int> directed;
    std::set<std::array<int, 3>> seen;
    const oxVertexBuffer& vb = *g->getVertexBuffer();
    for (const auto& t : triangles) {
        // Sorting drops rotation and winding, so {5, 2, 9} and {9, 2, 5} both count as {2, 5, 9}.
        std::array<int, 3> sorted = t;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_TRUE(seen.insert(sorted).second) << "no duplicate triangle";
        for (int k = 0; k < 3; ++k)
            ++directed[{t[size_t(k)], t[size_t((k + 1) % 3)]}];
        const Vec3 a = vb.Position3(t[0]), b = vb.Position3(t[1]), c = vb.Position3(t[2]);
        const Vec3 centre = (a + b + c) / 3.0f;
        // Dropping Z and normalising gives the nearest point of the unit circle in the XY plane,
        // the tube's centre line, so centre - ring points out of the tube.
        Vec3 ring(centre.X(), centre.Y(), 0.0f);
        ring.Normalize();
        // Long thin triangles lean away from the tube's radius; a turned-over
        // one faces into the tube.
        Vec3 n = (b - a).Cross(c - a);
        n.Normalize();
        Vec3 outward = centre - ring;
        outward.Normalize();
        // -0.5 is the cosine of 120 degrees: a leaning triangle passes, one turned right over
        // gives about -1.
        EXPECT_GT(n.Dot(outward), -0.5f) << "no triangle turned over";
    }
    for (const auto& [edge, uses] : directed) {
        EXPECT_EQ(uses, 1);
        EXPECT_EQ(directed.count({edge.second, edge.first}), 1u) << "closed: no dangling triangle";
    }
}

TEST(HQEdgeCollapse, ACollapseAcrossAOneEdgeTunnelIsRefused)
{
    // A noisy torus makes N = T / 2 - 10,000 iterations worth running; a
    // 3 x 3 torus sits in its hole. Each vertex of the small one has six of
    // the other eight as neighbours, so every edge's ends share neighbours
    // besides the two opposite vertices: collapsing any of them would pinch
    // the tube. Its edges cost the same valence penalty as the host's but
    // almost no quadric, so they come out of the heap first.
    MeshData m = test::noisy(test::torus(101, 100), 0.01f, 3);
    // Taken before the small torus is appended: the host's 101 * 100 vertices come first, so
    // vertex 0 of the small one becomes 10,100.
    const uint32_t offset = uint32_t(m.positions.size());
    const size_t hostTriangles = m.indices.size() / 3;
    const MeshData ring = test::torus(3, 3, 0.002f, 0.001f);
    for (const Vec3& p : ring.positions)
        m.positions.push_back(p);
    std::set<std::array<int, 3>> ringTriangles;
    for (size_t i = 0; i < ring.indices.size(); i += 3) {
        std::array<int, 3> t;
        for (size_t k = 0; k < 3; ++k) {
            m.indices.push_back(ring.indices[i + k] + offset);
            t[k] = int(ring.indices[i + k] + offset);
        }
        std::sort(t.begin(), t.end());
        ringTriangles.insert(t);
    }
    auto g = test::makeGeometry(m);
    testing::internal::CaptureStdout();
    oxMeshProcessing::HQEdgeCollapse(*g, nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("error"), std::string::npos) << printed.substr(0, 400);

    const auto triangles = trianglesOf(*g);
    EXPECT_LT(triangles.size(), hostTriangles + ringTriangles.size()) << "the host was simplified";
    size_t kept = 0;
    for (const auto& t : triangles) {
        std::array<int, 3> sorted = t;
        std::sort(sorted.begin(), sorted.end());
        // The largest corner decides: one corner at or past offset is enough, so a triangle
        // joining the two meshes is looked up too and fails the test.
        if (sorted[2] >= int(offset)) {
            EXPECT_EQ(ringTriangles.count(sorted), 1u) << sorted[0] << " " << sorted[1] << " " << sorted[2];
            ++kept;
        }
    }
    EXPECT_EQ(kept, ringTriangles.size()) << "no edge of the small torus collapsed";
    const oxVertexBuffer& vb = *g->getVertexBuffer();
    for (size_t v = 0; v < ring.positions.size(); ++v)
        EXPECT_EQ(vb.Position3(int(offset + v)), ring.positions[v]);
}

TEST(HQEdgeCollapse, SmallMeshesAreOnlyFiltered)
{
    MeshData m = test::icosphere(2);
    const size_t T = m.indices.size() / 3;
    // The copy starts at another corner, so comparing raw triples would miss it. The three values
    // are read into the initializer list before the vector grows.
    m.indices.insert(m.indices.end(), {m.indices[1], m.indices[2], m.indices[0]}); // the first one again
    m.positions.emplace_back(5.0f, 5.0f, 5.0f);
    // The new vertex has to be added first, as size() - 1 names it; no other triangle uses its two
    // edges.
    m.indices.insert(m.indices.end(), {0, 1, uint32_t(m.positions.size() - 1)}); // dangling
    auto g = test::makeGeometry(m);
    testing::internal::CaptureStdout();
    oxMeshProcessing::HQEdgeCollapse(*g, nullptr);
    (void)testing::internal::GetCapturedStdout();
    EXPECT_EQ(trianglesOf(*g).size(), T);
    EXPECT_EQ(g->getVertexBuffer()->GetVertexQuantity(), int(m.positions.size()));
}

} // namespace
} // namespace ox
