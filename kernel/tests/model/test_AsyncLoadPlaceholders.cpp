/*
 * Loads scenes in which some nodes stand for something else, such as a shared sub-scene, another
 * file or a choice of detail levels, and checks the instances and components they turn into. Most
 * scenes are built by hand and returned by a test driver. The manager works on those same nodes,
 * so a pointer kept from before the load leads to the id afterwards. External references take two
 * rounds: the first load leaves tasks, and loading a task's file into the task's component puts
 * the tree in place. The last test goes through a stream on disk and has to find its nodes from
 * the model root.
 */
#include "kydLoadFixture.h"

#include "kernel/database/kydInstance.h"

#include "scenegraph/animation/oxAutoRotationSystemMD.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxFileStreamMeshDriver.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"

#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxXRefNode.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include <algorithm>
#include <string>

namespace kyd::test {
namespace {

ox::oxPointer<ox::oxNode> group(const std::string& name)
{
    ox::oxPointer<ox::oxNode> node = new ox::oxNode;
    node->SetName(name);
    return node;
}

// Loads as two instances, the group and the box below it, which is why the tests expect one child
// under a part.
ox::oxPointer<ox::oxNode> part(const std::string& name)
{
    ox::oxPointer<ox::oxNode> node = group(name);
    node->attachChild(ox::test::makeBoxGeometry({1, 1, 1}).get());
    return node;
}

// The shared sub-scene is only referred to, not attached, so it can hang elsewhere in the graph or
// nowhere. The new node has no owner yet, so the caller must attach it at once.
kydInstance* placeholder(ox::oxSpatial* shared, const Wm4::Vector3<float>& translation)
{
    auto* instance = new kydInstance;
    instance->setInstance(shared);
    instance->editLocalTransform(true).SetTranslate(translation);
    return instance;
}

// Looks at direct children only. Null means that the spatial is not a node or has no geometry
// right below it, not that its whole subtree has none.
const ox::oxGeometry* geometryChild(const ox::oxSpatial* spatial)
{
    if (const auto* node = ox::oxStaticCast<const ox::oxNode>(spatial))
        for (int i = 0; i < node->getNbChildren(); ++i)
            if (const auto* geometry = ox::oxStaticCast<const ox::oxGeometry>(node->getChild(i)))
                return geometry;
    return nullptr;
}

// An assembly format whose files refer to "wheel.fkref", a file of the
// second format, with both drivers registered for the environment's life.
struct ReferenceEnvironment : LoadEnvironment {
    // The order of the members matters: the base is ready before makeSource is called, and the
    // registrations below end before the drivers they refer to.
    ox::test::oxTestMeshDriver assembly{{"fk"}}, referenced{{"fkref"}};
    ScopedDriver assemblyRegistration{assembly}, referencedRegistration{referenced};
    const QString referencedFile = makeSource("wheel.fkref");
};

class AsyncLoadPlaceholders : public KernelLibraryTest {
protected:
    // The id is read from the node itself, so this works for a node that the test created and the
    // load then took over.
    oxDMInstanceId idOf(const ox::oxSpatial* node) const { return oxDMManager::getInstanceId(node); }
    // Takes the ids of the direct children by value, so the list can be kept while the database
    // changes.
    std::vector<oxDMInstanceId> children(LoadEnvironment& env, const ox::oxSpatial* node)
    {
        return env.database().getChildInstanceIds(idOf(node));
    }
};

TEST_F(AsyncLoadPlaceholders, SharedSubScenesArePlacedOncePerPlacement)
{
    LoadEnvironment env;
    ASSERT_TRUE(env.ready);
    ox::test::oxTestMeshDriver driver({"fk"});
    ScopedDriver registration(driver);
    // P holds T, S and a second placement of S; S holds a part and a
    // placement of T, which must be in S before S is copied.
    ox::oxPointer<ox::oxNode> p = group("P"), t = part("T"), s = group("S");
    s->attachChild(ox::test::makeBoxGeometry({1, 1, 1}).get());
    // T is a direct child of P, and S merely refers to it. The walk takes the last child first, so
    // S is met before T itself.
    s->attachChild(placeholder(t.get(), {0, 3, 0}));
    p->attachChild(t.get());
    p->attachChild(s.get());
    p->attachChild(placeholder(s.get(), {5, 0, 0}));
    driver.objectsToReturn = {ox::oxPointer<ox::oxObject>(p.get())};

    ASSERT_EQ(env.load(env.makeSource("placements.fk")), oxDMManager::OX_LOAD_OK);

    // The original nodes supply the component ids, which are then used to tell placements of S and
    // of T from other instances.
    const oxDMComponentId componentT = env.database().getComponentId(idOf(t.get()));
    const oxDMComponentId componentS = env.database().getComponentId(idOf(s.get()));
    const std::vector<oxDMInstanceId> underP = children(env, p.get());
    // T, S and the second placement of S.
    ASSERT_EQ(underP.size(), 3u);
    std::vector<oxDMInstanceId> placementsOfS;
    for (oxDMInstanceId id : underP)
        if (env.database().getComponentId(id) == componentS)
            placementsOfS.push_back(id);
    ASSERT_EQ(placementsOfS.size(), 2u);
    for (oxDMInstanceId placed : placementsOfS) {
        SCOPED_TRACE("instance " + std::to_string(placed.id));
        const std::vector<oxDMInstanceId>& inside = env.database().getChildInstanceIds(placed);
        // The box of S and its placement of T. A copy of S made too early would have the box
        // alone.
        ASSERT_EQ(inside.size(), 2u);
        int placementsOfT = 0;
        for (oxDMInstanceId id : inside)
            placementsOfT += env.database().getComponentId(id) == componentT ? 1 : 0;
        EXPECT_EQ(placementsOfT, 1);
    }
    // The copy of S is its own node, named after its own instance.
    ox::oxSpatial* first = env.manager().getInstanceSpatial(placementsOfS[0]);
    // Fetched by id, because the second placement was a placeholder in the source and the test has
    // no pointer to the node that replaced it.
    ox::oxSpatial* second = env.manager().getInstanceSpatial(placementsOfS[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first->GetName(), second->GetName());
    // Its box draws from the same buffers and shares the auto-rotation data
    // computed from them, rather than holding a copy per placement.
    const ox::oxGeometry* boxOfFirst = geometryChild(first);
    const ox::oxGeometry* boxOfSecond = geometryChild(second);
    ASSERT_TRUE(boxOfFirst && boxOfSecond && boxOfFirst != boxOfSecond);
    EXPECT_EQ(boxOfFirst->getVertexBuffer(), boxOfSecond->getVertexBuffer());
    const ox::oxMetadataInterface* rotation = boxOfFirst->findMetadata(ox::oxAutoRotationSystemMD::MetadataTypeId);
    // Two missing entries would compare equal below, so the first one has to be shown to exist.
    EXPECT_NE(rotation, nullptr);
    EXPECT_EQ(rotation, boxOfSecond->findMetadata(ox::oxAutoRotationSystemMD::MetadataTypeId));
    // So do the copies of S itself, made after T was placed into it.
    const ox::oxMetadataInterface* sums = first->findMetadata(ox::oxAutoRotationSystemMD::MetadataTypeId);
    EXPECT_NE(sums, nullptr);
    EXPECT_EQ(sums, second->findMetadata(ox::oxAutoRotationSystemMD::MetadataTypeId));
    // No placeholder is left in the scene.
    std::vector<kydInstance*> left;
    // Walks the whole model and collects what is still of the placeholder type. One left over
    // would refer to a sub-scene without being an instance of it.
    ox::oxMeshUtils::GetNodeFunctor<kydInstance> collect(left, true, true);
    ox::oxSceneGraphVisitor(collect).apply(env.modelRoot());
    EXPECT_TRUE(left.empty());
}

TEST_F(AsyncLoadPlaceholders, APlacementIntoItsOwnInstanceIsRefused)
{
    LoadEnvironment env;
    ASSERT_TRUE(env.ready);
    ox::test::oxTestMeshDriver driver({"fk"});
    ScopedDriver registration(driver);
    ox::oxPointer<ox::oxNode> a = group("A"), k = part("K");
    a->attachChild(k.get());
    driver.objectsToReturn = {ox::oxPointer<ox::oxObject>(a.get())};
    const QString file = env.makeSource("a.fk");
    ASSERT_EQ(env.load(file), oxDMManager::OX_LOAD_OK);
    // Taken between the two loads, so that a refused load can be shown to have added nothing.
    const uint32_t instances = env.database().getNbInstances();

    // A again, into K's component: A would contain itself.
    const oxDMComponentId componentK = env.database().getComponentId(idOf(k.get()));
    // The file is unchanged, so its component is already known. K lies inside A, and placing A in
    // K's component would nest A in itself without end.
    EXPECT_EQ(env.load(file, componentK), oxDMManager::OX_LOAD_FAILED);
    EXPECT_EQ(env.database().getNbInstances(), instances);
    EXPECT_EQ(env.modelRoot()->getNbChildren(), 1);
    // K still has just its box: the refusal must come before anything is attached.
    EXPECT_EQ(children(env, k.get()).size(), 1u);
}

TEST_F(AsyncLoadPlaceholders, ALevelOfDetailNodeIsOneInstance)
{
    LoadEnvironment env;
    ASSERT_TRUE(env.ready);
    ox::test::oxTestMeshDriver driver({"fk"});
    ScopedDriver registration(driver);
    ox::oxPointer<ox::oxNode> root = group("R");
    ox::oxPointer<ox::oxLODNode> lod = new ox::oxLODNode;
    // The levels are boxes of different widths, 1, 2 and 3, all belonging to the same LOD node.
    for (int level = 0; level < 3; ++level)
        lod->attachLODChild(level, ox::test::makeBoxGeometry({1.0f + level, 1, 1}).get());
    root->attachChild(lod.get());
    driver.objectsToReturn = {ox::oxPointer<ox::oxObject>(root.get())};

    // After this load the instance count is 3 although two nodes became instances: R takes id 1,
    // the LOD node id 2, and id 0 is counted too.
    ASSERT_EQ(env.load(env.makeSource("lod.fk")), oxDMManager::OX_LOAD_OK);

    // Ids 1 and 2 only: the levels are not instances.
    EXPECT_EQ(env.database().getNbInstances(), 3u);
    const oxDMInstanceId lodId = idOf(lod.get());
    // Id 0 would mean that the node was not made an instance, and the checks on its children would
    // then say nothing.
    ASSERT_NE(lodId, oxDMInstanceId());
    EXPECT_TRUE(env.database().getChildInstanceIds(lodId).empty());
    ASSERT_EQ(lod->getNbChildren(), 3);
    // A level has no id of its own. It carries the name of the LOD node, so the name of whichever
    // level is drawn leads to the same instance.
    for (int level = 0; level < 3; ++level)
        EXPECT_EQ(lod->getChild(level)->GetName(), lod->GetName()) << "level " << level;
}

TEST_F(AsyncLoadPlaceholders, AnExternalReferenceBecomesALoadTaskAndItsFileTakesItsPlace)
{
    ReferenceEnvironment env;
    ASSERT_TRUE(env.ready);
    ox::oxPointer<ox::oxNode> root = group("Car");
    ox::oxPointer<ox::oxXRefNode> reference = new ox::oxXRefNode;
    // The path is all that the first load learns of the other file: it is not read until its task
    // is loaded.
    reference->setUtf8FilePath(env.referencedFile.toStdString());
    reference->editLocalTransform(true).SetTranslate({1, 2, 3});
    root->attachChild(reference.get());
    env.assembly.objectsToReturn = {ox::oxPointer<ox::oxObject>(root.get())};
    const QString file = env.makeSource("car.fk");
    ASSERT_EQ(env.load(file), oxDMManager::OX_LOAD_OK);

    std::vector<oxDMManager::LoadTask> tasks;
    env.manager().getLoadTasks(tasks);
    // One reference gives one task. It names the file to read, the files that led to it and the
    // component it belongs in.
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].fileName, env.referencedFile);
    EXPECT_EQ(tasks[0].files, std::list<QString>{file});
    // Read while the reference is still in the tree, since the second load takes the node out and
    // passes its id on.
    const oxDMInstanceId referenceId = idOf(reference.get());
    EXPECT_EQ(tasks[0].componentId, env.database().getComponentId(referenceId));
    // Fetching the tasks also removes them from the manager, so the caller must keep the first
    // list or the references stay unloaded.
    std::vector<oxDMManager::LoadTask> again;
    env.manager().getLoadTasks(again);
    EXPECT_TRUE(again.empty());

    ox::oxPointer<ox::oxNode> wheel = part("Wheel");
    // The file's root has its own offset, which adds to that of the reference: (10, 0, 0) and (1,
    // 2, 3) make (11, 2, 3).
    wheel->editLocalTransform(true).SetTranslate({10, 0, 0});
    env.referenced.objectsToReturn = {ox::oxPointer<ox::oxObject>(wheel.get())};
    // Passing the reference's component is what makes the tree replace the reference. With the
    // default component the file would go below the model root.
    ASSERT_EQ(env.load(tasks[0].fileName, tasks[0].componentId), oxDMManager::OX_LOAD_OK);

    // The loaded tree stands where the reference stood, as the same instance.
    EXPECT_EQ(env.manager().getInstanceSpatial(referenceId), wheel.get());
    EXPECT_EQ(wheel->GetName(), "#kyd::i#" + std::to_string(referenceId.id));
    EXPECT_EQ(wheel->getParent(), root.get());
    // The reference is out of the scene, and only the test's own pointer still keeps it alive
    // here.
    EXPECT_EQ(reference->getParent(), nullptr);
    const Wm4::Vector3<float> translation = wheel->getLocalTransform().GetTranslate();
    EXPECT_FLOAT_EQ(translation.X(), 11.0f);
    EXPECT_FLOAT_EQ(translation.Y(), 2.0f);
    EXPECT_FLOAT_EQ(translation.Z(), 3.0f);
    EXPECT_EQ(env.database().getChildInstanceIds(referenceId).size(), 1u);
}

// A file referenced twice (two Inline nodes naming it, two placements of
// one CAD part) is read once: the second reference takes a copy of the tree
// the first one took, as an instance of the same component.
TEST_F(AsyncLoadPlaceholders, EveryReferenceToOneFileTakesItsTreeReadOnce)
{
    ReferenceEnvironment env;
    ASSERT_TRUE(env.ready);
    ox::oxPointer<ox::oxNode> root = group("Car");
    std::vector<ox::oxPointer<ox::oxXRefNode>> references;
    for (int i = 0; i < 3; ++i) {
        references.push_back(new ox::oxXRefNode);
        references.back()->setUtf8FilePath(env.referencedFile.toStdString());
        // The references stand at x = 0, 5 and 10, so each placement can be recognised after the
        // loads.
        references.back()->editLocalTransform(true).SetTranslate({float(i) * 5.0f, 0, 0});
        root->attachChild(references.back().get());
    }
    env.assembly.objectsToReturn = {ox::oxPointer<ox::oxObject>(root.get())};
    ASSERT_EQ(env.load(env.makeSource("car.fk")), oxDMManager::OX_LOAD_OK);
    // The ids are collected before the tasks are loaded, because the reference nodes are replaced
    // one after another.
    std::vector<oxDMInstanceId> placed;
    for (const auto& reference : references)
        placed.push_back(idOf(reference.get()));
    std::vector<oxDMManager::LoadTask> tasks;
    env.manager().getLoadTasks(tasks);
    // Tasks are not merged by file name: each reference has its own place to fill, so each needs
    // its own load call.
    ASSERT_EQ(tasks.size(), 3u);

    // Set once for all three tasks. Only the first is expected to reach the driver, and the other
    // two take the tree already loaded.
    env.referenced.objectsToReturn = {ox::oxPointer<ox::oxObject>(part("Wheel").get())};
    for (const oxDMManager::LoadTask& task : tasks) {
        std::vector<QString> messages;
        EXPECT_EQ(env.load(task.fileName, task.componentId, &messages), oxDMManager::OX_LOAD_OK)
            << (messages.empty() ? std::string() : messages[0].toStdString());
    }
    // The load count tells reading once apart from reading three equal trees, which the scene
    // alone would not show so directly.
    EXPECT_EQ(env.referenced.loadCalls, 1);
    // Looked up after the loads, when all three instances have to belong to the component of the
    // tree that was read.
    const oxDMComponentId wheel = env.database().getComponentId(placed[0]);
    for (size_t i = 0; i < placed.size(); ++i) {
        SCOPED_TRACE("reference " + std::to_string(i));
        EXPECT_EQ(env.database().getComponentId(placed[i]), wheel);
        const ox::oxSpatial* spatial = env.manager().getInstanceSpatial(placed[i]);
        ASSERT_NE(spatial, nullptr);
        EXPECT_EQ(spatial->getParent(), root.get());
        // A copy must bring its box along and not be an empty group at the right place.
        EXPECT_NE(geometryChild(spatial), nullptr);
        EXPECT_FLOAT_EQ(spatial->getLocalTransform().GetTranslate().X(), float(i) * 5.0f);
    }
    // Exactly the three references: reading the tree leaves no extra instance of it behind.
    EXPECT_EQ(env.database().getComponentInstanceCount(wheel), 3u);
}

TEST_F(AsyncLoadPlaceholders, SubScenesReachedOnlyThroughPlaceholdersOfAStreamAreInstanced)
{
    LoadEnvironment env;
    ASSERT_TRUE(env.ready);
    // R places S twice and holds no S itself; S places T, which is nowhere
    // else either. Only the placeholders keep S and T in the stream.
    const QString file = env.source("orphans.veb");
    {
        // These pointers end with the block, so the load that follows gets nothing but what the
        // stream kept.
        ox::oxPointer<ox::oxNode> r = group("R"), s = group("S"), t = part("T");
        s->attachChild(ox::test::makeBoxGeometry({1, 1, 1}).get());
        s->attachChild(placeholder(t.get(), {0, 3, 0}));
        // S is attached nowhere, so the first placeholder met has to supply the original as well
        // as a placement for it.
        r->attachChild(placeholder(s.get(), {5, 0, 0}));
        r->attachChild(placeholder(s.get(), {-5, 0, 0}));
        // No source file has been written yet, so the folder for the stream may still have to be
        // created.
        ASSERT_TRUE(QDir().mkpath(env.source("")));
        ox::oxFileStreamMeshDriver driver;
        ASSERT_TRUE(driver.saveMeshes({ox::oxPointer<ox::oxObject>(r.get())}, file.toStdString(), nullptr,
                                      ox::oxVariantMapImpl(), false));
    }

    ASSERT_EQ(env.load(file), oxDMManager::OX_LOAD_OK);

    ASSERT_EQ(env.modelRoot()->getNbChildren(), 1);
    // The nodes come from the stream and the test holds no pointers to them, so the search starts
    // at the model root's only child.
    const std::vector<oxDMInstanceId> underR = children(env, env.modelRoot()->getChild(0));
    ASSERT_EQ(underR.size(), 2u);
    const oxDMComponentId componentS = env.database().getComponentId(underR[0]);
    EXPECT_EQ(env.database().getComponentId(underR[1]), componentS);
    std::vector<oxDMComponentId> componentsOfT;
    for (oxDMInstanceId placed : underR) {
        SCOPED_TRACE("instance " + std::to_string(placed.id));
        const std::vector<oxDMInstanceId>& inside = env.database().getChildInstanceIds(placed);
        ASSERT_EQ(inside.size(), 2u);
        // A box has no children and T has one, its own box, so having children is what identifies
        // T here.
        for (oxDMInstanceId id : inside)
            if (!env.database().getChildInstanceIds(id).empty()) {
                componentsOfT.push_back(env.database().getComponentId(id));
                EXPECT_EQ(env.database().getChildInstanceIds(id).size(), 1u);
                ASSERT_NE(env.manager().getInstanceSpatial(id), nullptr);
                // The offset inside S must survive in both placements, the copied one included.
                EXPECT_EQ(env.manager().getInstanceSpatial(id)->getLocalTransform().GetTranslate().Y(), 3.0f);
            }
    }
    // One T in each S, both of one component: T was instanced again and not built twice.
    ASSERT_EQ(componentsOfT.size(), 2u);
    EXPECT_EQ(componentsOfT[0], componentsOfT[1]);
    EXPECT_NE(componentsOfT[0], componentS);
    // Each placement where its placeholder put it, the first one too.
    std::vector<float> offsets;
    for (oxDMInstanceId placed : underR) {
        const ox::oxSpatial* node = env.manager().getInstanceSpatial(placed);
        ASSERT_NE(node, nullptr);
        offsets.push_back(node->getLocalTransform().GetTranslate().X());
    }
    // Sorted because the database may list the two placements in either order.
    std::sort(offsets.begin(), offsets.end());
    EXPECT_EQ(offsets, (std::vector<float>{-5.0f, 5.0f}));
    // R, two of S, each with its box, T, and T's box.
    EXPECT_EQ(env.database().getNbInstances(), 1u + 1u + 2u * 4u);
}

} // namespace
} // namespace kyd::test
