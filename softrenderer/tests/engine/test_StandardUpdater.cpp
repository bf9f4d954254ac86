/*
 * Builds small scene graphs, runs a standard hierarchy updater over them and checks the instance,
 * model, material and leaf tables that come out. The fixture holds one root node, one updater and
 * two hierarchies, main and ghost; a test edits the scene, calls update(), then reads the tables
 * and maps instance ids back to geometries. The updater and its tables live through a whole test,
 * so a second update() runs against the results of the first, and several tests check what it
 * keeps, moves or builds again.
 */
#include "softrenderer/engine/oxGenericBVHWrapper.h"
#include "softrenderer/engine/srGhostGeometrySelector.h"
#include "softrenderer/engine/srSceneHierarchy.h"
#include "softrenderer/engine/srStandardSceneHierarchyUpdater.h"
#include "softrenderer/engine/srUpdaterCore.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxLODPolicy.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/oxSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using V3 = Wm4::Vector3<float>;

// The camera is ignored: the level field alone decides, so a test can switch the selected child
// between two updates without moving anything.
class upFixedLevelPolicy : public ox::oxLODPolicy {
public:
    int level = 0;
    ox::oxSpatial* selectItem(ox::oxLODNode* node, const ox::oxCamera*) const override
    {
        // A level past the last child selects nothing: with two children, levels 0 and 1 give a
        // child and level 2 gives null.
        return level < node->getNbChildren() ? node->getChild(level) : nullptr;
    }
};

// Selects by exact name, so a test moves a geometry between the two hierarchies just by renaming
// it.
class upGhostByName : public sr::srGhostGeometrySelector {
public:
    bool isGhost(const ox::oxGeometry* geometry) const override { return geometry->GetName() == "ghost"; }
};

// The scene graph library has to be running while nodes, geometries and the updater exist, so
// SetUp creates them last and TearDown releases them first.
class StandardUpdater : public ::testing::Test {
protected:
    void SetUp() override
    {
        ox::initializeOxSystem(ox::InitType::SystemFull);
        ox::initializeOxSceneGraph();
        root = new ox::oxNode;
        updater = std::make_unique<sr::srStandardSceneHierarchyUpdater>();
        updater->setCurrentScene(root.get());
    }
    void TearDown() override
    {
        // The updater was given the root as a raw pointer, so it goes before the root; both go
        // before the libraries they come from are terminated.
        updater.reset();
        root = nullptr;
        ox::terminateOxSceneGraph();
        ox::terminateOxSystem();
    }

    // The slice count is used for both directions of the sphere. Normals are included because
    // geometry without them gets no instance. Spheres of different slice counts count as different
    // source models.
    static ox::oxGeometry* makeSphere(int slices = 12)
    {
        ox::oxAttributes layout;
        layout.SetPositionChannels(3);
        layout.SetNormalChannels(3);
        ox::oxStandardMesh builder(layout, false, nullptr);
        return builder.Sphere(slices, slices, 1.0f);
    }
    // Another geometry over the same two buffers.
    static ox::oxGeometry* twinOf(const ox::oxGeometry* geometry)
    {
        // Clone() returns the copy through a base interface reference, hence the cast back.
        // Because the buffers are shared, a twin adds an instance but no source model.
        ox::oxRttiInterface* target = nullptr;
        EXPECT_TRUE(geometry->Clone(target));
        return static_cast<ox::oxGeometry*>(target);
    }
    ox::oxGeometry* place(ox::oxGeometry* geometry, const V3& at, ox::oxNode* parent = nullptr)
    {
        // Sets only the local transform; the world transform follows when update() calls
        // UpdateGS(). A null parent means the root. The returned pointer is not owning: the parent
        // node keeps the geometry alive.
        geometry->editLocalTransform(true).SetTranslate(at);
        (parent ? parent : root.get())->attachChild(geometry);
        return geometry;
    }
    // Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, and
    // the calling test runs on. Without withGhost the updater gets a null ghost hierarchy.
    void update(bool withGhost = false)
    {
        // World transforms must be current before the updater reads them, or a moved geometry
        // would still be seen at its old place.
        root->UpdateGS(true);
        ASSERT_TRUE(updater->updateSceneHierarchy(main, withGhost ? &ghost : nullptr, &visible));
    }
    // The world box of the instance hierarchy's root.
    static ox::oxBBox rootBox(const sr::srSceneHierarchy& hierarchy)
    {
        // Node 0 exists even for an empty scene, where it is an empty leaf. The box encloses all
        // instances, so it describes a single one only when the scene holds just that one.
        return hierarchy.getSceneBVH()->getNode(0).getBBox();
    }

    ox::oxPointer<ox::oxNode> root;
    std::unique_ptr<sr::srStandardSceneHierarchyUpdater> updater;
    sr::srSceneHierarchy main;
    sr::srSceneHierarchy ghost;
    // Can hold more entries than the main hierarchy has instances: a geometry whose vertex data is
    // not in memory is still listed here.
    std::vector<ox::oxRenderableSpatial*> visible;
};

} // namespace

TEST_F(StandardUpdater, EmptySceneGivesOneEmptyLeafAndNoObject)
{
    update(true);
    for (const sr::srSceneHierarchy* h : {&main, &ghost}) {
        ASSERT_NE(h->getSceneBVH(), nullptr);
        ASSERT_EQ(h->getSceneBVH()->getNoNodes(), 1);
        EXPECT_TRUE(h->getSceneBVH()->getNode(0).isLeaf());
        EXPECT_EQ(h->getSceneBVH()->getNode(0).getNoPrimitives(), 0u);
        EXPECT_EQ(h->getNoInstances(), 0u);
        EXPECT_EQ(h->getNoSrcModels(), 0u);
    }
    EXPECT_EQ(updater->getObjectFromId(0), nullptr);
    EXPECT_EQ(updater->getObjectFromId(1), nullptr);
}

// Each step changes the scene, then one update; the counts are checked after
// it, and whether the hierarchy over the instances had to be built again.
TEST_F(StandardUpdater, TablesFollowTheSceneAcrossUpdates)
{
    // The steps below build on each other, so their order matters. They start from two geometries
    // over one pair of buffers: two instances, one model.
    ox::oxGeometry* sphere = place(makeSphere(), V3(0, 0, 0));
    ox::oxGeometry* twin = place(twinOf(sphere), V3(3, 0, 0));
    ox::oxGeometry* other = nullptr;
    ox::oxPointer<ox::oxLODNode> lod = new ox::oxLODNode;
    upFixedLevelPolicy policy;
    updater->setLODPolicy(&policy);
    char* heldData = nullptr;

    // One edit and the state expected after the update that follows it. The rebuilt flag says
    // whether the build counter must rise by exactly one or stay as it was.
    struct tStep {
        const char* what;
        std::function<void()> change;
        unsigned instances, models, visibleCount;
        bool rebuilt;
    };
    // Model counts follow use, not history: with three instances over two models, removing the
    // twin leaves 2 and 2, because its buffers still serve the first sphere; removing the other
    // sphere then leaves 1 and 1. A material edit moves no box, so it expects no new build.
    const std::vector<tStep> steps = {
        {"first update", [] {}, 2, 1, 2, true},
        {"nothing changed", [] {}, 2, 1, 2, false},
        {"a moved part", [&] { twin->editLocalTransform(true).SetTranslate(V3(4, 0, 0)); }, 2, 1, 2, true},
        {"a material edit alone", [&] { sphere->setMaterialState(new ox::oxMaterialState, true); }, 2, 1, 2, false},
        {"a new model", [&] { other = place(makeSphere(8), V3(0, 3, 0)); }, 3, 2, 3, true},
        {"a removed part", [&] { root->removeChild(twin); }, 2, 2, 2, true},
        {"the last instance of a model removed", [&] { root->removeChild(other); }, 1, 1, 1, true},
        {"culling mode 1", [&] { sphere->setCullingMode(ox::oxSpatial::CULLING_HIDDEN); }, 0, 0, 0, true},
        {"shown again", [&] { sphere->setCullingMode(ox::oxSpatial::CULLING_BY_BOUND); }, 1, 1, 1, true},
        {"a level-of-detail node, level 0",
         [&] {
             // Both levels are attached, but only the one the policy picks counts: the first
             // sphere plus one level gives 2 instances. Going to level 1 keeps the counts yet
             // swaps the geometry, so a build is expected.
             lod->attachLODChild(0, makeSphere(16));
             lod->attachLODChild(1, makeSphere(6));
             root->attachChild(lod.get());
         },
         2, 2, 2, true},
        {"level 1", [&] { policy.level = 1; }, 2, 2, 2, true},
        {"buffers not in memory",
         [&] {
             // The pointer is kept so that a later step can put the same data back. Meanwhile the
             // sphere stays visible but loses its instance and its model, giving 1, 1 and 2.
             heldData = sphere->getVertexBuffer()->rawData();
             sphere->getVertexBuffer()->setDataByte(nullptr);
         },
         1, 1, 2, true},
        {"in memory again", [&] { sphere->getVertexBuffer()->setDataByte(heldData); }, 2, 2, 2, true},
    };
    // The counter runs over the updater's whole life, so each step compares it with the value read
    // after the step before.
    unsigned builds = updater->getNoInstanceHierarchyBuilds();
    for (const tStep& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        update();
        EXPECT_EQ(main.getNoInstances(), step.instances);
        EXPECT_EQ(main.getNoSrcModels(), step.models);
        EXPECT_EQ(visible.size(), step.visibleCount);
        EXPECT_EQ(updater->getNoInstanceHierarchyBuilds() - builds, step.rebuilt ? 1u : 0u);
        builds = updater->getNoInstanceHierarchyBuilds();
        EXPECT_EQ(main.getSceneBVH()->getNoPrimitives(), std::int32_t(step.instances));
        // Every instance is a geometry of the scene, under its own id.
        std::set<ox::oxObject*> objects;
        for (const sr::srSceneHierarchy::tInstanceData& instance : main.getInstances()) {
            ox::oxObject* object = updater->getObjectFromId(instance.id);
            ASSERT_NE(object, nullptr);
            objects.insert(object);
            // Compares addresses: the instance refers to the geometry's own world transform, not
            // to a copy of it.
            EXPECT_EQ(instance.transformation, &static_cast<ox::oxGeometry*>(object)->getWorldTransform());
            // The drawn flag and the material index share one word, so the index has to be masked
            // out before it is compared with the table size.
            EXPECT_EQ(instance.material & sr::srSceneHierarchy::kDrawnFlag, sr::srSceneHierarchy::kDrawnFlag);
            EXPECT_LT(instance.material & sr::srSceneHierarchy::kMaterialIndexMask, main.getNoMaterials());
        }
        // The set drops duplicates, so equal sizes prove that no two instances led back to the
        // same geometry.
        EXPECT_EQ(objects.size(), step.instances);
    }
    EXPECT_EQ(updater->getObjectFromId(main.getNoInstances() + 1), nullptr);
}

TEST_F(StandardUpdater, GeometryWithoutNormalsOrTrianglesIsNeitherDrawnNorListed)
{
    // Differs from makeSphere() in its layout by the missing normal channels. Unlike a geometry
    // whose vertex data is out of memory, this one is not even listed as visible.
    ox::oxAttributes positionsOnly;
    positionsOnly.SetPositionChannels(3);
    ox::oxStandardMesh builder(positionsOnly, false, nullptr);
    place(builder.Sphere(8, 8, 1.0f), V3(0, 0, 0));
    update();
    EXPECT_EQ(main.getNoInstances(), 0u);
    EXPECT_TRUE(visible.empty());
}

TEST_F(StandardUpdater, MovedInstanceBoxFollowsItsPlacement)
{
    // A sphere of radius 1 at the origin starts at x = -1; moved to x = 10 it spans 9 to 11. A box
    // kept from the first update would still start at -1.
    ox::oxGeometry* sphere = place(makeSphere(), V3(0, 0, 0));
    update();
    EXPECT_NEAR(rootBox(main).getMinPoint().X(), -1.0f, 1e-4f);
    sphere->editLocalTransform(true).SetTranslate(V3(10, 0, 0));
    update();
    EXPECT_NEAR(rootBox(main).getMinPoint().X(), 9.0f, 1e-4f);
    EXPECT_NEAR(rootBox(main).getMaxPoint().X(), 11.0f, 1e-4f);
}

TEST_F(StandardUpdater, TwoGeometriesOfOneModelAtOneSpotAreTwoInstances)
{
    // Both geometries share buffers and placement, so neither the model nor the transform tells
    // them apart, only the object itself. The second round repeats the check against tables that
    // already hold both.
    ox::oxGeometry* first = place(makeSphere(), V3(1, 2, 3));
    ox::oxGeometry* second = place(twinOf(first), V3(1, 2, 3));
    for (int round = 0; round < 2; ++round) {
        update();
        ASSERT_EQ(main.getNoInstances(), 2u);
        // Compared as sets because the order of the two instances is not part of what is tested.
        std::set<ox::oxObject*> objects{updater->getObjectFromId(main.getInstance(0).id),
                                        updater->getObjectFromId(main.getInstance(1).id)};
        EXPECT_EQ(objects, (std::set<ox::oxObject*>{first, second}));
    }
    // Removing one keeps the other.
    root->removeChild(first);
    update();
    ASSERT_EQ(main.getNoInstances(), 1u);
    EXPECT_EQ(updater->getObjectFromId(main.getInstance(0).id), second);
}

TEST_F(StandardUpdater, PlacementWithTheSameHashIsAMoveNotTheOldInstance)
{
    // Two translations whose placement hashes collide, found by a search.
    std::unordered_map<std::uint32_t, V3> seen;
    V3 from, to;
    bool found = false;
    // Walks a grid of up to 1024 by 2048 points: i = 1500 gives x = 476, y = 1. The search stops
    // at the first collision.
    for (int i = 0; i < (1 << 21) && !found; ++i) {
        const V3 at(float(i % 1024), float(i / 1024), 0.5f);
        ox::oxGenericTransformation<float> placement;
        placement.SetTranslate(at);
        // On a duplicate hash emplace() inserts nothing and returns the entry already there, so
        // the iterator yields the earlier of the two colliding positions.
        const auto [it, added] = seen.emplace(sr::srTransformationHash(placement), at);
        if (!added) {
            from = it->second;
            to = at;
            found = true;
        }
    }
    ASSERT_TRUE(found);
    ox::oxGeometry* sphere = place(makeSphere(), from);
    update();
    ASSERT_EQ(main.getNoInstances(), 1u);
    // The tolerance is wider than in the other box tests because y can reach 2047, where
    // neighbouring floats lie about 0.00012 apart.
    EXPECT_NEAR(rootBox(main).getMinPoint().X(), from.X() - 1.0f, 1e-3f);
    const unsigned builds = updater->getNoInstanceHierarchyBuilds();
    sphere->editLocalTransform(true).SetTranslate(to);
    update();
    ASSERT_EQ(main.getNoInstances(), 1u);
    // Both placements have the same hash, so a check by hash alone would see an unchanged scene
    // and leave the box at the old position.
    EXPECT_EQ(updater->getNoInstanceHierarchyBuilds(), builds + 1) << "the box over the instance is built again";
    EXPECT_NEAR(rootBox(main).getMinPoint().X(), to.X() - 1.0f, 1e-3f);
    EXPECT_NEAR(rootBox(main).getMinPoint().Y(), to.Y() - 1.0f, 1e-3f);

    // Another geometry of the model at the colliding placement is its own instance.
    place(twinOf(sphere), from);
    update();
    EXPECT_EQ(main.getNoInstances(), 2u);
}

TEST_F(StandardUpdater, RemovedGeometryStaysReadableUntilTheNextUpdateAndANewModelGetsItsOwnTables)
{
    ox::oxPointer<ox::oxGeometry> sphere = place(makeSphere(12), V3(0, 0, 0));
    ox::oxVertexBuffer* vertices = sphere->getVertexBuffer();
    update();
    // Read while the geometry is still alive; a count of at least 2 means something besides a
    // single owner holds the buffer.
    const int held = vertices->GetReferences();
    root->removeChild(sphere.get());
    // Drops the test's own reference after the scene's, so the read through the instance below
    // depends on the updater's side keeping the geometry until the next update.
    sphere = nullptr;
    // The frame drawn from the last update still reads this placement.
    ASSERT_EQ(main.getNoInstances(), 1u);
    EXPECT_NEAR(main.getInstance(0).transformation->GetTranslate().X(), 0.0f, 0.0f);
    EXPECT_GE(held, 2);

    // The new sphere has another triangle count than the removed one, so tables left over from the
    // old model would show in the comparison below.
    ox::oxGeometry* coarse = place(makeSphere(5), V3(0, 0, 0));
    update();
    ASSERT_EQ(main.getNoSrcModels(), 1u);
    EXPECT_EQ(main.getSrcModel(0).vertexBuffer, coarse->getVertexBuffer());
    EXPECT_EQ(main.getSrcModel(0).bvh->getNoPrimitives(), coarse->getIndexBuffer()->GetIndexQuantity() / 3);
}

TEST_F(StandardUpdater, LeafTablesUnpackToTheOriginalTriangles)
{
    ox::oxGeometry* sphere = place(makeSphere(24), V3(0, 0, 0));
    update();
    ASSERT_EQ(main.getNoSrcModels(), 1u);
    // The tables are read in two hops: three corner slots per primitive position, then a vertex
    // index per slot. For position 5, corner 2, entry 17 of leafCornerSlots gives the slot, and
    // leafVertices at that slot gives the vertex index.
    const sr::srSceneHierarchy::tSrcModelData& model = main.getSrcModel(0);
    const int* indices = sphere->getIndexBuffer()->getData();
    const unsigned triangles = unsigned(sphere->getIndexBuffer()->GetIndexQuantity() / 3);
    ASSERT_EQ(unsigned(model.bvh->getNoPrimitives()), triangles);
    ASSERT_NE(model.leafCornerSlots, nullptr);
    ASSERT_NE(model.leafVertices, nullptr);
    unsigned leaves = 0;
    std::vector<int> triangleSeen(triangles, 0);
    for (std::int32_t n = 0; n < model.bvh->getNoNodes(); ++n) {
        const ox::oxGNode& node = model.bvh->getNode(unsigned(n));
        if (!node.isLeaf() || node.getNoPrimitives() == 0)
            continue;
        ++leaves;
        EXPECT_LE(node.getNoPrimitives(), 16u);
        const unsigned first = node.getPrimStartIdx(), last = first + node.getNoPrimitives();
        // The first corner of a leaf is expected to hold its lowest slot, which makes it the base
        // for the range checks.
        const unsigned lo = model.leafCornerSlots[first * 3];
        std::set<unsigned> distinct;
        for (unsigned p = first; p < last; ++p) {
            // Positions follow the order of the leaves, while the index buffer keeps its own
            // order; getPrimitive() leads from one to the other.
            const unsigned triangle = model.bvh->getPrimitive(p);
            ++triangleSeen[triangle];
            for (unsigned c = 0; c < 3; ++c) {
                const unsigned slot = model.leafCornerSlots[p * 3 + c];
                EXPECT_GE(slot, lo);
                EXPECT_EQ(int(model.leafVertices[slot]), indices[triangle * 3 + c]);
                distinct.insert(model.leafVertices[slot]);
            }
        }
        // A vertex shared inside a leaf is listed once: the leaf's slots
        // are exactly its distinct vertices.
        EXPECT_EQ(model.leafCornerSlots[last * 3] - lo, distinct.size());
    }
    EXPECT_GT(leaves, 1u);
    // Counts the triangles seen exactly once, so both a missing and a repeated triangle make the
    // total fall short.
    EXPECT_EQ(std::count(triangleSeen.begin(), triangleSeen.end(), 1), std::ptrdiff_t(triangles));
}

TEST_F(StandardUpdater, GhostsAndMaterialsSplitAcrossBothHierarchies)
{
    upGhostByName selector;
    updater->setGhostGeometrySelector(&selector);
    ox::oxGeometry* a = place(makeSphere(), V3(0, 0, 0));
    // The twin is cloned before the red material is set, so it stays without one and provides the
    // plain case.
    ox::oxGeometry* b = place(twinOf(a), V3(3, 0, 0));
    ox::oxGeometry* c = place(makeSphere(8), V3(0, 3, 0));
    ox::oxPointer<ox::oxMaterialState> red = new ox::oxMaterialState;
    red->setDiffuse(Wm4::ColorRGB(1, 0, 0));
    a->setMaterialState(red.get(), true);
    c->setMaterialState(red.get(), true);
    b->SetName("ghost");
    update(true);
    EXPECT_EQ(main.getNoInstances(), 2u);
    ASSERT_EQ(ghost.getNoInstances(), 1u);
    EXPECT_EQ(updater->getObjectFromId(ghost.getInstance(0).id), b);
    // The ghost hierarchy holds one instance, yet reports as many models and materials as the main
    // one: the counts cover both hierarchies together.
    EXPECT_EQ(ghost.getNoSrcModels(), main.getNoSrcModels());
    ASSERT_EQ(main.getNoMaterials(), 2u) << "red and none";
    EXPECT_EQ(ghost.getNoMaterials(), 2u);
    // The two red instances share one record; the plain one is grey.
    const unsigned mask = sr::srSceneHierarchy::kMaterialIndexMask;
    EXPECT_EQ(main.getInstance(0).material & mask, main.getInstance(1).material & mask);
    const unsigned grey = ghost.getInstance(0).material & mask;
    EXPECT_EQ(main.getMaterial(grey).word0, 0x80808080u);
    EXPECT_EQ(main.getMaterial(grey).word1, 0x64000000u);
    EXPECT_EQ(ghost.getSceneBVH()->getNoPrimitives(), 1);

    // A ghost flag turned off moves the instance back to the main hierarchy.
    b->SetName("");
    // With no ghost left, the ghost hierarchy still has a scene BVH to query, now with zero
    // primitives.
    update(true);
    EXPECT_EQ(main.getNoInstances(), 3u);
    EXPECT_EQ(ghost.getNoInstances(), 0u);
    EXPECT_EQ(ghost.getSceneBVH()->getNoPrimitives(), 0);
}

// Needs no fixture, so the wrapper is created without the libraries being initialized here. A name
// can be set without error but is not kept, and the single reference is the local pointer's.
TEST(GenericBVHWrapper, IsASharedObjectWithoutNameOrControllers)
{
    ox::oxPointer<ox::oxGenericBVHWrapper> wrapper = new ox::oxGenericBVHWrapper;
    EXPECT_STREQ(wrapper->GetType().GetName(), ".oxGenericBVHWrapper");
    EXPECT_TRUE(wrapper->IsDerived(ox::oxObject::TYPE));
    wrapper->SetName("ignored");
    EXPECT_EQ(wrapper->GetName(), "");
    EXPECT_EQ(wrapper->GetControllerQuantity(), 0);
    EXPECT_EQ(wrapper->GetReferences(), 1);
}
