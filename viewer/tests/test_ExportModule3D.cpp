// The 3D export module's state machine against a model manager whose
// background simplification the test plays (application events 1 and 2),
// writing through a recording mesh driver on the real export thread.

#include "kydExportFixture.h"

#include "viewer/export/ExportModule3D.h"
#include "viewer/export/kydExportThread.h"

#include "kernel/application/kydAppEventListener.h"
#include "kernel/reports/ActivityReport.h"

#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace kyd::test {
namespace {

// Replaces the two hooks through which the real module talks to the model manager, so no
// simplification runs unless a test plays it. The handed-over lists and the take-over calls are
// recorded, and the answer to a take-over is chosen by the test.
class ScriptedModule3D : public ExportModule3D {
public:
    using ExportModule3D::ExportModule3D;
    // Holds one entry per hand-over, in call order. The full model alone arrives as {1.0f}, and a
    // geometry setting of -50 as {1.0f, 0.5f}.
    std::vector<std::vector<float>> ratios;
    int takeOvers = 0;
    // What the module gets back when a simplification is applied. With 0 the waiting export goes
    // on to write; the failure test answers 2 and the export is abandoned.
    int takeOverAnswer = 0;
    // As the model manager does for new ratios: the run starts at once.
    bool startOnHandOver = false;

protected:
    void handOverRatios(std::vector<float>& list) override
    {
        // The list is stored before the event goes out, because the event reaches the module
        // inside this same call and moves its state on.
        ratios.push_back(list);
        // A list of one holds just the full model, so there is nothing to simplify and no start is
        // announced. {1.0f} sends nothing, {1.0f, 0.5f} sends the start event.
        if (startOnHandOver && list.size() > 1)
            mApplication->sendAppEvent(kydAppEventSimplificationStarted);
    }
    int takeOverSimplification() override
    {
        // Counting the calls lets a test prove that an applied simplification was not claimed, as
        // when a plain write is running.
        ++takeOvers;
        return takeOverAnswer;
    }
};

// The statuses the application goes through, as "type text".
class StatusJournal : public kydAppEventListener {
public:
    // Listening starts here, so statuses set earlier are not in the journal. The application must
    // outlive the journal, whose destructor still unregisters from it.
    explicit StatusJournal(oxDMIApplication& app) : mApp(app) { mApp.registerAppEventListener(this); }
    ~StatusJournal() override { mApp.unregisterAppEventListener(this); }
    void onAppEvent(kydAppEvent event) override
    {
        // The text is built from the status the application holds when the event arrives. A
        // cleared status has type 0 and no message, which gives "0 " with its trailing space.
        if (event == kydAppEventStatusChanged)
            entries.push_back(std::to_string(int(mApp.getApplicationStatus().type)) + " " +
                              mApp.getApplicationStatus().message);
    }
    std::vector<std::string> entries;

private:
    oxDMIApplication& mApp;
};

// Gives each test a scene with one part and a scripted module that the manager owns. The tests
// drive the module by application events and frame updates, then compare statuses, toasts, saves
// and usage counts.
class ExportModule3DRuns : public ExportLibraryTest {
protected:
    void SetUp() override
    {
        ExportLibraryTest::SetUp();
        const oxDMComponentId part = scene.addComponent({{"kind", ox::oxVariant("part")}});
        const oxDMInstanceId id = scene.addInstance(part, oxDMInstanceId(), "Part");
        ox::oxNode* node = scene.addNode(nullptr, id);
        scene.addGeometry(node, scene.addInstance(scene.addComponent({}, true), id), *shape, red.get());
        // Brings the world transforms and bounds up to date after the nodes were attached, before
        // a module looks at the scene.
        scene.modelRoot()->UpdateGS(true);
        manager = std::make_unique<ExportAndPreviewManager>(&scene.application());
        auto owned = std::make_unique<ScriptedModule3D>(&scene.application(), manager.get());
        // The raw pointer is taken before the move, since owned is null afterwards. The manager
        // owns the module from then on, so this pointer is good only while the manager lives.
        module = owned.get();
        manager->setModule(ExportAndPreviewManager::GeometryModule, std::move(owned));
        // Created last, so status changes caused by the set-up itself cannot appear in the entries
        // a test compares.
        journal = std::make_unique<StatusJournal>(scene.application());
    }
    void TearDown() override
    {
        // The journal goes first because it unregisters from the application. The manager follows
        // and takes the module with it, before the base class tears down what they were built on.
        journal.reset();
        manager.reset();
        ExportLibraryTest::TearDown();
    }

    void setGeometrySetting(int value)
    {
        // The sign of the value picks its meaning in the ratio list: -50 is handed over as the
        // fraction 0.5, while 5000 is handed over unchanged as 5000.0.
        scene.application().grabIllustrateExportSettings().setGeometryExportSettings(value);
    }
    // Frames until the module is idle with nothing left to post.
    void drawUntilDone()
    {
        // A steady clock keeps the ten second limit free of system time changes. The limit stops a
        // module that never finishes from hanging the whole test run.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Both conditions are needed: a target name that is still set means an export is pending,
        // even at a moment when the state reads Idle.
        while ((module->getState() != ExportModule3D::Idle || !module->getTargetFileName().isEmpty()) &&
               std::chrono::steady_clock::now() < end) {
            scene.application().onFrameUpdate();
            // The pause gives the export thread time to work between frames instead of spinning on
            // the main thread.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Running into the time limit shows up here as a failure. A fatal assertion in a helper
        // leaves just the helper, so the calling test still runs its remaining checks.
        ASSERT_EQ(module->getState(), ExportModule3D::Idle);
    }
    // The "export/_3d" entries of the session, as the report files them.
    QJsonArray usage3D()
    {
        ActivityReport& report = scene.application().editActivityReport();
        report.appendExtension("loadedext", "obj", true);
        // The session has to be created before the report is turned into JSON, because the entries
        // are read from the last element of its sessions array.
        report.createReportSession();
        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(report.toJson())).object();
        const QJsonArray sessions = json.value("sessions").toArray();
        // Qt returns an empty object or array for a missing key, so a session without 3D exports
        // compares as an empty list rather than failing on the way down.
        return sessions.isEmpty() ? QJsonArray()
                                  : sessions.last().toObject().value("export").toObject().value("_3d").toArray();
    }
    std::vector<QString> toastTexts() const
    {
        std::vector<QString> texts;
        // The cast is there because this helper is const while the scene's GUI accessor is not;
        // the entries are only read.
        for (const ToastGUI::Entry& entry : const_cast<ExportScene&>(scene).gui().entries)
            texts.push_back(entry.text);
        return texts;
    }

    // Declared before the manager and the journal, so it is destroyed after them; both work on its
    // application.
    ExportScene scene;
    ox::oxPointer<ox::oxGeometry> shape{ox::test::makeCube(Wm4::Vector3<float>(0, 0, 0), 0.5f)};
    ox::oxPointer<ox::oxMaterialState> red = ExportScene::material(0.9f);
    std::unique_ptr<ExportAndPreviewManager> manager;
    ScriptedModule3D* module = nullptr;
    std::unique_ptr<StatusJournal> journal;
};

TEST_F(ExportModule3DRuns, FullGeometryIsWrittenOnceAndReportedOnce)
{
    // A module starts as NeverActivated and ignores simplification events in that mode, so the
    // tests activate it before asking for anything.
    manager->setActiveModule(ExportAndPreviewManager::GeometryModule);
    EXPECT_EQ(module->getMode(), ExportModule3D::Active);
    module->exportTo(qpath("part.glb"), QStringLiteral("glTF2 binary (*.glb)"));
    // No frame has run yet: both the hand-over and the change to Exporting happen inside exportTo.
    // Frames are needed just to bring the write to its end.
    EXPECT_EQ(module->ratios.back(), std::vector<float>{1.0f});
    EXPECT_EQ(module->getState(), ExportModule3D::Exporting);
    drawUntilDone();
    // Type 2 stands for the time of the write and is followed by the cleared status, with no
    // waiting status 3 since nothing was simplified.
    EXPECT_EQ(journal->entries, (std::vector<std::string>{"2 Export3D", "0 "}));
    EXPECT_EQ(driver.takeSaves().size(), 1u);
    EXPECT_EQ(toastTexts(), std::vector<QString>{QStringLiteral("Export successful")});
    EXPECT_EQ(manager->getLastExportPath(), qpath("part.glb"));
    // The usage entry keys on the extension without its dot. Its simplification field is 0 because
    // the full model was written.
    EXPECT_EQ(usage3D(), QJsonArray({QJsonObject{{"ext", "glb"}, {"count", 1}, {"simplification", 0}}}));
}

TEST_F(ExportModule3DRuns, ANewSimplificationWritesTwiceAndReportsOnce)
{
    setGeometrySetting(-50);
    manager->setActiveModule(ExportAndPreviewManager::GeometryModule);
    // Makes the start event arrive during the hand-over, so exportTo returns with the module
    // already waiting instead of writing.
    module->startOnHandOver = true;
    module->exportTo(qpath("part.glb"), QStringLiteral("glTF2 binary (*.glb)"));
    EXPECT_EQ(module->ratios.back(), (std::vector<float>{1.0f, 0.5f}));
    EXPECT_EQ(module->getState(), ExportModule3D::WaitingExportSimplification);
    EXPECT_EQ(scene.gui().progress.back(), -1.0f);
    scene.application().sendAppEvent(kydAppEventSimplificationApplied);
    // The applied event is handled within the send: the module asks once for the result, gets 0
    // and begins to write before the next line runs.
    EXPECT_EQ(module->takeOvers, 1);
    EXPECT_EQ(module->getState(), ExportModule3D::ExportingAfterSimplification);
    drawUntilDone();
    // The wait (3) and the write (2) are each closed by a cleared status, so the application
    // passes through "0 " between the two phases.
    EXPECT_EQ(journal->entries, (std::vector<std::string>{"3 Export3D", "0 ", "2 Export3D", "0 "}));
    // Two files are saved for this one request, yet the toast and the usage count below must each
    // stay at one, because the user asked for a single export.
    EXPECT_EQ(driver.takeSaves().size(), 2u);
    EXPECT_EQ(toastTexts(), std::vector<QString>{QStringLiteral("Export successful")});
    EXPECT_EQ(usage3D(), QJsonArray({QJsonObject{{"ext", "glb"}, {"count", 1}, {"simplification", 1}}}));
}

TEST_F(ExportModule3DRuns, AFailedSimplificationAbandonsTheExportWithoutToast)
{
    setGeometrySetting(5000);
    manager->setActiveModule(ExportAndPreviewManager::GeometryModule);
    // Set before the export starts, since the module reads the answer as soon as the applied event
    // is sent.
    module->takeOverAnswer = 2;
    module->startOnHandOver = true;
    module->exportTo(qpath("part.glb"), QStringLiteral("glTF2 binary (*.glb)"));
    EXPECT_EQ(module->ratios.back(), (std::vector<float>{1.0f, 5000.0f}));
    EXPECT_EQ(module->getState(), ExportModule3D::WaitingExportSimplification);
    scene.application().sendAppEvent(kydAppEventSimplificationApplied);
    // No frame is drawn in this test, so giving up must happen inside the event itself. Clearing
    // the target name matters as much as the state, or the request would still count as pending.
    EXPECT_EQ(module->getState(), ExportModule3D::Idle);
    EXPECT_TRUE(module->getTargetFileName().isEmpty());
    EXPECT_TRUE(toastTexts().empty());
    EXPECT_TRUE(driver.takeSaves().empty());
}

TEST_F(ExportModule3DRuns, PreviewShowsTheSimplifiedModelAndItsBanner)
{
    setGeometrySetting(-30);
    manager->setActiveModule(ExportAndPreviewManager::GeometryModule);
    module->startPreview();
    EXPECT_EQ(module->getMode(), ExportModule3D::Preview);
    // startOnHandOver is left false here, so the test sends the start itself and can check the
    // preview before and during the run.
    scene.application().sendAppEvent(kydAppEventSimplificationStarted);
    EXPECT_EQ(module->getState(), ExportModule3D::WaitingPreviewSimplification);
    scene.application().sendAppEvent(kydAppEventSimplificationApplied);
    EXPECT_EQ(module->getState(), ExportModule3D::Idle);
    // The status goes from preview (5) to waiting (3) and straight back to 5. Unlike an export, it
    // is not cleared in between.
    EXPECT_EQ(journal->entries, (std::vector<std::string>{"5 Export3D", "3 Export3D", "5 Export3D"}));
    EXPECT_EQ(toastTexts().back(), QStringLiteral("PREVIEW GEOMETRIC EXPORT"));

    // Leaving the tab ends the preview.
    module->deactivate();
    // Leaving falls back to Active and not to NeverActivated, so the module keeps reacting to
    // later events.
    EXPECT_EQ(module->getMode(), ExportModule3D::Active);
    EXPECT_EQ(scene.application().getApplicationStatus(), AppStatus());
}

TEST_F(ExportModule3DRuns, AnExportDuringAPreviewSimplificationWaitsForIt)
{
    setGeometrySetting(-30);
    manager->setActiveModule(ExportAndPreviewManager::GeometryModule);
    module->startPreview();
    scene.application().sendAppEvent(kydAppEventSimplificationStarted);
    // The request arrives while the preview's simplification runs. It is kept, the state stays
    // that of the preview, and nothing is written until the applied event.
    module->exportTo(qpath("part.obj"), QStringLiteral("OBJ (*.obj)"));
    EXPECT_EQ(module->getState(), ExportModule3D::WaitingPreviewSimplification);
    EXPECT_TRUE(driver.takeSaves().empty());
    module->applySettings();
    EXPECT_EQ(module->ratios.size(), 2u) << "no new ratios while busy";
    scene.application().sendAppEvent(kydAppEventSimplificationApplied);
    // The kept request starts from the applied event itself; no second exportTo call and no frame
    // is needed to reach Exporting.
    EXPECT_EQ(module->getState(), ExportModule3D::Exporting);
    drawUntilDone();
    const std::vector<RecordingMeshDriver::Save> saves = driver.takeSaves();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].path, path("part.obj"));
    const std::vector<QString> toasts = toastTexts();
    // Searches the list instead of comparing it whole, because a preview may put its own banner
    // among the toasts.
    EXPECT_NE(std::find(toasts.begin(), toasts.end(), QStringLiteral("Export successful")), toasts.end());
}

TEST_F(ExportModule3DRuns, EventsBeforeTheFirstActivationAreIgnored)
{
    // The module is installed in the manager but was never made active, so the event must change
    // neither its mode, its state nor the application status.
    scene.application().sendAppEvent(kydAppEventSimplificationStarted);
    EXPECT_EQ(module->getMode(), ExportModule3D::NeverActivated);
    EXPECT_EQ(module->getState(), ExportModule3D::Idle);
    EXPECT_TRUE(journal->entries.empty());
}

TEST_F(ExportModule3DRuns, AFailedOrCancelledWriteEndsWithTheFailureToast)
{
    manager->setActiveModule(ExportAndPreviewManager::GeometryModule);
    // With 0 the driver refuses the write, and -1 further down lets writes through again.
    driver.failAt = 0;
    module->exportTo(qpath("part.glb"), QStringLiteral("glTF2 binary (*.glb)"));
    drawUntilDone();
    // The toast names the file without its folder and ends with the reason that came from the
    // writer.
    EXPECT_EQ(toastTexts().back(), QStringLiteral("Export to part.glb failed: the GLB writer refused the model"));

    driver.failAt = -1;
    std::atomic<bool> release{false};
    // Runs on the export thread and holds the write open, hence the atomic flag. It also leaves
    // when the notifier asks for a cancel, since release is set only after cancelTreatment has
    // returned. The notifier may be null, so it is tested first.
    driver.whileSaving = [&release](const ox::oxObject*, ox::oxProgressNotifierInterface* notifier) {
        while (!release.load() && !(notifier && notifier->shouldCancel()))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    module->exportTo(qpath("part.glb"), QStringLiteral("glTF2 binary (*.glb)"));
    scene.application().onFrameUpdate();
    module->cancelTreatment();
    release = true;
    // No frame runs after the cancel: the module must already be idle and have shown its toast
    // when cancelTreatment returns.
    EXPECT_EQ(module->getState(), ExportModule3D::Idle);
    EXPECT_EQ(toastTexts().back(), QStringLiteral("Export to part.glb failed: the export was cancelled"));
    EXPECT_TRUE(driver.takeSaves().empty());
}

TEST_F(ExportModule3DRuns, ASimplificationStartingDuringAWriteLeavesTheWriteToFinish)
{
    manager->setActiveModule(ExportAndPreviewManager::GeometryModule);
    std::atomic<bool> release{false};
    // This writer ignores the notifier, so release alone ends it. The flag is captured by
    // reference and must stay alive until the write has left the loop.
    driver.whileSaving = [&release](const ox::oxObject*, ox::oxProgressNotifierInterface*) {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    module->exportTo(qpath("part.glb"), QStringLiteral("glTF2 binary (*.glb)"));
    // The write is held open at this point, so the start and applied events are certain to fall
    // inside it and the checks do not depend on timing.
    scene.application().sendAppEvent(kydAppEventSimplificationStarted);
    EXPECT_EQ(module->getState(), ExportModule3D::Exporting);
    scene.application().sendAppEvent(kydAppEventSimplificationApplied);
    EXPECT_EQ(module->takeOvers, 0) << "the running write is nobody's simplification";
    // Must come before drawUntilDone. With the writer still held, the state would stay Exporting
    // until the time limit ran out.
    release = true;
    drawUntilDone();
    EXPECT_EQ(driver.takeSaves().size(), 1u);
    EXPECT_EQ(toastTexts(), std::vector<QString>{QStringLiteral("Export successful")});
}

TEST_F(ExportModule3DRuns, StepAndJtWritesLeavesAndTheAssembly)
{
    manager->setActiveModule(ExportAndPreviewManager::GeometryModule);
    module->exportTo(qpath("asm.step"), QStringLiteral("Step + Jt (*.step)"));
    drawUntilDone();
    const std::vector<RecordingMeshDriver::Save> saves = driver.takeSaves();
    // The scene has one geometry, which gives one leaf file and one assembly. The assertion is
    // fatal because both entries are indexed next.
    ASSERT_EQ(saves.size(), 2u);
    // The leaf goes into a folder named after the target without its extension, and it is saved
    // before the assembly file.
    EXPECT_NE(saves[0].path.find("/asm/leaf_0.jt"), std::string::npos);
    EXPECT_NE(saves[1].path.find("asm.step"), std::string::npos);
}

// A writer handed an empty scene writes an empty file: the user is told
// there is nothing to export, and no file is written or counted.
class EmptySceneExport : public ExportLibraryTest {};

TEST_F(EmptySceneExport, SaysThereIsNoModelAndWritesNothing)
{
    ExportScene scene;
    ExportAndPreviewManager manager(&scene.application());
    // Uses the real module without the scripted hooks, so the empty case runs through the same
    // hand-over as in the application.
    auto owned = std::make_unique<ExportModule3D>(&scene.application(), &manager);
    ExportModule3D* module = owned.get();
    manager.setModule(ExportAndPreviewManager::GeometryModule, std::move(owned));
    manager.setActiveModule(ExportAndPreviewManager::GeometryModule);
    // Guards the premise: if the scene held a model, the checks below would say nothing about the
    // empty case.
    ASSERT_TRUE(scene.application().getDMManager()->isEmpty());

    module->exportTo(qpath("empty.stl"), QStringLiteral("STL binary (*.stl)"));
    // A fixed number of frames gives a wrongly started write the chance to show itself, whatever
    // state the module reports.
    for (int frame = 0; frame < 20; ++frame)
        scene.application().onFrameUpdate();
    EXPECT_EQ(module->getState(), ExportModule3D::Idle);
    EXPECT_TRUE(module->getTargetFileName().isEmpty());
    EXPECT_TRUE(driver.takeSaves().empty());
    ASSERT_FALSE(scene.gui().entries.empty());
    EXPECT_EQ(scene.gui().entries.back().text,
              QStringLiteral("Export to empty.stl failed: there is no model to export"));
    // Looks at the disk as well as the recorder, so a file created outside the recording driver
    // would also be noticed.
    EXPECT_FALSE(QFileInfo::exists(qpath("empty.stl")));
}

} // namespace
} // namespace kyd::test
