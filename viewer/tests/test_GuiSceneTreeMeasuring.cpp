// The scene tree of the running viewer over a model loaded as a user loads
// it: clicks while the measurement tool picks name the one thing to measure
// whatever modifiers are held, and the arrow keys start from a measurement
// selected by the tool.

#include "kydMeasurementFixture.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/scenetree/SceneGraphTreeWidget.h"

#include "kernel/tools/MeasurementObject.h"

#include <algorithm>

namespace kyd::test {
namespace {

using GuiSceneTreeMeasuring = MeasurementTest;

std::vector<oxDMInstanceId> measuringSorted(std::vector<oxDMInstanceId> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST_F(GuiSceneTreeMeasuring, ModifiersAreIgnoredWhileTheToolPicks)
{
    SceneGraphTreeWidget* tree = application().getMainWidget()->getSceneGraphTreeWidget();
    ASSERT_NE(tree, nullptr);
    const oxDMInstanceId box = instance("Box");
    const oxDMInstanceId plate = instance("Plate");
    const oxDMInstanceId lying = instance("Lying");
    auto selection = [&] { return measuringSorted(application().getSelection().getInstances()); };
    auto click = [&](oxDMInstanceId id, Qt::KeyboardModifiers modifiers) {
        tree->selectItem(LeafInstanceItem, int(id.id), QString(), modifiers);
    };

    selector().setActive(true);
    ASSERT_TRUE(selector().isActive());
    click(box, Qt::NoModifier);
    EXPECT_EQ(selection(), std::vector<oxDMInstanceId>{box});
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
          Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)}) {
        click(plate, modifiers);
        EXPECT_EQ(selection(), std::vector<oxDMInstanceId>{plate}) << "modifiers " << int(modifiers);
        click(box, modifiers);
        EXPECT_EQ(selection(), std::vector<oxDMInstanceId>{box}) << "modifiers " << int(modifiers);
    }

    // Once the tool stops, Ctrl adds again.
    selector().setActive(false);
    click(box, Qt::NoModifier);
    click(lying, Qt::ControlModifier);
    EXPECT_EQ(selection(), measuringSorted({box, lying}));
}

// "Store" leaves the new measurement selected by the tool, not by the tree.
TEST_F(GuiSceneTreeMeasuring, ArrowsStartFromAMeasurementTheToolSelected)
{
    SceneGraphTreeWidget* tree = application().getMainWidget()->getSceneGraphTreeWidget();
    ASSERT_NE(tree, nullptr);
    auto* stored = new MeasurementObject(&application(), 7);
    view().addMeasurementObject(stored);
    select({});
    selector().setSelectedMeasurement(7);
    ASSERT_EQ(tree->getCurrentItem().kind, NoTreeItem);
    tree->navigateWithKey(Qt::Key_Up);
    EXPECT_EQ(tree->getCurrentItem().kind, MeasurementsHeaderItem) << "the row above the measurement";
}

// The window may outlive the controller while the application shuts down:
// a selection change then reaches a panel whose controller is gone.
TEST_F(GuiSceneTreeMeasuring, APanelOutlivingItsControllerStillFollowsTheSelection)
{
    SceneGraphTreeWidget* tree = application().getMainWidget()->getSceneGraphTreeWidget();
    ASSERT_NE(tree, nullptr);
    const oxDMInstanceId box = instance("Box");
    controller->getUndoStack()->clear();
    controller.reset();
    (void)application().editSelection().setSelectionInstances({box}, Qt::NoModifier, false, false);
    EXPECT_TRUE(tree->record(box).has(TreeItemRecord::kSelected));
    (void)application().editSelection().setSelectionInstances({}, Qt::NoModifier, false, false);
    EXPECT_FALSE(tree->record(box).has(TreeItemRecord::kSelected));
}

} // namespace
} // namespace kyd::test
