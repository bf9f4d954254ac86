// The screenshot action on the kernel's renderer with the OpenGL engine: the
// picture file it leaves and the state of the application around it.

#include "kernel/tests/renderer/kydDeferredFrameFixture.h"

#include "kydExportFixture.h"

#include "viewer/actions/ScreenshotAction.h"
#include "viewer/export/ExportAndPreviewManager.h"

#include "kernel/application/kydActionManager.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/navigation/KydNavigationManager.h"

#include "drivers/imgdrivers/oxImageIODriver.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QGraphicsScene>

#include <memory>

namespace kyd::test {
namespace {

// Adds to the rendering fixture what the action needs: a driver that writes the picture, a
// navigation manager and the action itself. These hold pointers to one another, so they are built
// and taken down in opposite orders.
class GuiScreenshotAction : public GLDeferredFrameTest {
protected:
    void SetUp() override
    {
        GLDeferredFrameTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function. Without this check
        // the lines below would run on an application that may not exist.
        if (HasFatalFailure())
            return;
        (void)mApplication->gui();
        ox::oxIoManager::edit().editImageIOManager().registerDriver(&mPng, true);
        // A scene needs the Qt application, which the application object made.
        mScene = std::make_unique<QGraphicsScene>();
        mNavigation = std::make_unique<KydNavigationManager>(mApplication.get(), mScene.get(), 1.0f, 1.0f);
        mNavigation->initializeNavigationManager();
        mApplication->navigation = mNavigation.get();
        mAction = std::make_unique<ScreenshotAction>(mApplication.get());
    }
    void TearDown() override
    {
        // The action goes first, and the application's pointer is cleared before the navigation
        // manager it points to is destroyed. The checks for null cover a SetUp that stopped early.
        mAction.reset();
        if (mApplication)
            mApplication->navigation = nullptr;
        mNavigation.reset();
        mScene.reset();
        if (ox::oxIoManager::msInstance)
            ox::oxIoManager::edit().editImageIOManager().unregisterDriver(&mPng);
        GLDeferredFrameTest::TearDown();
    }
    // Two instances: the least the model manager counts as a model.
    void addModel()
    {
        oxDMDatabase& database = mApplication->manager().editDatabase();
        const oxDMComponentId component = database.createComponent(nullptr, false);
        ox::oxVariantMapImpl attributes;
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(database.addChildInstanceToParent(database.createInstance(component, "", attributes),
                                                          oxDMInstanceId()));
        // The two instances have no geometry of their own. The red cube at the origin is what the
        // picture can show.
        cube(Wm4::Vector3<float>(0.0f, 0.0f, 0.0f), 0.5f, Wm4::ColorRGB(0.9f, 0.1f, 0.1f));
        frame();
    }
    QString path(const char* name) const { return mFolder.filePath(QString::fromLatin1(name)); }

    ox::oxImageIODriver mPng;
    QTemporaryDir mFolder;
    std::unique_ptr<QGraphicsScene> mScene;
    std::unique_ptr<KydNavigationManager> mNavigation;
    std::unique_ptr<ScreenshotAction> mAction;
};

TEST_F(GuiScreenshotAction, NothingHappensWithoutAFileAModelOrWhileLoading)
{
    // The window's lock calls serve as the trace of a capture: while the list is empty, the action
    // has returned without starting one.
    std::vector<bool>& locks = mApplication->gui().locks;
    mAction->trigger();
    EXPECT_TRUE(locks.empty()) << "no file, empty model";

    mAction->setScreenshotParameters(path("empty.png"), QSize(64, 48), Qt::white);
    mAction->trigger();
    EXPECT_TRUE(locks.empty()) << "empty model";
    EXPECT_FALSE(QFile::exists(path("empty.png")));

    addModel();
    // A model is present from here on, so the missing file name is the only reason left for
    // nothing to happen.
    mAction->setScreenshotParameters(QString(), QSize(64, 48), Qt::white);
    mAction->trigger();
    EXPECT_TRUE(locks.empty()) << "no file";

    const struct {
        AppStatusType status;
        const char* file;
        bool captured;
    } rows[] = {{AppStatusLoading, "loading.png", false},
                {AppStatusBusy, "busy.png", false},
                {AppStatusExportState, "export.png", true},
                {AppStatusIdle, "idle.png", true}};
    for (const auto& row : rows) {
        // The record of the row before is cleared, so each status is judged by its own lock calls
        // and its own file.
        locks.clear();
        mApplication->setApplicationStatus(AppStatus(row.status, ""));
        mAction->setScreenshotParameters(path(row.file), QSize(64, 48), Qt::white);
        mAction->trigger();
        EXPECT_EQ(QFile::exists(path(row.file)), row.captured) << "status " << int(row.status);
        EXPECT_EQ(locks.empty(), !row.captured) << "status " << int(row.status);
    }
}

TEST_F(GuiScreenshotAction, ThePictureHasTheAskedSizeAndBackgroundAndTheViewIsAsBefore)
{
    addModel();
    const Wm4::ColorRGBA background = renderer().getBackgroundColor();
    // Pulsing is switched on so that the check after the capture can tell whether it was on again
    // or had been left off.
    mMaterials->setPulseEnabled(true);
    mNavigation->setNavigationMode(KydNavigationManager::LaserSight, false);

    mAction->setScreenshotParameters(path("shot.png"), QSize(300, 200), QColor(0, 255, 0));
    mAction->trigger();

    QImage picture(path("shot.png"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(300, 200));
    // The corner lies outside the cube and shows the asked green, with two levels of tolerance per
    // channel. The centre of a 300 by 200 picture, pixel (150, 100), falls on the cube.
    const QRgb corner = picture.pixel(2, 2);
    EXPECT_LE(qRed(corner), 2);
    EXPECT_GE(qGreen(corner), 253);
    EXPECT_LE(qBlue(corner), 2);
    const QRgb centre = picture.pixel(150, 100);
    EXPECT_GT(qRed(centre), qGreen(centre)) << "the red cube is in the picture";

    const Wm4::ColorRGBA after = renderer().getBackgroundColor();
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(after[i], background[i]) << "channel " << i;
    EXPECT_TRUE(mMaterials->getPulseEnabled());
    EXPECT_TRUE(mApplication->manager().shouldUpdateSimplication());
    const std::vector<bool>& locks = mApplication->gui().locks;
    ASSERT_FALSE(locks.empty());
    EXPECT_TRUE(locks.front());
    EXPECT_FALSE(locks.back()) << "the window is unlocked";
    // The navigation mode is the exception: LaserSight was set before, and ArcBall is in force
    // after the capture.
    EXPECT_EQ(mNavigation->getNavigationMode(), KydNavigationManager::ArcBall);
}

// The image export writes through the action and tells the user only once
// the picture is there.
TEST_F(GuiScreenshotAction, ImageExportToastComesAfterThePictureOfTheSetSize)
{
    addModel();
    auto* gui = new ToastGUI;
    // The GUI notes at each toast whether this file exists at that moment, which is how the order
    // of picture and message is checked.
    gui->watchedFile = path("export.png");
    mApplication->setGUIForTest(gui);
    // The export reaches the action through the action manager. It is removed again below, before
    // the fixture destroys it.
    ASSERT_TRUE(mApplication->getActionManager()->addAction(mAction.get()));
    IllustrateExportSettings::ImageExportSettings image;
    image.width = 320;
    image.height = 160;
    mApplication->grabIllustrateExportSettings().setImageExportSettings(image);
    {
        ExportAndPreviewManager manager(mApplication.get());
        manager.getModule(ExportAndPreviewManager::ImageModule)->exportTo(path("export.png"), QString());
        ASSERT_EQ(gui->entries.size(), 1u);
        EXPECT_EQ(gui->entries[0].text, QStringLiteral("Export successful"));
        EXPECT_TRUE(gui->entries[0].fileExisted);
    }
    mApplication->getActionManager()->removeAction(mAction.get());
    EXPECT_EQ(QImage(path("export.png")).size(), QSize(320, 160));
}

} // namespace
} // namespace kyd::test
