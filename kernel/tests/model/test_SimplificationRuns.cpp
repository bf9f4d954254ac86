/*
 * Runs the mesh simplification of oxDMManager from start to outcome: applied, cancelled, and
 * failed while saving. Each test builds a model of three grid instances in level-of-detail form,
 * starts a run by setting ratios, and collects the outcome with updateSimplification(), which is
 * also where the scene is checked from. Afterwards the tests compare scene levels, application
 * events and the result files in the cache folder. The failure case registers a save driver in
 * front of the real one.
 */
#include "kydLodFixture.h"

#include "kernel/analysis/kydSceneGraphAnalyzer.h"

#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/testsupport/oxTestMeshDriver.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

namespace kyd::test {
namespace {

// Put before the real scene-stream driver: fails every save into the folder
// given and hands the others (the simplifier's own work files) to the real one.
class FailingSaveDriver : public ox::test::oxTestMeshDriver {
public:
    // Looks up the real driver while this one is still unregistered. The lookup must come first,
    // or it could find this object and saveMeshes() would call itself.
    explicit FailingSaveDriver(std::string folder)
        : oxTestMeshDriver({}, {"veb"}), mFolder(std::move(folder)),
          mReal(ox::oxIoManager::get().getMeshManager().getFirstSaveDriver("veb", {}))
    {}
    bool saveMeshes(const std::vector<ox::oxPointer<ox::oxObject>>& objects, const std::string& fileName,
                    ox::oxProgressNotifierInterface* notifier, const ox::oxVariantMapImpl& options,
                    bool append) override
    {
        // Matches only files directly in the folder: with "cache" as folder, "cache/work_1.veb"
        // fails while "cache/tmp/a.veb" goes on to the real driver. The folder is expected without
        // a trailing slash, since one is added here.
        if (fileName.rfind(mFolder + "/", 0) == 0 && fileName.find('/', mFolder.size() + 1) == std::string::npos) {
            ++saveCalls;
            return false;
        }
        // Without a real driver the save counts as failed.
        return mReal && mReal->saveMeshes(objects, fileName, notifier, options, append);
    }
    using oxTestMeshDriver::saveMeshes;

private:
    std::string mFolder;
    // Borrowed from the mesh manager and not deleted here.
    ox::oxCoreMeshDriver* mReal;
};

class SimplificationRuns : public KernelLibraryTest {
protected:
    // A grid written to a scene stream and read back, so that its buffers
    // know where their data lies, as the geometries of a loaded model do.
    ox::oxPointer<ox::oxGeometry> streamedGrid(LodEnvironment& env, int n)
    {
        // The size is part of the file name, so grids of different sizes in one environment do not
        // overwrite each other.
        const std::string path = env.folder(QString("grid%1.veb").arg(n)).toStdString();
        ox::oxPointer<ox::oxNode> holder(new ox::oxNode);
        holder->attachChild(makeGrid(n).get());
        ox::oxMeshManager& meshes = ox::oxIoManager::edit().editMeshManager();
        // EXPECT and not ASSERT, because gtest's fatal checks can only be used in functions that
        // return void.
        EXPECT_TRUE(meshes.saveMesh(ox::oxPointer<ox::oxObject>(holder.get()), path, nullptr, {}, false));
        ox::oxPointer<ox::oxObject> loaded;
        EXPECT_TRUE(meshes.loadMesh(loaded, path, nullptr, {}, nullptr, nullptr));
        auto* node = ox::oxStaticCast<ox::oxNode>(loaded.get());
        EXPECT_NE(node, nullptr);
        // Returned as a smart pointer, so the geometry outlives the loaded node that held it. A
        // failed load gives null.
        return node ? ox::oxStaticCast<ox::oxGeometry>(node->getChild(0)) : nullptr;
    }

    // Two instances of a 800-triangle grid and one of a 200-triangle grid,
    // each with a material of its own, in level-of-detail form.
    void buildModel(LodEnvironment& env, int n = 20)
    {
        const oxDMComponentId big = env.addComponent(streamedGrid(env, n).get());
        const oxDMComponentId small = env.addComponent(streamedGrid(env, 10).get());
        // The first two instances share one component, and later checks rely on this order to
        // compare their meshes.
        mInstances = {env.addInstance(big, {}, {0, 0, -5}), env.addInstance(big, {}, {2, 0, -5}),
                      env.addInstance(small, {}, {-2, 0, -5})};
        ASSERT_TRUE(env.makeLODs());
        // The materials go on after makeLODs(), because the full geometry is reached as child 0 of
        // each level-of-detail node. The red parts 0, 0.25 and 0.5 differ, so a mixed-up material
        // would show.
        for (size_t i = 0; i < mInstances.size(); ++i) {
            auto* full = static_cast<ox::oxGeometry*>(lodOf(env, mInstances[i])->getChild(0));
            auto* material = new ox::oxMaterialState;
            material->setDiffuse(Wm4::ColorRGB(float(i) / 4.0f, 0.5f, 0.5f));
            full->setMaterialState(material, false);
        }
        env.update();
        kydSceneGraphAnalyzer::Statistics statistics;
        // Publishes the displayed count by hand: two grids of 2 * n * n triangles plus the small
        // one's 200, so 1800 for n = 20.
        statistics.displayedTriangleCount = uint64_t(2 * 2 * n * n + 200);
        env.renderer().getSceneGraphAnalyzer().publishStatistics(statistics);
    }

    static ox::oxLODNode* lodOf(LodEnvironment& env, oxDMInstanceId id)
    {
        return ox::oxStaticCast<ox::oxLODNode>(env.manager().getInstanceSpatial(id));
    }

    // Setting the ratios starts the run in the background. This waits until it is no longer in
    // progress, then lets updateSimplification() put the result into the scene and report the
    // outcome.
    static SimplificationResult runToEnd(LodEnvironment& env, std::vector<float> ratios)
    {
        env.manager().setSimplificationRatios(ratios);
        QElapsedTimer timer;
        timer.start();
        // Polls every 5 ms and gives up after a minute, so a run that hangs does not keep this
        // loop going forever.
        while (env.manager().isSimplificationInProgress() && timer.elapsed() < 60000)
            QThread::msleep(5);
        return env.manager().updateSimplification();
    }

    bool sceneHasSimplifiedLevels(LodEnvironment& env)
    {
        for (const oxDMInstanceId id : mInstances) {
            ox::oxLODNode* lod = lodOf(env, id);
            // An instance that has lost its level-of-detail node counts as changed too. The second
            // child is tested for null because a child slot can exist and be empty.
            if (!lod || (lod->getNbChildren() > 1 && lod->getChild(1)))
                return true;
        }
        return false;
    }

    static QStringList resultFiles(LodEnvironment& env)
    {
        // Lists only the cache folder itself, not its subfolders.
        return QDir(env.folder("cache")).entryList({"work_*.veb"}, QDir::Files);
    }

    std::vector<oxDMInstanceId> mInstances;
};

TEST_F(SimplificationRuns, EveryInstanceOfASimplifiedComponentGetsALighterLevelWithItsOwnMaterial)
{
    LodEnvironment env;
    ASSERT_TRUE(env.ready);
    buildModel(env);
    // Created after the model is built, so the log holds only the events of the run.
    AppEventLog log(env.application());

    // One ratio per level: the full geometry at 1.0 and a second level aiming at a quarter of the
    // triangles.
    ASSERT_EQ(runToEnd(env, {1.0f, 0.25f}), SIMPLIFICATION_APPLIED);
    int kept = 0, total = 0;
    EXPECT_EQ(log.events, (std::vector<int>{kydAppEventSimplificationStarted, kydAppEventSimplificationApplied}));
    for (const oxDMInstanceId id : mInstances) {
        SCOPED_TRACE("instance " + std::to_string(id.id));
        ox::oxLODNode* lod = lodOf(env, id);
        ASSERT_NE(lod, nullptr);
        ASSERT_EQ(lod->getNbChildren(), 2);
        auto* full = ox::oxStaticCast<ox::oxGeometry>(lod->getChild(0));
        auto* simplified = ox::oxStaticCast<ox::oxGeometry>(lod->getChild(1));
        ASSERT_NE(simplified, nullptr);
        // The target holds for the model: which mesh gives up how much is the simplifier's choice.
        EXPECT_LE(simplified->GetTriangleQuantity(), full->GetTriangleQuantity());
        EXPECT_GT(simplified->GetTriangleQuantity(), 0);
        // Summed over the instances, because a single mesh may keep all its triangles.
        kept += simplified->GetTriangleQuantity();
        total += full->GetTriangleQuantity();
        // Compares pointers: the simplified level must use the very same material object, not an
        // equal copy.
        EXPECT_EQ(simplified->getMaterialState(), full->getMaterialState());
        EXPECT_TRUE(simplified->getLocalTransform() == full->getLocalTransform());
        EXPECT_EQ(simplified->findMetadata(RendererMetaData::MetadataTypeId),
                  full->findMetadata(RendererMetaData::MetadataTypeId));
    }
    // The full levels add up to 1800 triangles, so fewer than 900 must remain. A quarter would be
    // 450, which leaves room for the simplifier to miss its target.
    EXPECT_LT(kept, total / 2);
    // Both instances of a component share one simplified mesh.
    EXPECT_EQ(static_cast<ox::oxGeometry*>(lodOf(env, mInstances[0])->getChild(1))->getVertexBuffer(),
              static_cast<ox::oxGeometry*>(lodOf(env, mInstances[1])->getChild(1))->getVertexBuffer());
    // The result is kept in the cache.
    EXPECT_EQ(resultFiles(env).size(), 1);

    // Restoring puts each instance's full geometry back, named, registered
    // and with its metadata.
    std::vector<ox::oxGeometry*> fullLevels;
    // Read from the level-of-detail nodes before the removal, since the metadata must be found on
    // the plain geometries afterwards.
    std::vector<ox::oxMetadataInterface*> metadata;
    for (const oxDMInstanceId id : mInstances) {
        fullLevels.push_back(static_cast<ox::oxGeometry*>(lodOf(env, id)->getChild(0)));
        metadata.push_back(lodOf(env, id)->findMetadata(RendererMetaData::MetadataTypeId));
    }
    ASSERT_TRUE(env.manager().removeSimplification(env.modelRoot()));
    EXPECT_FALSE(env.manager().hasLOD());
    for (size_t i = 0; i < mInstances.size(); ++i) {
        ox::oxSpatial* spatial = env.manager().getInstanceSpatial(mInstances[i]);
        EXPECT_EQ(spatial, fullLevels[i]);
        EXPECT_EQ(spatial->GetName(), "#kyd::i#" + std::to_string(mInstances[i].id));
        EXPECT_EQ(spatial->getParent(), env.modelRoot());
        EXPECT_EQ(spatial->findMetadata(RendererMetaData::MetadataTypeId), metadata[i]);
        EXPECT_EQ(oxDMManager::getInstanceId(spatial), mInstances[i]);
    }
}

TEST_F(SimplificationRuns, ACancelledRunLeavesTheSceneAsItWas)
{
    LodEnvironment env;
    ASSERT_TRUE(env.ready);
    // With n = 120 each large grid has 28800 triangles instead of 800, which gives the cancel a
    // longer run to interrupt.
    buildModel(env, 120);
    AppEventLog log(env.application());

    std::vector<float> ratios{1.0f, 0.1f};
    env.manager().setSimplificationRatios(ratios);
    env.manager().cancelSimplification();
    // No waiting loop is needed: once the cancel returns, the run is no longer in progress. Its
    // outcome is still collected with updateSimplification().
    EXPECT_FALSE(env.manager().isSimplificationInProgress());
    EXPECT_EQ(env.manager().updateSimplification(), SIMPLIFICATION_CANCELED);
    EXPECT_FALSE(sceneHasSimplifiedLevels(env));
    EXPECT_TRUE(env.manager().getSimplificationRatios().empty());
    EXPECT_TRUE(resultFiles(env).isEmpty());
    // The applied event closes a cancelled run as well, so listeners cannot take it as proof of
    // new levels.
    EXPECT_EQ(log.events, (std::vector<int>{kydAppEventSimplificationStarted, kydAppEventSimplificationApplied}));
}

TEST_F(SimplificationRuns, AResultThatCannotBeWrittenIsReportedAndLeavesNoCacheItem)
{
    LodEnvironment env;
    ASSERT_TRUE(env.ready);
    buildModel(env);
    FailingSaveDriver driver(env.folder("cache").toStdString());
    // Registered after buildModel(), whose grids must be saved by the real driver.
    ox::oxIoManager::edit().editMeshManager().registerDriver(&driver, false);

    const SimplificationResult result = runToEnd(env, {1.0f, 0.25f});
    // Unregistered before the checks and before the local driver goes out of scope, so the mesh
    // manager keeps no pointer to a destroyed object.
    ox::oxIoManager::edit().editMeshManager().unregisterDriver(&driver);
    EXPECT_EQ(result, SIMPLIFICATION_SAVE_FAILED);
    // One attempt and no retry.
    EXPECT_EQ(driver.saveCalls, 1);
    EXPECT_TRUE(resultFiles(env).isEmpty());
    EXPECT_FALSE(sceneHasSimplifiedLevels(env));
    EXPECT_TRUE(env.manager().getSimplificationRatios().empty());
}

} // namespace
} // namespace kyd::test
