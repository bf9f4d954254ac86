/*
 * Checks that the export panel, the stored export settings and the scene's triangle count stay in
 * step. The tests write settings or publish statistics and read the child widgets, or edit a
 * widget, apply, and read the settings back. Widgets are found by object name, so renaming one in
 * the panel breaks the lookup here. The column chooser is tested on its own signals and lists,
 * inside the same panel.
 */
#include "controlcenter/panels/HeaderSelectorWidget.h"
#include "controlcenter/panels/KydExportSettingsPanel.h"
#include "controlcenter/testsupport/kydTestControlCenterApplication.h"
#include "controlcenter/testsupport/kydTestPanels.h"

#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/search/AttributesDictionary.h"

#include <QtTest/QSignalSpy>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>

#include <gtest/gtest.h>

#include <functional>

namespace kyd {
namespace {

using Settings = IllustrateExportSettings;

// An application whose model lists the attributes "A", "B" and "Mass" and
// whose scene has 12,345 shown triangles.
class GLExportSettingsPanel : public ::testing::Test {
protected:
    // The attributes, the dictionary and the statistics are in place before the panel is built, so
    // initializeWidget already finds the names and the count of 12,345.
    void SetUp() override
    {
        oxDMDatabase& database = mApplication.manager().editDatabase();
        ox::oxVariantMapImpl metadata;
        metadata["B"] = ox::oxVariant(1);
        metadata["A"] = ox::oxVariant("x");
        metadata["Mass"] = ox::oxVariant(2.0);
        const oxDMComponentId component = database.createComponent(nullptr, false);
        const oxDMInstanceId instance = database.createInstance(component, "part", metadata);
        ASSERT_TRUE(database.addChildInstanceToParent(instance, oxDMInstanceId::null));
        mApplication.manager().editAttributesDictionary().initializeAttributesDictionary();

        kydSceneGraphAnalyzer::Statistics statistics;
        statistics.displayedTriangleCount = 12345;
        mApplication.renderer().getSceneGraphAnalyzer().publishStatistics(statistics);
        mPanel = std::make_unique<KydExportSettingsPanel>(true, &mApplication, mApplication.getSettings());
        mPanel->initializeWidget();
    }

    template <class T>
    T* child(const char* name)
    {
        return test::namedChild<T>(mPanel.get(), name);
    }
    Settings& settings() { return mApplication.grabIllustrateExportSettings(); }
    QString stats() { return child<QLabel>("trianglesStatsLabel")->text(); }

    test::ControlCenterApplication mApplication{false};
    // Declared after the application, so it is destroyed first; the panel is built with a pointer
    // to that application and a reference to its settings.
    std::unique_ptr<KydExportSettingsPanel> mPanel;
};

TEST_F(GLExportSettingsPanel, SettingsSurviveTheWidgetsUnchanged)
{
    // The panel is already built at this point, so these writes must reach its widgets without
    // another initializeWidget.
    Settings::ImageExportSettings image;
    image.width = 1000;
    image.height = 1000;
    image.overrideBackground = true;
    settings().setImageExportSettings(image);
    Settings::BOMExportSettings bom;
    bom.separator = ";";
    bom.decimalPoint = ".";
    bom.quote = "'";
    // "Unknown" is not an attribute of the model. It must keep its place between "B" and "A"
    // instead of being dropped.
    bom.columns = QStringList{"B", "Unknown", "A"};
    settings().setBOMExportSettings(bom);
    // The sign selects the meaning: a negative value is a ratio in percent, here 30 %, and a
    // positive one is a target number of triangles.
    settings().setGeometryExportSettings(-30);

    EXPECT_TRUE(child<QRadioButton>("simplifRatioButton")->isChecked());
    EXPECT_EQ(child<QSpinBox>("simplifRatioSpinBox")->value(), 30);
    EXPECT_TRUE(child<QPushButton>("preview3DButton")->isEnabled());
    EXPECT_EQ(child<QComboBox>("bomFormatComboBox")->currentIndex(), 1);
    EXPECT_EQ(child<QComboBox>("definitionCombobox")->currentText(), "1000x1000");
    EXPECT_FALSE(mPanel->hasModifications());

    // Builds the settings again from what the panel holds, which shows that displaying them loses
    // nothing, not even the column name the model lacks.
    KydExportSettingsPanel::ExportModel shown;
    mPanel->getCurrentModel(shown);
    EXPECT_EQ(shown.settings.getGeometryExportSettings(), -30);
    EXPECT_EQ(shown.settings.getImageExportSettings().width, 1000);
    EXPECT_EQ(shown.settings.getBOMExportSettings().quote, "'") << "the stored quote, not the format's";
    EXPECT_EQ(shown.settings.getBOMExportSettings().columns, (QStringList{"B", "Unknown", "A"}));

    // The spy starts after the setup writes, so it counts only what applying sends. The edit
    // touches the image size alone, and the BOM group must stay silent.
    QSignalSpy bomChanges(&settings(), &Settings::bomExportSettingsChanged);
    child<QComboBox>("definitionCombobox")->setCurrentIndex(2);
    EXPECT_TRUE(mPanel->hasModifications());
    EXPECT_FALSE(mPanel->applyModifications());
    EXPECT_EQ(settings().getImageExportSettings().width, 1920);
    EXPECT_EQ(bomChanges.count(), 0) << "only the group that changed is stored";
    EXPECT_FALSE(mPanel->canResetContent());
}

TEST_F(GLExportSettingsPanel, TheLabelCountsTrianglesBeforeAndAfter)
{
    EXPECT_EQ(stats(), "12 345 tri. in scene");
    settings().setGeometryExportSettings(-50);
    // Half of 12345 is 6172.5, which is shown rounded up as 6 173.
    EXPECT_EQ(stats(), "12 345 tri. (before)\n 6 173 tri. (after)");
    settings().setGeometryExportSettings(20000);
    // A target of 20000 is more than the 12345 triangles present, so the ratio stops at 100 %
    // instead of going beyond it.
    EXPECT_EQ(stats(), "12 345 tri. (before)\n simplification ratio 100 % (after)");

    // The target of 20000 is still stored, so a ratio of target to scene would have zero as its
    // divisor here.
    mApplication.renderer().getSceneGraphAnalyzer().publishStatistics({});
    QApplication::processEvents();
    EXPECT_EQ(stats(), "0 tri. (before)\n simplification ratio 100 % (after)") << "an empty scene divides nothing";
}

TEST_F(GLExportSettingsPanel, TheColumnChooserMovesNamesInOrder)
{
    auto* selector = child<HeaderSelectorWidget>("mHeaderSelectorWidget");
    QSignalSpy changes(selector, &HeaderSelectorWidget::headersChanged);
    // "Nope" is not in the model and the second "A" is a duplicate, so both are dropped. Setting
    // the list from code sends no signal.
    selector->setHeaders({"Mass", "A", "Nope", "A"});
    EXPECT_EQ(selector->getHeaders(), (QStringList{"Mass", "A"}));
    EXPECT_EQ(changes.count(), 0);

    auto* exported = selector->findChild<QListWidget*>("mListWidgetColumnDest");
    auto* available = selector->findChild<QListWidget*>("mListWidgetColumnSrc");
    // Of "A", "B" and "Mass" only "B" is not exported, so it is the one name left to offer.
    ASSERT_EQ(available->count(), 1);
    // Row 1 is "A", the current item that the added name must land in front of.
    exported->setCurrentRow(1);
    selector->addItems({available->item(0)});
    EXPECT_EQ(selector->getHeaders(), (QStringList{"Mass", "B", "A"})) << "lands before the current item";

    exported->clearSelection();
    // Only the top row is selected: moving it up has no effect on the order, and moving it down
    // swaps it with "B".
    exported->item(0)->setSelected(true);
    selector->on_mPushButtonUp_pressed();
    EXPECT_EQ(selector->getHeaders(), (QStringList{"Mass", "B", "A"}));
    selector->on_mPushButtonDown_pressed();
    EXPECT_EQ(selector->getHeaders(), (QStringList{"B", "Mass", "A"}));
    // The three signals come from the add and the two button presses together, as setHeaders sent
    // none.
    EXPECT_EQ(changes.count(), 3);
}

// The target field kept the maximum and the value of the scene before: a
// project closed left "13" for no triangles, and a scene of 1,976 triangles
// opened into a panel made empty was offered 10000. The count reaches the
// panel from the scene's statistics, or replayed by the tool bar to a panel
// made after they came.
TEST_F(GLExportSettingsPanel, TheTargetFollowsTheScenesTrianglesInThePanel)
{
    // The panel argument is unused because the count travels through the renderer's statistics.
    // The parameter is there so that both ways of delivery fit the same table.
    const auto publish = [this](KydExportSettingsPanel&, uint64_t triangles) {
        kydSceneGraphAnalyzer::Statistics statistics;
        statistics.displayedTriangleCount = triangles;
        mApplication.renderer().getSceneGraphAnalyzer().publishStatistics(statistics);
        // Lets the event loop run, so that a count sent through it has reached the panel before
        // the checks.
        QApplication::processEvents();
    };
    const auto replay = [](KydExportSettingsPanel& panel, uint64_t triangles) { panel.showTriangleCount(triangles); };
    const struct {
        const char* name;
        std::function<void(KydExportSettingsPanel&, uint64_t)> deliver;
    } rows[] = {{"the scene's statistics", publish}, {"a count replayed", replay}};
    for (const auto& row : rows) {
        // Each row starts with no stored target and an empty scene, since the row before leaves
        // 500 in the settings.
        settings().setGeometryExportSettings(0);
        mApplication.renderer().getSceneGraphAnalyzer().publishStatistics({});
        QApplication::processEvents();
        KydExportSettingsPanel panel(false, &mApplication, mApplication.getSettings());
        panel.initializeWidget();
        auto* target = test::namedChild<QSpinBox>(&panel, "simplifNoTrianglesSpinBox");
        auto* ratio = test::namedChild<QSpinBox>(&panel, "simplifRatioSpinBox");
        EXPECT_FALSE(target->isEnabled()) << "case " << row.name << ": nothing to simplify";
        EXPECT_FALSE(ratio->isEnabled()) << "case " << row.name;

        row.deliver(panel, 1976);
        EXPECT_TRUE(target->isEnabled()) << "case " << row.name;
        EXPECT_TRUE(ratio->isEnabled()) << "case " << row.name;
        // The offer of 10000 is cut to the scene's 1976 triangles, and the step is a tenth of that
        // in whole numbers: 1976 / 10 = 197.
        EXPECT_EQ(target->maximum(), 1976) << "case " << row.name;
        EXPECT_EQ(target->value(), 1976) << "case " << row.name << ": no more than the scene has";
        EXPECT_EQ(target->singleStep(), 197) << "case " << row.name;
        // Edits the field without applying, so 13 is never stored and must not outlive the scene.
        target->setValue(13);

        row.deliver(panel, 0);
        EXPECT_FALSE(target->isEnabled()) << "case " << row.name;
        EXPECT_EQ(target->value(), 10000) << "case " << row.name << ": the offer again, not the closed scene's value";

        // Now a target is stored. With 300 triangles the field shows 300, but the setting itself
        // keeps 500, which comes back once the scene is empty.
        settings().setGeometryExportSettings(500);
        row.deliver(panel, 300);
        EXPECT_EQ(target->value(), 300) << "case " << row.name << ": the stored target, bounded by the new scene";
        row.deliver(panel, 0);
        EXPECT_EQ(target->value(), 500) << "case " << row.name;
    }
    // The settings page keeps a default of its own without a scene.
    EXPECT_TRUE(child<QSpinBox>("simplifNoTrianglesSpinBox")->isEnabled());
    // The fixture's own panel, built with true where the ones above got false, stays enabled with
    // an empty scene and shows the 500 stored by the last row.
    EXPECT_EQ(child<QSpinBox>("simplifNoTrianglesSpinBox")->value(), 500);
}

} // namespace
} // namespace kyd
