/*
 * Builds and tears down what the viewer offers its user: the named actions, the keyboard actions
 * and the managers behind the tools. Actions pass through registerAction or addWindowAction, which
 * hand them to the action manager or the widgets and record them in mActions or mWindowActions,
 * the lists clearActions deletes from. createWorkflows builds the managers and links them with raw
 * pointers and callbacks, so deleteWorkflows has to take them apart in an order that never leaves
 * a user of a manager alive after it. The remaining methods are commands that return early when
 * the application object or the manager they need is absent.
 */
#include "viewer/shell/ViewerApp.h"

#include "viewer/export/ExportAndPreviewManager.h"
#include "viewer/export/VectorGraphicsGenerator.h"
#include "viewer/actions/HelpActions.h"
#include "viewer/idcard/IdCardTool.h"
#include "viewer/idcard/MetadataEnrichmentDialog.h"
#include "viewer/shell/IllustrateWorkFlow.h"
#include "viewer/scenetree/SceneGraphTreeWidget.h"
#include "viewer/shell/KydControlCenterWorkflow.h"

#include "viewer/actions/ActiveTransformationAction.h"
#include "viewer/actions/CutPlaneActions.h"
#include "viewer/actions/CutPlaneExclusionActions.h"
#include "viewer/cutplanes/CutPlaneGraphicsManager.h"
#include "viewer/actions/DeleteMeasurementAction.h"
#include "viewer/measurement/MeasurementsSelector.h"
#include "viewer/actions/ImportAction.h"
#include "viewer/actions/InvertSelectionAction.h"
#include "viewer/actions/KeyboardActions.h"
#include "viewer/actions/MaterialEditorAction.h"
#include "viewer/actions/QuickGhostAction.h"
#include "viewer/actions/QuickHideAction.h"
#include "viewer/actions/RemoveTagAction.h"
#include "viewer/actions/ScreenshotAction.h"
#include "viewer/actions/SearchActivationAction.h"
#include "viewer/actions/SelectAllAction.h"
#include "viewer/actions/ShowAction.h"
#include "viewer/actions/ShowAllAction.h"
#include "viewer/actions/ShowOnlyAction.h"
#include "viewer/actions/TagAction.h"
#include "viewer/actions/ToggleTransformationModeAction.h"
#include "viewer/actions/TransformationHistoryAction.h"
#include "viewer/actions/UnghostAction.h"
#include "viewer/actions/ViewStateActions.h"
#include "viewer/mainwindow/MainWidget.h"
#include "viewer/widgets/PickingSelectorWidget.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/transformation/TransformationManager.h"

#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "glview/camera/oxGenericCameraController.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/selection/InvertVisitor.h"
#include "kernel/selection/SelectAllVisitor.h"
#include "kernel/selection/oxDMSelection.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/oxLog.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QGraphicsView>

namespace kyd {

namespace {

// The caller passes the untranslated text, marked with QT_TRANSLATE_NOOP under the same "Logs"
// context that is looked up here; a text marked under another context would be logged
// untranslated. The UTF-8 buffer is a temporary that lasts until the end of the statement, so the
// pointer must not be kept beyond it.
void logRegistryStep(const char* text)
{
    ox::oxLogObject(ox::oxLogType::DEBUG, "Logs", ox::oxLog::msInstance, nullptr)
        << QCoreApplication::translate("Logs", text).toUtf8().constData();
}

kydActionManager* actionManagerOf(PluginManager* app)
{
    return app ? app->getActionManager() : nullptr;
}

} // namespace

// Takes ownership of the action: from here on mActions holds the pointer that clearActions
// deletes, so a caller must not delete it or register it twice. A null action is dropped, and
// without an action manager the action is kept but cannot be found by name.
void ViewerApp::registerAction(kydAction* action)
{
    if (!action)
        return;
    // A refused name still leaves the action in our hands: it is deleted
    // with the others rather than leaked.
    if (kydActionManager* manager = actionManagerOf(mApp))
        (void)manager->addAction(action);
    mActions.push_back(action);
}

// Same ownership rule as registerAction, but for actions that live on widgets. QWidget::addAction
// does not take ownership, which is why one action can sit on both the 3D view and the tree and
// still be deleted once, through mWindowActions.
void ViewerApp::addWindowAction(QAction* action)
{
    if (!action)
        return;
    if (MainWidget* window = mainWidget()) {
        if (QGraphicsView* view = window->get3DGraphicsView())
            view->addAction(action);
        if (SceneGraphTreeWidget* tree = window->getSceneGraphTreeWidget())
            tree->addAction(action);
    }
    mWindowActions.push_back(action);
}

// Runs in stopApplication before deleteWorkflows, so the actions go while the managers made by
// createWorkflows still exist. Both lists end up empty, so a second call has nothing to delete.
void ViewerApp::clearActions()
{
    kydActionManager* manager = actionManagerOf(mApp);
    for (kydAction* action : mActions) {
        // Only the action that holds the name gives it up: a refused twin
        // must not take the registered one's entry with it.
        if (manager && manager->getActionByName(action->getActionStdName()) == action)
            manager->removeAction(action);
        // Deleted only after the name check above, which reads the name from the action itself.
        delete action;
    }
    mActions.clear();
    // The widgets are looked up again rather than remembered, since the window or either of its
    // views may be absent by now; the actions are deleted in any case.
    MainWidget* window = mainWidget();
    QGraphicsView* view = window ? window->get3DGraphicsView() : nullptr;
    SceneGraphTreeWidget* tree = window ? window->getSceneGraphTreeWidget() : nullptr;
    for (QAction* action : mWindowActions) {
        if (view)
            view->removeAction(action);
        if (tree)
            tree->removeAction(action);
        delete action;
    }
    mWindowActions.clear();
}

void ViewerApp::createActions()
{
    // Each call appends a full new set to the lists, so clearActions belongs between two calls.
    logRegistryStep(QT_TRANSLATE_NOOP("Logs", "Start createActions"));
    createViewStateActions();
    createToolActions();
    createVisibilityActions();
    createCutPlaneActions();
    createMeasurementActions();
    createHelpActions();
    createSelectionActions();
    createKeyboardActions();
    createImportAndTagActions();
    createScreenshotActions();
    // Comes after the last registration so that the reset finds every named action. The keyboard
    // actions are not given to the manager and are not part of it.
    if (kydActionManager* manager = actionManagerOf(mApp))
        manager->resetActionsStates();
    logRegistryStep(QT_TRANSLATE_NOOP("Logs", "End createActions"));
}

// Culling, x-ray, rendering, ground, navigation, camera reset, visible space
// and world orientation.
void ViewerApp::createViewStateActions()
{
    registerAction(new kydBackfaceCullingAction(mApp));
    registerAction(new kydXRayAction(mApp));
    registerAction(new kydRenderingModeAction(mApp));
    registerAction(new kydGroundOrientationAction(mApp));
    registerAction(new kydNavigationModeAction(mApp));
    registerAction(new ResetCameraAction(mApp));
    registerAction(new SwitchVisibleSpaceAction(mApp));
    registerAction(new SetWorldOrientationAction(mApp));
}

// Transformation history and the transformation and material tools.
void ViewerApp::createToolActions()
{
    registerAction(new TransformationHistoryAction(mApp));
    registerAction(new ActiveTransformationAction(this));
    registerAction(new ToggleTransformationModeAction(mApp));
    registerAction(new MaterialEditorAction(mApp));
}

// Show, unghost, hide, ghost, show only, show all and the cut-plane
// exclusion list.
void ViewerApp::createVisibilityActions()
{
    registerAction(new ShowAction(this));
    registerAction(new UnghostAction(this));
    registerAction(new QuickHideAction(this));
    registerAction(new QuickGhostAction(this));
    registerAction(new ShowOnlyAction(this));
    registerAction(new ShowAllAction(this));
    registerAction(new ExcludeCutplaneAction(this));
    registerAction(new IncludeCutplaneAction(this));
}

// Flip, create, snap, delete, group, activate and the selection of excluded
// or included objects.
void ViewerApp::createCutPlaneActions()
{
    registerAction(new FlipCutPlaneAction(mApp));
    registerAction(new CreateCutPlaneAction(mApp));
    registerAction(new SnapCutPlaneAction(mApp));
    registerAction(new DeleteCutPlaneAction(mApp));
    registerAction(new GroupCutPlaneAction(mApp));
    registerAction(new SetActiveCutPlaneAction(mApp));
    registerAction(new SelectExcludedCutPlaneGeometryAction(mApp));
    registerAction(new SelectIncludedCutPlaneGeometryAction(mApp));
}

void ViewerApp::createMeasurementActions()
{
    registerAction(new DeleteMeasurementAction(this));
}

// Support, community, tutorials, manual, shortcut list and about box.
void ViewerApp::createHelpActions()
{
    // The helper returns owning pointers; release() gives each action up to registerAction, so
    // that mActions is its one owner. Using get() here would have the action deleted twice.
    for (std::unique_ptr<kydAction>& action : CreateHelpActions(mApp))
        registerAction(action.release());
}

// Search, select all and invert.
void ViewerApp::createSelectionActions()
{
    registerAction(new SearchActivationAction(mApp));
    registerAction(new SelectAllAction(this));
    registerAction(new InvertSelectionAction(this));
}

// Arrow and Delete keys: window actions, not found by name.
void ViewerApp::createKeyboardActions()
{
    addWindowAction(new KeyUpAction(mApp));
    addWindowAction(new KeyDownAction(mApp));
    addWindowAction(new KeyLeftAction(mApp));
    addWindowAction(new KeyRightAction(mApp));
    addWindowAction(new KeyDeleteAction(mApp));
}

void ViewerApp::createImportAndTagActions()
{
    registerAction(new ImportAction(this));
    registerAction(new TagAction(mApp));
    registerAction(new RemoveTagAction(mApp));
}

void ViewerApp::createScreenshotActions()
{
    registerAction(new ScreenshotAction(mApp));
}

// The tools' managers, in the order their panels and the illustrate
// workflow, made last, need them; the identity card docks once it exists.
void ViewerApp::createWorkflows()
{
    logRegistryStep(QT_TRANSLATE_NOOP("Logs", "Start createWorkflows"));
    mSelectAllVisitor = std::make_unique<SelectAllVisitor>(mApp);
    // Without a gizmo manager there is no transformation manager, so mTransformationManager may
    // stay null for the whole session and has to be tested before each use.
    if (mApp && mApp->getGizmoManager())
        mTransformationManager = std::make_unique<TransformationManager>(this);
    mCutPlaneManager = std::make_unique<CutPlaneManager>(mApp, nullptr);
    // Keeps a raw pointer to the cut plane manager, hence made after it and destroyed before it in
    // deleteWorkflows.
    mCutPlaneGraphicsManager = std::make_unique<CutPlaneGraphicsManager>(this, mCutPlaneManager.get());
    // An export manager that is already set is used as it is and not owned. mOwnExportManager is
    // filled only when one is made here, and so tells the two cases apart: only an owned manager
    // receives the generator below and is destroyed in deleteWorkflows.
    if (!mExportManager) {
        mOwnExportManager = std::make_unique<ExportAndPreviewManager>(this);
        mExportManager = mOwnExportManager.get();
    }
    mVectorGraphicsGenerator = std::make_unique<VectorGraphicsGenerator>(this);
    if (mOwnExportManager)
        mOwnExportManager->setVectorGraphicsGenerator(mVectorGraphicsGenerator.get());
    mMeasurementsSelector = std::make_unique<MeasurementsSelector>(mApp);
    // A click while measuring picks a feature, so the picking modes stand
    // aside until the measurement tool lets go. The window is made first.
    if (PickingSelectorWidget* picking =
            mApp && mApp->getMainWidget() ? mApp->getMainWidget()->getPickingSelector() : nullptr)
        connect(mMeasurementsSelector.get(), &MeasurementsSelector::activeChanged, picking,
                [picking](bool active) { picking->setPickingEnabled(!active); });
    // The two callbacks capture the selector as a raw pointer, so the selector must exist before
    // this step and must outlive the transformation manager; deleteWorkflows resets the two in
    // that order.
    if (mTransformationManager) {
        MeasurementsSelector* measurements = mMeasurementsSelector.get();
        mTransformationManager->setMeasurementRecompute(
            [measurements](MeasurementObject* measurement) { measurements->recomputeMeasurement(measurement); },
            [measurements] { measurements->clearSelection(true); });
    }
    mControlCenterWorkflow = std::make_unique<KydControlCenterWorkflow>(mApp);
    mIllustrateWorkFlow = std::make_unique<IllustrateWorkFlow>(this);
    // From here the renderer holds a raw pointer to the cut plane manager, which deleteWorkflows
    // takes back before the manager is destroyed.
    if (oxDMRenderer* renderer = mApp ? mApp->getDMRenderer() : nullptr)
        renderer->setCutPlaneManager(mCutPlaneManager.get());
    // Left until the managers above exist, so that the tree does not connect while they are still
    // being made.
    if (MainWidget* window = mApp ? mApp->getMainWidget() : nullptr)
        if (SceneGraphTreeWidget* tree = window->getSceneGraphTreeWidget())
            tree->connectManagers();
    if (MainWidget* window = mApp ? mApp->getMainWidget() : nullptr)
        if (IdCardTool* card = window->getIdCardTool())
            card->setDocked(true);
    logRegistryStep(QT_TRANSLATE_NOOP("Logs", "End createWorkflows"));
}

// Resetting an empty pointer does nothing, so this may run after a partial createWorkflows or a
// second time. The order of the steps matters more than their number: whatever holds a raw pointer
// to a manager goes before that manager.
void ViewerApp::deleteWorkflows()
{
    // Made last, gone first: its tools drive the managers below.
    mIllustrateWorkFlow.reset();
    // The renderer draws the cut planes every frame: it lets go of them first.
    if (oxDMRenderer* renderer = mApp ? mApp->getDMRenderer() : nullptr)
        if (renderer->getCutPlaneManager() == mCutPlaneManager.get())
            renderer->setCutPlaneManager(nullptr);
    // A borrowed export manager is left alone, pointer included. The owned one goes before the
    // vector graphics generator, whose raw pointer it was given.
    if (mOwnExportManager) {
        mExportManager = nullptr;
        mOwnExportManager.reset();
    }
    // Its worker reads copies of the model's meshes: it ends before the model goes.
    mVectorGraphicsGenerator.reset();
    mCutPlaneGraphicsManager.reset();
    mCutPlaneManager.reset();
    // Goes before the measurements selector, which its recompute and clear callbacks point to.
    mTransformationManager.reset();
    mMeasurementsSelector.reset();
    mControlCenterWorkflow.reset();
    mInvertVisitor.reset();
    mSelectAllVisitor.reset();
}

// Works only between createWorkflows and deleteWorkflows, while the visitor exists, and does
// nothing when picking is switched off. The visitor collects the ids from the model root and the
// selection is then set in a single call, not one call per instance.
void ViewerApp::selectAll()
{
    if (!mApp || !mSelectAllVisitor || !mApp->getSelection().isPickingEnabled())
        return;
    oxDMRenderer* renderer = mApp->getDMRenderer();
    std::vector<oxDMInstanceId> ids;
    mSelectAllVisitor->getAllInstanceIds(renderer ? renderer->getModelRoot() : nullptr, ids);
    (void)mApp->editSelection().setSelectionInstances(ids, Qt::NoModifier, true, false);
}

// Passes the currently selected instances to the visitor and sets the ids it returns as the
// selection. Nothing happens while mInvertVisitor is empty, as it is after deleteWorkflows.
void ViewerApp::onInvertSelection()
{
    if (!mApp || !mInvertVisitor)
        return;
    std::vector<oxDMInstanceId> ids;
    mInvertVisitor->getComplementaryInstanceIds(mApp->getSelection().getInstances(), ids);
    (void)mApp->editSelection().setSelectionInstances(ids, Qt::NoModifier, true, false);
}

// The camera controller is cleared on every call, when switching off as well as on, and before the
// new state is set.
void ViewerApp::setNavigationEnabled(bool enabled)
{
    KydNavigationManager* navigation = mApp ? mApp->getNavigationManager() : nullptr;
    if (!navigation)
        return;
    // A drag under way would otherwise go on moving the camera once
    // navigation is back.
    if (ox::oxGenericCameraController* controller = navigation->getCameraController())
        controller->clearController();
    navigation->setNavigationEnabled(enabled);
}

// Opens only when the application status equals a default-constructed AppStatus; in any other
// state the command is ignored. exec() runs its own event loop, so timers such as the engine's
// keep firing while the dialog is open.
void ViewerApp::enrichMetadata()
{
    if (!mApp || mApp->getApplicationStatus() != AppStatus())
        return;
    MetadataEnrichmentDialog dialog(mApp);
    (void)dialog.exec();
}

} // namespace kyd
