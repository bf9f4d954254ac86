// Holding Tab in the running viewer over a loaded model: the selection shows
// alone while the key is held, and what the user ghosts or unghosts
// meanwhile is still so after the release, on screen as on the undo stack.

#include "kydMeasurementFixture.h"

#include "viewer/commands/VisibilityCommands.h"
#include "viewer/mainwindow/MainWidget.h"

#include "kernel/renderer/RendererMetaData.h"

#include <QtTest/QTest>
#include <QtWidgets/QUndoStack>

namespace kyd::test {
namespace {

class GuiTabPreview : public MeasurementTest {
protected:
    void tab(bool press)
    {
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : application().getMainWidget();
        if (press)
            QTest::keyPress(focused, Qt::Key_Tab);
        else
            QTest::keyRelease(focused, Qt::Key_Tab);
    }
    bool ghosted(oxDMInstanceId id) { return view().isInstanceGhosted(id); }
    // What the next frame draws.
    bool drawnGhosted(oxDMInstanceId id)
    {
        frames(1);
        const ox::oxSpatial* node = application().getDMManager()->getInstanceSpatial(id);
        const auto* metadata =
            node ? ox::oxStaticCast<const RendererMetaData>(node->findMetadata(RendererMetaData::MetadataTypeId))
                 : nullptr;
        return metadata && metadata->isGhosted();
    }
};

TEST_F(GuiTabPreview, GhostingMadeWhileTabIsHeldStaysAfterTheRelease)
{
    const oxDMInstanceId box = instance("Box");
    const oxDMInstanceId plate = instance("Plate");
    const oxDMInstanceId lying = instance("Lying");
    const oxDMInstanceId cylinder = instance("Cylinder");
    // Lying ghosted by the user before.
    application().pushCommand(new GhostCommand(&application(), {lying}, true));
    select({box});
    tab(true);
    ASSERT_TRUE(ghosted(box) && ghosted(plate) && ghosted(cylinder)) << "the preview ghosts everything";

    const int steps = stack().count();
    application().pushCommand(new GhostCommand(&application(), {plate}, true));
    application().pushCommand(new GhostCommand(&application(), {lying}, false));
    EXPECT_TRUE(ghosted(lying)) << "unghosted, but the preview still shows everything ghosted";
    tab(false);
    EXPECT_EQ(stack().count(), steps + 2);
    EXPECT_TRUE(ghosted(plate)) << "ghosted while Tab was held";
    EXPECT_TRUE(drawnGhosted(plate));
    EXPECT_FALSE(ghosted(lying)) << "unghosted while Tab was held";
    EXPECT_FALSE(drawnGhosted(lying));
    EXPECT_FALSE(ghosted(box));
    EXPECT_FALSE(ghosted(cylinder));
    EXPECT_FALSE(drawnGhosted(cylinder));

    // The commands take back what they did, to the states the user had.
    stack().undo();
    EXPECT_TRUE(ghosted(lying));
    EXPECT_TRUE(ghosted(plate));
    stack().undo();
    EXPECT_FALSE(ghosted(plate));
    EXPECT_FALSE(ghosted(box));
}

} // namespace
} // namespace kyd::test
