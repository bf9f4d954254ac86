/*
 * Checks material edits, removals and their undo steps through the viewer's action calls, on a
 * small model built afresh for each test. The set-up pairs three database leaves with three scene
 * nodes and collects a material id for each leaf. The tests then act through the viewer and
 * compare what the material manager reports with the labels, count and index of the undo stack.
 * The ids stored at set-up are the reference that undo has to bring back.
 */
#include "kydViewerTestApp.h"

#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/testsupport/kydTestDatabase.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

namespace kyd::test {
namespace {

// An assembly (group over three leaves) whose leaves each carry a shading of
// their own, in an active view.
class ShellMaterials : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        oxDMDatabase& database = viewer.getDMManager()->editDatabase();
        group = addInstance(database, oxDMInstanceId::null, "group");
        scene = new ox::oxNode;
        // Red is the only channel that differs: the leaves get (0.1, 0.5, 0.5), (0.2, 0.5, 0.5)
        // and (0.3, 0.5, 0.5). The asserts at the end of the set-up require this to be enough for
        // neighbouring leaves to get different ids.
        const float reds[] = {0.1f, 0.2f, 0.3f};
        for (int i = 0; i < 3; ++i) {
            leaves[i] = addInstance(database, group, "leaf");
            auto* node = new ox::oxNode;
            auto* metadata = new RendererMetaData;
            // Ties the scene node to its database instance; the tests look materials up by
            // instance id, not by node.
            metadata->setInstanceId(leaves[i]);
            node->setMetadata(metadata);
            ox::oxPointer<ox::oxGeometry> geometry = ox::test::makeBoxGeometry({1, 1, 1});
            auto* shading = new ox::oxMaterialState;
            shading->setDiffuse(Wm4::ColorRGB(reds[i], 0.5f, 0.5f));
            geometry->setMaterialState(shading, false);
            node->attachChild(geometry.get());
            scene->attachChild(node);
        }
        viewer.setActiveIllustrateId(viewer.createIllustrateData(-1, 0));
        (void)materials().initializeMaterialManager();
        ASSERT_TRUE(materials().collectMaterials(nullptr, scene.get()));
        for (int i = 0; i < 3; ++i)
            own[i] = materialOf(leaves[i]);
        // If two leaves shared an id, a wrong restore could pass unnoticed, so the test stops
        // here.
        ASSERT_NE(own[0], own[1]);
        ASSERT_NE(own[1], own[2]);
    }

    kydMaterialManager& materials() { return *viewer.getMaterialManager(); }
    MaterialId materialOf(const oxDMInstanceId& id) { return materials().getViewMaterialIdFromInstance(id); }

    oxDMInstanceId group;
    oxDMInstanceId leaves[3];
    MaterialId own[3];
    ox::oxPointer<ox::oxNode> scene;
};

// The third leaf already has own[2], so the apply changes only the first two. One undo must still
// give each leaf a different material back, so a single previous id for the whole group would not
// do.
TEST_F(ShellMaterials, ApplyingToAnAssemblyChangesItsLeavesAndOneUndoRestoresEachOwn)
{
    EXPECT_TRUE(viewer.actionApplyMaterial(own[2], {group}));
    for (const oxDMInstanceId& leaf : leaves)
        EXPECT_EQ(materialOf(leaf), own[2]);
    ASSERT_EQ(viewer.stack.count(), 1);
    viewer.stack.undo();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(materialOf(leaves[i]), own[i]) << "leaf " << i;

    EXPECT_TRUE(viewer.actionApplyMaterialNoUndo(own[0], {group}));
    EXPECT_EQ(materialOf(leaves[2]), own[0]);
    // The index tells here, not the count: a newly pushed step would drop the undone one and leave
    // the count at 1, but move the index to 1.
    EXPECT_EQ(viewer.stack.index(), 0) << "no step for the variant without undo";
}

// Rows are not undone, so in the last row both leaves already carry own[2] and the label still
// says 2. An empty list also succeeds and makes a step, with the singular word.
TEST_F(ShellMaterials, ApplyLabelsCountTheInstancesGiven)
{
    const struct {
        std::vector<oxDMInstanceId> instances;
        const char* label;
    } rows[] = {
        {{}, "Change material for 0 instance"},
        {{leaves[0]}, "Change material for 1 instance"},
        {{leaves[0], leaves[1]}, "Change material for 2 instances"},
    };
    for (const auto& row : rows) {
        viewer.stack.clear();
        EXPECT_TRUE(viewer.actionApplyMaterial(own[2], row.instances));
        ASSERT_EQ(viewer.stack.count(), 1);
        EXPECT_EQ(viewer.stack.text(0), row.label);
    }
}

TEST_F(ShellMaterials, ADeletedMaterialComesBackWithItsThreeUsers)
{
    // Set directly on the manager, so the deletion is the first step on the stack.
    for (const oxDMInstanceId& leaf : leaves)
        ASSERT_TRUE(materials()._changeViewMaterialOfInstance(leaf, own[1]));
    // Read before the deletion, while the id still has a name.
    const QString name = materials().getViewMaterialName(own[1]);
    EXPECT_TRUE(viewer.actionDeleteMaterial(own[1]));
    EXPECT_EQ(viewer.stack.text(0), QString("Delete material \"%1\"").arg(name));
    // A type of -2 is how the manager answers for an id that has no material.
    EXPECT_EQ(materials().getViewMaterialType(own[1]), -2) << "gone";
    viewer.stack.undo();
    EXPECT_NE(materials().getViewMaterialType(own[1]), -2);
    EXPECT_EQ(materials().getViewMaterialName(own[1]), name);
    for (const oxDMInstanceId& leaf : leaves)
        EXPECT_EQ(materialOf(leaf), own[1]);
}

TEST_F(ShellMaterials, ADuplicateKeepsItsIdThroughUndoAndRedo)
{
    EXPECT_TRUE(viewer.actionDuplicateMaterial(own[0]));
    std::vector<MaterialId> ids;
    materials().getViewMaterialIds(ids);
    // The copy is taken to be the last id listed.
    const MaterialId copy = ids.back();
    ASSERT_NE(copy, own[0]);
    viewer.stack.undo();
    EXPECT_EQ(materials().getViewMaterialType(copy), -2);
    viewer.stack.redo();
    EXPECT_NE(materials().getViewMaterialType(copy), -2) << "made again under the same id";
}

TEST_F(ShellMaterials, AnUnchangedMaterialMakesNoStepAndAChangedOneIsLabelled)
{
    ox::oxMaterialState* state = nullptr;
    ox::oxTextureState* texture = nullptr;
    ASSERT_TRUE(materials().getViewMaterialsFromId(own[0], state, texture));
    const QString name = materials().getViewMaterialName(own[0]);
    const int type = materials().getViewMaterialType(own[0]);
    EXPECT_TRUE(viewer.actionChangeMaterial(own[0], name, state, texture, type, name, state, texture, type));
    EXPECT_EQ(viewer.stack.count(), 0);

    // Only the name differs, which is enough for a step; its label carries the old name.
    EXPECT_TRUE(viewer.actionChangeMaterial(own[0], name, state, texture, type, "Brass", state, texture, type));
    ASSERT_EQ(viewer.stack.count(), 1);
    EXPECT_EQ(viewer.stack.text(0), QString("Change material of \"%1\"").arg(name));
    EXPECT_EQ(materials().getViewMaterialName(own[0]), "Brass");
    viewer.stack.undo();
    EXPECT_EQ(materials().getViewMaterialName(own[0]), name);
}

TEST_F(ShellMaterials, RemovalStepsRecordNothingButTheirLabel)
{
    const oxDMComponentId component = viewer.getDMManager()->getComponentId(leaves[0]);
    QString name;
    ASSERT_TRUE(viewer.getDMManager()->getComponentName(component, name));
    EXPECT_TRUE(viewer.actionRemoveComponent(component));
    ASSERT_EQ(viewer.stack.count(), 1);
    EXPECT_EQ(viewer.stack.text(0), QString("Remove Component \"%1\"").arg(name));
    EXPECT_EQ(viewer.getDMManager()->getComponentId(leaves[0]), component) << "nothing removed";
    EXPECT_TRUE(viewer.actionRemoveInstance(leaves[0]));
    EXPECT_EQ(viewer.stack.text(1), QString("Remove Instance \"%1\"").arg(name));
    EXPECT_FALSE(viewer.actionRemoveComponent(oxDMComponentId(9999)));
    EXPECT_FALSE(viewer.actionRemoveInstance(oxDMInstanceId(9999)));
    EXPECT_FALSE(viewer.removeInstance(leaves[0]));

    EXPECT_TRUE(viewer.removeComponent(component));
    EXPECT_NE(viewer.getDMManager()->getComponentId(leaves[0]), component) << "removed without a step";
    // The two labelled steps are all there is: the refused calls and the direct removal added
    // none.
    EXPECT_EQ(viewer.stack.count(), 2);
}

} // namespace
} // namespace kyd::test
