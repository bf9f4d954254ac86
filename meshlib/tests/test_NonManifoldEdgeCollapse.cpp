/*
 * The tests simplify meshes by collapsing edges, including edges shared by more than two
 * triangles, and check the counts, the buffers and the files that result. Small hand-made meshes
 * give results that can be counted by hand, while spheres are used to compare a run that yields
 * several levels with separate runs. The last tests write the collapse costs to a temporary file
 * and read them back as 32-bit words. A radix sort on the low half of 64-bit items is checked on
 * its own.
 */
#include "oxMeshLibTestMeshes.h"

#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/core/oxRadixSortByKey.h"
#include "meshlib/simplification/oxBalancedQuadricErrorMetric.h"

#include "scenegraph/geometry/oxTriMesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numeric>
#include <set>

namespace ox {
namespace {

using test::MeshData;
using test::Vec3;
using Metric = oxBalancedQuadricErrorMetric<double>;

// Copies the indices out, so that a list taken before a call can be compared with the buffer after
// it.
std::vector<int> indicesOf(const oxTriMesh& mesh)
{
    std::vector<int> out;
    for (int i = 0; i < mesh.getIndexBuffer()->GetIndexQuantity(); ++i)
        out.push_back((*mesh.getIndexBuffer())[i]);
    return out;
}

std::vector<Vec3> positionsOf(const oxTriMesh& mesh)
{
    std::vector<Vec3> out;
    for (int v = 0; v < mesh.getVertexBuffer()->GetVertexQuantity(); ++v)
        out.push_back(mesh.getVertexBuffer()->Position3(v));
    return out;
}

TEST(RadixSortByKey, OrdersByTheLowWordAndKeepsTiesInInputOrder)
{
    const struct {
        const char* name;
        std::vector<uint64_t> in, out;
    } rows[] = {
        {"empty", {}, {}},
        {"ties keep their order", {(1ull << 32) | 5, (2ull << 32) | 5, 3}, {3, (1ull << 32) | 5, (2ull << 32) | 5}},
        {"high word ignored", {(9ull << 32) | 1, (0ull << 32) | 2}, {(9ull << 32) | 1, 2}},
        {"every byte counts", {0x01000000, 0x00010000, 0x00000100, 0x00000001},
         {0x00000001, 0x00000100, 0x00010000, 0x01000000}},
    };
    for (const auto& row : rows) {
        std::vector<uint64_t> items = row.in, scratch(items.size());
        // The returned pointer tells where the sorted data lies. It has to be items and not
        // scratch, for an empty input as well.
        EXPECT_EQ(radixSortByKey(items.data(), scratch.data(), items.size()), items.data());
        EXPECT_EQ(items, row.out) << row.name;
    }
}

TEST(NonManifoldEdgeCollapse, AnEdgeOfThreeTrianglesRemovesThemAllAndARecordLeavesTheIndices)
{
    // Three fins on one short edge.
    MeshData fin;
    fin.positions = {Vec3(0, 0, 0), Vec3(0.01f, 0, 0), Vec3(0, 1, 0), Vec3(0, -1, 0.2f), Vec3(0, 0, 1)};
    // All three triangles contain both 0 and 1, so merging these two vertices makes the three
    // degenerate at once.
    fin.indices = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    auto g = test::makeGeometry(fin, false);
    const std::vector<int> before = indicesOf(*g);
    Metric metric;
    oxMeshProcessing::CollapseRecord record;
    oxMeshProcessing::NonManifoldEdgeCollapse(*g, metric, 0.0f, 0, 100.0f, &record, nullptr);
    ASSERT_FALSE(record.first.empty());
    // second holds the number of triangles that went with each collapse in first, hence the equal
    // sizes below.
    EXPECT_EQ(record.second.front(), 3u) << "the shared edge goes first and takes its three triangles";
    EXPECT_EQ(record.first.size(), record.second.size());
    EXPECT_EQ(indicesOf(*g), before) << "with a record the index buffer stays";
}

TEST(NonManifoldEdgeCollapse, ATargetAtTheCountOnlyCompacts)
{
    MeshData m = test::icosphere(1);
    m.indices.insert(m.indices.end(), {3, 3, 5}); // a degenerate triangle
    m.positions.emplace_back(7.0f, 7.0f, 7.0f);   // a vertex nothing uses
    oxPointer<oxTriMesh> g = test::makeColouredMesh(m);
    Metric metric;
    // T includes the degenerate triangle, so the target equals the count on entry and no collapse
    // is due. What remains is T - 1 triangles, and one vertex fewer than went in.
    const unsigned T = unsigned(m.indices.size() / 3);
    oxMeshProcessing::NonManifoldEdgeCollapse(*g, metric, 0.0f, T, 1.0f, nullptr, nullptr);
    EXPECT_EQ(g->getIndexBuffer()->GetIndexQuantity(), int(T - 1) * 3);
    EXPECT_EQ(g->getVertexBuffer()->GetVertexQuantity(), int(m.positions.size()) - 1);
    for (int v = 0; v < g->getVertexBuffer()->GetVertexQuantity(); ++v)
        EXPECT_EQ(g->getVertexBuffer()->Color3(0, v), Wm4::ColorRGB(1.0f, 0.2f, 0.2f));
}

TEST(NonManifoldEdgeCollapse, IterationsReachTheTargetAndNoneDoNothing)
{
    auto g = test::makeGeometry(test::icosphere(3), false);
    const int T = g->getIndexBuffer()->GetIndexQuantity() / 3;
    oxMeshProcessing::MultipleIterationsNonManifoldEdgeCollapse(*g, 0, 0.0f, unsigned(T / 10), 10.0f, nullptr);
    EXPECT_EQ(g->getIndexBuffer()->GetIndexQuantity() / 3, T);
    oxMeshProcessing::MultipleIterationsNonManifoldEdgeCollapse(*g, 3, 0.0f, unsigned(T / 10), 10.0f, nullptr);
    const int after = g->getIndexBuffer()->GetIndexQuantity() / 3;
    EXPECT_LE(after, T / 10);
    // For a T of 1280 the target is 128, and 124 to 128 triangles pass. A collapse removes all
    // triangles on its edge together, so the exact target can be skipped.
    EXPECT_GE(after, T / 10 - 4) << "a collapse overshoots by its own triangles at most";
}

TEST(MultipleOutputEdgeCollapse, LevelsEqualSingleRunsAndTheInputStays)
{
    const MeshData sphere = test::icosphere(3);
    auto g = test::makeGeometry(sphere, false);
    const int T = int(sphere.indices.size() / 3);
    const std::vector<Vec3> inputPositions = positionsOf(*g);
    // One run passes through the targets in list order and leaves a mesh at each. The third asks
    // for more triangles than remain after T / 4; since collapses do not bring triangles back, it
    // gets the second mesh again.
    oxMeshProcessing::Levels levels{{unsigned(T / 2), nullptr}, {unsigned(T / 4), nullptr}, {unsigned(T / 2), nullptr}};
    Metric metric;
    oxMeshProcessing::MultipleOutputNonManifoldEdgeCollapse(*g, metric, 0.0f, 10.0f, levels, nullptr);
    EXPECT_EQ(positionsOf(*g), inputPositions) << "the const input is not moved";
    auto level = levels.begin();
    for (const unsigned wanted : {unsigned(T / 2), unsigned(T / 4)}) {
        // The single run edits the mesh it is given, so each level starts again from the untouched
        // sphere, with a metric of its own.
        auto alone = test::makeGeometry(sphere, false);
        Metric own;
        oxMeshProcessing::NonManifoldEdgeCollapse(*alone, own, 0.0f, wanted, 10.0f, nullptr, nullptr);
        ASSERT_TRUE(level->second);
        EXPECT_EQ(indicesOf(*level->second), indicesOf(*alone)) << wanted;
        EXPECT_EQ(positionsOf(*level->second), positionsOf(*alone)) << wanted;
        ++level;
    }
    EXPECT_EQ(indicesOf(*level->second), indicesOf(*std::next(levels.begin())->second))
        << "a level out of order repeats the state before it";

    MeshData boxes;
    test::appendBox(boxes, Vec3(0, 0, 0), Vec3(1, 1, 1));
    test::appendBox(boxes, Vec3(1.0001f, 0, 0), Vec3(2, 1, 1));
    auto apart = test::makeGeometry(boxes, false);
    // The boxes bring 24 triangles and 16 corners. Their gap of 0.0001 is below the weld distance
    // of 0.001, so four welds leave 12 vertices, and going down to 22 triangles costs at least one
    // more, which makes 11. Without the welds a single collapse would leave 15.
    oxMeshProcessing::Levels welded{{22u, nullptr}};
    Metric weldMetric;
    oxMeshProcessing::MultipleOutputNonManifoldEdgeCollapse(*apart, weldMetric, 0.001f, 10.0f, welded, nullptr);
    ASSERT_TRUE(welded.front().second);
    EXPECT_LE(welded.front().second->getVertexBuffer()->GetVertexQuantity(), 11)
        << "the four corner pairs across the gap weld before a triangle goes";
}

// Gives each test a folder that is removed with its contents afterwards. The process id in the
// name keeps test programs running at the same time apart.
class CostDump : public ::testing::Test {
protected:
    std::filesystem::path mFolder = std::filesystem::temp_directory_path() /
                                    ("ox-costdump-" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(mFolder); }
    void TearDown() override { std::filesystem::remove_all(mFolder); }
    // Reads a file as 32-bit words in the machine's own byte order. Up to three trailing bytes are
    // dropped, and a file that cannot be opened gives an empty vector.
    static std::vector<uint32_t> words(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        // The parentheses around the first iterator keep this from being parsed as a function
        // declaration.
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<uint32_t> out(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }
};

TEST_F(CostDump, LayoutsTruncationAndFailures)
{
    const std::string file = (mFolder / "costs.bin").string();
    MeshData none;
    none.positions = {Vec3(0, 0, 0)};
    auto empty = test::makeGeometry(none, false);
    Metric metric;
    ASSERT_TRUE(oxMeshProcessing::AppendEdgeCollapseCostsToFile(*empty, metric, 0.0f, file, nullptr));
    EXPECT_EQ(words(file), (std::vector<uint32_t>{0, 0}));

    MeshData two;
    two.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(1, 1, 0)};
    two.indices = {0, 1, 2, 2, 1, 3};
    auto g = test::makeGeometry(two, false);
    Metric twoMetric;
    ASSERT_TRUE(oxMeshProcessing::AppendEdgeCollapseCostsToFile(*g, twoMetric, 0.0f, file, nullptr));
    const std::vector<uint32_t> written = words(file);
    // The file holds two counts and then one float per edge. Two triangles have six sides, one of
    // them shared, so there are five edges and 2 + 5 words.
    ASSERT_EQ(written.size(), 7u) << "a second call truncates";
    EXPECT_EQ(written[0], 2u);
    EXPECT_EQ(written[1], 5u);

    // A fold writes +infinity as the largest finite float.
    MeshData fan;
    // Vertex 2 is pulled in towards the centre. Moving vertex 0 onto 1 would therefore turn
    // triangle {0, 2, 3} over, which is the fold wanted here.
    fan.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0.3f, 0.1f, 0), Vec3(0, 1, 0), Vec3(-1, 0, 0), Vec3(0, -1, 0)};
    fan.indices = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 1};
    auto dented = test::makeGeometry(fan, false);
    Metric fanMetric;
    ASSERT_TRUE(oxMeshProcessing::AppendEdgeCollapseCostsToFile(*dented, fanMetric, 0.0f, file, nullptr));
    const std::vector<uint32_t> fanWords = words(file);
    // The search starts after the two counts, so that only a cost can match.
    EXPECT_NE(std::find(fanWords.begin() + 2, fanWords.end(), 0x7F7FFFFFu), fanWords.end());

    Metric failing;
    EXPECT_FALSE(oxMeshProcessing::AppendEdgeCollapseCostsToFile(*g, failing, 0.0f, mFolder.string(), nullptr))
        << "a folder";
    if (std::filesystem::exists("/dev/full")) {
        // This device opens normally and refuses the data once it is written out, so the failure
        // shows only if the outcome of the writes, the final flush included, is checked. It is
        // found on Linux, hence the test for its existence.
        EXPECT_FALSE(oxMeshProcessing::AppendEdgeCollapseCostsToFile(*g, failing, 0.0f, "/dev/full", nullptr));
    }
}

TEST_F(CostDump, CostsFollowThePairOrderWhateverTheTriangleOrder)
{
    // A bumpy fan of 24 triangles around vertex 0, listed out of order,
    // with a repeated triangle and a degenerate one: the edges must come
    // as the distinct (smaller, larger) pairs in lexicographic order.
    constexpr uint32_t kRim = 24;
    MeshData fan;
    fan.positions.push_back(Vec3(0, 0, 0.5f));
    for (uint32_t k = 0; k < kRim; ++k) {
        const float a = 6.2831853f * float(k) / float(kRim);
        fan.positions.push_back(Vec3(std::cos(a), std::sin(a), 0.1f * float((k * 7) % 5)));
    }
    for (uint32_t k = 0; k < kRim; ++k) {
        // 5 and 24 have no common factor, so j takes each value once: 0, 5, 10, 15, 20, 1 and so
        // on.
        const uint32_t j = (k * 5) % kRim; // every rim step once, shuffled
        fan.indices.insert(fan.indices.end(), {1 + (j + 1) % kRim, 0, 1 + j});
    }
    // {2, 0, 1} repeats the triangle of j = 0 and brings no new edge; {3, 3, 7} adds the edge 3-7.
    // With 24 spokes and 24 rim edges that makes 49 costs.
    fan.indices.insert(fan.indices.end(), {2, 0, 1, 3, 3, 7});
    auto g = test::makeGeometry(fan, false);

    std::set<std::pair<uint32_t, uint32_t>> pairs;
    Metric::Triangles triangles(fan.indices.size() / 3, {0u, 0u, 0u});
    Metric::TriangleSets sets(fan.positions.size());
    for (size_t t = 0; t < triangles.size(); ++t) {
        const std::array<uint32_t, 3> c = {fan.indices[3 * t], fan.indices[3 * t + 1], fan.indices[3 * t + 2]};
        for (int k = 0; k < 3; ++k)
            if (c[k] != c[(k + 1) % 3])
                pairs.insert({std::min(c[k], c[(k + 1) % 3]), std::max(c[k], c[(k + 1) % 3])});
        // A degenerate triangle has given its edges above, but it stays {0, 0, 0} and enters no
        // vertex's set, so no vertex refers to it.
        if (c[0] != c[1] && c[1] != c[2] && c[0] != c[2]) {
            triangles[t] = c;
            for (const uint32_t v : c)
                sets[v].insert(uint32_t(t));
        }
    }
    // The set hands its pairs out in lexicographic order, so an edge's index here is also the
    // place of its cost in the file.
    const Metric::Edges edges(pairs.begin(), pairs.end());
    Metric::Parents parent(fan.positions.size());
    // Nothing is welded at distance 0, so each vertex is its own parent.
    std::iota(parent.begin(), parent.end(), 0u);
    std::vector<double> costs;
    Metric reference;
    reference.init(*g, edges, parent, sets, triangles, costs);

    const std::string file = (mFolder / "fan.bin").string();
    Metric metric;
    ASSERT_TRUE(oxMeshProcessing::AppendEdgeCollapseCostsToFile(*g, metric, 0.0f, file, nullptr));
    const std::vector<uint32_t> written = words(file);
    ASSERT_EQ(written.size(), 2 + edges.size());
    EXPECT_EQ(written[1], uint32_t(edges.size()));
    for (size_t e = 0; e < edges.size(); ++e) {
        const float cost = std::isfinite(costs[e]) ? float(costs[e]) : std::numeric_limits<float>::max();
        // The bits are compared, without a tolerance: the file must hold exactly the double cost
        // narrowed to float.
        uint32_t bits;
        std::memcpy(&bits, &cost, 4);
        EXPECT_EQ(written[2 + e], bits) << "edge " << edges[e].first << "-" << edges[e].second;
    }
}

} // namespace
} // namespace ox
