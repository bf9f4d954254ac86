// The document controller and the application object's document side:
// confirm-save paths, the undo limit, imports, second-start files while busy,
// the frame step's one fatal box, the engine's controllers, the OpenGL check
// and the memory budgets.

#include "kydBoxAnswerer.h"
#include "kydShellFixture.h"

#include "viewer/shell/KydExitCodes.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/application/kydFrameUpdater.h"
#include "kernel/document/kydContentHandler.h"
#include "kernel/document/kydProject.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/renderer/KydCaptureController.h"
#include "kernel/renderer/ThumbnailManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/tools/GizmoManager.h"
#include "rendering/testsupport/oxTestGLContext.h"
#include "measure/cache/oxMeasureCache.h"

#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/requests/oxResourceController.h"

#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QUndoCommand>
#include <QtWidgets/QUndoStack>

#include <memory>
#include <string>
#include <vector>

namespace kyd::test {
namespace {

// Does nothing, so the tests can count commands and watch the modified flag without touching the
// model. The undo stack takes ownership of each one pushed.
class Step : public QUndoCommand {
public:
    void redo() override {}
    void undo() override {}
};

class ShellController : public ShellTest {
protected:
    // The application must have reached its settings before the controller is built on it. EXPECT
    // is used because ASSERT returns from the function, which a constructor does not allow.
    ShellController()
    {
        EXPECT_TRUE(startToSettings());
        mController = std::make_unique<ViewerApp>(&application());
    }
    // As a member of the derived fixture it is destroyed before the ShellTest base.
    std::unique_ptr<ViewerApp> mController;
};

TEST_F(ShellController, NewAndOpenAskOnlyAboutAModifiedProjectAndCancelKeepsIt)
{
    // The answer is the button that the answerer presses, with empty text standing for Cancel.
    // boxes is the number of boxes that must have opened.
    struct Case {
        const char* name;
        bool open;
        bool modified;
        const char* answer;
        int boxes;
        bool stillModified;
    };
    // DISCARD ends differently for the two actions: New resets the project, which is then
    // unmodified, while an open that goes on without loading a document leaves the project as it
    // was. SAVE also keeps the project when its save dialog is cancelled, so no changes are lost.
    const Case cases[] = {
        {"New, unmodified", false, false, "", 0, false},
        {"New, SAVE of a never saved project whose save dialog is cancelled keeps it", false, true, "SAVE", 1, true},
        {"New, DISCARD", false, true, "DISCARD", 1, false},
        {"New, Cancel", false, true, "", 1, true},
        {"Open, unmodified", true, false, "", 0, false},
        {"Open, DISCARD", true, true, "DISCARD", 1, true},
        {"Open, Cancel", true, true, "", 1, true},
    };
    for (const Case& row : cases) {
        // Set for each row, since the row before may have reset the project or left it modified.
        application().editProject()->setModified(row.modified);
        // Lives for one row only, so its count starts at zero each time.
        BoxAnswerer answerer{QString::fromLatin1(row.answer)};
        if (row.open)
            mController->loadDocument();
        else
            mController->resetDocument();
        EXPECT_EQ(answerer.count(), row.boxes) << "case " << row.name;
        EXPECT_EQ(application().editProject()->isModified(), row.stillModified) << "case " << row.name;
        // Whatever the answer, no action may stay queued, or a later save would run a New or an
        // Open that the user had given up.
        EXPECT_TRUE(application().getPostSaveEventVector().empty()) << "case " << row.name;
    }
}

TEST_F(ShellController, EveryPushMarksTheProjectAndTheStackKeepsFiftySteps)
{
    for (int i = 0; i < 11; ++i)
        application().pushCommand(new Step);
    EXPECT_EQ(mController->getUndoStack()->count(), 11);
    EXPECT_TRUE(application().editProject()->isModified());
    // Brings the pushes to 51, one more than the limit, so the oldest step has to go.
    for (int i = 11; i < 51; ++i)
        application().pushCommand(new Step);
    EXPECT_EQ(mController->getUndoStack()->count(), ViewerApp::kUndoLimit);

    // Cleared so that the check at the end proves that the macro marks the project, not the pushes
    // before it.
    application().editProject()->setModified(false);
    application().beginCommandMacro(QStringLiteral("two in one"));
    application().pushCommand(new Step);
    application().pushCommand(new Step);
    application().endCommandMacro();
    // The macro takes one place on the stack. The stack is already full, so the count stays at the
    // limit.
    EXPECT_EQ(mController->getUndoStack()->count(), ViewerApp::kUndoLimit);
    EXPECT_TRUE(application().editProject()->isModified());
}

TEST_F(ShellController, ImportsDropProjectDocumentsWhateverTheirCase)
{
    QStringList files{QStringLiteral("/m/a.qor3d"), QStringLiteral("/m/b.TRELK"), QStringLiteral("/m/c.step")};
    // The list is changed in place, and the return value says whether anything was removed. This
    // is why the second call, on a list with only the STEP file left, returns false.
    EXPECT_TRUE(ViewerApp::DropProjectDocuments(files));
    EXPECT_EQ(files, QStringList{QStringLiteral("/m/c.step")});
    EXPECT_FALSE(ViewerApp::DropProjectDocuments(files));
}

TEST_F(ShellController, FilesOfASecondStartWaitWhileTheViewerIsBusy)
{
    application().setApplicationStatus(AppStatus(AppStatusLoading, std::string()));
    // One message is one waiting request, however many files it names, so the count below is 1 and
    // not 3.
    mController->parseMessage({QStringLiteral("/m/a.stp"), QString(), QStringLiteral("/m/what?.stp")});
    // qWait keeps the event loop running, so the retries really take place and must find the
    // viewer still busy.
    QTest::qWait(3 * ViewerApp::kBusyRetryMs);
    EXPECT_EQ(mController->getPendingMessageCount(), 1u);
    mController->parseMessage({QString()});
    EXPECT_EQ(mController->getPendingMessageCount(), 1u) << "an empty message is no request";
    application().setApplicationStatus(AppStatus());
}

// Takes the files of every load, with the folder stored when it started.
class FolderRecorder : public kydContentHandler {
public:
    explicit FolderRecorder(PluginManager& application) : mApplication(application) {}
    void requestloadScenes(const QStringList&, const oxDMComponentId&) override
    {
        // Reads the setting at the moment the load is requested, so each entry shows what was
        // stored before that open changed it.
        folders << mApplication.getSettings().value(QStringLiteral("folders/lastopenfolder")).toString();
    }
    const std::vector<QString>& getSupportedFormats() const override { return mFormats; }
    bool isTrelkContentHandler() const override { return false; }
    void cancelTreatment() override {}
    QStringList folders;

private:
    // Only a reference: the application has to outlive the recorder.
    PluginManager& mApplication;
    std::vector<QString> mFormats{QStringLiteral("stp")};
};

// The folder of an open is stored once the load is under way, and a folder
// that is stored already is not written to the disk again.
TEST_F(ShellController, AnOpenStoresItsFolderOnceTheLoadIsUnderWayAndOnlyWhenItChanged)
{
    FolderRecorder recorder(application());
    ASSERT_TRUE(application().registerContentHandler(&recorder));
    QSettings& settings = application().getSettings();
    // A known starting value, written to disk by sync(), lets the first load show that the old
    // folder was still stored when it began.
    settings.setValue(QStringLiteral("folders/lastopenfolder"), QStringLiteral("/before"));
    settings.sync();

    mController->loadDocuments({QStringLiteral("/m/a/part.stp")}, true, oxDMComponentId());
    settings.sync();
    EXPECT_EQ(settings.value(QStringLiteral("folders/lastopenfolder")).toString(), QStringLiteral("/m/a"));
    // Read from the file itself, because value() would also return a change that is only held in
    // memory.
    EXPECT_TRUE(readFile(userSettingsPath()).contains("lastopenfolder=/m/a\n"));

    // Gone from the disk: only a write would bring the file back.
    ASSERT_TRUE(QFile::remove(userSettingsPath()));
    mController->loadDocuments({QStringLiteral("/m/a/other.stp")}, true, oxDMComponentId());
    settings.sync();
    EXPECT_FALSE(QFile::exists(userSettingsPath())) << "the same folder was written again";

    // A new folder must bring the file back, which also shows that its absence above came from
    // skipping the write and not from settings that can no longer be written.
    mController->loadDocuments({QStringLiteral("/m/b/part.stp")}, true, oxDMComponentId());
    settings.sync();
    EXPECT_TRUE(readFile(userSettingsPath()).contains("lastopenfolder=/m/b\n"));
    // The first load saw /before and the second saw /m/a, so each folder was stored only after its
    // own load had been requested.
    EXPECT_EQ(recorder.folders.mid(0, 2), (QStringList{QStringLiteral("/before"), QStringLiteral("/m/a")}))
        << "stored before the load started";
    // The recorder is a local object known to the application by pointer, so it is removed from
    // both lists before it goes out of scope.
    application().removeFrameUpdater(&recorder);
    (void)application().unregisterContentHandler(&recorder);
}

TEST_F(ShellController, TheFrameStepOpensOneFatalBoxHoweverManyTicksFollow)
{
    // No renderer was made: the frame step has no engine to draw with.
    BoxAnswerer answerer{QString()};
    int ticksDuringBox = 0;
    QTimer ticks;
    // The open box runs its own event loop, in which this timer keeps firing. Each tick calls the
    // frame step again, as the viewer's own timer could, and must not open a second box.
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget()) {
            ++ticksDuringBox;
            mController->onEngineUpdate();
        }
    });
    ticks.start(5);
    // The step ends the event loop with its own code once the box is closed.
    QTimer::singleShot(0, mController.get(), &ViewerApp::onEngineUpdate);
    // The first step is queued with a zero timer so that it runs inside exec(). A request to quit
    // made before the loop starts would have no effect.
    EXPECT_EQ(QCoreApplication::exec(), KydExitNoEngine);
    // A step after the box was closed must stay silent as well.
    mController->onEngineUpdate();
    EXPECT_EQ(answerer.count(), 1);
    // Without at least one tick during the box, a count of 1 would prove nothing about repeated
    // steps.
    EXPECT_GT(ticksDuringBox, 0);
}

// Each frame runs them in this order: a thumbnail request handed over in a
// frame is drawn by the capture controller in that same frame, and the
// renderer draws what the tools before it changed.
TEST_F(ShellController, TheEngineRunsTheKernelControllersInTheirOrder)
{
    // The order matters: the model first, then the renderer, and only then the controllers,
    // several of which are taken from the renderer.
    ASSERT_TRUE(application().createModel(mFolders.path("bin/").toStdString()));
    ASSERT_TRUE(application().initializeRenderer());
    mController->installEngineControllers();

    oxDMRenderer* renderer = application().getDMRenderer();
    using Controller = const ox::oxGenericControllerInterface*;
    // Compared by address through the common interface, so the very objects the application owns
    // must be installed, not others of the same type.
    const std::vector<Controller> expected{application().getGizmoManager()->getGizmoController(),
                                           application().getThumbnailManager(),
                                           renderer->getCaptureController(),
                                           application().getMeasureCache(),
                                           application().getMaterialManager(),
                                           renderer,
                                           &renderer->getSceneGraphAnalyzer(),
                                           renderer->getResourceController()};
    const auto& installed = renderer->getEngine()->getControllers();
    // The whole list is compared, so a missing, additional or misplaced controller fails the test.
    EXPECT_EQ(std::vector<Controller>(installed.begin(), installed.end()), expected);
}

// A load, a selection or a thumbnail that finished since the last frame is
// taken over before the next frame is made, not after it: a frame of the
// software rasteriser lasts hundreds of milliseconds, and a small file's
// model would wait for a whole frame that cannot show it.
// The frame step needs the GL context the engine saves its state in.
class GuiFrameStep : public ShellController {};

TEST_F(GuiFrameStep, WhatFinishedBetweenFramesIsTakenOverBeforeTheNextFrame)
{
    std::string error;
    // The context must be current before the renderer is initialized and through both frame steps.
    ASSERT_TRUE(ox::test::oxTestGLContext::makeCurrent(error)) << error;
    ASSERT_TRUE(application().createModel(mFolders.path("bin/").toStdString()));
    ASSERT_TRUE(application().initializeRenderer());
    // Both helpers below write to this one list, so their entries show which ran first. They hold
    // a pointer to it because a local struct cannot use the function's own variables.
    std::vector<std::string> order;
    struct Updater : kydFrameUpdater {
        std::vector<std::string>* order = nullptr;
        void onFrameUpdate() override { order->push_back("taken over"); }
        void cancelTreatment() override {}
    } updater;
    updater.order = &order;
    struct Frame : ox::oxGenericControllerInterface {
        std::vector<std::string>* order = nullptr;
        void updateController(ox::oxGenericRenderingContext*) override { order->push_back("frame"); }
        void clearController() override {}
    } frame;
    frame.order = &order;
    ox::oxEngineInterface* engine = application().getDMRenderer()->getEngine();
    ASSERT_NE(engine, nullptr);
    engine->installController(&frame);
    ASSERT_TRUE(application().installFrameUpdater(&updater));
    // Two steps show that the order holds in each frame and that both helpers run once per step.
    mController->onEngineUpdate();
    mController->onEngineUpdate();
    // Both helpers are local objects that the application and the engine hold by pointer, so they
    // are taken out before they are destroyed.
    application().removeFrameUpdater(&updater);
    engine->removeController(&frame);
    EXPECT_EQ(order, (std::vector<std::string>{"taken over", "frame", "taken over", "frame"}));
}

TEST_F(ShellController, TheOpenGLEngineNeedsVersionTwoOneAndShadingOneThree)
{
    // Each version is a major and a minor number, so shading language 1.20 is {1, 20}.
    struct Case {
        const char* name;
        int gl[2];
        int shading[2];
        bool ok;
    };
    // The major number decides first, and the minor, taken as a whole number, only when the majors
    // are equal. So {1, 20} passes a minimum of {1, 3} because 20 is above 3, and OpenGL 1.9 fails
    // 2.1 although 9 is above 1. Both versions must pass: 2.0 is refused even with shading 4.60.
    const Case cases[] = {
        {"2.1 with 1.20", {2, 1}, {1, 20}, true},   {"2.1 with 1.00", {2, 1}, {1, 0}, false},
        {"2.0 with 4.60", {2, 0}, {4, 60}, false},  {"4.5 with 4.50", {4, 5}, {4, 50}, true},
        {"3.0 with 1.3", {3, 0}, {1, 3}, true},     {"1.9 with 9.9", {1, 9}, {9, 9}, false},
    };
    for (const Case& row : cases)
        EXPECT_EQ(PluginManager::MeetsOpenGLRequirement(row.gl[0], row.gl[1], row.shading[0], row.shading[1]), row.ok)
            << "case " << row.name;
}

TEST_F(ShellController, MemoryBudgetsComeFromTheSettingsNeverUnbounded)
{
    QSettings& settings = application().getSettings();
    // Readable values are returned exactly as stored, without rounding or clamping.
    settings.setValue(QStringLiteral("Resources/MaxCPUMemory3D"), qulonglong(268435456));
    settings.setValue(QStringLiteral("Resources/MaxGPUMemory"), qulonglong(536870912));
    EXPECT_EQ(application().getCPUMemoryBudget(), 268435456u);
    EXPECT_EQ(application().getGPUMemoryBudget(), 536870912u);
    // Now one setting is missing and the other is not a number. Both have to fall back to a usable
    // limit.
    settings.remove(QStringLiteral("Resources/MaxCPUMemory3D"));
    settings.setValue(QStringLiteral("Resources/MaxGPUMemory"), QStringLiteral("lots"));
    for (const uint64_t budget : {application().getCPUMemoryBudget(), application().getGPUMemoryBudget()}) {
        // Reading "lots" as a number gives zero, which must not get through as a budget.
        EXPECT_GT(budget, 0u);
        EXPECT_LE(budget, 8489271296ULL);
    }
}

} // namespace
} // namespace kyd::test
