/*
 * Checks how materials, meshes and placements become the packed records of a software rasteriser,
 * and how those records follow the scene from frame to frame. The plain tests give fixed or seeded
 * random input to the packing code and the two selectors, with no application behind them. The
 * fixture tests hang placements under one root, list them in the renderer's visible set, run the
 * updater and read back a main and a ghost hierarchy. The updater and both hierarchies live
 * through a whole test, so each update is judged against what the one before left. Moves must pass
 * through UpdateGS, and list changes through show(), before the next update().
 */
#include "../application/kydTestApplication.h"

#include "kernel/materials/kydMaterialManager.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/SingleLODPolicy.h"
#include "kernel/renderer/SoftwareGhostSelector.h"
#include "kernel/renderer/SoftwareHierarchyUpdater.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "addons/bvh/oxBVHTriangleContainer.h"
#include "addons/bvh/oxGenericBVH.h"
#include "addons/bvh/oxLinearGenericBVHBuilder.h"
#include "platform/wm4/Wm4Matrix3.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "softrenderer/engine/oxGenericBVHWrapper.h"
#include "softrenderer/engine/srSceneHierarchy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace kyd {
namespace {

using SwV3 = Wm4::Vector3<float>;

// Joins the two words so that one 64-bit literal can state a whole material, word1 in the upper
// half. The cast must come before the shift, because shifting a 32-bit value by 32 is undefined.
uint64_t swPacked(const sr::srSceneHierarchy::tMaterialData& data)
{
    return uint64_t(data.word1) << 32 | data.word0;
}

// Reading the expected values from the top: the first byte of word1 is a quarter of the shininess,
// then word0 holds specular, red, green and blue, one byte each. Fractions are cut, not rounded:
// 0.5 * 255 = 127.5 gives 0x7F, and shininess 40 gives 40 / 4 = 0x0A.
TEST(SoftwarePacking, MaterialsPackAsTheRasteriserReadsThem)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        // When set, a null pointer is packed and the other inputs of the row are ignored. The
        // result is then mid grey without specular, and a shininess byte of 0x64, which is what a
        // shininess of 400 would give.
        bool null;
        SwV3 diffuse;
        SwV3 specular;
        float level;
        float shininess;
        uint64_t expected;
    };
    // The specular byte is the mean of the three channels times the level: (0.2 + 0.4 + 0.6) / 3 *
    // 0.5 = 0.2, and 0.2 * 255 = 51 = 0x33. Shininess 3.9 divides down to 0, and the specular byte
    // then goes to 0 as well, although its colour is full white. Values too large stop at 0xFF:
    // 4000 / 4 = 1000 does, and so does a specular of 1 at level 4.
    const Row rows[] = {
        {"no material", true, {}, {}, 0, 0, 0x6400000080808080ull},
        {"plain", false, {1.0f, 0.5f, 0.0f}, {1, 1, 1}, 1.0f, 40.0f, 0x0A000000FFFF7F00ull},
        {"specular mean and level", false, {0, 0, 1}, {0.2f, 0.4f, 0.6f}, 0.5f, 8.0f, 0x02000000330000FFull},
        {"shininess below 4 drops the specular byte",
         false,
         {0.2f, 0.2f, 0.2f},
         {1, 1, 1},
         1.0f,
         3.9f,
         0x0000000000333333ull},
        {"NaN and negative channels give 0",
         false,
         {nan, -0.5f, 2.0f},
         {nan, nan, nan},
         1.0f,
         -8.0f,
         0x00000000000000FFull},
        {"shininess held to the top byte", false, {0, 0, 0}, {1, 1, 1}, 4.0f, 4000.0f, 0xFF000000FF000000ull},
    };
    for (const Row& row : rows) {
        ox::oxPointer<ox::oxMaterialState> material = new ox::oxMaterialState;
        material->setDiffuse(Wm4::ColorRGB(row.diffuse[0], row.diffuse[1], row.diffuse[2]));
        material->setSpecular(Wm4::ColorRGB(row.specular[0], row.specular[1], row.specular[2]));
        material->setSpecularLevel(row.level);
        material->setShininess(row.shininess);
        const auto packed = SoftwareHierarchyUpdater::PackMaterial(row.null ? nullptr : material.get());
        // The hex switch comes after the comparison and affects only the failure text, so that a
        // mismatch can be read byte by byte against the literals in the table.
        EXPECT_EQ(swPacked(packed), row.expected) << "case " << row.name << std::hex << " got " << swPacked(packed);
    }
}

TEST(SoftwarePacking, TransformHashFoldsTheTwelvePlacementFloats)
{
    // Computed by hand from the bit patterns of the rows (x, y, z, and the
    // translation as row 3) with h = h * 1103515245 + 12345, XOR the next.
    struct Row {
        const char* name;
        float scale;
        SwV3 translation;
        uint32_t expected;
    };
    // All three results end in C4C4 because the floats used here have zeros in their low 16 bits,
    // and the low half of the product depends only on the low half of h. Such inputs tell
    // placements apart in the upper half alone. A change to the order in which the floats are
    // folded changes these constants.
    const Row rows[] = {
        {"identity", 1.0f, {0, 0, 0}, 0x0B2CC4C4u},
        {"translated", 1.0f, {1, 2, 3}, 0x1C6CC4C4u},
        {"scaled and pushed back", 2.0f, {0, 0, -5}, 0xE58CC4C4u},
    };
    for (const Row& row : rows) {
        ox::oxGenericTransformation<float> placement;
        placement.SetUniformScale(row.scale);
        placement.SetTranslate(row.translation);
        EXPECT_EQ(SoftwareHierarchyUpdater::TransformHash(placement), row.expected) << "case " << row.name;
    }
}

// A random indexed mesh with shared vertices; positions in [-10, 10].
struct SwMesh {
    ox::oxPointer<ox::oxVertexBuffer> vertices;
    ox::oxPointer<ox::oxIndexBuffer> indices;
};

// Only positions are written; the normal channels are declared in the layout but not filled, so
// callers must not rely on them. Equal arguments give another mesh on each call, since the shared
// generator moves on.
SwMesh swRandomMesh(std::mt19937& random, int vertexCount, int triangleCount)
{
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    SwMesh mesh;
    mesh.vertices = new ox::oxVertexBuffer(layout, vertexCount);
    std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
    for (int i = 0; i < vertexCount; ++i)
        mesh.vertices->Position3(i) = SwV3(coordinate(random), coordinate(random), coordinate(random));
    mesh.indices = new ox::oxIndexBuffer(triangleCount * 3, ox::oxIndexBuffer::IBT_32);
    // The upper bound is inclusive, hence vertexCount - 1. Draws are independent, so a triangle
    // may name one vertex twice; the leaf packing has to cope with such repeats.
    std::uniform_int_distribution<int> vertex(0, vertexCount - 1);
    for (int i = 0; i < triangleCount * 3; ++i)
        mesh.indices->getData()[i] = vertex(random);
    return mesh;
}

// Packing gives each leaf its own run of leafVertices, and leafCornerSlots maps each triangle
// corner to a slot in that run. The test goes back from slot to vertex index and compares with the
// index buffer the mesh started from.
TEST(SoftwarePacking, LeafPackedIndicesGiveBackTheTrianglesOnRandomMeshes)
{
    // A fixed seed repeats the same engine output on each run, so a failing mesh can be produced
    // again.
    std::mt19937 random(7);
    struct Row {
        int vertices;
        int triangles;
    };
    // The sizes go from a single triangle, where the root has to be a leaf, through heavy vertex
    // sharing (40 triangles on 10 vertices), to trees with many leaves.
    for (const Row& row : {Row{3, 1}, Row{10, 40}, Row{400, 1000}, Row{5000, 3000}}) {
        const SwMesh mesh = swRandomMesh(random, row.vertices, row.triangles);
        const ox::oxPointer<ox::oxGenericBVHWrapper> held = new ox::oxGenericBVHWrapper;
        ox::oxGenericBVHWrapper& wrapper = *held;
        ox::oxLinearGenericBVHBuilder builder(ox::oxBVHTriangleContainer(mesh.vertices.get(), mesh.indices.get()));
        builder.setMaxPrimitivesPerLeaf(16);
        ASSERT_TRUE(builder.build(wrapper.bvh, nullptr, 20));
        wrapper.packPerLeafIBuffer(*mesh.indices);
        const std::string label = std::to_string(row.triangles) + " triangles";
        // Three slots per triangle and one closing entry. That entry equals the length of
        // leafVertices, so the last leaf finds the end of its run by the same lookup as the
        // others; one triangle gives 4 entries.
        ASSERT_EQ(wrapper.leafCornerSlots.size(), std::size_t(row.triangles) * 3 + 1) << label;
        EXPECT_EQ(wrapper.leafCornerSlots.back(), wrapper.leafVertices.size()) << label;
        const int* original = mesh.indices->getData();
        for (int32_t n = 0; n < wrapper.bvh.getNoNodes(); ++n) {
            const ox::oxGNode& node = wrapper.bvh.getNode(uint32_t(n));
            if (!node.isLeaf())
                continue;
            // Leaf ranges count positions in the tree's reordered primitive list, not triangle
            // numbers. A leaf with first = 4 and 3 primitives has end = 7, owns corners 12 to 20,
            // and its run ends at the slot stored in entry 21, the first corner of what follows.
            const uint32_t first = node.getPrimStartIdx();
            const uint32_t end = first + node.getNoPrimitives();
            // A leaf reads one run of the compact list, one entry per distinct vertex.
            const unsigned runBegin = wrapper.leafCornerSlots[std::size_t(first) * 3];
            const unsigned runEnd = wrapper.leafCornerSlots[std::size_t(end) * 3];
            std::set<unsigned> distinct;
            for (uint32_t p = first; p < end; ++p) {
                // The slot table is indexed by the reordered position p, the original index buffer
                // by the triangle number, so this lookup is needed to compare the two.
                const uint32_t triangle = wrapper.bvh.getPrimitive(p);
                for (int c = 0; c < 3; ++c) {
                    const unsigned slot = wrapper.leafCornerSlots[std::size_t(p) * 3 + std::size_t(c)];
                    ASSERT_GE(slot, runBegin) << label;
                    ASSERT_LT(slot, runEnd) << label;
                    EXPECT_EQ(wrapper.leafVertices[slot], unsigned(original[triangle * 3 + uint32_t(c)])) << label;
                    distinct.insert(unsigned(original[triangle * 3 + uint32_t(c)]));
                }
            }
            // The run has to be as long as the number of distinct vertices. A longer one would
            // hold a vertex twice or hold one that no corner uses; corners that share a vertex add
            // only one entry.
            EXPECT_EQ(distinct.size(), std::size_t(runEnd - runBegin)) << label;
        }
    }
}

// Only containment is checked: a box larger than needed passes too.
TEST(SoftwarePacking, InstanceWorldBoxesHoldTheirTransformedVertices)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const SwMesh mesh = swRandomMesh(random, 200, 100);
    ox::oxBBox box;
    for (int i = 0; i < 200; ++i)
        box.selfUnion(ox::oxBBox(mesh.vertices->Position3(i)));
    for (int trial = 0; trial < 20; ++trial) {
        ox::oxGenericTransformation<float> placement;
        SwV3 axis(unit(random), unit(random), unit(random));
        axis.Normalize();
        // Angles reach 3 radians either way, scales run from 0.5 to 1.5 and offsets up to 100 per
        // axis. The rotated box therefore seldom lines up with the axes, and its world box must be
        // built anew rather than just moved.
        placement.SetRotate(Wm4::Matrix3<float>(axis, 3.0f * unit(random)));
        placement.SetUniformScale(1.0f + unit(random) * 0.5f);
        placement.SetTranslate(SwV3(unit(random), unit(random), unit(random)) * 100.0f);
        const ox::oxBBox world = SoftwareHierarchyUpdater::InstanceWorldBox(box, placement);
        for (int i = 0; i < 200; ++i) {
            const SwV3 p = placement.ApplyForward(mesh.vertices->Position3(i), true);
            for (int a = 0; a < 3; ++a) {
                // The slack absorbs float rounding. Coordinates can pass 100 here, where
                // neighbouring floats lie about 8e-6 apart, so 1e-3 leaves ample room without
                // hiding a real miss.
                EXPECT_GE(p[a], world.getMinPoint()[a] - 1e-3f) << "trial " << trial;
                EXPECT_LE(p[a], world.getMaxPoint()[a] + 1e-3f) << "trial " << trial;
            }
        }
    }
}

// The inner braces make the smart pointers release their nodes and geometry before
// terminateOxSceneGraph runs. Objects declared outside them would outlive the scene graph's
// shutdown.
TEST(SoftwareSelectors, SingleLevelPolicyAndGhostSelector)
{
    ox::initializeOxSceneGraph();
    {
        ox::oxPointer<ox::oxLODNode> lod = new ox::oxLODNode;
        // A level node takes its children by level; a plain append is
        // refused and would leave both levels empty.
        lod->attachLODChild(0, new ox::oxNode);
        lod->attachLODChild(1, new ox::oxNode);
        ASSERT_EQ(lod->getNbChildren(), 2);
        ASSERT_NE(lod->getChild(1), nullptr);
        SingleLODPolicy policy;
        EXPECT_EQ(policy.selectItem(nullptr, nullptr), nullptr);
        policy.setTargetLOD(1);
        EXPECT_EQ(policy.selectItem(lod.get(), nullptr), lod->getChild(1));
        policy.setTargetLOD(2);
        // Levels count from 0, so a target equal to the child count is already out of range. The
        // policy then answers null and does not fall back to the last level; callers have to
        // handle null.
        EXPECT_EQ(policy.selectItem(lod.get(), nullptr), nullptr) << "two children have no level 2";

        const SoftwareGhostSelector selector;
        ox::oxAttributes layout;
        layout.SetPositionChannels(3);
        layout.SetNormalChannels(3);
        ox::oxStandardMesh builder(layout, false, nullptr);
        ox::oxPointer<ox::oxGeometry> geometry = builder.Box(1, 1, 1);
        EXPECT_FALSE(selector.isGhost(nullptr));
        EXPECT_FALSE(selector.isGhost(geometry.get())) << "no render state";
        auto* md = new RendererMetaData;
        geometry->setMetadata(md);
        md->setSelected(true);
        md->setXRay(true);
        // The selector looks at the ghosted flag alone. The updater goes further: it also puts
        // x-rayed placements into the ghost hierarchy and keeps selected ones out of it.
        EXPECT_FALSE(selector.isGhost(geometry.get())) << "selection and x-ray do not count";
        md->setGhosted(true);
        EXPECT_TRUE(selector.isGhost(geometry.get()));
    }
    ox::terminateOxSceneGraph();
}

// The updater with its helpers reachable.
class SwProbeUpdater : public SoftwareHierarchyUpdater {
public:
    using SoftwareHierarchyUpdater::findInstance;
    using SoftwareHierarchyUpdater::findSrcModel;
};

// An application whose renderer's analyser lists the test's geometries: the
// updater reads that list as the frame's visible set.
class SwSceneUpdates : public ::testing::Test {
protected:
    // The scene graph must be up before the root node is created, and the updater must know its
    // application before the first update().
    void SetUp() override
    {
        ox::initializeOxSceneGraph();
        mUpdater.setApplication(&mApplication);
        (void)mApplication.renderer();
        mRoot = new ox::oxNode;
    }
    // The application's raw material pointer is cleared before its owner is reset, so it never
    // points at a destroyed manager. The root is dropped by hand because the fixture's members
    // live on until after this method, when the scene graph is already shut down.
    void TearDown() override
    {
        mApplication.materials = nullptr;
        mMaterials.reset();
        mRoot = nullptr;
        ox::terminateOxSceneGraph();
    }

    static ox::oxGeometry* boxMesh()
    {
        ox::oxAttributes layout;
        layout.SetPositionChannels(3);
        layout.SetNormalChannels(3);
        ox::oxStandardMesh builder(layout, false, nullptr);
        return builder.Box(0.5f, 0.5f, 0.5f);
    }
    // A placement of source's buffers (a new model without source).
    ox::oxGeometry* place(const SwV3& at, uint32_t instance, ox::oxGeometry* source = nullptr)
    {
        // Reusing the source's vertex and index buffers makes the new placement count as the same
        // model, since models are looked up by that pair of buffers. Without a source, boxMesh()
        // makes fresh buffers and thus a further model, even though the shape is the same.
        ox::oxGeometry* geometry =
            source ? new ox::oxGeometry(source->getVertexBuffer(), source->getIndexBuffer(), false, 0) : boxMesh();
        auto* md = new RendererMetaData;
        md->setInstanceId(oxDMInstanceId(instance));
        geometry->setMetadata(md);
        geometry->editLocalTransform(true).SetTranslate(at);
        mRoot->attachChild(geometry);
        // Works out the world transforms again; the updater's matching depends on them, so an
        // added or moved geometry needs this before the next update().
        mRoot->UpdateGS(true);
        return geometry;
    }
    // Meant for geometries from place(), which attaches this metadata to each one; the result is
    // used without a null check.
    static RendererMetaData& md(ox::oxGeometry* geometry)
    {
        return *ox::oxStaticCast<RendererMetaData>(geometry->findMetadata(RendererMetaData::MetadataTypeId));
    }
    // Replaces the whole list instead of adding to it: a placement left out here is gone from the
    // hierarchies after the next update().
    void show(const std::vector<ox::oxGeometry*>& geometries)
    {
        auto& visible = mApplication.renderer().getSceneGraphAnalyzer().editVisibleSet();
        visible.assign(geometries.begin(), geometries.end());
    }
    // This has to stay a void function, because ASSERT_TRUE leaves it with a plain return.
    void update() { ASSERT_TRUE(mUpdater.updateSceneHierarchy(mMain, &mGhost, nullptr)); }
    // Instance ids of a hierarchy's records, in record order.
    std::vector<uint32_t> ids(const sr::srSceneHierarchy& hierarchy) const
    {
        std::vector<uint32_t> out;
        for (const auto& record : hierarchy.getInstances())
            out.push_back(mUpdater.getInstanceId(record.id - 1).id);
        // Record ids count from 1 and the updater's instances from 0, hence the subtraction above.
        // Sorting lets tests compare with an ascending list whatever order the records are in.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Every record is reached from the top-level hierarchy exactly once.
    static void expectTopLevelCovers(const sr::srSceneHierarchy& hierarchy)
    {
        const ox::oxGenericBVH* bvh = hierarchy.getSceneBVH();
        ASSERT_NE(bvh, nullptr);
        // Entries past getNoPrimitives() are left out. After sorting, the list must read 0, 1, 2
        // and so on up to the number of instances, so a missing, doubled or out-of-range index
        // each breaks the comparison.
        std::vector<uint32_t> primitives(bvh->getPrimitives().begin(),
                                         bvh->getPrimitives().begin() + bvh->getNoPrimitives());
        std::sort(primitives.begin(), primitives.end());
        std::vector<uint32_t> expected(hierarchy.getNoInstances());
        for (uint32_t i = 0; i < expected.size(); ++i)
            expected[i] = i;
        EXPECT_EQ(primitives, expected);
    }

    // Declared first so that it is destroyed last: the updater and the material manager are both
    // given its address.
    test::TestApplication mApplication;
    // Empty unless a test creates a manager; the application then only borrows the pointer, and
    // TearDown takes it back.
    std::unique_ptr<kydMaterialManager> mMaterials;
    SwProbeUpdater mUpdater;
    sr::srSceneHierarchy mMain;
    sr::srSceneHierarchy mGhost;
    ox::oxPointer<ox::oxNode> mRoot;
};

TEST_F(SwSceneUpdates, InstancesAreMatchedAcrossFramesAndTheTopLevelRebuiltOnlyOnChange)
{
    ox::oxGeometry* a = place(SwV3(0, 0, 0), 1);
    ox::oxGeometry* b = place(SwV3(3, 0, 0), 2, a);
    ox::oxGeometry* c = place(SwV3(0, 3, 0), 3);
    show({a, b, c});
    update();
    EXPECT_EQ(mUpdater.getNoSrcModels(), 2u) << "a and b share one model";
    EXPECT_EQ(ids(mMain), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(mUpdater.getNoTopLevelBuilds(), 1u);
    expectTopLevelCovers(mMain);
    const sr::srSceneHierarchy::tSrcModelData& model = mMain.getSrcModel(0);
    EXPECT_NE(model.bvh, nullptr);
    EXPECT_NE(model.leafCornerSlots, nullptr);
    EXPECT_NE(model.leafVertices, nullptr);

    update();
    EXPECT_EQ(mUpdater.getNoTopLevelBuilds(), 1u) << "an unchanged frame rebuilds nothing";
    EXPECT_EQ(ids(mMain), (std::vector<uint32_t>{1, 2, 3}));

    // Leaving b out of the list is enough to drop its record, though it still hangs under the
    // root. Its model remains because a uses the same buffers.
    show({a, c});
    update();
    EXPECT_EQ(ids(mMain), (std::vector<uint32_t>{1, 3})) << "b vanished";
    EXPECT_EQ(mUpdater.getNoTopLevelBuilds(), 2u);
    EXPECT_EQ(mUpdater.getNoSrcModels(), 2u) << "models stay";
    expectTopLevelCovers(mMain);

    // Moved: dropped as the old placement and added as the new, one rebuild.
    c->editLocalTransform(true).SetTranslate(SwV3(50, 0, 0));
    mRoot->UpdateGS(true);
    update();
    EXPECT_EQ(ids(mMain), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(mUpdater.getNoTopLevelBuilds(), 3u);
    // Node 0 is the root. Its box has to reach the new position at x = 50, which shows that the
    // bounds were rebuilt along with the records.
    EXPECT_GE(mMain.getSceneBVH()->getNode(0).getBBox().getMaxPoint()[0], 50.0f);

    // An empty frame still yields a hierarchy: one leaf root with no primitives and an empty box.
    // Traversal can thus start at node 0 without a special case for an empty scene.
    show({});
    update();
    EXPECT_EQ(mMain.getNoInstances(), 0u);
    const ox::oxGenericBVH* empty = mMain.getSceneBVH();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getNoNodes(), 1) << "one empty root";
    EXPECT_TRUE(empty->getNode(0).isLeaf());
    EXPECT_EQ(empty->getNode(0).getNoPrimitives(), 0u);
    EXPECT_TRUE(empty->getNode(0).getBBox().isEmpty());
}

// A mesh read without vertex normals is drawn with its face normals.
TEST_F(SwSceneUpdates, MeshesWithoutNormalsAreDrawnWithFaceNormals)
{
    ox::oxGeometry* lit = place(SwV3(0, 0, 0), 1);
    ox::oxAttributes positionsOnly;
    positionsOnly.SetPositionChannels(3);
    // Built by hand because place() would supply a layout with normals. The assertion below makes
    // sure that the builder really left them out; otherwise the flag check would prove nothing.
    ox::oxStandardMesh builder(positionsOnly, false, nullptr);
    ox::oxGeometry* bare = builder.Box(0.5f, 0.5f, 0.5f);
    ASSERT_EQ(bare->getVertexBuffer()->GetAttributes().GetNormalChannels(), 0);
    auto* metadata = new RendererMetaData;
    metadata->setInstanceId(oxDMInstanceId(2));
    bare->setMetadata(metadata);
    bare->editLocalTransform(true).SetTranslate(SwV3(3, 0, 0));
    mRoot->attachChild(bare);
    mRoot->UpdateGS(true);
    show({lit, bare});
    update();
    ASSERT_EQ(ids(mMain), (std::vector<uint32_t>{1, 2}));
    for (const auto& record : mMain.getInstances()) {
        // The material field of a record carries flag bits beside the material index, so each flag
        // is masked out by itself. Instance 1, which has normals, must not have this one.
        const bool faceNormals = (record.material & sr::srSceneHierarchy::kFaceNormalsFlag) != 0;
        EXPECT_EQ(faceNormals, mUpdater.getInstanceId(record.id - 1).id == 2) << "instance " << record.id;
        EXPECT_NE(record.material & sr::srSceneHierarchy::kDrawnFlag, 0u);
    }
}

// Both placements have the same model and the same transform hash, so neither can tell them apart.
// The address of the world transform decides, which is why findInstance takes it as a third
// argument.
TEST_F(SwSceneUpdates, TwoPlacementsAtOneSpotStayTwoInstances)
{
    ox::oxGeometry* a = place(SwV3(1, 2, 3), 1);
    ox::oxGeometry* b = place(SwV3(1, 2, 3), 2, a);
    show({a, b});
    update();
    // Repeating the unchanged frame tests the matching: each placement must find its own record
    // again. If both settled on one, an id would go missing or the build count would rise.
    update();
    update();
    EXPECT_EQ(ids(mMain), (std::vector<uint32_t>{1, 2})) << "neither vanishes from drawing and picking";
    EXPECT_EQ(mUpdater.getNoTopLevelBuilds(), 1u);
    const int model = mUpdater.findSrcModel(a->getVertexBuffer(), a->getIndexBuffer());
    const uint32_t hash = SoftwareHierarchyUpdater::TransformHash(a->getWorldTransform());
    EXPECT_NE(mUpdater.findInstance(model, hash, &a->getWorldTransform()),
              mUpdater.findInstance(model, hash, &b->getWorldTransform()));
}

TEST_F(SwSceneUpdates, GhostsSelectionAndTheGhostSpace)
{
    mMaterials = std::make_unique<kydMaterialManager>(&mApplication, true);
    mApplication.materials = mMaterials.get();
    ox::oxGeometry* plain = place(SwV3(0, 0, 0), 1);
    ox::oxGeometry* ghosted = place(SwV3(2, 0, 0), 2, plain);
    ox::oxGeometry* xray = place(SwV3(4, 0, 0), 3, plain);
    ox::oxGeometry* selected = place(SwV3(6, 0, 0), 4, plain);
    md(ghosted).setGhosted(true);
    md(xray).setXRay(true);
    md(selected).setGhosted(true);
    md(selected).setSelected(true);
    show({plain, ghosted, xray, selected});
    update();
    // Plain goes to the main hierarchy, ghosted and x-rayed to the ghost one. Selection outweighs
    // ghosting, so instance 4 carries both flags and still lands in the main one.
    EXPECT_EQ(ids(mMain), (std::vector<uint32_t>{1, 4})) << "a selected ghost is drawn solid";
    EXPECT_EQ(ids(mGhost), (std::vector<uint32_t>{2, 3}));
    expectTopLevelCovers(mGhost);
    EXPECT_EQ(mGhost.getNoSrcModels(), mMain.getNoSrcModels());
    EXPECT_EQ(mGhost.getNoMaterials(), mMain.getNoMaterials());
    const uint64_t highlight = swPacked(SoftwareHierarchyUpdater::PackMaterial(mMaterials->getHighlightMaterial()));
    for (const auto& record : mMain.getInstances()) {
        // With the index bits masked away only the drawn flag may remain; these boxes have
        // normals, so no face normals flag is expected.
        EXPECT_EQ(record.material & ~sr::srSceneHierarchy::kMaterialIndexMask, sr::srSceneHierarchy::kDrawnFlag);
        const uint64_t packed = swPacked(mMain.getMaterial(record.material & sr::srSceneHierarchy::kMaterialIndexMask));
        const bool isSelected = mUpdater.getInstanceId(record.id - 1).id == 4;
        // Comparing the two booleans checks both directions: the selected instance has the
        // highlight material, and no other instance has it.
        EXPECT_EQ(packed == highlight, isSelected) << "instance " << mUpdater.getInstanceId(record.id - 1).id;
    }

    // Ghost state changes move instances between the hierarchies.
    const uint64_t builds = mUpdater.getNoTopLevelBuilds();
    md(ghosted).setGhosted(false);
    update();
    EXPECT_EQ(ids(mGhost), (std::vector<uint32_t>{3}));
    // Instance 2 leaves the ghost hierarchy and joins the main one, yet the count rises by one
    // only: it counts the update that changed something, not each hierarchy touched.
    EXPECT_EQ(mUpdater.getNoTopLevelBuilds(), builds + 1);

    md(ghosted).setGhosted(true);
    // The visible list still names all four placements, so the space setting does the filtering.
    // It goes by the ghosted flag: 2 and 4 stay, while 3 is only x-rayed and drops out along with
    // 1.
    mApplication.renderer().setVisibleSpace(oxDMRenderer::GhostSpace);
    update();
    EXPECT_EQ(ids(mMain), (std::vector<uint32_t>{2, 4})) << "only ghosted ones, drawn solid";
    EXPECT_TRUE(mGhost.getInstances().empty());
}

TEST_F(SwSceneUpdates, IndexDataFreedAfterPackingKeepsItsInstance)
{
    ox::oxGeometry* a = place(SwV3(0, 0, 0), 1);
    show({a});
    update();
    ox::oxIndexBuffer* indices = a->getIndexBuffer();
    indices->setResourceState(ox::oxDynamicLoadingResource::DRS_UNCONTROLLED);
    (void)ox::oxRendererInterface::DeleteCPUData(indices, true);
    // Confirms that the index data is really gone; if it were still there, the checks after the
    // next update would pass without testing anything.
    ASSERT_FALSE(indices->isCPUResident());
    update();
    EXPECT_EQ(ids(mMain), (std::vector<uint32_t>{1})) << "the packed tables are what is drawn";
    EXPECT_EQ(mUpdater.getNoTopLevelBuilds(), 1u);
    EXPECT_NE(mMain.getSrcModel(0).leafCornerSlots, nullptr);

    // A model first seen without its index data waits for it.
    ox::oxGeometry* b = place(SwV3(5, 0, 0), 2);
    // This placement has buffers of its own and loses its index data before any update has seen
    // it, so there is nothing to pack. The update still reports success, leaves instance 2 out and
    // keeps drawing instance 1.
    b->getIndexBuffer()->setResourceState(ox::oxDynamicLoadingResource::DRS_UNCONTROLLED);
    (void)ox::oxRendererInterface::DeleteCPUData(b->getIndexBuffer(), true);
    show({a, b});
    update();
    EXPECT_EQ(ids(mMain), (std::vector<uint32_t>{1}));
}

} // namespace
} // namespace kyd
