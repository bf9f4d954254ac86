/*
 * Tests the mesh passes that flip edges, smooth and clean up, all of which change the geometry
 * handed to them. Helpers build coloured or plain meshes, capture what a pass prints and copy the
 * triangles out, so that results can be compared index by index. The flip tests go from meshes
 * that must not change, through single edges, to closed and deliberately broken meshes. The last
 * test runs the whole clean-up filter on a sphere with a stray box beside it.
 */
#include "oxMeshLibTestMeshes.h"

#include "meshlib/core/oxMeshProcessing.h"

#include "scenegraph/geometry/oxGeometry.h"

#include "platform/wm4/Wm4ColorRGB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace ox {
namespace {

using test::MeshData;
using test::Vec3;
using FlipTriangles = std::vector<std::array<uint32_t, 3>>;

// Keeps both the order of the triangles and the corner each one starts with, so comparing two
// results also notices a triangle that was merely rotated or moved to another slot.
FlipTriangles flipTrianglesOf(const oxTriMesh& mesh)
{
    FlipTriangles t;
    const oxIndexBuffer& indices = *mesh.getIndexBuffer();
    for (int i = 0; i + 2 < indices.GetIndexQuantity(); i += 3)
        t.push_back({uint32_t(indices[i]), uint32_t(indices[i + 1]), uint32_t(indices[i + 2])});
    return t;
}

// Positions and colour set 0 painted grey, so that every flip shows.
oxPointer<oxGeometry> flipColouredGeometry(const MeshData& data)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetColorChannels(0, 3);
    auto* vertices = new oxVertexBuffer(layout, int(data.positions.size()));
    for (size_t i = 0; i < data.positions.size(); ++i) {
        vertices->Position3(int(i)) = data.positions[i];
        vertices->Color3(0, int(i)) = Wm4::ColorRGB(0.5f, 0.5f, 0.5f);
    }
    auto* indices = new oxIndexBuffer(int(data.indices.size()), oxIndexBuffer::IBT_32);
    for (size_t i = 0; i < data.indices.size(); ++i)
        (*indices)[int(i)] = int(data.indices[i]);
    return oxPointer<oxGeometry>(new oxGeometry(vertices, indices, false, -2));
}

// Flips the geometry in place and returns what was printed meanwhile; an empty string means the
// pass had nothing to report. Google Test allows one stdout capture at a time, so this must not be
// called while another is running.
std::string flipsPrinted(oxGeometry& geometry)
{
    testing::internal::CaptureStdout();
    oxMeshProcessing::FlipEdges(&geometry);
    return testing::internal::GetCapturedStdout();
}

// A sphere of `around` meridians and `along` bands whose poles are single
// vertices of valence `around`: the valences invite flips near the poles.
MeshData flipUvSphere(int around, int along)
{
    // Vertex 0 is the north pole, then come along - 1 rings of `around` vertices, then the south
    // pole. For 24 and 12 that makes 1 + 11 * 24 + 1 = 266 vertices and 2 * 24 * 11 = 528
    // triangles.
    MeshData m;
    const float pi = 3.14159265f;
    m.positions.emplace_back(0.0f, 0.0f, 1.0f);
    for (int k = 1; k < along; ++k)
        for (int i = 0; i < around; ++i) {
            const float polar = pi * float(k) / float(along), azimuth = 2 * pi * float(i) / float(around);
            m.positions.emplace_back(std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth),
                                     std::cos(polar));
        }
    m.positions.emplace_back(0.0f, 0.0f, -1.0f);
    const uint32_t south = uint32_t(m.positions.size() - 1);
    // The modulo closes each ring: with 24 meridians ring(1, 24) is vertex 1 again, the same as
    // ring(1, 0). Without it the last column would run into the next ring.
    auto ring = [&](int k, int i) { return uint32_t(1 + (k - 1) * around + (i % around)); };
    for (int i = 0; i < around; ++i) {
        // The two caps list their ring vertices in opposite order, so that both face outwards.
        m.indices.insert(m.indices.end(), {0, ring(1, i), ring(1, i + 1)});
        m.indices.insert(m.indices.end(), {south, ring(along - 1, i + 1), ring(along - 1, i)});
    }
    for (int k = 1; k + 1 < along; ++k)
        for (int i = 0; i < around; ++i) {
            const uint32_t a = ring(k, i), b = ring(k, i + 1), c = ring(k + 1, i), d = ring(k + 1, i + 1);
            m.indices.insert(m.indices.end(), {a, c, d, a, d, b});
        }
    return m;
}

// Every edge used by exactly two triangles that run it in opposite
// directions, and no triangle with a repeated corner.
void expectClosedOrientedManifold(const FlipTriangles& triangles, const std::string& what)
{
    // Counts each side in the direction its triangle runs it. Triangles (0, 1, 2) and (1, 0, 3)
    // give 0-1 once and 1-0 once, as a shared edge should; a side whose reverse is missing is
    // open.
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    for (const auto& t : triangles) {
        // A failed ASSERT returns from this helper only; the calling test carries on with its next
        // statement.
        ASSERT_TRUE(t[0] != t[1] && t[1] != t[2] && t[2] != t[0]) << what;
        for (int k = 0; k < 3; ++k)
            ++directed[{t[size_t(k)], t[size_t((k + 1) % 3)]}];
    }
    for (const auto& [edge, uses] : directed) {
        EXPECT_EQ(uses, 1) << what << ": edge " << edge.first << "-" << edge.second << " run twice the same way";
        EXPECT_EQ(directed.count({edge.second, edge.first}), 1u)
            << what << ": edge " << edge.first << "-" << edge.second << " open";
    }
}

TEST(EdgeFlips, RegularValenceSixMeshStaysAsItIs)
{
    const MeshData torus = test::torus(24, 12);
    auto geometry = flipColouredGeometry(torus);
    EXPECT_EQ(flipsPrinted(*geometry), "");
    EXPECT_EQ(flipTrianglesOf(*geometry), flipTrianglesOf(*test::makeGeometry(torus)));
    for (int v = 0; v < geometry->getVertexBuffer()->GetVertexQuantity(); ++v)
        ASSERT_EQ(geometry->getVertexBuffer()->Color3(0, v).R(), 0.5f) << "vertex " << v << " painted";
}

// All rows but the last share the edge 0-1 of length 1. An exact comparison of indices also pins
// down how a flip is written: (2, 0, 1) becomes (2, 0, 3) in the first slot and (3, 1, 0) becomes
// (2, 3, 1) in the second.
TEST(EdgeFlips, SliversFlipOnlyAcrossConvexInteriorEdges)
{
    // The shared edge runs from f = 0 to g = 1; d = 2 is the apex of the
    // first triangle, e = 3 of the second. Every valence is low, so only the
    // apex distance can make the edge a candidate.
    const Vec3 f(0, 0, 0), g(1, 0, 0), e(0.5f, -1, 0);
    struct Row {
        const char* name;
        std::vector<Vec3> positions;
        std::vector<uint32_t> indices;
        FlipTriangles expected;
    };
    // In the third row the line from (1.5, 0.03) to (0.5, -1) crosses y = 0 at about x = 1.47,
    // beyond g, so a flip would turn a triangle over. In the fourth, triangle (2, 4, 3) already
    // uses the edge 2-3, and a flip would give that edge three triangles.
    const std::vector<Row> rows = {
        {"apex within 5 % of the edge", {f, g, Vec3(0.5f, 0.03f, 0), e}, {2, 0, 1, 3, 1, 0}, {{2, 0, 3}, {2, 3, 1}}},
        {"apex far from the edge", {f, g, Vec3(0.5f, 0.5f, 0), e}, {2, 0, 1, 3, 1, 0}, {{2, 0, 1}, {3, 1, 0}}},
        {"apex close to the line but past g: not convex",
         {f, g, Vec3(1.5f, 0.03f, 0), e},
         {2, 0, 1, 3, 1, 0},
         {{2, 0, 1}, {3, 1, 0}}},
        {"(d, e) already an edge",
         {f, g, Vec3(0.5f, 0.03f, 0), e, Vec3(3, 0, 1)},
         {2, 0, 1, 3, 1, 0, 2, 4, 3},
         {{2, 0, 1}, {3, 1, 0}, {2, 4, 3}}},
        {"a lone sliver has only boundary edges", {f, g, Vec3(0.5f, 0.01f, 0)}, {2, 0, 1}, {{2, 0, 1}}},
    };
    for (const Row& row : rows) {
        auto geometry = flipColouredGeometry(MeshData{row.positions, row.indices});
        EXPECT_EQ(flipsPrinted(*geometry), "") << row.name;
        EXPECT_EQ(flipTrianglesOf(*geometry), row.expected) << row.name;
    }

    // Repeats the first row to look at the paint: grey is 0.5 in every channel, so a 1.0 in red or
    // green can only come from the flip.
    auto flipped = flipColouredGeometry(MeshData{rows[0].positions, rows[0].indices});
    oxMeshProcessing::FlipEdges(flipped.get());
    const oxVertexBuffer& colours = *flipped->getVertexBuffer();
    for (int v : {0, 1})
        EXPECT_EQ(colours.Color3(0, v).R(), 1.0f) << "the old edge's vertex " << v << " turns red";
    for (int v : {2, 3})
        EXPECT_EQ(colours.Color3(0, v).G(), 1.0f) << "the new edge's vertex " << v << " turns green";
    // Both new triangles face +z, as the old ones did.
    for (const auto& t : flipTrianglesOf(*flipped)) {
        const Vec3 n = (colours.Position3(int(t[1])) - colours.Position3(int(t[0])))
                           .Cross(colours.Position3(int(t[2])) - colours.Position3(int(t[0])));
        EXPECT_GT(n.Z(), 0.0f);
    }
}

TEST(EdgeFlips, ClosedMeshesStayClosedOrientedManifolds)
{
    struct Row {
        const char* name;
        MeshData mesh;
        // True demands that the triangles change; false demands nothing, and the mesh may flip or
        // not.
        bool flips;
    };
    const std::vector<Row> rows = {
        {"uv sphere", flipUvSphere(24, 12), true},
        {"noisy icosphere", test::noisy(test::icosphere(3), 0.02f, 11), false},
    };
    for (const Row& row : rows) {
        auto geometry = test::makeGeometry(row.mesh, false);
        const FlipTriangles before = flipTrianglesOf(*geometry);
        EXPECT_EQ(flipsPrinted(*geometry), "") << row.name;
        const FlipTriangles after = flipTrianglesOf(*geometry);
        if (row.flips) {
            EXPECT_NE(after, before) << row.name << ": the poles' valences invite flips";
        }
        expectClosedOrientedManifold(after, row.name);
        // Points on a sphere: an outward triangle faces away from the centre.
        const oxVertexBuffer& vertices = *geometry->getVertexBuffer();
        for (const auto& t : after) {
            const Vec3 p0 = vertices.Position3(int(t[0])), p1 = vertices.Position3(int(t[1])),
                       p2 = vertices.Position3(int(t[2]));
            // The sphere surrounds the origin, so the sum of a triangle's corners points outwards
            // and must agree with its normal.
            ASSERT_GT((p1 - p0).Cross(p2 - p0).Dot(p0 + p1 + p2), 0.0f) << row.name << ": a triangle turned over";
        }
    }
}

TEST(EdgeFlips, TangledMeshesNeverReachPastTheirTables)
{
    // Random triangles over a few vertices: edges of three and more
    // triangles, repeated corners and clashing orientations, where the edge
    // table stops describing the triangles. Run under ASan.
    std::mt19937 random(23);
    std::uniform_int_distribution<uint32_t> vertex(0, 6);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    int broken = 0;
    for (int trial = 0; trial < 300; ++trial) {
        MeshData m;
        for (int v = 0; v < 7; ++v)
            m.positions.emplace_back(coordinate(random), coordinate(random), coordinate(random) * 0.05f);
        for (int i = 0; i < 3 * 12; ++i)
            m.indices.push_back(vertex(random));
        auto geometry = flipColouredGeometry(m);
        const std::string printed = flipsPrinted(*geometry);
        if (!printed.empty()) {
            ++broken;
            EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1)
                << "trial " << trial << ": the pass goes no further than the first broken edge\n"
                << printed;
        }
        // A flip only rewrites corners, so even a tangled mesh must keep its 12 * 3 = 36 indices,
        // each naming one of the 7 vertices.
        const oxIndexBuffer& indices = *geometry->getIndexBuffer();
        ASSERT_EQ(indices.GetIndexQuantity(), 36) << "trial " << trial;
        for (int i = 0; i < 36; ++i)
            ASSERT_LT(indices[i], 7) << "trial " << trial;
    }
    // Guards the test itself: if no trial reported a broken edge, the loop above would pass
    // without reaching the case it is there for.
    EXPECT_GT(broken, 0) << "the fixture no longer reaches a table that disagrees with its triangles";
}

TEST(LaplacianSmoothing, LambdaFixedVerticesAndPasses)
{
    // A 2 x 2 grid with its centre lifted, and a vertex of no triangle.
    MeshData m = test::grid(2);
    m.positions[4] = Vec3(0.7f, 0.6f, 0.3f);
    m.positions.emplace_back(5, 5, 5);
    // Builds a new geometry from m for each call, so the runs do not add up and can be compared
    // with one another.
    auto positionsAfter = [&](unsigned iterations, float lambda, const std::vector<bool>* fixed) {
        auto geometry = test::makeGeometry(m, false);
        oxMeshProcessing::SafeLaplacianSmoothing(*geometry, iterations, lambda, fixed);
        std::vector<Vec3> out;
        for (int v = 0; v < geometry->getVertexBuffer()->GetVertexQuantity(); ++v)
            out.push_back(geometry->getVertexBuffer()->Position3(v));
        return out;
    };

    EXPECT_EQ(positionsAfter(3, 0.0f, nullptr), m.positions) << "lambda 0 moves nothing";

    // With lambda 1 a vertex lands exactly on its neighbours' mean. The centre and corner 0 are
    // neighbours, and each is expected at a mean of the other's old position, so a pass has to
    // read the positions from before it and not those it has just written.
    const std::vector<Vec3> once = positionsAfter(1, 1.0f, nullptr);
    EXPECT_EQ(positionsAfter(0, 1.0f, nullptr), once) << "0 iterations still make one pass";
    // The centre's six neighbours have their mean at (0.5, 0.5, 0).
    EXPECT_NEAR((once[4] - Vec3(0.5f, 0.5f, 0)).Length(), 0.0f, 1e-6f);
    EXPECT_EQ(once[9], Vec3(5, 5, 5)) << "a vertex of no triangle stays";
    // The corner (1, 0) lies in one triangle and sees each neighbour once;
    // the corner (0, 0) shares the lifted centre between its two triangles,
    // which counts it twice.
    EXPECT_NEAR((once[2] - Vec3(0.75f, 0.25f, 0)).Length(), 0.0f, 1e-6f);
    // The neighbours are (0.5, 0, 0), (0, 0.5, 0) and twice (0.7, 0.6, 0.3): x is 1.9 / 4 = 0.475,
    // y is 1.7 / 4 = 0.425 and z is 0.6 / 4 = 0.15.
    EXPECT_NEAR((once[0] - Vec3(0.475f, 0.425f, 0.15f)).Length(), 0.0f, 1e-6f);

    std::vector<bool> fixed(m.positions.size(), false);
    fixed[4] = true;
    fixed[0] = true;
    // Several passes with half steps: the fixed vertices must stay exactly equal, while vertex 1,
    // a neighbour of both, still moves.
    const std::vector<Vec3> pinned = positionsAfter(4, 0.5f, &fixed);
    EXPECT_EQ(pinned[4], m.positions[4]);
    EXPECT_EQ(pinned[0], m.positions[0]);
    EXPECT_NE(pinned[1], m.positions[1]);
    // The mask covers vertices 0 and 1 only, so the rest must be treated as free without reading
    // beyond its end.
    const std::vector<bool> shortMask(2, false);
    EXPECT_EQ(positionsAfter(1, 1.0f, &shortMask), once) << "vertices past the mask are not fixed";
}

TEST(CleanUpFilter, KeepsTheLargestComponentThenSmoothsFlipsAndCollapsesOnce)
{
    MeshData m = flipUvSphere(24, 12);
    // Counted before the box is appended, since this is the number that has to be left once the
    // smaller component is gone.
    const size_t sphereTriangles = m.indices.size() / 3;
    test::appendBox(m, Vec3(5, 5, 5), Vec3(6, 6, 6));

    for (unsigned iterations : {0u, 3u}) {
        auto geometry = test::makeGeometry(m);
        testing::internal::CaptureStdout();
        oxMeshProcessing::Filter(*geometry, true, iterations);
        const std::string printed = testing::internal::GetCapturedStdout();
        // Each collapse prints "no vertices: " once, so counting the phrase counts collapses.
        // Three iterations must still give one collapse, and zero iterations none.
        size_t collapses = 0;
        for (size_t at = printed.find("no vertices: "); at != std::string::npos;
             at = printed.find("no vertices: ", at + 1))
            ++collapses;
        EXPECT_EQ(collapses, iterations == 0 ? 0u : 1u) << printed;
        const FlipTriangles triangles = flipTrianglesOf(*geometry);
        EXPECT_EQ(triangles.size(), sphereTriangles) << "the box goes; a small mesh collapses nothing";
        expectClosedOrientedManifold(triangles, "filtered sphere");
        const oxVertexBuffer& vertices = *geometry->getVertexBuffer();
        // The box's nearest corner is about 8.66 from the origin, while smoothing only draws the
        // unit sphere inwards, so a length limit just above 1 tells them apart.
        for (const auto& t : triangles)
            for (uint32_t v : t)
                ASSERT_LT(vertices.Position3(int(v)).Length(), 1.001f) << "no vertex of the box left";
        // Relies on the north pole still being vertex 0 after the box is removed. Its neighbours
        // lie at z = cos 15°, about 0.966, so averaging with them brings it clearly below 0.999.
        if (iterations == 0) {
            EXPECT_EQ(vertices.Position3(0), Vec3(0, 0, 1)) << "nothing smoothed";
        } else {
            EXPECT_LT(vertices.Position3(0).Z(), 0.999f) << "the pole smoothed inwards";
        }
    }
}

} // namespace
} // namespace ox
