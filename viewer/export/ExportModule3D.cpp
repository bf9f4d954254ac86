/*
 * Exports the model to a 3D file without blocking the GUI, and shows the simplified model as a
 * preview. An export request is just a stored target name: exportTo sets it and hands the
 * simplification ratios to the model manager, and stepExport does the rest. stepExport runs after
 * new ratios, on simplification events, on frame updates and after a cancel, and moves mState on
 * as far as it can. mMode decides whether a running simplification counts for the preview or for
 * an export, and mSimplificationRunning holds back a new write until the run has ended. The export
 * thread does the writing and is polled for its result.
 */
#include "viewer/export/ExportModule3D.h"

#include "viewer/export/ExportTarget.h"
#include "viewer/export/kydExportThread.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/nodes/oxNode.h"

#include "scenegraph/io/oxIoManager.h"
#include "system/oxLog.h"
#include "system/oxProgressNotifier.h"

#include <QtCore/QFileInfo>

namespace kyd {

namespace {

const char* const kStatusText = "Export3D";

// Takes the part after the last dot, so "Car.STP" and "car.stp" are both counted under "stp" in
// the activity report; a name without a dot gives an empty string.
std::string lowerSuffix(const QString& fileName)
{
    return QFileInfo(fileName).suffix().toLower().toUtf8().toStdString();
}

} // namespace

ExportModule3D::ExportModule3D(oxDMIApplication* application, ExportAndPreviewManager* manager)
    : ExportAndPreviewManager::ExportModule(application, manager),
      mThread(std::make_unique<kydExportThread>(application)),
      mNotifier(std::make_unique<ox::oxProgressNotifier>())
{
    mThread->start();
    // The application may be null, here and in the other methods, so each use is guarded. The
    // destructor undoes this registration, or the application would keep a pointer to a deleted
    // listener.
    if (mApplication)
        mApplication->registerAppEventListener(this);
}

ExportModule3D::~ExportModule3D()
{
    if (mApplication) {
        mApplication->unregisterAppEventListener(this);
        mApplication->removeFrameUpdater(this);
    }
    // A write under way stops at its next check.
    mNotifier->cancelJob();
    // mNotifier is declared after mThread and would be destroyed first. Resetting the thread here
    // destroys it while the notifier it was given still exists.
    mThread.reset();
}

void ExportModule3D::activate()
{
    mState = Idle;
    setViewMode(mMode);
    setViewMode(Active);
}

// Goes back to Active, not to NeverActivated, so simplification events are still followed after
// the tab is left.
void ExportModule3D::deactivate()
{
    activate();
}

void ExportModule3D::startPreview()
{
    // The mode is set before the ratios are handed over: stepExport needs Preview to treat the run
    // they may start as a preview wait.
    mMode = Preview;
    if (oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr)
        renderer->setSimplificationView(1);
    setStatus(AppStatusExportState);
    applySimplificationRatios();
}

void ExportModule3D::applySettings()
{
    // Settings changed during a wait or a write are not handed over here; exportTo reads the
    // current setting again by itself.
    if (mMode == Preview && mState == Idle)
        applySimplificationRatios();
}

void ExportModule3D::exportTo(const QString& fileName, const QString& selectedFilter)
{
    // A writer given an empty scene writes an empty file and says it did.
    const oxDMManager* model = mApplication ? mApplication->getDMManager() : nullptr;
    if (!model || model->isEmpty()) {
        if (mManager)
            mManager->exportFinished(false, fileName, ExportTarget::NoModelReason());
        return;
    }
    ox::oxLogObject(ox::oxLogType::INFO, nullptr, ox::oxLog::msInstance, nullptr) << "Begin geometric export";
    if (mApplication) {
        ActivityReport& report = mApplication->editActivityReport();
        const std::string extension = lowerSuffix(fileName);
        report.incrementCountExtension("export/_3d", extension, true);
        if (mApplication->getIllustrateExportSettings().getGeometryExportSettings() != 0)
            report.incrementFieldExtension("export/_3d", "simplification", extension, true);
    }
    // A non-empty target name is what makes stepExport start a write, so it has to be set before
    // the ratios are applied.
    mTargetFileName = fileName;
    mLeafExtension = selectedFilter == QLatin1String("Step + Jt (*.step)") ? QStringLiteral("jt") : QString();
    // Ends in stepExport, which posts the write at once if no simplification is running and
    // otherwise waits for its end. stepExport returns early in NeverActivated, so activate or
    // startPreview must have run before.
    applySimplificationRatios();
}

QStringList ExportModule3D::getFileFilters() const
{
    QStringList filters{QStringLiteral("Autodesk FBX (*.fbx)"), QStringLiteral("Collada files (*.dae)"),
                        QStringLiteral("glTF2 (*.gltf)"), QStringLiteral("glTF2 binary (*.glb)")};
    // No writer of this format may be installed: a filter that can only fail
    // is not offered.
    if (ox::oxIoManager::msInstance &&
        ox::oxIoManager::get().getMeshManager().getFirstSaveDriver("jt", ox::oxVariantMapImpl()))
        filters << QStringLiteral("JT (*.jt)");
    filters << QStringLiteral("OBJ (*.obj)") << QStringLiteral("STEP (*.step *.stp)")
            << QStringLiteral("STL binary (*.stl)") << QStringLiteral("VRML97 (*.wrl)")
            << QStringLiteral("VRML97 Compressed (*.wrz)");
    return filters;
}

void ExportModule3D::onAppEvent(kydAppEvent event)
{
    if (mMode == NeverActivated)
        return;
    if (event != kydAppEventSimplificationStarted && event != kydAppEventSimplificationApplied)
        return;
    mSimplificationRunning = event == kydAppEventSimplificationStarted;
    stepExport();
}

void ExportModule3D::onFrameUpdate()
{
    stepExport();
}

// Waits for the thread to become idle before stepping, so that stepExport can take the result of
// the cancelled write in this call and not at a later frame.
void ExportModule3D::cancelTreatment()
{
    mNotifier->cancelJob();
    mThread->waitUntilIdle();
    stepExport();
}

void ExportModule3D::handOverRatios(std::vector<float>& ratios)
{
    if (oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr)
        manager->setSimplificationRatios(ratios);
}

int ExportModule3D::takeOverSimplification()
{
    oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    // With no model manager the result counts as a failure, which makes stepExport drop the
    // waiting export.
    return manager ? int(manager->updateSimplification()) : int(SIMPLIFICATION_FAILED);
}

void ExportModule3D::setStatus(int type)
{
    if (mApplication)
        mApplication->setApplicationStatus(
            AppStatus(AppStatusType(type), type == AppStatusIdle ? std::string() : std::string(kStatusText)));
}

void ExportModule3D::setProgress(float value)
{
    if (kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr)
        gui->setProgress(value);
}

// Also called with the unchanged mMode after a wait or a write, to put back the status and the
// view that belong to the mode.
void ExportModule3D::setViewMode(int mode)
{
    mMode = mode;
    oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    if (mode == NeverActivated || mode == Active) {
        if (renderer)
            renderer->setSimplificationView(0);
        setStatus(AppStatusIdle);
    } else if (mode == Preview) {
        if (renderer)
            renderer->setSimplificationView(1);
        setStatus(AppStatusExportState);
    }
}

void ExportModule3D::applySimplificationRatios()
{
    const int setting = mApplication ? mApplication->getIllustrateExportSettings().getGeometryExportSettings() : 0;
    // The list begins with the full model, 1.0. A negative setting adds a fraction and a positive
    // one adds its own value: -50 gives {1.0, 0.5}, 3 gives {1.0, 3.0} and 0 leaves {1.0}.
    std::vector<float> ratios{1.0f};
    if (setting < 0)
        ratios.push_back(float(-setting) * 0.01f);
    else if (setting > 0)
        ratios.push_back(float(setting));
    handOverRatios(ratios);
    stepExport();
}

// SimplificationApplied and ExportingAfterSimplification are assigned to mState directly in
// stepExport, so entering them does not change the published status.
void ExportModule3D::setExportState(int state)
{
    mState = state;
    if (state == Idle) {
        setViewMode(mMode);
    } else if (state == WaitingPreviewSimplification || state == WaitingExportSimplification) {
        setStatus(AppStatusExportStep);
        setProgress(-1.0f);
    } else if (state == Exporting) {
        setStatus(AppStatusBusy);
    }
}

void ExportModule3D::stepExport()
{
    if (mMode == NeverActivated)
        return;
    if (mSimplificationRunning) {
        // A write already under way goes on from its own copy of the scene;
        // taking it for a wait would drop its result while its thread still writes.
        if (mState == Exporting || mState == ExportingAfterSimplification)
            return;
        if (mMode == Preview && mState == Idle)
            setExportState(WaitingPreviewSimplification);
        else if (mMode == Active && !mTargetFileName.isEmpty())
            setExportState(WaitingExportSimplification);
        return;
    }
    // Falls through to the next block on purpose of order: a target name set during the preview
    // starts its write in this same call, from Idle.
    if (mState == WaitingPreviewSimplification) {
        mState = Idle;
        setViewMode(mMode);
    } else if (mState == WaitingExportSimplification) {
        const AppStatus status = mApplication ? mApplication->getApplicationStatus() : AppStatus();
        const int result = takeOverSimplification();
        if (result == SIMPLIFICATION_APPLIED && !(status == AppStatus(AppStatusCancelling, std::string()))) {
            mState = SimplificationApplied;
        } else {
            // The name must go together with the state, because Idle with a target name would
            // start the write just below.
            mTargetFileName.clear();
            mState = Idle;
            setViewMode(mMode);
        }
    }

    if ((mState == Idle || mState == SimplificationApplied) && !mTargetFileName.isEmpty()) {
        if (mState == Idle)
            setExportState(Exporting);
        else
            mState = ExportingAfterSimplification;
        if (mApplication)
            mApplication->installFrameUpdater(this);
        // One notifier serves all writes, so it is reset before the thread gets it again. The
        // result of this post is first looked at in a later step.
        mNotifier->resetNotifier();
        oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
        const bool simplified =
            mApplication && mApplication->getIllustrateExportSettings().getGeometryExportSettings() != 0;
        mThread->postExport(renderer ? renderer->getModelRoot() : nullptr, simplified, mTargetFileName, mLeafExtension,
                            mNotifier.get());
    } else if (mState == Exporting || mState == ExportingAfterSimplification) {
        const int result = mThread->takeResult();
        if (result == kydExportThread::Running) {
            setProgress(mNotifier->getGlobalProgress());
            return;
        }
        if (mState == Exporting) {
            // Copied because the member is cleared before exportFinished gets the name.
            const QString target = mTargetFileName;
            if (mApplication)
                mApplication->removeFrameUpdater(this);
            mTargetFileName.clear();
            if (mManager) {
                QString failedPath;
                // Fills failedPath as well. If the target is "car.step" and "wheel.jt" failed, the
                // reason becomes "wheel.jt: " and the thread's text; a cancel replaces both.
                QString reason = mThread->getFailureReason(failedPath);
                if (result == kydExportThread::Cancelled)
                    reason = ExportTarget::CancelledReason();
                // A leaf file of its own is named: the user sees which one
                // stopped the export.
                else if (!failedPath.isEmpty() && QFileInfo(failedPath) != QFileInfo(target))
                    reason = QFileInfo(failedPath).fileName() + QStringLiteral(": ") + reason;
                mManager->exportFinished(result == kydExportThread::Done, target, reason);
            }
            ox::oxLogObject(ox::oxLogType::INFO, nullptr, ox::oxLog::msInstance, nullptr)
                << "Geometric export finished";
        } else if (mApplication) {
            mApplication->removeFrameUpdater(this);
            mApplication->installFrameUpdater(this);
        }
        mState = Idle;
        setViewMode(mMode);
    }
}

} // namespace kyd
