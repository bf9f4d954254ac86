/*
 * Tests how one view's changes to materials are recorded as differences from the collected
 * originals, and how those records are applied when the active view changes. SetUp collects a
 * small scene with view 1 active; the tests then change materials through the manager and read the
 * records from the view's IllustrateData. Lookups through the manager answer for the active view,
 * so the same call can give another result after switchTo. A record exists only while the view
 * differs from the original, so undoing a change has to remove it.
 */
#include "../application/kydTestApplication.h"

#include "kernel/materials/kydMaterialManager.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/testsupport/kydTestDatabase.h"
#include "kernel/testsupport/kydTestKernelLibrary.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

namespace kyd {
namespace {

using test::TestApplication;

// Two calls with the same red give equal but separate objects, which the tests use to tell a
// comparison by content from one by address.
ox::oxMaterialState* viewShading(float red)
{
    auto* state = new ox::oxMaterialState;
    state->setDiffuse(Wm4::ColorRGB(red, 0.5f, 0.5f));
    return state;
}

// Two views (1 active, 2) over four instances: 1 and 2 share one shading,
// 3 and 4 have one each.
class ViewMaterials : public test::KernelLibraryTest {
protected:
    void SetUp() override
    {
        // View 1 is added last and is the active one when the manager is created, so the tests
        // find their first records in it.
        second = &application.addActiveView(2);
        first = &application.addActiveView(1);
        manager = std::make_unique<kydMaterialManager>(&application, true);
        ASSERT_TRUE(manager->initializeMaterialManager());
        scene = new ox::oxNode;
        // Instances 1 and 2 get separate states with equal values, and collecting merges them.
        // That leaves three shadings for four instances.
        const float reds[] = {0.1f, 0.1f, 0.3f, 0.4f};
        for (uint32_t instance = 1; instance <= 4; ++instance) {
            auto* node = new ox::oxNode;
            auto* metadata = new RendererMetaData;
            metadata->setInstanceId(oxDMInstanceId(instance));
            node->setMetadata(metadata);
            ox::oxPointer<ox::oxGeometry> geometry = ox::test::makeBoxGeometry({1, 1, 1});
            geometry->setMaterialState(viewShading(reds[instance - 1]), false);
            node->attachChild(geometry.get());
            scene->attachChild(node);
        }
        ASSERT_TRUE(manager->collectMaterials(nullptr, scene.get()));
    }
    // Members are destroyed in reverse order, which would release the scene before the manager.
    // The reset ends the manager while the scene and the application it points to still exist.
    void TearDown() override { manager.reset(); }

    MaterialId materialOf(uint32_t instance) const
    {
        // The answer depends on the active view, so a test that needs an id after a switch or a
        // deletion has to fetch it beforehand.
        return manager->getViewMaterialIdFromInstance(oxDMInstanceId(instance));
    }
    void switchTo(IllustrateId id)
    {
        // The previous id is read before it is overwritten, and the new one is set before the
        // signal goes out, so a listener that asks the application already sees the new view.
        const IllustrateId previous = application.getActiveIllustrateId();
        application.setActiveIllustrateId(id);
        emit application.activeIllustrateChanged(id, previous);
    }

    // Declared before the manager, which holds its address, and before the two view pointers,
    // which refer to data returned by its addActiveView.
    TestApplication application;
    IllustrateData* first = nullptr;
    IllustrateData* second = nullptr;
    std::unique_ptr<kydMaterialManager> manager;
    ox::oxPointer<ox::oxNode> scene;
};

TEST_F(ViewMaterials, MovingAnInstanceAwayAndBackLeavesNoRecord)
{
    const MaterialId shared = materialOf(1);
    const MaterialId other = materialOf(3);
    ASSERT_NE(shared, other);
    ASSERT_TRUE(manager->_changeViewMaterialOfInstance(oxDMInstanceId(1), other));
    // One move touches two records: the material the instance left and the one it joined. Moving
    // it back cancels both, so the map must end up empty rather than hold two records without
    // content.
    EXPECT_EQ(first->getMaterialDifferences().size(), 2u);
    EXPECT_EQ(first->getMaterialDifferences().at(other).addedInstances, test::instanceIds({1}));
    EXPECT_EQ(manager->getViewDMInstancesFromMaterial(other), test::instanceIds({3, 1}));
    ASSERT_TRUE(manager->_changeViewMaterialOfInstance(oxDMInstanceId(1), shared));
    EXPECT_TRUE(first->getMaterialDifferences().empty());
    EXPECT_EQ(materialOf(1), shared);

    // Refusals are log records, found in the user's log file rather than on
    // a console that a desktop program does not have.
    ox::test::oxTestLogCapture log;
    // Id 99 and instance 1 << 30 lie far outside the four instances and the few materials of this
    // scene. Each refusal has to return false and log one record.
    EXPECT_FALSE(manager->_changeViewMaterialOfInstance(oxDMInstanceId(1), MaterialId(99)));
    EXPECT_FALSE(manager->_changeViewMaterialOfInstance(oxDMInstanceId(1u << 30), shared));
    ASSERT_EQ(log.records().size(), 2u);
    EXPECT_EQ(log.records()[0].type, ox::oxLogType::WARNING);
    EXPECT_EQ(log.count("unknown material"), 1);
    EXPECT_EQ(log.count("unknown instance"), 1);
}

TEST_F(ViewMaterials, ADeletionHoldsInItsViewOnly)
{
    const MaterialId deleted = materialOf(3);
    const MaterialId unused = materialOf(4);
    // Instance 4 moves to the shared material first, so its old material is deleted with no
    // instance left to reassign. Without a record, that deletion would be lost on the way to view
    // 2 and back.
    ASSERT_TRUE(manager->_changeViewMaterialOfInstance(oxDMInstanceId(4), materialOf(1)));
    ASSERT_TRUE(manager->getViewDMInstancesFromMaterial(unused).empty());
    ASSERT_TRUE(manager->_deleteViewMaterial(deleted));
    ASSERT_TRUE(manager->_deleteViewMaterial(unused)) << "no instance moved: recorded all the same";
    EXPECT_EQ(materialOf(3), MaterialId::defaultMaterial);
    EXPECT_EQ(manager->getViewMaterialType(deleted), -2);

    // In view 2 both types read -1, present without a type, instead of the -2 of view 1. Instance
    // 3 also has its own material again there.
    switchTo(2);
    EXPECT_EQ(manager->getViewMaterialType(deleted), -1) << "the other view still has it";
    EXPECT_EQ(manager->getViewMaterialType(unused), -1);
    EXPECT_EQ(materialOf(3), deleted);
    // Returning to view 1 must apply the deletions from its records again, including the one that
    // moved no instance.
    switchTo(1);
    EXPECT_EQ(manager->getViewMaterialType(deleted), -2);
    EXPECT_EQ(manager->getViewMaterialType(unused), -2);
    EXPECT_EQ(materialOf(3), MaterialId::defaultMaterial);

    EXPECT_FALSE(manager->_deleteViewMaterial(MaterialId::defaultMaterial)) << "its instances have nowhere to go";
    EXPECT_EQ(manager->getViewMaterialType(MaterialId::defaultMaterial), -1);
    EXPECT_FALSE(manager->_deleteViewMaterial(deleted)) << "gone already";

    // A material made in the view leaves no record once deleted.
    const MaterialId copy = manager->_getNextMaterialId();
    ASSERT_TRUE(manager->_duplicateViewMaterial(materialOf(1), copy));
    // A material created in the view has no collected original to differ from, so its record is
    // the only trace of it, and deleting it drops the record instead of marking a deletion.
    EXPECT_EQ(first->getMaterialDifferences().count(copy), 1u);
    ASSERT_TRUE(manager->_deleteViewMaterial(copy));
    EXPECT_EQ(first->getMaterialDifferences().count(copy), 0u);
}

TEST_F(ViewMaterials, DuplicatesGetUniqueNamesAndExistingIdsAreRefused)
{
    int made = 0;
    // Counts the signals so that the refused calls below can be shown to announce nothing: the
    // count stays at 1.
    QObject::connect(manager.get(), &kydMaterialManager::materialInstanciated, [&made](MaterialId) { ++made; });
    const MaterialId source = materialOf(1);
    const MaterialId copy = manager->_getNextMaterialId();
    ASSERT_TRUE(manager->_duplicateViewMaterial(source, copy));
    EXPECT_EQ(made, 1);
    EXPECT_NE(manager->getViewMaterialName(copy), manager->getViewMaterialName(source));
    EXPECT_NE(manager->getViewMaterialState(copy), manager->getViewMaterialState(source)) << "a clone";
    EXPECT_EQ(manager->getViewMaterialState(copy)->getMaterialId(), copy.id);
    // The id is taken by now, so a second duplicate under it is refused rather than replacing the
    // first. The next call fails for its unknown source instead.
    EXPECT_FALSE(manager->_duplicateViewMaterial(source, copy));
    EXPECT_FALSE(manager->_duplicateViewMaterial(MaterialId(99), manager->_getNextMaterialId()));
    EXPECT_EQ(made, 1);
}

TEST_F(ViewMaterials, RenamingAndRecolouringAreRecordedAndUndoneToTheOriginal)
{
    const MaterialId id = materialOf(3);
    int renamed = 0;
    QObject::connect(manager.get(), &kydMaterialManager::materialNameChanged,
                     [&renamed](const QString&, MaterialId) { ++renamed; });
    const QString original = manager->getViewMaterialName(id);
    ox::oxPointer<ox::oxMaterialState> red = viewShading(0.9f);
    // Both the shading and the name change here, and one record for the id holds both.
    ASSERT_TRUE(manager->_setViewMaterialForId(id, red.get(), nullptr, "Red", -1));
    EXPECT_EQ(renamed, 1);
    EXPECT_EQ(first->getMaterialDifferences().at(id).name, QStringLiteral("Red"));
    EXPECT_EQ(manager->getViewDiffuseColor(id), Wm4::ColorRGB(0.9f, 0.5f, 0.5f));

    // This state equals the collected one in content but is another object. Together with the
    // original name it must be recognised as an undo: the record goes, and the view uses the
    // collected object again, as the pointer comparison below checks.
    ox::oxPointer<ox::oxMaterialState> back = viewShading(0.3f);
    ASSERT_TRUE(manager->_setViewMaterialForId(id, back.get(), nullptr, original, -1));
    EXPECT_EQ(first->getMaterialDifferences().count(id), 0u) << "nothing left to record";
    ox::oxMaterialState* state = nullptr;
    ox::oxTextureState* texture = nullptr;
    ASSERT_TRUE(manager->getOriginalMaterialsFromId(id, state, texture));
    EXPECT_EQ(manager->getViewMaterialState(id), state) << "the original objects again";
    EXPECT_FALSE(manager->_setViewMaterialForId(id, back.get(), nullptr, original, 4)) << "unregistered type";
}

TEST_F(ViewMaterials, AReloadRekeysRecordsToCollectedIds)
{
    // Records as the views stream gives them: keyed by position, holding
    // states equal to (but not the same objects as) the collected ones.
    IllustrateData::MaterialDifferences& stored = second->editMaterialDifferences();
    // The original has the red of instance 3, so this record belongs to that collected material
    // and must move from key 0 to its id.
    MaterialDifference matching;
    matching.originalMaterial = viewShading(0.3f);
    matching.viewMaterial = viewShading(0.8f);
    matching.name = "Recoloured";
    stored[MaterialId(0)] = matching;
    // No collected shading has red 0.6, so this record finds no partner. It has to be kept under a
    // new id instead of being dropped.
    MaterialDifference unknown;
    unknown.originalMaterial = viewShading(0.6f);
    unknown.viewMaterial = unknown.originalMaterial;
    unknown.name = "Lost";
    stored[MaterialId(1)] = unknown;
    // Without an original this is a material made in the view, and it brings instance 4 along.
    MaterialDifference created;
    created.viewMaterial = viewShading(0.7f);
    created.name = "New";
    created.addedInstances = test::instanceIds({4});
    stored[MaterialId(2)] = created;

    const MaterialId collected = materialOf(3);
    // Read before the switch, because the switch itself gives out new ids. Ids above this value
    // cannot clash with a collected material.
    const MaterialId highest = manager->getMaxMaterialId();
    switchTo(2);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored.begin()->first, collected);
    EXPECT_EQ(stored.at(collected).name, QStringLiteral("Recoloured"));
    EXPECT_EQ(manager->getViewDiffuseColor(collected), Wm4::ColorRGB(0.8f, 0.5f, 0.5f));
    // The map runs in ascending id order, so the two new ids arrive sorted. They were given in the
    // order of the old keys: fresh[0] is "Lost", fresh[1] is "New".
    std::vector<MaterialId> fresh;
    for (const auto& [id, record] : stored)
        if (id != collected)
            fresh.push_back(id);
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_GT(fresh[0].id, highest.id);
    EXPECT_GT(fresh[1].id, highest.id);
    EXPECT_EQ(materialOf(4), fresh[1]) << "the material made in the view took its instance";
    EXPECT_EQ(manager->getViewMaterialName(fresh[1]), QStringLiteral("New"));
}

} // namespace
} // namespace kyd
