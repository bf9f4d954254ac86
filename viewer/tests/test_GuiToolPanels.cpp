// The tool panels below the scene tree in the started viewer, in a window of
// a usual size with the viewer's own look: the room they get, one column
// width for all of them, texts shown whole, and the wheel over them.

#include "kydCutPlaneToolFixture.h"
#include "kydFitChecks.h"
#include "kydViewerLook.h"

#include "viewer/illustrate/IllustrateToolInterface.h"
#include "viewer/illustrate/IllustrateToolType.h"
#include "viewer/mainwindow/KydPanel.h"
#include "viewer/scenetree/SceneGraphTreeWidget.h"

#include "glview/testsupport/oxTestWidgets.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>

#include <gtest/gtest.h>

namespace kyd::test {
namespace {

class GuiToolPanels : public CutPlaneToolTest {
protected:
    void SetUp() override
    {
        CutPlaneToolTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(look.ready());
        MainWidget* window = app().getMainWidget();
        // The window's own tree stays out of the column: the stand-in the
        // workflow placed above the tool bar takes its place there.
        if (auto* tree = window->findChild<SceneGraphTreeWidget*>())
            tree->hide();
        window->showNormal();
        window->resize(1600, 1000);
        QTest::qWait(50);
    }
    KydPanel& column() { return *app().getMainWidget()->getKydPanel(); }
    QSplitter& split() { return *qobject_cast<QSplitter*>(toolBar().parentWidget()); }
    template <class Widget = QWidget>
    Widget* inToolBar(const char* name)
    {
        auto* widget = toolBar().findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    ViewerLook look;
};

// Every tool, and each page of the export tool, the boxing cut plane's
// panel included.
TEST_F(GuiToolPanels, EveryPanelFitsOneColumnWidthWithItsTextsWhole)
{
    struct Row {
        const char* name;
        int tool;
        const char* button; // clicked once the tool shows; null: none
    };
    const Row rows[] = {
        {"transformation", IllustrateToolTransformation, nullptr},
        {"cut plane types", IllustrateToolCutPlane, nullptr},
        {"boxing cut plane", IllustrateToolCutPlane, "boxButton"},
        {"measurement", IllustrateToolMeasurements, nullptr},
        {"materials", IllustrateToolMaterials, nullptr},
        {"export image", IllustrateToolExport, "mSetting2DPushButton"},
        {"export vectors", IllustrateToolExport, "mSettingVecPushButton"},
        {"export bill of materials", IllustrateToolExport, "mSettingBOMPushButton"},
        {"export 3D", IllustrateToolExport, "mSetting3DPushButton"},
    };
    int width = -1;
    for (const Row& row : rows) {
        toolBar().setActiveTool(row.tool);
        QTest::qWait(20);
        if (row.button)
            inToolBar<QPushButton>(row.button)->click();
        QTest::qWait(50);
        if (width < 0)
            width = column().width();
        EXPECT_EQ(column().width(), width) << "case " << row.name << ": the 3D view beside it stays";
        EXPECT_TRUE(ScrollsOnlyDownwards(toolBar())) << "case " << row.name;
        EXPECT_TRUE(ShowsEveryTextWhole(toolBar())) << "case " << row.name;
        // The tree keeps room for a dozen rows; the panel's fields get the rest.
        EXPECT_GT(toolBar().height(), split().height() / 2) << "case " << row.name;
        EXPECT_GE(split().sizes().value(0), 240) << "case " << row.name;
    }
}

// The export panel dragged down to a few rows, as in a small window.
TEST_F(GuiToolPanels, TheWheelOverAScrolledPanelScrollsItAndStepsOnlyAFocusedCombo)
{
    toolBar().setActiveTool(IllustrateToolExport);
    inToolBar<QPushButton>("mSetting2DPushButton")->click();
    split().setSizes({split().height() - 150, 150});
    QTest::qWait(50);
    QWidget* panel = toolBar().getTool(IllustrateToolExport)->getWidget();
    auto* area = panel->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
    auto* combo = panel->findChild<QComboBox*>(QStringLiteral("SuperSamplingComboBox"));
    ASSERT_TRUE(area && combo);
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the panel scrolls: " << split().sizes().value(1) << " px high, its view " << area->viewport()->height();
    area->ensureWidgetVisible(combo, 0, 0);
    QTest::qWait(20);
    ASSERT_LT(bar->value(), bar->maximum()) << "room left to scroll down";
    app().getMainWidget()->activateWindow();
    area->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return area->hasFocus(); }));

    const int index = combo->currentIndex();
    const int scrolled = bar->value();
    ox::test::TurnWheelOver(combo, -120);
    EXPECT_GT(bar->value(), scrolled) << "the wheel scrolls the panel";
    EXPECT_EQ(combo->currentIndex(), index) << "and leaves the combo box alone";
    EXPECT_FALSE(combo->hasFocus());

    area->ensureWidgetVisible(combo, 0, 0);
    combo->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->hasFocus(); }));
    const int still = bar->value();
    ox::test::TurnWheelOver(combo, index > 0 ? 120 : -120);
    EXPECT_NE(combo->currentIndex(), index) << "with the focus the wheel steps the combo box";
    EXPECT_EQ(bar->value(), still);
}

} // namespace
} // namespace kyd::test
