#include "viewer/shell/ViewerApp.h"

#include "viewer/cutplanes/CutPlaneGraphicsManager.h"
#include "viewer/mainwindow/MainWidget.h"
#include "viewer/measurement/MeasurementsSelector.h"
#include "viewer/shell/KydExitCodes.h"
#include "viewer/shell/KydRegularContentHandler.h"
#include "viewer/shell/KydTrelkContentHandler.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/transformation/TransformationManager.h"
#include "viewer/shell/detail/kydBoxText.h"

#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/document/kydContentHandler.h"
#include "kernel/document/oxDMIDocumentIOHandler.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/renderer/KydCaptureController.h"
#include "kernel/renderer/ThumbnailManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/tools/GizmoManager.h"
#include "measure/cache/oxMeasureCache.h"

#include "glview/camera/oxGenericCameraController.h"
#include "glview/widgets/oxMessageBox.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/requests/oxResourceController.h"
#include "system/oxDirUtils.h"
#include "system/oxLog.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QUndoStack>

namespace kyd {

namespace {

void logLoopStep(const char* text)
{
    ox::oxLogObject(ox::oxLogType::DEBUG, "Logs", ox::oxLog::msInstance, nullptr)
        << QCoreApplication::translate("Logs", text).toUtf8().constData();
}

void install(ox::oxEngineInterface* engine, ox::oxGenericControllerInterface* controller, int priority)
{
    if (!controller)
        return;
    controller->setPriority(priority);
    engine->installController(controller);
}

} // namespace

void ViewerApp::startApplication()
{
    logLoopStep(QT_TRANSLATE_NOOP("Logs", "Start startApplication"));
    mApp->setSaveFormat(QStringLiteral("qor3d"));
    if (!mRegularContentHandler) {
        mRegularContentHandler = std::make_unique<KydRegularContentHandler>(mApp);
        // A format another handler serves already stays with it.
        (void)mApp->registerContentHandler(mRegularContentHandler.get());
    }
    if (!mTrelkContentHandler) {
        mTrelkContentHandler = std::make_unique<KydTrelkContentHandler>(mApp);
        (void)mApp->registerContentHandler(mTrelkContentHandler.get());
    }
    connect(&mEngineTimer, &QTimer::timeout, this, &ViewerApp::onEngineUpdate, Qt::UniqueConnection);
    mEngineTimer.setSingleShot(false);
    mEngineTimer.start();
    mStarted = true;
    mApp->applicationStarted();
    logLoopStep(QT_TRANSLATE_NOOP("Logs", "End startApplication"));

    if (KydNavigationManager* navigation = mApp->getNavigationManager())
        connect(navigation, &KydNavigationManager::cameraProjectionChanged, this,
                &ViewerApp::onCameraProjectionChanged, Qt::UniqueConnection);
    oxDMRenderer* renderer = mApp->getDMRenderer();
    const bool hardware = renderer && renderer->getEngineType() == oxDMRenderer::DeferredEngine;
    installEngineControllers();
    if (MainWidget* window = mainWidget()) {
        if (!hardware)
            window->showToastMessage(tr("3D Trelk Qor is started in compatibility mode (ie. using \"software\" "
                                        "renderer) and has some limitation described in the documentation."),
                                     QString(), nullptr, nullptr, kCompatibilityToastMs, 0, false);
        window->setDragAndDropEnabled(false);
        window->setDragAndDropEnabled(true);
    }
}

void ViewerApp::installEngineControllers()
{
    oxDMRenderer* renderer = mApp ? mApp->getDMRenderer() : nullptr;
    ox::oxEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
    if (!engine)
        return;
    // The engine runs its controllers by ascending priority: the camera
    // moves first, the renderer and its resources follow what moved.
    if (KydNavigationManager* navigation = mApp->getNavigationManager()) {
        install(engine, navigation->getCameraController(), 1);
        install(engine, navigation, 2);
    }
    if (GizmoManager* gizmos = mApp->getGizmoManager())
        install(engine, gizmos->getGizmoController(), 3);
    // A thumbnail request is handed to the capture controller, which draws
    // it in the same frame.
    install(engine, mApp->getThumbnailManager(), 4);
    install(engine, renderer->getCaptureController(), 5);
    install(engine, mApp->getMeasureCache(), 6);
    install(engine, mCutPlaneGraphicsManager.get(), 7);
    install(engine, mApp->getMaterialManager(), 8);
    install(engine, renderer, 9);
    install(engine, &renderer->getSceneGraphAnalyzer(), 10);
    install(engine, renderer->getResourceController(), 11);
}

void ViewerApp::showFrameFatal(const QString& text, int exitCode)
{
    mFrameFatalShown = true;
    if (MainWidget* window = mainWidget()) {
        window->showFatalError(text);
        return;
    }
    (void)ox::oxMessageBox::ShowMessage(tr("3D Trelk Qor - Fatal Error"), detail::plainTextAsBoxHtml(text),
                                        QMessageBox::Ok, nullptr, QStringLiteral("outlinedButton"), false, {}, {});
    QCoreApplication::exit(exitCode);
}

void ViewerApp::onEngineUpdate()
{
    // The fatal boxes below run their own event loop while the timer keeps
    // ticking: one box is enough, and nothing is drawn behind it.
    if (mFrameFatalShown || !mApp)
        return;
    oxDMRenderer* renderer = mApp->getDMRenderer();
    ox::oxEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
    if (!engine) {
        mFrameFatalShown = true;
        (void)ox::oxMessageBox::ShowMessage(tr("3D Trelk Qor - Fatal Error"),
                                            tr("Failed to initialize renderer. Please try to run the configurator."),
                                            QMessageBox::Ok, mainWidget(), QStringLiteral("outlinedButton"), false,
                                            {}, {});
        QCoreApplication::exit(KydExitNoEngine);
        return;
    }
    if (oxDMManager* manager = mApp->getDMManager()) {
        const QString lead =
            tr("In order to run, 3d trelk needs to simplify the meshes used by the application\n");
        switch (manager->updateSimplification()) {
        case SIMPLIFICATION_FAILED:
            showFrameFatal(lead + tr("The simplification process has failed, the application will now exit"),
                           KydExitFatalError);
            break;
        case SIMPLIFICATION_SAVE_FAILED: {
            const QString folder = manager->getSimplificationCacheFolder();
            std::string root;
            const uint64_t freeBytes = ox::oxDirUtils::GetAvailableDiskSizeUtf8(folder.toStdString(), root);
            showFrameFatal(lead + tr("The simplification process could not write its results on the cache %1 "
                                     "(available size %2 MB), the application will now exit")
                                      .arg(folder)
                                      .arg(freeBytes / 1048576u),
                           KydExitFatalError);
            break;
        }
        default:
            break;
        }
        if (mFrameFatalShown)
            return;
    }
    // What finished since the last frame (a load, a selection, a thumbnail
    // request) is taken over before the frame rather than after it: a frame
    // on a software rasteriser lasts hundreds of milliseconds, and the model
    // of a small file would otherwise wait for a frame that cannot show it.
    mApp->onFrameUpdate();
    // A message box a frame updater showed ran its own event loop meanwhile.
    if (mFrameFatalShown || !mApp->getDMRenderer() || mApp->getDMRenderer()->getEngine() != engine)
        return;
    engine->updateEngine();
    // What the start left for later waits for the first frame in a shown window.
    if (!mFirstFrameDrawn && mainWidget() && mainWidget()->isVisible()) {
        mFirstFrameDrawn = true;
        mApp->listDevicesWhenIdle();
    }
}

void ViewerApp::cancel()
{
    if (!mApp)
        return;
    const AppStatusType type = mApp->getApplicationStatus().type;
    if (type != AppStatusIdle && type != AppStatusCancelling && type != AppStatusExportState)
        mApp->setApplicationStatus(AppStatus(AppStatusCancelling, std::string()));
    QCoreApplication::processEvents();
    if (oxDMManager* manager = mApp->getDMManager())
        manager->cancelSimplification();
    mApp->cancelFrameUpdaters();
}

void ViewerApp::clear()
{
    mUndoStack->clear();
    if (mMeasurementsSelector)
        mMeasurementsSelector->clearSelection(true);
    // The gizmo holds its objects without a reference: they are about to go
    // with the model.
    if (GizmoManager* gizmos = mApp ? mApp->getGizmoManager() : nullptr)
        gizmos->hideGizmo();
    // The next document's instances may reuse these ids.
    if (mTransformationManager)
        mTransformationManager->clearInitialTransforms();
}

void ViewerApp::stopApplication()
{
    logLoopStep(QT_TRANSLATE_NOOP("Logs", "stop Application called"));
    mEngineTimer.stop();
    disconnect(&mEngineTimer, &QTimer::timeout, this, &ViewerApp::onEngineUpdate);
    mPendingTimer.stop();
    mUndoStack->clear();
    clear();
    clearActions();
    if (mApp) {
        oxDMRenderer* renderer = mApp->getDMRenderer();
        if (ox::oxEngineInterface* engine = renderer ? renderer->getEngine() : nullptr) {
            // The navigation manager goes with the 3D window: the engine must
            // not run it after that.
            if (KydNavigationManager* navigation = mApp->getNavigationManager()) {
                engine->removeController(navigation->getCameraController());
                engine->removeController(navigation);
            }
        }
    }
    if (mDocumentIOHandler) {
        mDocumentIOHandler->finish();
        mDocumentIOHandler = nullptr;
    }
    if (mRegularContentHandler) {
        if (mApp)
            mApp->unregisterContentHandler(mRegularContentHandler.get());
        mRegularContentHandler.reset();
    }
    if (mTrelkContentHandler) {
        if (mApp)
            mApp->unregisterContentHandler(mTrelkContentHandler.get());
        // Waits for a save in progress: the file is left whole either way.
        mTrelkContentHandler.reset();
    }
    deleteWorkflows();
    mStarted = false;
    logLoopStep(QT_TRANSLATE_NOOP("Logs", "End stop Application"));
}

} // namespace kyd
