/*
 * Takes the application from a finished load to a usable state, and empties it again on a clear.
 * After a load, a walk over the scene puts geometries under level-of-detail nodes; instance
 * states, lights, attributes and materials are then set up from the result, and only after that is
 * a view made active. The clear starts with selection, project and views, and goes on to the model
 * manager and renderer. Framing after a clear waits for the event loop, and a timer returns free
 * memory to the system once the application is idle.
 */
#include "viewer/shell/PluginManager.h"

#include "viewer/commands/IllustrateDataCommands.h"
#include "viewer/commands/VisibilityCommands.h"
#include "viewer/illustrate/ToolBarWidget.h"
#include "viewer/mainwindow/MainWidget.h"
#include "viewer/mainwindow/Q3DWnd.h"
#include "viewer/materials/KydMaterialEditorWidget.h"
#include "viewer/scenetree/SceneGraphTreeWidget.h"
#include "viewer/shell/IllustrateWorkFlow.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/application/kydActionManager.h"
#include "kernel/document/kydProject.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/ThumbnailManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/search/AttributesDictionary.h"
#include "kernel/selection/AddRendererMetadataVisitor.h"
#include "measure/cache/oxMeasureCache.h"

#include "scenegraph/animation/oxAutoRotationSystemMD.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxStatisticsCollector.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "system/oxLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtWidgets/QUndoStack>

#include <malloc.h>

#include <list>

namespace kyd {

namespace {

// Returns the null id for a node without renderer metadata, so callers that collect ids must test
// for it.
oxDMInstanceId rendererInstanceId(const ox::oxSpatial* spatial)
{
    const auto* metadata =
        ox::oxStaticCast<const RendererMetaData>(spatial->findMetadata(RendererMetaData::MetadataTypeId));
    return metadata ? metadata->getInstanceId() : oxDMInstanceId::null;
}

// The text is a translation key in the "Logs" context. Callers wrap their literals in
// QT_TRANSLATE_NOOP so that the translation tools find them, since a key passed as a variable is
// not picked up here.
void logClearStep(const char* text)
{
    ox::oxLogObject(ox::oxLogType::DEBUG, "Logs", ox::oxLog::msInstance, nullptr)
        << QCoreApplication::translate("Logs", text).toUtf8().constData();
}

// Gives null when a link of the chain is missing or when the widget found is of another type.
KydMaterialEditorWidget* materialEditor(const ViewerApp* controller)
{
    const IllustrateWorkFlow* workflow = controller ? controller->getIllustrateWorkFlow() : nullptr;
    const ToolBarWidget* toolBar = workflow ? workflow->getToolBar() : nullptr;
    return toolBar ? qobject_cast<KydMaterialEditorWidget*>(toolBar->findMaterialEditor()) : nullptr;
}

} // namespace

void PluginManager::updateAfterCompleteLoading(bool projectLoaded)
{
    // A load cannot be undone.
    if (QUndoStack* stack = getUndoStack())
        stack->clear();

    ox::oxNode* modelRoot = mDMRenderer ? mDMRenderer->getModelRoot() : nullptr;
    // Must run before the walk below, which reads instance ids from the metadata of the nodes.
    if (modelRoot) {
        AddRendererMetadataVisitor metadata;
        ox::oxSceneGraphVisitor(metadata).apply(modelRoot);
    }
    if (mDMRenderer && mDMRenderer->getPivotRoot())
        ox::oxAutoRotationSystemMD::CheckAndInitMetadata(mDMRenderer->getPivotRoot());

    // Every geometry goes under a level-of-detail node whose lighter level
    // the simplification fills later; those nodes are not entered again.
    std::vector<oxDMInstanceId> hiddenAtLoad;
    // Breadth-first walk. The queue holds counted pointers, so a node stays alive until its turn
    // even if the scene lets go of it in the meantime.
    std::list<ox::oxPointer<ox::oxSpatial>> queue;
    if (modelRoot)
        queue.emplace_back(modelRoot);
    while (!queue.empty()) {
        const ox::oxPointer<ox::oxSpatial> spatial = queue.front();
        queue.pop_front();
        if (!spatial)
            continue;
        auto* node = ox::oxStaticCast<ox::oxNode>(spatial.get());
        // A level-of-detail node is taken from the queue but its children are not, so geometry
        // already under one is not wrapped a second time.
        if (node && !ox::oxStaticCast<ox::oxLODNode>(spatial.get()))
            for (int i = 0; i < node->getNbChildren(); ++i)
                if (ox::oxSpatial* child = node->getChild(i))
                    queue.emplace_back(child);
        // Parts that arrive hidden are only noted here and are hidden by a command at the end,
        // once a view is active. A project load collects none.
        if (!projectLoaded && spatial->getCullingMode() == 1) {
            const oxDMInstanceId id = rendererInstanceId(spatial.get());
            if (id != oxDMInstanceId::null)
                hiddenAtLoad.push_back(id);
        }
        auto* geometry = ox::oxStaticCast<ox::oxGeometry>(spatial.get());
        if (geometry && mDMManager) {
            ox::oxRttiInterface* cloned = nullptr;
            // If the clone fails, whatever was made of it is deleted and the geometry stays in the
            // scene as it was, without a level-of-detail node.
            if (!geometry->Clone(cloned)) {
                delete cloned;
                continue;
            }
            ox::oxPointer<ox::oxSpatial> level0(static_cast<ox::oxSpatial*>(cloned));
            ox::oxPointer<ox::oxLODNode> lod(new ox::oxLODNode);
            // Level 0 is the full clone and level 1 starts empty. The node then takes the place of
            // the geometry through the model manager, under the same instance id.
            lod->attachLODChild(0, level0.get());
            lod->attachLODChild(1, nullptr);
            (void)mDMManager->copyAndReplaceOxGeometry(rendererInstanceId(geometry), lod.get());
        }
    }

    const uint32_t instances = mDMManager ? mDMManager->getNbInstances() : 0;
    // One entry serves 16 instances, and the extra one covers the remainder: 40 instances give 40
    // / 16 + 1 = 3 entries, and an empty model still gets 1. Entries added here start at 0.
    editInstanceState().resize(instances / 16 + 1, 0);
    if (getLastLoadingClearFlag())
        clearAllInstanceState(InstanceState(Hidden | Ghosted | Selected | FourthState));

    ox::oxEngineInterface* engine = mDMRenderer ? mDMRenderer->getEngine() : nullptr;
    if (engine && engine->getScene())
        engine->getScene()->UpdateGS_Flags();
    if (engine && engine->getStatCollector())
        engine->getStatCollector()->setModified();
    // The lights are fitted to the bounding box of the model, so this has to wait until the model
    // is complete.
    if (mDMRenderer && mDMManager)
        mDMRenderer->updateDefaultLights(mDMManager->getCurrentOBB());
    if (mDMManager)
        mDMManager->editAttributesDictionary().initializeAttributesDictionary();
    if (ThumbnailManager* thumbnails = getThumbnailManager())
        thumbnails->waitForNextFrame();
    // Materials are collected before the editor is initialised below, so that it starts with those
    // of the new model.
    if (mMaterialManager && modelRoot)
        (void)mMaterialManager->collectMaterials(getThumbnailManager(), modelRoot);
    if (KydMaterialEditorWidget* editor = materialEditor(mViewerApp))
        editor->initializeMaterials();

    if (KydNavigationManager* navigation = getNavigationManager()) {
        navigation->clearController();
        navigation->setNavigationEnabled(true);
    }
    setApplicationStatus(AppStatus());
    sendAppEvent(kydAppEventLoadTakenOver);
    trimMemoryWhenIdle();
    if (mDMRenderer)
        mDMRenderer->setVisibleSpace(oxDMRenderer::NormalSpace);

    // Views that came with the load are kept; a first one is made only when there are none.
    if (mIllustrateDatas.empty()) {
        const IllustrateId id = acquireNextIllustrateId();
        // Made directly, not pushed: the first view of a load has no undo step.
        CreateIllustrateDataCommand(id, this).redo();
    }
    // Still empty means that the command added no view. The active id is then cleared, and the
    // camera is centred from the event loop instead.
    if (mIllustrateDatas.empty()) {
        setActiveIllustrateId(IllustrateId(0));
        QTimer::singleShot(0, this, [this] { centerCamera(); });
        return;
    }
    // Remembered because the call below overwrites it. The old value tells whether the view really
    // changed and whether there was an active view at all before the load.
    const IllustrateId before = mActiveIllustrateId;
    setActiveIllustrateId(mIllustrateDatas.front()->getIllustrateId());
    // A load into the view already active announces no change: the tree is
    // rebuilt for the new instances all the same.
    if (before == mActiveIllustrateId && mMainWidget && mMainWidget->getSceneGraphTreeWidget())
        mMainWidget->getSceneGraphTreeWidget()->reloadTree();
    // Run directly like the first view's command, so hiding these parts leaves no undo step
    // either.
    if (!projectLoaded)
        ShowHideCommand(this, hiddenAtLoad, true).redo();
    // Framed here rather than from the event loop, once the parts hidden at
    // load are hidden: queued, the move began only after the next frame,
    // which showed the model where the camera was before and made the user
    // wait that frame for the move.
    if (before == IllustrateId(0) && mMainWidget && mMainWidget->get3DWnd())
        mMainWidget->get3DWnd()->centerCamera();
}

void PluginManager::clearViewerApp()
{
    // Closes the report of the session that ends here: the duration is written first, then the
    // report is made, and the timer restarts for the next session.
    editActivityReport().setCount("duration", uint64_t(mSessionTimer.getElapsedTimeInSec()), true);
    editActivityReport().createReportSession();
    mSessionTimer.start();

    // Selection and instance states refer to instances of the model, so they go before the model
    // does.
    editSelection().clearSelection();
    editInstanceState().clear();
    if (mMeasureCache)
        mMeasureCache->clearCache();

    logClearStep(QT_TRANSLATE_NOOP("Logs", "Plugin manager clear called"));
    if (mProject)
        mProject->clearProject();

    logClearStep(QT_TRANSLATE_NOOP("Logs", "Plugin manager clear : clear viewer application"));
    // Without a viewer application, the undo stack is emptied directly, so that no command is left
    // that refers to the old model.
    if (mViewerApp)
        mViewerApp->clear();
    else if (QUndoStack* stack = getUndoStack())
        stack->clear();

    logClearStep(QT_TRANSLATE_NOOP("Logs", "Plugin manager clear : clear qor data"));
    // Deletes the views but leaves the active id pointing at one of them; the call two lines on
    // resets it. As that view is gone by then, nothing is saved from it, and listeners still hear
    // of the change.
    clearIllustrateData();
    // Back to 0, because setIllustrateDatas can only raise this value and would carry the old
    // maximum into the next model.
    mLastIllustrateId = IllustrateId(0);
    setActiveIllustrateId(IllustrateId(0));

    logClearStep(QT_TRANSLATE_NOOP("Logs", "Plugin manager clear : clear DM manager"));
    if (mDMManager)
        mDMManager->clearDMManager();

    logClearStep(QT_TRANSLATE_NOOP("Logs", "Plugin manager clear : clear DM renderer"));
    if (mDMRenderer) {
        mDMRenderer->clearModels();
        mDMRenderer->clearController();
    }

    logClearStep(QT_TRANSLATE_NOOP("Logs", "Plugin manager clear : cancel thumbnail request"));
    // Ids of the old model would be drawn from the new one.
    if (mThumbnailManager)
        mThumbnailManager->cancelAllThumbnailRequest();

    clearSearchEngines();

    logClearStep(QT_TRANSLATE_NOOP("Logs", "Plugin manager clear : scene dirty"));
    ox::oxEngineInterface* engine = mDMRenderer ? mDMRenderer->getEngine() : nullptr;
    if (engine && engine->getScene())
        engine->getScene()->setDirty(64, true, false);

    logClearStep(QT_TRANSLATE_NOOP("Logs", "Plugin manager clear : clear material manager"));
    if (mMaterialManager)
        mMaterialManager->clearMaterialManager();

    logClearStep(QT_TRANSLATE_NOOP("Logs", "Plugin manager clear : reset actions state"));
    getActionManager()->resetActionsStates();

    logClearStep(QT_TRANSLATE_NOOP("Logs", "Plugin manager clear : clear undo/undo widget"));
    if (mDMRenderer)
        mDMRenderer->clearController();

    // Framed once the event loop turns, two turns after the clear: a load
    // that ended meanwhile has made its first view active and queued that
    // view's camera, which this framing must not undo.
    QTimer::singleShot(0, this, [this] {
        // Looked up when the timer fires, not when it is set, so the test sees a view that a load
        // has made active since. A view whose camera is set keeps it; with no view, or one without
        // a camera, the model is centred.
        const IllustrateData* view = getIllustrateData(getActiveIllustrateId());
        if (!view || !view->getCameraData().isSet())
            centerCamera();
    });
    // Does nothing if the id is still 0 from the call above; otherwise it drops an id set by one
    // of the steps in between.
    setActiveIllustrateId(IllustrateId(0));
    logClearStep(QT_TRANSLATE_NOOP("Logs", "End plugin manager clear"));
}

// Can be called again while a trim is pending: the idle count returns to 0 and the timer starts
// over, which moves the trim back. The unique connection keeps the slot from running more than
// once per timeout.
void PluginManager::trimMemoryWhenIdle()
{
    mTrimTimer.setSingleShot(true);
    connect(&mTrimTimer, &QTimer::timeout, this, &PluginManager::onTrimTimeOut, Qt::UniqueConnection);
    mTrimIdleChecks = 0;
    mTrimTimer.start(kDeviceListingRetryMs);
}

// The timer fires once per start, so while the application is busy it is started again here and
// the check repeats. When the idle test passes, malloc_trim gives free heap memory back to the
// system, and the timer stays off until the next trimMemoryWhenIdle.
void PluginManager::onTrimTimeOut()
{
    // The frames that complete a model's first picture are drawn by then.
    if (!idleForTwoSeconds(mTrimIdleChecks)) {
        mTrimTimer.start(kDeviceListingRetryMs);
        return;
    }
    ::malloc_trim(0);
}

} // namespace kyd
