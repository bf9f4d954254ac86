#include "simplification/singlemesh/detail/oxEdgeCollapseEngine.h"
#include "simplification/singlemesh/detail/oxEdgeNumbering.h"
#include "simplification/singlemesh/detail/oxWeldAndExtract.h"
#include "simplification/singlemesh/oxSingleMeshSimplification.h"
#include "simplification/multipass/oxMultiPassSimplification.h"
#include "simplification/testsupport/oxTestSimplificationMeshes.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/oxProgressNotifier.h"
#include "system/oxSystem.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>

using namespace ox;
using namespace ox::MultiPassSimplification;
using namespace ox::test;
namespace sms = ox::SingleMeshSimplification;

namespace {

class SingleMesh : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        initializeOxSystem(InitType::SystemLight);
        initializeOxSceneGraph();
    }
    static void TearDownTestSuite()
    {
        terminateOxSceneGraph();
        terminateOxSystem();
    }
};

// Counts progress and cancels after a given number of calls.
class CountingNotifier : public oxProgressNotifier {
public:
    double total = 0;
    int cancelAfter = -1;
    int calls = 0;
    void incrementCurrentStepProgress(double delta) override
    {
        total += delta;
        ++calls;
    }
    bool shouldCancel() const override { return cancelAfter >= 0 && calls >= cancelAfter; }
};

// Largest distance from the simplified mesh's vertices to the z = 0 plane.
float maxHeight(const oxSimplificationOutput::oxMeshData& data, const oxAttributes& layout)
{
    float worst = 0;
    const int stride = layout.GetChannelQuantityByte();
    for (uint64_t v = 0; v < data.vertexCount; ++v) {
        float p[3];
        std::memcpy(p, data.vertices + v * stride + layout.GetPositionOffsetByte(), 12);
        worst = std::max(worst, std::fabs(p[2]));
    }
    return worst;
}

void freeAll(oxSimplificationOutput& output)
{
    for (auto& data : output.mMeshData)
        oxSimplificationOutput::FreeMeshData(data);
}

} // namespace

TEST_F(SingleMesh, FlatGridCollapsesAtNearZeroErrorAndStaysFlat)
{
    oxPointer<oxTriMesh> mesh = toTriMesh(makeGrid(20));
    const std::vector<uint32_t> targets{800, 200, 50};
    oxSimplificationOutput output;
    CostList history;
    ASSERT_EQ(sms::SimplifyMesh(mesh.get(), &targets, &output, &history, nullptr, nullptr), 0u);
    ASSERT_EQ(output.mMeshData.size(), 3u);
    for (size_t i = 0; i < targets.size(); ++i) {
        EXPECT_LE(output.mMeshData[i].indexCount / 3, targets[i]) << "level " << i;
        EXPECT_GE(output.mMeshData[i].indexCount / 3, targets[i] - 4) << "level " << i;
        EXPECT_LT(maxHeight(output.mMeshData[i], output.mAttributes), 1e-5f) << "level " << i;
    }
    // The history runs to the 50-triangle level only when targets stop it;
    // collapses inside the plane cost (almost) nothing.
    for (size_t i = 0; i < history.size() && i < 100; ++i)
        EXPECT_GT(history[i].cost, -1e-6f) << "record " << i;
    freeAll(output);
    EXPECT_EQ(mesh->GetTriangleQuantity(), 800) << "the input is only read";
}

TEST_F(SingleMesh, OpenMeshesNeverRecordACollapseOfNoFace)
{
    struct Row {
        const char* name;
        SimpleMesh mesh;
    };
    const Row rows[] = {{"grid", makeGrid(12)}, {"hemisphere", makeHemisphere(8, 16)}, {"torus", makeTorus(16, 8)}};
    for (const Row& row : rows) {
        oxPointer<oxTriMesh> mesh = toTriMesh(row.mesh);
        CostList history;
        CountingNotifier progress;
        ASSERT_EQ(sms::SimplifyMesh(mesh.get(), nullptr, nullptr, &history, nullptr, &progress), 0u)
            << "case " << row.name;
        uint64_t removed = 0;
        for (const CostRecord& record : history) {
            EXPECT_GT(record.triangles, 0u) << "case " << row.name;
            removed += record.triangles;
        }
        EXPECT_EQ(removed, uint64_t(mesh->GetTriangleQuantity())) << "case " << row.name;
        EXPECT_DOUBLE_EQ(progress.total, double(mesh->GetTriangleQuantity())) << "case " << row.name;
    }
}

// Two quads meet along a texture seam; with weights on the coordinates the
// seam edge is a feature and its vertices stay on it.
TEST_F(SingleMesh, TextureSeamStaysInPlace)
{
    SimpleMesh data = makeSeamedCylinder(16, 8);
    oxPointer<oxTriMesh> mesh = toTriMesh(data);
    oxPointer<oxVertexBuffer> weights = CreateDefaultWeights(mesh->getVertexBuffer()->GetAttributes());
    const std::vector<uint32_t> targets{128};
    oxSimplificationOutput output;
    ASSERT_EQ(sms::SimplifyMesh(mesh.get(), &targets, &output, nullptr, weights.get(), nullptr), 0u);
    ASSERT_EQ(output.mMeshData.size(), 1u);
    const auto& level = output.mMeshData[0];
    ASSERT_GT(level.indexCount, 0u);
    // The seam's two sides keep their coordinates apart: some vertices sit at
    // u = 0 and some at u = 1, all of them on the seam line (y = 0, x > 0).
    const oxAttributes& layout = output.mAttributes;
    const int stride = layout.GetChannelQuantityByte();
    int atZero = 0, atOne = 0;
    for (uint64_t v = 0; v < level.vertexCount; ++v) {
        float p[3], uv[2];
        std::memcpy(p, level.vertices + v * stride + layout.GetPositionOffsetByte(), 12);
        std::memcpy(uv, level.vertices + v * stride + layout.GetTCoordOffsetByte(0), 8);
        if (uv[0] < 1e-3f || uv[0] > 1 - 1e-3f) {
            EXPECT_NEAR(p[1], 0.0f, 1e-3f) << "seam vertex off the seam";
            EXPECT_GT(p[0], 0.0f);
            (uv[0] < 0.5f ? atZero : atOne) += 1;
        }
    }
    EXPECT_GT(atZero, 1);
    EXPECT_GT(atOne, 1);
    freeAll(output);
}

// A fan whose centre collapse onto a rim vertex would turn faces over: the
// fold test refuses it while cheaper, valid edges remain, and no face of the
// result points down.
TEST_F(SingleMesh, FoldOversAreRefused)
{
    SimpleMesh data = makeTerrain(16, 0.0f, 1);
    oxPointer<oxTriMesh> mesh = toTriMesh(data);
    const std::vector<uint32_t> targets{60};
    oxSimplificationOutput output;
    ASSERT_EQ(sms::SimplifyMesh(mesh.get(), &targets, &output, nullptr, nullptr, nullptr), 0u);
    const auto& level = output.mMeshData[0];
    const int stride = output.mAttributes.GetChannelQuantityByte();
    auto pos = [&](uint32_t v, int k) {
        float p[3];
        std::memcpy(p, level.vertices + size_t(v) * stride, 12);
        return p[k];
    };
    for (uint64_t t = 0; t < level.indexCount / 3; ++t) {
        const uint32_t a = level.indices[3 * t], b = level.indices[3 * t + 1], c = level.indices[3 * t + 2];
        const float nz = (pos(b, 0) - pos(a, 0)) * (pos(c, 1) - pos(a, 1)) - (pos(b, 1) - pos(a, 1)) * (pos(c, 0) - pos(a, 0));
        EXPECT_GE(nz, 0.0f) << "face " << t << " turned over";
    }
    freeAll(output);
}

TEST_F(SingleMesh, DegenerateOnlyMeshRecordsOneEntryAndEmptyLevels)
{
    SimpleMesh data;
    data.positions = {0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0};
    data.indices = {0, 1, 2, 3, 3, 0, 1, 2, 1};
    oxPointer<oxTriMesh> mesh = toTriMesh(data);
    CostList history;
    ASSERT_EQ(sms::SimplifyMesh(mesh.get(), nullptr, nullptr, &history, nullptr, nullptr), 0u);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].cost, 3.0f);
    EXPECT_EQ(history[0].triangles, 3u);

    const std::vector<uint32_t> targets{3, 1};
    oxSimplificationOutput output;
    ASSERT_EQ(sms::SimplifyMesh(mesh.get(), &targets, &output, nullptr, nullptr, nullptr), 0u);
    for (const auto& level : output.mMeshData) {
        EXPECT_EQ(level.vertices, nullptr);
        EXPECT_EQ(level.indexCount, 0u);
    }
}

TEST_F(SingleMesh, MissingBuffersCancellationAndUnloadableData)
{
    oxPointer<oxTriMesh> bare = new oxTriMesh(nullptr, nullptr, false, -2);
    EXPECT_EQ(sms::SimplifyMesh(bare.get(), nullptr, nullptr, nullptr, nullptr, nullptr), 32u);

    oxPointer<oxTriMesh> mesh = toTriMesh(makeGrid(10));
    CountingNotifier progress;
    progress.cancelAfter = 5;
    CostList history;
    EXPECT_EQ(sms::SimplifyMesh(mesh.get(), nullptr, nullptr, &history, nullptr, &progress), 16u);
    EXPECT_LT(history.size(), 200u);

    // Buffers that should come from a file that is gone: the mesh stops with
    // the simplification error before anything is read.
    oxTestTempDir dir("singlemesh");
    const std::string path = dir.file("gone.veb");
    ASSERT_TRUE(saveStreamFile(path, {mesh.get()}, 0x6001E));
    oxDynamicLoadingResource::SetLoadPolicy(oxVertexBuffer::TYPE, false);
    oxDynamicLoadingResource::SetLoadPolicy(oxIndexBuffer::TYPE, false);
    auto objects = loadStreamFile(path);
    oxDynamicLoadingResource::ClearLoadingPolicies();
    ASSERT_EQ(objects.size(), 1u);
    auto* lazy = dynamic_cast<oxTriMesh*>(objects[0].get());
    ASSERT_NE(lazy, nullptr);
    ASSERT_FALSE(lazy->getVertexBuffer()->isCPUResident());
    std::remove(path.c_str());
    oxSimplificationOutput output;
    const std::vector<uint32_t> targets{10};
    EXPECT_EQ(sms::SimplifyMesh(lazy, &targets, &output, nullptr, nullptr, nullptr), 1u);
    EXPECT_TRUE(output.mMeshData.empty()) << "nothing copied";
}

TEST_F(SingleMesh, TargetsAtTheTriangleCountGiveTheWeldedInput)
{
    oxPointer<oxTriMesh> mesh = toTriMesh(makeHemisphere(6, 12));
    const int T = mesh->GetTriangleQuantity();
    const std::vector<uint32_t> targets{uint32_t(T), uint32_t(T / 2)};
    oxSimplificationOutput output;
    ASSERT_EQ(sms::SimplifyMesh(mesh.get(), &targets, &output, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(output.mMeshData[0].indexCount, uint64_t(3 * T));
    std::vector<oxPointer<oxTriMesh>> meshes;
    sms::BuildMeshesFromMeshData(mesh.get(), output, meshes);
    ASSERT_EQ(meshes.size(), 2u);
    ASSERT_TRUE(meshes[0] && meshes[1]);
    EXPECT_EQ(meshes[0]->GetTriangleQuantity(), T);
    EXPECT_LE(meshes[1]->GetTriangleQuantity(), T / 2);
    EXPECT_EQ(output.mMeshData[1].indices, nullptr) << "the arrays were taken over";
}

// Large enough that the snapshot's passes run in several chunks of wedges
// and of vertices: every input face comes out once, corners in order, and
// every vertex with its own attributes.
TEST_F(SingleMesh, LargeSnapshotHoldsEveryFaceOnceWithItsOwnVertices)
{
    const SimpleMesh grid = makeGrid(181, true);
    oxPointer<oxTriMesh> mesh = toTriMesh(grid);
    const uint32_t T = uint32_t(grid.indices.size() / 3);
    const std::vector<uint32_t> targets{T};
    oxSimplificationOutput output;
    ASSERT_EQ(sms::SimplifyMesh(mesh.get(), &targets, &output, nullptr, nullptr, nullptr), 0u);
    const oxSimplificationOutput::oxMeshData& data = output.mMeshData[0];
    ASSERT_EQ(data.vertexCount, grid.positions.size() / 3);
    ASSERT_EQ(data.indexCount, grid.indices.size());
    const int stride = output.mAttributes.GetChannelQuantityByte();
    const int position = output.mAttributes.GetPositionOffsetByte();
    const int tcoord = output.mAttributes.GetTCoordOffsetByte(0);
    // A corner as its position and texture coordinates, which the grid
    // makes equal: a vertex copied from the wrong wedge shows.
    auto corner = [&](uint32_t index) {
        float p[3], t[2];
        std::memcpy(p, data.vertices + size_t(index) * stride + position, 12);
        std::memcpy(t, data.vertices + size_t(index) * stride + tcoord, 8);
        EXPECT_EQ(p[0], t[0]);
        EXPECT_EQ(p[1], t[1]);
        return std::array<float, 3>{p[0], p[1], p[2]};
    };
    std::map<std::array<float, 9>, int> faces;
    for (size_t t = 0; t < T; ++t) {
        std::array<float, 9> key;
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                key[size_t(3 * c + k)] = grid.positions[3 * grid.indices[3 * t + c] + k];
        ++faces[key];
    }
    std::vector<int> uses(data.vertexCount, 0);
    for (size_t t = 0; t < T; ++t) {
        std::array<float, 9> key;
        for (int c = 0; c < 3; ++c) {
            const uint32_t index = data.indices[3 * t + c];
            ASSERT_LT(index, data.vertexCount);
            ++uses[index];
            const std::array<float, 3> p = corner(index);
            std::copy(p.begin(), p.end(), key.begin() + 3 * c);
        }
        const auto found = faces.find(key);
        ASSERT_TRUE(found != faces.end() && found->second == 1) << "face " << t;
        found->second = 0;
    }
    EXPECT_EQ(std::count(uses.begin(), uses.end(), 0), 0) << "a vertex no face uses";
    freeAll(output);
}

// An edge whose faces all went with other collapses must not move a vertex.
TEST_F(SingleMesh, StaleEdgeIsSkipped)
{
    using namespace ox::impl;
    // Two separate triangles and one extra edge joining them that no face uses.
    std::vector<float> positions{0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 0, 0, 6, 0, 0, 5, 1, 0};
    oxEdgeCollapseEngine engine;
    engine.data = reinterpret_cast<char*>(positions.data());
    engine.stride = 12;
    engine.remap = {0, 1, 2, 3, 4, 5};
    engine.faces = {{{0, 1, 2}, {0, 1, 2}}, {{3, 4, 5}, {3, 4, 5}}};
    engine.edges = {{0, 1}, {1, 2}, {0, 2}, {3, 4}, {4, 5}, {3, 5}, {2, 3}};
    engine.vertexQ.assign(6, {});
    engine.lineQ.assign(7);
    engine.buildVertexFaceRings(6);
    engine.computeAllCosts();
    engine.heap.update(6, -1.0f); // the stale edge comes first
    const auto step = engine.collapseNextEdge();
    EXPECT_EQ(step.removed, 0u);
    EXPECT_FALSE(engine.heap.contains(6));
    EXPECT_EQ(positions[6], 0.0f);
    EXPECT_EQ(positions[9], 5.0f);
    EXPECT_FALSE(engine.hasLiveFace(2, 3));
    EXPECT_TRUE(engine.hasLiveFace(0, 1));
}

// Two faces hinged on the edge (0,0,0)-(1,0,0), their third corners the
// given angle apart around it: a fold of at most 45 degrees between them, or
// a seam of wedges along the edge, makes the edge a feature. Angles next to
// the bound take the exact path, the others the quick one.
TEST(FeatureEdges, TightFoldsAndSeamsAreFeaturesOnBothSidesOfTheBound)
{
    using namespace ox::impl;
    struct Row {
        double degrees;
        bool seam;
        bool feature;
    };
    const Row rows[] = {{180, false, false}, {90, false, false}, {50, false, false}, {45.05, false, false},
                        {44.95, false, true}, {40, false, true},  {10, false, true},  {180, true, true}};
    for (const Row& row : rows) {
        const float c = float(std::cos(row.degrees * M_PI / 180)), s = float(std::sin(row.degrees * M_PI / 180));
        // Wedges 4 and 5 repeat the positions of 0 and 1 with other attributes.
        std::vector<float> positions{0, 0, 0, 1, 0, 0, 0.5f, 1, 0, 0.5f, c, s, 0, 0, 0, 1, 0, 0};
        oxEdgeCollapseEngine engine;
        engine.data = reinterpret_cast<char*>(positions.data());
        engine.stride = 12;
        engine.remap = {0, 1, 2, 3, 0, 1};
        const uint32_t w0 = row.seam ? 4 : 0, w1 = row.seam ? 5 : 1;
        engine.faces = {{{0, 1, 2}, {0, 1, 2}}, {{w1, w0, 3}, {0, 3, 4}}};
        engine.edges = {{0, 1}, {1, 2}, {0, 2}, {0, 3}, {1, 3}};
        engine.vertexQ.assign(4, {});
        engine.lineQ.assign(5);
        engine.buildVertexFaceRings(4);
        engine.classifyFeatureEdges();
        EXPECT_EQ(engine.lineQ.find(0) != nullptr, row.feature) << row.degrees << " degrees, seam " << row.seam;
        EXPECT_EQ(engine.lineQ.find(1), nullptr) << "an edge of one face is no fold";
    }
}

TEST(WedgeGroups, EachGroupMergesIntoItsSmallestLargerMember)
{
    using ox::impl::oxEdgeCollapseEngine;
    // Pairs (larger << 32 | smaller): {5, 2}, {7, 5}, {9, 4}.
    const std::vector<uint64_t> merge =
        oxEdgeCollapseEngine::mergeWedgeGroups({uint64_t(5) << 32 | 2, uint64_t(7) << 32 | 5, uint64_t(9) << 32 | 4});
    EXPECT_EQ(oxEdgeCollapseEngine::findWedgeReplacement(2, merge), 5u);
    EXPECT_EQ(oxEdgeCollapseEngine::findWedgeReplacement(7, merge), 5u);
    EXPECT_EQ(oxEdgeCollapseEngine::findWedgeReplacement(4, merge), 9u);
    EXPECT_EQ(oxEdgeCollapseEngine::findWedgeReplacement(3, merge), 3u);
}

TEST(EdgeNumbering, IdsFollowTheFirstMeetingOfEachPairInCornerOrder)
{
    using ox::impl::tFaceRecord;
    // A fan of 40 faces puts 80 corners in its centre's bucket, past the
    // size at which a bucket is sorted rather than scanned; centre 0 is the
    // smaller end of every spoke, centre 40 the larger one.
    auto fan = [](uint32_t centre, uint32_t first) {
        std::vector<std::array<uint32_t, 3>> faces;
        for (uint32_t i = 0; i < 40; ++i)
            faces.push_back({centre, first + i, first + (i + 1) % 40});
        return faces;
    };
    std::vector<std::array<uint32_t, 3>> grid;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            const uint32_t v = 5 * y + x;
            grid.push_back({v, v + 1, v + 6});
            grid.push_back({v + 6, v + 5, v});
        }
    struct Row {
        const char* name;
        std::vector<std::array<uint32_t, 3>> faces;
    };
    const Row rows[] = {
        {"grid", grid},
        {"fan around the smallest vertex", fan(0, 1)},
        {"fan around the largest vertex", fan(40, 0)},
        {"one face twice, reversed", {{2, 0, 1}, {1, 0, 2}}},
    };
    for (const Row& row : rows) {
        std::vector<tFaceRecord> faces;
        uint32_t vertexCount = 0;
        for (const auto& corners : row.faces) {
            tFaceRecord face{};
            for (int c = 0; c < 3; ++c) {
                face.vertex[c] = corners[c];
                vertexCount = std::max(vertexCount, corners[c] + 1);
            }
            faces.push_back(face);
        }
        std::vector<std::array<uint32_t, 2>> edges;
        ox::impl::numberEdges(faces, vertexCount, edges);
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> expected;
        for (size_t f = 0; f < faces.size(); ++f)
            for (int c = 0; c < 3; ++c) {
                const uint32_t a = row.faces[f][c], b = row.faces[f][(c + 1) % 3];
                const auto key = std::make_pair(std::min(a, b), std::max(a, b));
                const uint32_t id = expected.emplace(key, uint32_t(expected.size())).first->second;
                ASSERT_EQ(faces[f].edge[c], id) << "case " << row.name << ", face " << f << ", corner " << c;
                ASSERT_LT(id, edges.size()) << "case " << row.name;
                EXPECT_EQ(edges[id][0], key.first) << "case " << row.name;
                EXPECT_EQ(edges[id][1], key.second) << "case " << row.name;
            }
        EXPECT_EQ(edges.size(), expected.size()) << "case " << row.name;
    }
}

TEST(Weld, EachCellKeepsItsFirstVertexAcrossManyChunks)
{
    // Enough vertices for the weld to split them between threads; the
    // copies follow the originals in reverse. A position that is not a
    // number starts a later chunk, and the only far corner of the box comes
    // right after it: it must neither widen the box nor hide that corner,
    // or the corner falls into the cell of the grid's last original. A
    // third copy of vertex 1, last, makes every later cell's run start at an
    // odd place of the sorted list, so that one run spans two chunks.
    constexpr uint32_t N = 40000;
    constexpr uint32_t kNotANumber = 32768, kFarCorner = 32769;
    auto original = [](uint32_t i, float p[3]) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        p[0] = i == kNotANumber ? nan : i == kFarCorner ? 1000.0f : float(i % 200);
        p[1] = i == kNotANumber ? nan : i == kFarCorner ? 1000.0f : float(i / 200);
        p[2] = 0;
    };
    std::vector<float> positions(size_t(3) * (2 * N + 1));
    for (uint32_t k = 0; k < N; ++k) {
        original(k, &positions[3 * size_t(k)]);
        original(N - 1 - k, &positions[3 * size_t(N + k)]);
    }
    original(1, &positions[3 * size_t(2 * N)]);
    const std::vector<uint32_t> remap =
        ox::impl::weldVertices(reinterpret_cast<const char*>(positions.data()), 12, 0, 2 * N + 1, {});
    ASSERT_EQ(remap.size(), size_t(2) * N + 1);
    EXPECT_EQ(remap[2 * N], 0x80000000u | 1u);
    // A position that is not a number lands in the box's lowest cell, with vertex 0.
    auto cellHead = [](uint32_t original) { return original == kNotANumber ? 0u : original; };
    for (uint32_t k = 0; k < N; ++k) {
        const uint32_t head = cellHead(k);
        EXPECT_EQ(remap[k], head == k ? k : (0x80000000u | head)) << "vertex " << k;
        EXPECT_EQ(remap[N + k], 0x80000000u | cellHead(N - 1 - k)) << "vertex " << N + k;
    }
}

TEST(IndexedCostHeap, PopsInKeyOrderThroughUpdatesAndRemovals)
{
    ox::impl::oxIndexedCostHeap heap;
    const std::vector<float> keys{5, 3, 8, 1, 9, 2, 7, 4, 6, 0};
    heap.init(uint32_t(keys.size()));
    for (uint32_t i = 0; i < keys.size(); ++i)
        heap.setKey(i, keys[i]);
    heap.build();
    EXPECT_EQ(heap.top(), 9u);
    heap.update(4, -1.0f); // up
    EXPECT_EQ(heap.top(), 4u);
    heap.update(4, 10.0f); // down
    heap.remove(9);
    heap.remove(9); // twice: nothing
    heap.update(9, 4.5f); // back in
    std::vector<float> popped;
    while (heap.size() > 0) {
        const uint32_t top = heap.top();
        popped.push_back(heap.key(top));
        heap.remove(top);
    }
    EXPECT_EQ(popped, (std::vector<float>{1, 2, 3, 4, 4.5f, 5, 6, 7, 8, 10}));
}

namespace {

// The collapse order must not depend on how the heap sifts: a plain binary
// heap with the same tie rules (the right child on equal children, equal
// keys never pass each other) is the reference every sift must agree with.
class PlainHeap {
public:
    explicit PlainHeap(const std::vector<float>& keys) : mPositions(keys.size())
    {
        for (uint32_t i = 0; i < keys.size(); ++i) {
            mHeap.push_back({keys[i], i});
            mPositions[i] = int32_t(i);
        }
        for (size_t i = mHeap.size() / 2; i-- > 0;)
            siftDown(i);
    }
    uint32_t size() const { return uint32_t(mHeap.size()); }
    uint32_t top() const { return mHeap[0].second; }
    void update(uint32_t edge, float key)
    {
        if (mPositions[edge] < 0) {
            mHeap.push_back({key, edge});
            mPositions[edge] = int32_t(mHeap.size() - 1);
            siftUp(mHeap.size() - 1);
            return;
        }
        const size_t i = size_t(mPositions[edge]);
        const float old = mHeap[i].first;
        mHeap[i].first = key;
        if (key > old)
            siftDown(i);
        else if (key < old)
            siftUp(i);
    }
    void remove(uint32_t edge)
    {
        if (mPositions[edge] < 0)
            return;
        const size_t i = size_t(mPositions[edge]);
        const float removedKey = mHeap[i].first;
        mPositions[edge] = -1;
        const std::pair<float, uint32_t> last = mHeap.back();
        mHeap.pop_back();
        if (i == mHeap.size())
            return;
        set(i, last);
        if (last.first > removedKey)
            siftDown(i);
        else
            siftUp(i);
    }

private:
    void set(size_t i, std::pair<float, uint32_t> entry)
    {
        mHeap[i] = entry;
        mPositions[entry.second] = int32_t(i);
    }
    void siftDown(size_t i)
    {
        for (;;) {
            const size_t l = 2 * i + 1, r = l + 1;
            if (l >= mHeap.size())
                return;
            const size_t child = r < mHeap.size() && !(mHeap[l].first < mHeap[r].first) ? r : l;
            if (!(mHeap[child].first < mHeap[i].first))
                return;
            const auto moving = mHeap[i];
            set(i, mHeap[child]);
            set(child, moving);
            i = child;
        }
    }
    void siftUp(size_t i)
    {
        while (i > 0 && mHeap[(i - 1) / 2].first > mHeap[i].first) {
            const auto moving = mHeap[i];
            set(i, mHeap[(i - 1) / 2]);
            set((i - 1) / 2, moving);
            i = (i - 1) / 2;
        }
    }
    std::vector<std::pair<float, uint32_t>> mHeap;
    std::vector<int32_t> mPositions;
};

} // namespace

TEST(IndexedCostHeap, TiesComeOutInThePlainHeapsOrder)
{
    // Few distinct keys, so that almost every comparison is a tie; sizes of
    // both parities, so that a last node with one child turns up, and large
    // enough that the build sifts its lower levels on several threads.
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f, 1.0f, 1.0f, 2.0f, 3.0f, inf};
    for (uint32_t n : {2u, 7u, 64u, 301u, 70001u, 131072u}) {
        uint32_t state = 12345u + n;
        auto next = [&state]() {
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        std::vector<float> keys(n);
        for (float& key : keys)
            key = values[next() % 6];
        ox::impl::oxIndexedCostHeap heap;
        heap.init(n);
        for (uint32_t i = 0; i < n; ++i)
            heap.setKey(i, keys[i]);
        heap.build();
        PlainHeap plain(keys);
        for (int op = 0; op < 4000 && heap.size() > 0; ++op) {
            ASSERT_EQ(heap.top(), plain.top()) << "n " << n << ", step " << op;
            const uint32_t which = next() % 4;
            const uint32_t edge = which == 0 ? heap.top() : next() % n;
            if (which == 0) {
                heap.remove(edge);
                plain.remove(edge);
            } else if (which == 1) {
                heap.remove(edge);
                plain.remove(edge);
                const float key = values[next() % 6];
                heap.update(edge, key);
                plain.update(edge, key);
            } else {
                const float key = which == 2 ? inf : values[next() % 6];
                heap.update(edge, key);
                plain.update(edge, key);
            }
        }
        std::vector<uint32_t> order, expected;
        while (heap.size() > 0) {
            order.push_back(heap.top());
            heap.remove(heap.top());
        }
        while (plain.size() > 0) {
            expected.push_back(plain.top());
            plain.remove(plain.top());
        }
        EXPECT_EQ(order, expected) << "n " << n;
    }
}
