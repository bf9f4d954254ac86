#include "oxQuadRemeshTestMeshes.h"

#include "meshlib/core/oxMeshProperties.h"
#include "meshlib/core/oxMeshRandom.h"
#include "meshlib/quadremesh/detail/oxQuadExtraction.h"
#include "meshlib/quadremesh/oxTriMeshQuadrangulizer.h"
#include "meshlib/testsupport/oxPolygonMeshChecker.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGenericGeometry.h"
#include "system/oxProgressNotifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <set>
#include <sstream>

using namespace ox;
using detail::oxQuadExtractionGraph;
using Vec3 = Wm4::Vector3<float>;

namespace {

// Keeps the extraction's console lines off the test output.
class QxQuietStdout {
public:
    QxQuietStdout() : mPrevious(std::cout.rdbuf(mSink.rdbuf())) {}
    ~QxQuietStdout() { std::cout.rdbuf(mPrevious); }
    std::string text() const { return mSink.str(); }

private:
    std::ostringstream mSink;
    std::streambuf* mPrevious;
};

// Traces a mesh whose corners take the (u, v) of their vertex, or of the
// instance given per corner.
oxQuadExtractionGraph qxTrace(const test::MeshData& data, const std::vector<float>& uv,
                              std::vector<uint32_t> corners = {}, std::vector<bool> cut = {}, float quadSize = 1.0f)
{
    auto mesh = test::triMeshOf(data);
    oxMeshProperties properties(mesh.get());
    if (corners.empty())
        corners = data.indices;
    if (cut.empty())
        cut.assign(properties.edges().edges.size(), false);
    oxQuadExtractionGraph graph;
    detail::traceIntegerGrid(*mesh, corners, uv, properties.edges(), properties.triangleNormals().values, cut,
                             0.1f * quadSize, graph);
    return graph;
}

size_t qxCountAt(const std::vector<Vec3>& points, const Vec3& p)
{
    size_t count = 0;
    for (const Vec3& q : points)
        count += (q - p).Length() < 1e-5f;
    return count;
}

oxQuadExtractionGraph qxGraph(const std::vector<Vec3>& nodes, const std::vector<Vec3>& crossings = {})
{
    oxQuadExtractionGraph g;
    g.nodePositions = nodes;
    g.nodeNormals.assign(nodes.size(), Vec3(0.0f, 0.0f, 1.0f));
    g.crossingPositions = crossings;
    return g;
}

void qxCollapse(oxQuadExtractionGraph& g, float s = 0.1f)
{
    QxQuietStdout quiet;
    detail::collapseQuadGraph(Vec3(-2.0f, -2.0f, -1.0f), Vec3(2.0f, 2.0f, 1.0f), s, g);
}

using QxAdjacency = std::vector<std::set<uint32_t>>;

class QxRecordingNotifier : public oxProgressNotifier {
public:
    void resetNotifier() override
    {
        ++resets;
        values.push_back(-1.0);
        oxProgressNotifier::resetNotifier();
    }
    void setCurrentStepProgress(double progress) override { values.push_back(progress); }
    int resets = 0;
    std::vector<double> values; // -1 marks a reset
};

} // namespace

TEST(QuadExtraction, TracingCreatesCrossingsNodesAndPiecesAsTheGridRuns)
{
    // One triangle crossed by u = 1 only: two crossings, one piece, no node.
    {
        test::MeshData m;
        m.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)};
        m.indices = {0, 1, 2};
        const auto g = qxTrace(m, {0.2f, 0.3f, 1.7f, 0.3f, 0.2f, 0.9f});
        EXPECT_EQ(g.crossingPositions.size(), 2u);
        EXPECT_TRUE(g.nodePositions.empty());
        EXPECT_EQ(g.crossingSegments, (std::set<detail::tQuadIdPair>{{0, 1}}));
        EXPECT_TRUE(g.nodeCrossingSegments.empty());
        EXPECT_TRUE(g.nodeSegments.empty());
    }
    // A 2 x 2 grid whose middle column sits at u = 3.00005 and whose outer
    // columns at 2.00005 and 4.00005: every vertex lies on a u-line and gives
    // one crossing, shared by all its edges; the lines pass 0.00005 (in t)
    // from the ends of the other edges, outside the parameter window, so no
    // interior crossing appears.
    {
        const test::MeshData m = test::grid(2);
        std::vector<float> uv;
        for (const Vec3& p : m.positions)
            uv.insert(uv.end(), {2.00005f + 2.0f * p.X(), 0.3f + 0.4f * p.Y()});
        const auto g = qxTrace(m, uv);
        ASSERT_EQ(g.crossingPositions.size(), m.positions.size());
        for (const Vec3& p : m.positions)
            EXPECT_EQ(qxCountAt(g.crossingPositions, p), 1u);
        // Each of the three lines runs from vertex to vertex: two pieces a
        // line (a vertex met from two edges of a triangle also pairs with
        // itself; such pairs are dropped later).
        std::set<detail::tQuadIdPair> pieces;
        for (const auto& [a, b] : g.crossingSegments)
            if (a != b) {
                EXPECT_FLOAT_EQ(g.crossingPositions[a].X(), g.crossingPositions[b].X());
                EXPECT_NEAR((g.crossingPositions[a] - g.crossingPositions[b]).Length(), 0.5f, 1e-6f);
                pieces.insert({std::min(a, b), std::max(a, b)});
            }
        EXPECT_EQ(pieces.size(), 6u);
        EXPECT_TRUE(g.nodePositions.empty());
    }
    // A vertex 0.00024 off u = 3 is not on that line, yet on edges more
    // than two units long the line meets it inside the t window's margin:
    // the line still crosses both edges beside the vertex.
    {
        test::MeshData m;
        m.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)};
        m.indices = {0, 1, 2};
        const auto g = qxTrace(m, {2.99976f, 0.5f, 5.66f, 0.6f, 5.52f, -0.4f});
        size_t besideVertex = 0;
        for (const auto& [a, b] : g.crossingSegments)
            besideVertex += g.crossingPositions[a].Length() < 1e-3f && g.crossingPositions[b].Length() < 1e-3f;
        EXPECT_EQ(besideVertex, 1u);
    }
    // A node on the diagonal two triangles share is made once per triangle,
    // each copy with its own triangle's normal.
    {
        test::MeshData m;
        m.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(1, 1, 0.5f)};
        m.indices = {0, 1, 3, 0, 3, 2};
        std::vector<float> uv;
        for (const Vec3& p : m.positions)
            uv.insert(uv.end(), {0.5f + p.X(), 0.5f + p.Y()});
        const auto g = qxTrace(m, uv);
        ASSERT_EQ(g.nodePositions.size(), 2u);
        EXPECT_EQ(g.nodePositions[0], g.nodePositions[1]);
        EXPECT_GT((g.nodeNormals[0] - g.nodeNormals[1]).Length(), 0.1f);
        // The u-line meets the diagonal right at the node, so in each
        // triangle the node joins only the v-line's two crossings; the clean-up
        // snaps the diagonal's crossings onto it.
        EXPECT_EQ(g.nodeCrossingSegments.size(), 4u);
    }
}

TEST(QuadExtraction, ABrokenParameterizationTracesNothing)
{
    test::MeshData m;
    m.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)};
    m.indices = {0, 1, 2};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> cases[] = {
        {1e20f, 0.0f, 1e20f, 1.0f, 1e20f, 2.0f},
        {nan, 0.5f, 0.5f, nan, 2.5f, 2.5f},
        {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
    };
    for (const std::vector<float>& uv : cases) {
        const auto g = qxTrace(m, uv);
        EXPECT_TRUE(g.nodePositions.empty());
        for (const Vec3& p : g.crossingPositions)
            EXPECT_TRUE(std::isfinite(p.X()) && std::isfinite(p.Y()));
    }
}

TEST(QuadExtraction, ACutEdgeReusesTheFirstChartsCrossings)
{
    // Two triangles over the unit square, cut along their shared diagonal;
    // the second chart is the first shifted by whole units, so its
    // crossings on the diagonal coincide with the first chart's.
    test::MeshData m;
    m.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(1, 1, 0)};
    m.indices = {0, 1, 3, 0, 3, 2};
    std::vector<float> uv;
    for (const Vec3& p : m.positions)
        uv.insert(uv.end(), {0.5f + 1.5f * p.X(), 0.25f + 1.5f * p.Y()});
    for (const Vec3& p : m.positions)
        uv.insert(uv.end(), {3.5f + 1.5f * p.X(), -1.75f + 1.5f * p.Y()});
    const std::vector<uint32_t> corners = {0, 1, 3, 4, 7, 6};

    auto mesh = test::triMeshOf(m);
    oxMeshProperties properties(mesh.get());
    std::vector<bool> cut(properties.edges().edges.size(), false);
    for (size_t e = 0; e < cut.size(); ++e)
        cut[e] = properties.edges().edges[e].t1 != tEdge::kNoTriangle;

    const auto plain = qxTrace(m, uv, {0, 1, 3, 0, 3, 2});
    const auto split = qxTrace(m, uv, corners, cut);
    EXPECT_EQ(split.crossingPositions.size(), plain.crossingPositions.size());
    EXPECT_EQ(split.crossingSegments, plain.crossingSegments);
    EXPECT_EQ(split.nodeCrossingSegments, plain.nodeCrossingSegments);

    // Shifted by half a unit, the second chart's lines meet the diagonal
    // elsewhere: its crossings are new.
    std::vector<float> halfShift = uv;
    for (size_t k = 8; k < halfShift.size(); k += 2)
        halfShift[k] += 0.5f;
    const auto shifted = qxTrace(m, halfShift, corners, cut);
    EXPECT_GT(shifted.crossingPositions.size(), plain.crossingPositions.size());
}

TEST(QuadExtraction, CleanUpSnapsMergesCollapsesAndPrunes)
{
    struct Case {
        const char* name;
        std::function<oxQuadExtractionGraph()> make;
        QxAdjacency expected;
    };
    const Case cases[] = {
        {"nodes 0.05 apart merge into the smaller id",
         [] {
             auto g = qxGraph({Vec3(0, 0, 0), Vec3(0.05f, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0)});
             g.nodeSegments = {{1, 2}, {2, 3}, {0, 3}};
             return g;
         },
         {{2, 3}, {}, {0, 3}, {0, 2}}},
        {"a < b < c merge into a through b",
         [] {
             auto g = qxGraph({Vec3(0, 0, 0), Vec3(0.08f, 0, 0), Vec3(0.16f, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0)});
             g.nodeSegments = {{2, 3}, {3, 4}, {1, 4}};
             return g;
         },
         {{3, 4}, {}, {}, {0, 4}, {0, 3}}},
        {"a crossing 0.05 from a node is snapped onto it",
         [] {
             auto g = qxGraph({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0.5f, 1, 0)},
                              {Vec3(0.05f, 0, 0), Vec3(0.5f, 0, 0), Vec3(0.04f, 0.02f, 0)});
             g.crossingSegments = {{0, 1}, {0, 2}};
             g.nodeCrossingSegments = {{1, 1}};
             g.nodeSegments = {{0, 2}, {1, 2}};
             return g;
         },
         {{1, 2}, {0, 2}, {0, 1}}},
        {"node - crossing - crossing - node becomes one link; a dead end adds nothing",
         [] {
             auto g = qxGraph({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0.5f, 1, 0), Vec3(0, 1, 0)},
                              {Vec3(0.33f, 0, 0), Vec3(0.66f, 0, 0), Vec3(0, 1.3f, 0), Vec3(0, 1.6f, 0)});
             g.nodeCrossingSegments = {{0, 0}, {1, 1}, {3, 2}};
             g.crossingSegments = {{0, 1}, {2, 3}};
             g.nodeSegments = {{0, 2}, {1, 2}};
             return g;
         },
         {{1, 2}, {0, 2}, {0, 1}, {}}},
        {"a crossing with three nodes attaches to the nearest",
         [] {
             auto g = qxGraph({Vec3(1, 0, 0), Vec3(0, 0.5f, 0), Vec3(-1, 0, 0)}, {Vec3(0, 0, 0)});
             g.nodeCrossingSegments = {{0, 0}, {1, 0}, {2, 0}};
             g.nodeSegments = {{0, 2}};
             return g;
         },
         {{1, 2}, {0, 2}, {0, 1}}},
        {"a dangling chain is pruned back to the loop; a lone node stays empty",
         [] {
             auto g = qxGraph(
                 {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(1.5f, 1.5f, 0), Vec3(2, 2, 0), Vec3(-1, -1, 0)});
             g.nodeSegments = {{0, 1}, {1, 2}, {0, 2}, {2, 3}, {3, 4}};
             return g;
         },
         {{1, 2}, {0, 2}, {0, 1}, {}, {}, {}}},
    };
    for (const Case& c : cases) {
        auto g = c.make();
        qxCollapse(g);
        EXPECT_EQ(g.nodeAdjacency, c.expected) << c.name;
    }
}

TEST(QuadExtraction, CyclesAreTrianglesAndChordlessSquaresInTheirFirstOrientation)
{
    struct Case {
        const char* name;
        QxAdjacency graph;
        detail::tQuadCycleMap expected;
    };
    const Case cases[] = {
        {"single square", {{}, {3, 4}, {3, 4}, {1, 2}, {1, 2}}, {{{1, 2, 3, 4}, {1, 3, 2, 4}}}},
        {"square with a diagonal",
         {{1, 3, 2}, {0, 2}, {1, 3, 0}, {0, 2}},
         {{{0, 1, 2}, {0, 1, 2}}, {{0, 2, 3}, {0, 2, 3}}}},
        {"a 2 x 1 strip has two squares, the outer 6-cycle none",
         {{1, 3}, {0, 2, 4}, {1, 5}, {0, 4}, {1, 3, 5}, {2, 4}},
         {{{0, 1, 3, 4}, {0, 1, 4, 3}}, {{1, 2, 4, 5}, {1, 2, 5, 4}}}},
        {"no face", {{1}, {0}}, {}},
    };
    for (const Case& c : cases) {
        detail::tQuadCycleMap cycles;
        detail::computeCycles(c.graph, cycles, nullptr);
        EXPECT_EQ(cycles, c.expected) << c.name;
    }
}

TEST(QuadExtraction, OutputOrientsFacesAndPicksTheConstructor)
{
    // Triangle 4, 7, 9 turning counter-clockwise about +z, its node normals
    // pointing down: it is stored as 4, 9, 7. Node 10 (above every face's
    // ids) is dropped from the vertices; nodes 0 to 3 (below) are kept.
    {
        std::vector<Vec3> nodes(11, Vec3(5, 5, 5));
        nodes[4] = Vec3(0, 0, 0);
        nodes[7] = Vec3(1, 0, 0);
        nodes[9] = Vec3(0, 1, 0);
        auto g = qxGraph(nodes);
        g.nodeNormals.assign(nodes.size(), Vec3(0, 0, -1));
        g.nodeAdjacency.assign(nodes.size(), {});
        g.nodeAdjacency[4] = {7, 9};
        g.nodeAdjacency[7] = {4, 9};
        g.nodeAdjacency[9] = {4, 7};
        QxQuietStdout quiet;
        oxPointer<oxGenericGeometry> geometry(detail::buildQuadGeometry(g, nullptr));
        ASSERT_TRUE(geometry);
        const oxIndexBuffer& triangles = *geometry->getIndexBuffer();
        ASSERT_EQ(triangles.GetIndexQuantity(), 3);
        EXPECT_EQ(triangles[0], 4);
        EXPECT_EQ(triangles[1], 9);
        EXPECT_EQ(triangles[2], 7);
        EXPECT_EQ(geometry->getQuadIndexBuffer()->GetIndexQuantity(), 1);
        EXPECT_EQ(geometry->getVertexBuffer()->GetVertexQuantity(), 10);
        EXPECT_NE(quiet.text().find("No. Triangles:1\n"), std::string::npos);
        EXPECT_EQ(quiet.text().find("No. Quads:"), std::string::npos);
    }
    // A square whose first discovery turns against its normals is flipped;
    // quads alone give a one-index triangle buffer.
    {
        auto g = qxGraph({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 1, 0)});
        g.nodeAdjacency = {{1, 3}, {0, 2}, {1, 3}, {0, 2}};
        QxQuietStdout quiet;
        oxPointer<oxGenericGeometry> geometry(detail::buildQuadGeometry(g, nullptr));
        ASSERT_TRUE(geometry);
        ASSERT_EQ(geometry->GetQuadQuantity(), 1);
        int q[4];
        ASSERT_TRUE(geometry->GetQuad(0, q[0], q[1], q[2], q[3]));
        EXPECT_EQ(std::vector<int>(q, q + 4), (std::vector<int>{0, 1, 2, 3}));
        g.nodeNormals.assign(4, Vec3(0, 0, -1));
        oxPointer<oxGenericGeometry> flipped(detail::buildQuadGeometry(g, nullptr));
        ASSERT_TRUE(flipped->GetQuad(0, q[0], q[1], q[2], q[3]));
        EXPECT_EQ(std::vector<int>(q, q + 4), (std::vector<int>{0, 3, 2, 1}));
        EXPECT_EQ(geometry->getIndexBuffer()->GetIndexQuantity(), 1);
        EXPECT_NE(quiet.text().find("No. Quads:1\n"), std::string::npos);
    }
}

TEST(QuadExtraction, NoFaceGivesNullAndProgressStaysFinite)
{
    for (size_t nodes : {size_t(0), size_t(1), size_t(2)}) {
        auto g = qxGraph(std::vector<Vec3>(nodes, Vec3(0, 0, 0)));
        g.nodeAdjacency.assign(nodes, {});
        if (nodes == 2)
            g.nodeAdjacency = {{1}, {0}};
        QxRecordingNotifier notifier;
        QxQuietStdout quiet;
        EXPECT_EQ(detail::buildQuadGeometry(g, &notifier), nullptr) << nodes << " nodes";
        EXPECT_EQ(notifier.resets, 2);
        for (double v : notifier.values)
            EXPECT_TRUE(std::isfinite(v) && v >= -1.0 && v <= 1.0) << nodes << " nodes";
        EXPECT_NE(quiet.text().find("computing cycles\ndone\n"), std::string::npos);
    }
    // A three-node path gives one pair: its progress is 0 as well.
    detail::tQuadCycleMap cycles;
    QxRecordingNotifier notifier;
    detail::computeCycles({{1}, {0, 2}, {1}}, cycles, &notifier);
    for (double v : notifier.values)
        EXPECT_TRUE(std::isfinite(v));
}

// A 3 x 3 grid of nodes: 4 squares.
detail::oxQuadExtractionGraph qxSquareGrid()
{
    std::vector<Vec3> nodes;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            nodes.emplace_back(float(x), float(y), 0.0f);
    auto g = qxGraph(nodes);
    g.nodeAdjacency.assign(9, {});
    for (uint32_t i = 0; i < 9; ++i) {
        if (i % 3 < 2) {
            g.nodeAdjacency[i].insert(i + 1);
            g.nodeAdjacency[i + 1].insert(i);
        }
        if (i < 6) {
            g.nodeAdjacency[i].insert(i + 3);
            g.nodeAdjacency[i + 3].insert(i);
        }
    }
    return g;
}

TEST(QuadExtraction, ProgressRunsOverNodesPairsAndCycles)
{
    auto g = qxSquareGrid();
    QxRecordingNotifier notifier;
    QxQuietStdout quiet;
    oxPointer<oxGenericGeometry> geometry(detail::buildQuadGeometry(g, &notifier));
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->GetQuadQuantity(), 4);
    const std::vector<double>& v = notifier.values;
    ASSERT_EQ(v.front(), -1.0);
    // 9 node steps up to 0.2, the pair steps from 0 to 1, a reset, 4 cycles.
    EXPECT_DOUBLE_EQ(v[1], 0.0);
    EXPECT_NEAR(v[9], 0.2, 1e-6);
    EXPECT_DOUBLE_EQ(v[10], 0.0);
    const auto reset = std::find(v.begin() + 1, v.end(), -1.0);
    ASSERT_NE(reset, v.end());
    EXPECT_DOUBLE_EQ(*(reset - 1), 1.0);
    EXPECT_EQ(std::vector<double>(reset + 1, v.end()), (std::vector<double>{0.0, 0.25, 0.5, 0.75}));
}

namespace {

struct QxEndToEndCase {
    const char* name;
    std::function<test::MeshData()> make;
    bool closed;
    float quadSize = 0.05f; // of the extent
};

std::vector<std::vector<uint32_t>> qxFaces(const oxGenericGeometry& geometry)
{
    std::vector<std::vector<uint32_t>> faces;
    const oxIndexBuffer& triangles = *geometry.getIndexBuffer();
    for (int t = 0; t + 2 < triangles.GetIndexQuantity(); t += 3)
        faces.push_back({uint32_t(triangles[t]), uint32_t(triangles[t + 1]), uint32_t(triangles[t + 2])});
    for (int q = 0; q < geometry.GetQuadQuantity(); ++q) {
        int v[4];
        geometry.GetQuad(q, v[0], v[1], v[2], v[3]);
        faces.push_back({uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2]), uint32_t(v[3])});
    }
    return faces;
}

std::vector<Vec3> qxPositions(const oxGenericGeometry& geometry)
{
    std::vector<Vec3> positions;
    const oxVertexBuffer& vertices = *geometry.getVertexBuffer();
    for (int i = 0; i < vertices.GetVertexQuantity(); ++i)
        positions.push_back(vertices.Position3(i));
    return positions;
}

} // namespace

class QuadExtractionEndToEnd : public ::testing::TestWithParam<QxEndToEndCase> {};

const QxEndToEndCase kQxEndToEndCases[] = {
    {"icosphere", [] { return test::icosphere(3); }, true},
    {"torus", [] { return test::torus(40, 16); }, true},
    {"sharpBox", [] { return test::subdividedBox(8, Vec3(1.0f, 1.0f, 1.0f)); }, true},
    // 16 2/3 cells a side: the corners' positions depend on each other, and
    // rounding them one by one without looking ahead leaves some at halves.
    {"sharpBoxOddSize", [] { return test::subdividedBox(8, Vec3(1.0f, 1.0f, 1.0f)); }, true, 0.06f},
    {"roundedBox", [] { return test::roundedBox(8, Vec3(2.0f, 2.0f, 2.0f), 0.4f); }, true},
    {"cappedCylinder", [] { return test::cappedCylinder(32, 12, 4, 0.5f, 2.0f); }, true},
    {"planarGrid", [] { return test::grid(16); }, false},
};

INSTANTIATE_TEST_SUITE_P(Meshes, QuadExtractionEndToEnd, ::testing::ValuesIn(kQxEndToEndCases),
                         [](const ::testing::TestParamInfo<QxEndToEndCase>& info) { return info.param.name; });

TEST_P(QuadExtractionEndToEnd, RemeshesIntoASoundQuadMesh)
{
    const QxEndToEndCase& c = GetParam();
    const test::MeshData data = c.make();
    auto mesh = test::triMeshOf(data);
    oxMeshRandom::reseed();
    oxTriMeshQuadrangulizer q(mesh.get());
    q.setQuadSizeWRTMeshExtent(c.quadSize);
    const float size = q.getQuadSize();
    QxQuietStdout quiet;
    oxPointer<oxGenericGeometry> result(q.compute());
    ASSERT_TRUE(result) << c.name;
    const std::vector<Vec3> positions = qxPositions(*result);
    const auto faces = qxFaces(*result);
    const test::PolygonMeshReport report = test::checkPolygonMesh(positions, faces);
    std::cerr << c.name << ": " << report.quads << " quads, " << report.triangles << " triangles, "
              << report.boundaryEdges << " boundary edges, mean edge " << report.meanEdgeLength / size << " quad sizes"
              << std::endl;
    EXPECT_EQ(report.otherFaces, 0u) << c.name;
    EXPECT_GE(double(report.quads), 0.9 * double(report.faces())) << c.name;
    EXPECT_EQ(report.degenerateFaces, 0u) << c.name << "\n" << report.problems;
    EXPECT_NEAR(report.meanEdgeLength / size, 1.0, 0.2) << c.name;
    EXPECT_TRUE(report.manifoldAndOriented()) << c.name << "\n" << report.problems;
    EXPECT_EQ(report.euler(), test::triangleListEuler(data.indices)) << c.name;
    if (c.closed) {
        EXPECT_EQ(report.boundaryEdges, 0u) << c.name;
    } else {
        // The unit square: only quads, one per quadSize squared, the
        // border closing the cells along it.
        EXPECT_EQ(report.triangles, 0u) << c.name;
        const double cells = 1.0 / (double(size) * double(size));
        EXPECT_NEAR(double(report.quads), cells, 0.05 * cells) << c.name;
    }

    // Every face turns like the input surface nearest to it.
    size_t against = 0;
    for (const auto& face : faces) {
        Vec3 centre(0, 0, 0), normal(0, 0, 0);
        for (size_t k = 0; k < face.size(); ++k) {
            centre += positions[face[k]] / float(face.size());
            normal += positions[face[k]].Cross(positions[face[(k + 1) % face.size()]]);
        }
        // The input's normal around the face: its triangles within two
        // quad sizes (the nearest one when none is that close).
        float best = 1e30f;
        Vec3 nearest(0, 0, 0), reference(0, 0, 0);
        for (size_t t = 0; t < data.indices.size(); t += 3) {
            const Vec3 &a = data.positions[data.indices[t]], &b = data.positions[data.indices[t + 1]],
                       &d = data.positions[data.indices[t + 2]];
            const float distance = ((a + b + d) / 3.0f - centre).Length();
            const Vec3 n = (b - a).Cross(d - a);
            if (distance < 2.0f * size)
                reference += n;
            if (distance < best) {
                best = distance;
                nearest = n;
            }
        }
        if (reference == Vec3(0, 0, 0))
            reference = nearest;
        against += normal.Dot(reference) < 0.0f;
    }
    EXPECT_EQ(against, 0u) << c.name;

    oxPointer<oxGenericGeometry> again(q.compute());
    ASSERT_TRUE(again) << c.name;
    EXPECT_EQ(qxPositions(*again), positions) << c.name;
    EXPECT_EQ(qxFaces(*again), faces) << c.name;
}
