// The image export without a drawing engine: the framing and background of
// its preview, the settings timer, and its report when the screenshot action
// cannot write the picture.

#include "kydExportFixture.h"

#include "viewer/actions/ScreenshotAction.h"
#include "viewer/export/ExportModuleImg.h"

#include "controlcenter/panels/KydExportSettingsPanel.h"
#include "glview/widgets/oxRatioLayout.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/application/kydValueUtils.h"
#include "kernel/reports/ActivityReport.h"

#include "platform/wm4/Wm4ColorRGBA.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>

namespace kyd::test {
namespace {

// Builds a manager with its own modules on a scene without geometry and looks at what the image
// module changes around it: the aspect ratio of the layout, the renderer's background, the
// application status and the toasts. The ratio of -1 and the background colour given in SetUp are
// the state that leaving the preview has to bring back.
class ExportImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene.application().getSettings().setValue("engine/backgroundColor", "#FF102030");
        // The holder is a child of the GUI widget, so Qt deletes it together with its parent and
        // TearDown leaves it alone.
        holder = new QWidget(&scene.gui());
        layout = new ox::oxAspectRatioLayout(-1.0f, 0, holder);
        manager = std::make_unique<ExportAndPreviewManager>(&scene.application());
    }
    // The manager works on the scene's application, so it goes while the scene and the layout
    // still exist.
    void TearDown() override { manager.reset(); }

    // Starts from default settings each time and stores the whole set, so fields not named here
    // fall back to their defaults on each call.
    void setImage(int width, int height, bool overrideBackground)
    {
        IllustrateExportSettings::ImageExportSettings image;
        image.width = width;
        image.height = height;
        image.overrideBackground = overrideBackground;
        scene.application().grabIllustrateExportSettings().setImageExportSettings(image);
    }
    // As vectors, colours compare component by component, and a failing test prints the four
    // numbers.
    static std::vector<float> rgba(const Wm4::ColorRGBA& colour)
    {
        return {colour.R(), colour.G(), colour.B(), colour.A()};
    }
    std::vector<float> background() { return rgba(scene.application().renderer().getBackgroundColor()); }

    ExportScene scene;
    QWidget* holder = nullptr;
    ox::oxAspectRatioLayout* layout = nullptr;
    std::unique_ptr<ExportAndPreviewManager> manager;
};

TEST_F(ExportImage, PreviewFramesThePictureAndLeavingRestoresTheView)
{
    // 1000 by 500 gives the ratio of 2 expected below. The background is not overridden, so the
    // preview has to keep the one from the settings.
    setImage(1000, 500, false);
    manager->setActiveModule(ExportAndPreviewManager::ImageModule);
    manager->previewToggled(true);
    EXPECT_EQ(scene.application().getApplicationStatus(), AppStatus(AppStatusExportState, "IMG"));
    EXPECT_FLOAT_EQ(layout->getCentralWidgetAspectRatio(), 2.0f);
    EXPECT_EQ(background(), rgba(ColorFromString("#FF102030")));
    EXPECT_EQ(scene.gui().entries.back().text, QStringLiteral("PREVIEW IMAGE EXPORT"));

    // Changing to another module while the preview is on also ends the preview: the ratio is back
    // at -1 and the status is the plain one.
    manager->setActiveModule(ExportAndPreviewManager::BomModule);
    EXPECT_FLOAT_EQ(layout->getCentralWidgetAspectRatio(), -1.0f);
    EXPECT_EQ(background(), rgba(ColorFromString("#FF102030")));
    EXPECT_EQ(scene.application().getApplicationStatus(), AppStatus());
}

TEST_F(ExportImage, TheOverriddenBackgroundShowsOnceTheSettingsSettle)
{
    KydExportSettingsPanel panel(false, &scene.application(), scene.application().getSettings());
    manager->setExportSettingsPanel(&panel);
    manager->setActiveModule(ExportAndPreviewManager::ImageModule);
    manager->previewToggled(true);
    // The preview is already on, but no override is set yet, so this is the value to compare with
    // before and after the box is ticked.
    EXPECT_EQ(background(), rgba(ColorFromString("#FF102030")));

    auto* overrideBox = panel.findChild<QCheckBox*>(QStringLiteral("overrideBgCheckBox"));
    ASSERT_NE(overrideBox, nullptr);
    // Ticking the box in the panel takes the way a user's change takes, through the panel's
    // signals to the manager's timer.
    overrideBox->setChecked(true);
    EXPECT_EQ(background(), rgba(ColorFromString("#FF102030"))) << "not before the timer";
    // qWait keeps the event loop running, which the timer needs to fire. The 250 ms on top of the
    // delay leave room for a slow machine.
    QTest::qWait(ExportAndPreviewManager::kSettingsDelayMs + 250);
    // Without the override in the settings, the comparison below would say nothing about the
    // background, so the test stops here.
    ASSERT_TRUE(scene.application().getIllustrateExportSettings().getImageExportSettings().overrideBackground);
    // The expected colour is read back from the settings, so the test does not depend on the
    // panel's default. The F getters give fractions from 0 to 1, the range of the renderer's
    // colour.
    const QColor set = scene.application().getIllustrateExportSettings().getImageExportSettings().backgroundColor;
    EXPECT_EQ(background(),
              (std::vector<float>{float(set.redF()), float(set.greenF()), float(set.blueF()), float(set.alphaF())}));
}

TEST_F(ExportImage, AnExportThatCannotBeWrittenIsReportedAndCounted)
{
    setImage(1920, 1080, false);
    const QString file = QDir::temp().filePath("kyd-export-image-never.png");
    // No screenshot action is registered yet, so the export fails before a picture is tried and
    // the toast carries no reason.
    manager->getModule(ExportAndPreviewManager::ImageModule)->exportTo(file, QString());
    ASSERT_FALSE(scene.gui().entries.empty());
    EXPECT_EQ(scene.gui().entries.back().text, QStringLiteral("Export to kyd-export-image-never.png failed"))
        << "no action";

    // With the action present the export gets one step further and fails on the empty scene, which
    // is the reason the toast now gives.
    auto* action = new ScreenshotAction(&scene.application());
    ASSERT_TRUE(scene.application().getActionManager()->addAction(action));
    // Cleared so that the size of 1 below counts the toasts of the second attempt alone.
    scene.gui().entries.clear();
    manager->getModule(ExportAndPreviewManager::ImageModule)->exportTo(file, QString());
    ASSERT_EQ(scene.gui().entries.size(), 1u);
    EXPECT_EQ(scene.gui().entries[0].text,
              QStringLiteral("Export to kyd-export-image-never.png failed: there is no model to export"))
        << "empty model";
    // Taken out of the action manager before it is deleted, so that the manager keeps no pointer
    // to a dead action.
    scene.application().getActionManager()->removeAction(action);
    delete action;

    // The attempt that reached the screenshot action counts in the usage
    // report with the picture's size (the session is filed once it has
    // loaded something).
    ActivityReport& report = scene.application().editActivityReport();
    report.appendExtension("loadedext", "obj", true);
    report.createReportSession();
    // The report is checked through its JSON text, so the names and nesting of the keys are part
    // of what this test fixes.
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(report.toJson())).object();
    const QJsonArray sessions = json.value("sessions").toArray();
    ASSERT_EQ(sessions.size(), 1);
    const QJsonArray pictures = sessions[0].toObject().value("export").toObject().value("_2d").toArray();
    ASSERT_EQ(pictures.size(), 1);
    const QJsonObject png = pictures[0].toObject();
    EXPECT_EQ(png.value("ext").toString(), QStringLiteral("png"));
    // Two exports were tried, but the first found no action and is not counted. The second counts
    // although it wrote no file.
    EXPECT_EQ(png.value("count").toInt(), 1);
    EXPECT_EQ(png.value("resolution").toArray(), QJsonArray({QStringLiteral("1920x1080")}));
}

} // namespace
} // namespace kyd::test
