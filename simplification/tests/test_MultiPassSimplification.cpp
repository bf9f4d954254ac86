/*
 * Runs simplifyMeshes on small generated scenes and judges it by what then stands in the scene
 * graph, by its return codes and by single-mesh runs of SimplifyMesh. Two walkers with an explicit
 * stack read a finished scene: one gives triangle counts per mesh name, the other the raw buffer
 * contents in a fixed order. A run changes the scene it is given, so reference values are gathered
 * beforehand, and two runs to be compared each get a scene of their own.
 */
#include "simplification/core/oxInstanceCounterMetadata.h"
#include "simplification/core/oxSimplificationLibrary.h"
#include "simplification/multipass/oxMultiPassSimplification.h"
#include "simplification/scheduling/oxJobScheduler.h"
#include "simplification/singlemesh/oxSingleMeshSimplification.h"
#include "simplification/testsupport/oxTestSimplificationMeshes.h"
#include "simplification/testsupport/oxTestSimplificationStart.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/oxProgressNotifier.h"
#include "system/oxSystem.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ox;
using namespace ox::MultiPassSimplification;
using namespace ox::test;

namespace {

using MultiPassThreaded = ox::test::oxTestSimplificationStart;

// A mesh that was not replaced by a LOD node is recorded as one count with isLOD false.
struct Levels {
    std::vector<int> triangles; // per level, 0 where the level is missing
    bool isLOD = false;
};

// Per original mesh (by name): what stands in its place after the run.
std::map<std::string, Levels> levelsByName(oxNode* root)
{
    // Keyed by name, so two meshes of one name would overwrite each other; a caller that compares
    // the size of the map with the number of names it expects notices a lost or extra entry.
    std::map<std::string, Levels> out;
    std::vector<oxSpatial*> stack{root};
    while (!stack.empty()) {
        oxSpatial* s = stack.back();
        stack.pop_back();
        // Asked before the plain node case, and the children are not pushed: the levels stay
        // together in one entry instead of each being found again as a mesh of its own.
        if (s->IsDerived(oxLODNode::TYPE)) {
            auto* lod = static_cast<oxLODNode*>(s);
            Levels levels;
            levels.isLOD = true;
            std::string name;
            for (int i = 0; i < lod->getNbChildren(); ++i) {
                auto* mesh = dynamic_cast<oxTriMesh*>(lod->getChild(i));
                // A child that is no mesh still takes a slot, so the index in the vector remains
                // the level number.
                levels.triangles.push_back(mesh ? mesh->GetTriangleQuantity() : 0);
                // The last level that holds a mesh gives the key.
                if (mesh)
                    name = mesh->GetName();
            }
            out[name] = levels;
        } else if (s->IsDerived(oxTriMesh::TYPE)) {
            out[s->GetName()] = Levels{{static_cast<oxTriMesh*>(s)->GetTriangleQuantity()}, false};
        } else if (s->IsDerived(oxNode::TYPE)) {
            auto* node = static_cast<oxNode*>(s);
            for (int i = 0; i < node->getNbChildren(); ++i)
                if (node->getChild(i))
                    stack.push_back(node->getChild(i));
        }
    }
    return out;
}

// Every vertex and index of the LOD levels, to compare runs byte for byte.
std::vector<char> levelBytes(oxNode* root)
{
    std::vector<char> bytes;
    std::vector<oxSpatial*> stack{root};
    while (!stack.empty()) {
        oxSpatial* s = stack.back();
        stack.pop_back();
        if (auto* mesh = dynamic_cast<oxTriMesh*>(s)) {
            const oxVertexBuffer* v = mesh->getVertexBuffer();
            const oxIndexBuffer* i = mesh->getIndexBuffer();
            // Both buffers are read without a null check, so the walk is for scenes whose meshes
            // all have their buffers.
            bytes.insert(bytes.end(), v->getDataByte(), v->getDataByte() + v->GetChannelQuantityByte());
            const char* ib = reinterpret_cast<const char*>(i->getData());
            // Four bytes per index: this holds for 32-bit index buffers, the type
            // BuildMeshesFromMeshData makes.
            bytes.insert(bytes.end(), ib, ib + 4 * i->GetIndexQuantity());
        } else if (auto* node = dynamic_cast<oxNode*>(s)) {
            // Pushed from last to first, so that they are popped in child order and equal scenes
            // give their bytes in the same sequence.
            for (int k = node->getNbChildren(); k-- > 0;)
                if (node->getChild(k))
                    stack.push_back(node->getChild(k));
        }
    }
    return bytes;
}

// The scene of the end-to-end cases: three parts, one mesh shown four times,
// two meshes sharing one vertex buffer.
TestScene endToEndScene()
{
    TestScene scene = makeTestScene(3, 2, 400, true);
    // Each triangle of this mesh counts four times towards a level's target.
    scene.meshes[2]->setMetadata(new oxInstanceCounterMetadata(4));
    return scene;
}

} // namespace

TEST_F(MultiPassThreaded, LevelsMeetTheirWeightedTargetsAsPrefixesOfTheFirstPass)
{
    TestScene scene = endToEndScene();
    const uint64_t K = instancedTriangles(scene.root.get());
    std::map<std::string, int> before;
    std::map<std::string, uint32_t> instances;
    for (oxTriMesh* mesh : scene.meshes) {
        before[mesh->GetName()] = mesh->GetTriangleQuantity();
        instances[mesh->GetName()] = oxInstanceCounterMetadata::InstanceCount(mesh);
    }
    // The first pass's whole history of each mesh, to check prefixes.
    std::map<std::string, std::vector<uint64_t>> removedAfter;
    // Has to come before simplifyMeshes, which puts other nodes in the place of these meshes;
    // SimplifyMesh itself only reads its input.
    for (oxTriMesh* mesh : scene.meshes) {
        CostList history;
        ASSERT_EQ(SingleMeshSimplification::SimplifyMesh(mesh, nullptr, nullptr, &history, nullptr, nullptr), 0u);
        // Starts with 0 so that an untouched mesh matches too. Records that remove 2, 1 and 2
        // faces give 0, 2, 3, 5: a mesh of 10 triangles may then have 10, 8, 7 or 5.
        std::vector<uint64_t> sums{0};
        for (const CostRecord& r : history)
            sums.push_back(sums.back() + r.triangles);
        removedAfter[mesh->GetName()] = sums;
    }

    tSimplificationAttributes settings = CreateDefaultSimplificationAttributes();
    settings.mNoThreads = 3;
    settings.mMinNoTrianglesPerJob = 500;
    std::vector<float> ratios{1.0f, 0.5f, 0.25f};
    ASSERT_EQ(simplifyMeshes(scene.root.get(), ratios, settings, false), 0u);

    const auto after = levelsByName(scene.root.get());
    ASSERT_EQ(after.size(), before.size());
    uint64_t kept[3] = {0, 0, 0};
    for (const auto& [name, levels] : after) {
        ASSERT_TRUE(levels.isLOD) << name;
        ASSERT_GE(levels.triangles.size(), 1u) << name;
        EXPECT_EQ(levels.triangles[0], before[name]) << "level 0 is the original of " << name;
        for (size_t l = 0; l < 3; ++l) {
            // A missing level counts as no triangles, which passes below only if the history takes
            // the mesh down to nothing.
            const int t = l < levels.triangles.size() ? levels.triangles[l] : 0;
            kept[l] += uint64_t(t) * instances[name];
            // A level's count is the input less a prefix of the history.
            const auto& sums = removedAfter[name];
            // A level with more triangles than the input makes the difference negative; the cast
            // turns it into a huge number that no sum equals.
            EXPECT_NE(std::find(sums.begin(), sums.end(), uint64_t(before[name] - t)), sums.end())
                << name << " level " << l;
        }
    }
    EXPECT_EQ(kept[0], K);
    EXPECT_LE(kept[1], K / 2);
    // The target is an upper bound, and the last collapse may go past it: two faces of the mesh
    // counted four times take off 8 at once. The margin of 40 leaves room for a few such steps.
    EXPECT_GE(kept[1], K / 2 - 40);
    EXPECT_LE(kept[2], K / 4);
    EXPECT_GE(kept[2], K / 4 - 40);
}

TEST_F(MultiPassThreaded, DumpFileGivesTheSameBuffersAsMemory)
{
    oxTestTempDir dir("multipass");
    TestScene inMemory = endToEndScene();
    TestScene dumped = endToEndScene();
    tSimplificationAttributes settings = CreateDefaultSimplificationAttributes();
    settings.mNoThreads = 2;
    settings.mMinNoTrianglesPerJob = 300;
    std::vector<float> ratios{0.5f, 0.1f};
    ASSERT_EQ(simplifyMeshes(inMemory.root.get(), ratios, settings, false), 0u);
    const std::string dump = dir.file("costs.bin");
    // The settings keep a pointer, so the string must outlive the run. It is set only now, which
    // leaves the first run without a dump file.
    settings.mUtf8DumpFile = &dump;
    settings.mDumpReadBufferSize = 64; // many refills
    ASSERT_EQ(simplifyMeshes(dumped.root.get(), ratios, settings, false), 0u);
    const std::vector<char> a = levelBytes(inMemory.root.get()), b = levelBytes(dumped.root.get());
    // Two empty results would compare equal and prove nothing.
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(a == b);
}

// The steps share one scene and build on each other: the first two must leave it as it was, the
// later ones simplify it again with one more odd mesh attached each time.
TEST_F(MultiPassThreaded, EmptyRatiosAndTrivialRuns)
{
    TestScene scene = makeTestScene(1, 1, 100);
    tSimplificationAttributes settings = CreateDefaultSimplificationAttributes();
    std::vector<float> none;
    EXPECT_EQ(simplifyMeshes(scene.root.get(), none, settings, false), uint32_t(eInvalidRatio));
    std::vector<float> full{1.0f};
    EXPECT_EQ(simplifyMeshes(scene.root.get(), full, settings, false), 0u);
    EXPECT_EQ(scene.root->getChild(0)->IsDerived(oxNode::TYPE), true);
    EXPECT_EQ(meshesOf(scene.root.get()).size(), 1u) << "nothing replaced";
    oxPointer<oxNode> empty = new oxNode;
    std::vector<float> half{0.5f};
    EXPECT_EQ(simplifyMeshes(empty.get(), half, settings, false), 0u);

    // One level, no original kept: the mesh keeps its place and gets new buffers.
    oxVertexBuffer* old = scene.meshes[0]->getVertexBuffer();
    // Keeps the old buffer alive through the run. Were it freed, a new buffer could get the same
    // address and the comparison of pointers would fail by chance.
    oxPointer<oxVertexBuffer> holdOld = old;
    EXPECT_EQ(simplifyMeshes(scene.root.get(), half, settings, false), 0u);
    EXPECT_NE(scene.meshes[0]->getVertexBuffer(), old);
    EXPECT_EQ(scene.meshes[0]->editParent(), scene.root->getChild(0));

    // A mesh with nothing to rank keeps its place and its buffers, and so does
    // a mesh without buffers (at most an invalid-mesh bit, which callers accept).
    oxPointer<oxIndexBuffer> noIndices = new oxIndexBuffer(0, oxIndexBuffer::IBT_32);
    // Shares the vertex buffer that the run above has just made, so only the lack of indices sets
    // this mesh apart.
    oxPointer<oxTriMesh> emptyMesh = new oxTriMesh(scene.meshes[0]->getVertexBuffer(), noIndices.get(), false, -2);
    static_cast<oxNode*>(scene.root->getChild(0))->attachChild(emptyMesh.get());
    EXPECT_EQ(simplifyMeshes(scene.root.get(), half, settings, false), 0u);
    EXPECT_EQ(emptyMesh->editParent(), scene.root->getChild(0));
    EXPECT_EQ(emptyMesh->getIndexBuffer(), noIndices.get());
    oxPointer<oxTriMesh> bare = new oxTriMesh(nullptr, nullptr, false, -2);
    static_cast<oxNode*>(scene.root->getChild(0))->attachChild(bare.get());
    // The mask drops just the one accepted bit; any other error bit still fails the check.
    EXPECT_EQ(simplifyMeshes(scene.root.get(), half, settings, false) & ~uint32_t(eInvalidMesh), 0u);
    EXPECT_EQ(bare->editParent(), scene.root->getChild(0));
}
