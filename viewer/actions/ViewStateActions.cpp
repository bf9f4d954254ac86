/*
 * Implements the actions that change how the scene is viewed: visible space, world orientation,
 * camera, navigation mode, wireframe and three on/off toggles. Each keeps its state in the action
 * itself, as check flag, data or member, and its triggered handler pushes that state to the
 * renderer, engine, gizmo or navigation manager. Restoring a state from a string also goes through
 * trigger(), so a restored state and a click take the same path. Handlers fetch their managers
 * from the application at each trigger and cope with null ones.
 */
#include "viewer/actions/ViewStateActions.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/illustrate/CameraData.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/selection/oxDMSelection.h"
#include "kernel/tools/GizmoManager.h"

#include "manipulation/gizmo/oxGizmoNode.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxCoreCameraFrame.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>
#include <QtGui/QCursor>
#include <QtWidgets/QMenu>

#include <cmath>

namespace kyd {

using Vec3 = Wm4::Vector3<float>;
using Mat3 = Wm4::Matrix3<float>;

namespace {

// Marks the instances' nodes for the renderer's visibility pass.
constexpr uint32_t kVisibilityDirty = 0x1000000;
constexpr uint32_t kCullingDirty = 8;
constexpr uint32_t kGizmoDirty = 64;
constexpr int kMoveToFrameMs = 450;


// The image of the same name with "_disabled" stands for the disabled look;
// the state pictures are single images.
QIcon stateIcon(const QString& path)
{
    // The disabled variant is added just for PNG files under the icons prefix. The name goes in
    // before the last four characters, so visibility_show.png becomes
    // visibility_show_disabled.png; pictures under :/states/ pass through unchanged.
    QIcon icon(path);
    if (path.startsWith(QLatin1String(":/icons/icons/")) && path.endsWith(QLatin1String(".png"))) {
        QString disabled = path;
        disabled.insert(disabled.size() - 4, QLatin1String("_disabled"));
        icon.addFile(disabled, QSize(), QIcon::Disabled);
    }
    return icon;
}

kydAction::StateVisualizationMap stateMap(std::initializer_list<std::tuple<int, QString, const char*>> entries)
{
    kydAction::StateVisualizationMap map;
    for (const auto& [state, text, icon] : entries)
        map.insert(state, qMakePair(text, stateIcon(QString::fromLatin1(icon))));
    return map;
}

// Does nothing without an application or GUI. The receiver and slot matter only with a button
// text; callers that leave out the last three arguments get a plain message.
void showToast(oxDMIApplication* application, const QString& text, int duration, unsigned int priority, bool special,
               const QString& button = QString(), QObject* receiver = nullptr, const char* slot = nullptr)
{
    if (kydGUIInterface* gui = application ? application->getGUI() : nullptr)
        gui->showToastMessage(text, button, receiver, slot, duration, priority, special);
}

} // namespace

SwitchVisibleSpaceAction::SwitchVisibleSpaceAction(oxDMIApplication* application)
    : kydAction(QStringLiteral("SwitchVisibleSpaceAction"), tr("Switch between visible space")),
      mApplication(application)
{
    setToolTip(tr("Switch between visible space"));
    setCheckable(true);
    (void)setStateVisualizationMap(stateMap({{1, tr("Enabled"), ":/icons/icons/switchSpace.png"},
                                             {0, tr("Disabled"), ":/icons/icons/switchSpace.png"}}));
    connect(this, &QAction::triggered, this, &SwitchVisibleSpaceAction::onTriggered);
}

// Asks for the new space in a popup at the cursor and applies it in the same call, since exec()
// blocks until the menu closes.
void SwitchVisibleSpaceAction::onTriggered()
{
    oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    if (!renderer)
        return;
    const oxDMRenderer::VisibleSpace space = renderer->getVisibleSpace();
    QMenu menu;
    QAction* visible = menu.addAction(stateIcon(QStringLiteral(":/icons/icons/visibility_show.png")),
                                      QCoreApplication::translate("", "Visible"));
    QAction* ghost = menu.addAction(stateIcon(QStringLiteral(":/icons/icons/visibility_ghost_on.png")),
                                    QCoreApplication::translate("", "Ghost"));
    QAction* hidden = menu.addAction(stateIcon(QStringLiteral(":/icons/icons/visibility_hide.png")),
                                     QCoreApplication::translate("", "Hidden"));
    visible->setData(int(oxDMRenderer::NormalSpace));
    ghost->setData(int(oxDMRenderer::GhostSpace));
    hidden->setData(int(oxDMRenderer::HiddenSpace));
    // The entry for the current space is greyed out, so a choice always means a change.
    visible->setEnabled(space != oxDMRenderer::NormalSpace);
    ghost->setEnabled(space != oxDMRenderer::GhostSpace);
    hidden->setEnabled(space != oxDMRenderer::HiddenSpace);
    const QAction* chosen = menu.exec(QCursor::pos());
    // Closing the menu without a choice returns null, and the renderer keeps its space.
    if (!chosen)
        return;
    if (chosen == visible) {
        renderer->setVisibleSpace(oxDMRenderer::NormalSpace);
        showToast(mApplication, QString(), -1, 0, true);
    } else if (chosen == ghost) {
        renderer->setVisibleSpace(oxDMRenderer::GhostSpace);
        showToast(mApplication, QCoreApplication::translate("", "GHOST working area"), -1, 0, true);
    } else {
        renderer->setVisibleSpace(oxDMRenderer::HiddenSpace);
        showToast(mApplication, QCoreApplication::translate("", "HIDDEN working area"), -1, 0, true);
    }
    // The model root is marked after the new space is set, so the visibility pass works with the
    // new value.
    if (ox::oxNode* root = renderer->getModelRoot())
        root->setDirty(kVisibilityDirty, true, false);
}

SetWorldOrientationAction::SetWorldOrientationAction(oxDMIApplication* application)
    : kydAction(QStringLiteral("SetWorldOrientationAction"), tr("Define the world orientation")),
      mApplication(application)
{
    setToolTip(tr("Define the world orientation"));
    setCheckable(true);
    (void)setStateVisualizationMap(stateMap({{0, QStringLiteral("idle"), ":/icons/icons/states_compass_off.png"},
                                             {1, QStringLiteral("itemSelection"),
                                              ":/icons/icons/states_compass_on.png"}}));
    connect(this, &QAction::triggered, this, &SetWorldOrientationAction::onTriggered);
}

void SetWorldOrientationAction::reset()
{
    setStateFromString(QStringLiteral("idle"));
}

QString SetWorldOrientationAction::stateToString() const
{
    return isChecked() ? QStringLiteral("itemSelection") : QStringLiteral("idle");
}

// Triggers only when the wanted state differs from the check flag, because trigger() flips the
// flag and runs onTriggered(). Asking for "idle" while unchecked compares false with false and
// does nothing. Any word other than "itemSelection" counts as idle.
void SetWorldOrientationAction::setStateFromString(const QString& state)
{
    if ((state == QLatin1String("itemSelection")) != isChecked())
        trigger();
}

// Enters or leaves the orientation mode according to the check flag, which Qt has already flipped
// when this slot runs. While the mode is on, selection and frame mode changes both lead to
// onSelectionChanged().
void SetWorldOrientationAction::onTriggered()
{
    oxDMIApplication* application = mApplication;
    GizmoManager* gizmo = application ? application->getGizmoManager() : nullptr;
    if (!gizmo)
        return;
    oxDMSelection* selection = &application->editSelection();
    if (isChecked()) {
        // The unique connection keeps a repeated entry from attaching the slot twice, which would
        // run it twice per change.
        connect(selection, &oxDMSelection::changed, this, &SetWorldOrientationAction::onSelectionChanged,
                Qt::UniqueConnection);
        connect(gizmo, &GizmoManager::frameModeChanged, this, &SetWorldOrientationAction::onSelectionChanged,
                Qt::UniqueConnection);
        gizmo->setGizmoDisabled();
        gizmo->enableFeatureOrientationAction(gizmo->getCurrentFrameMode() == GizmoManager::Feature);
        // Called once by hand so that a selection made before the mode was entered gets its gizmo
        // at once, and an empty one its prompt.
        onSelectionChanged();
    } else {
        // Both signals are detached before the gizmo is changed, so the steps below cannot lead
        // back into onSelectionChanged().
        disconnect(selection, &oxDMSelection::changed, this, &SetWorldOrientationAction::onSelectionChanged);
        disconnect(gizmo, &GizmoManager::frameModeChanged, this, &SetWorldOrientationAction::onSelectionChanged);
        gizmo->setGizmoEnabled();
        gizmo->hideGizmo();
        showToast(application, QString(), 0, 1, false);
        gizmo->enableFeatureOrientationAction(false);
    }
}

// Refreshes gizmo and message for the current selection: an empty one hides the gizmo and prompts
// for geometry, a filled one shows the gizmo and offers the button that confirms the orientation.
void SetWorldOrientationAction::onSelectionChanged()
{
    oxDMIApplication* application = mApplication;
    GizmoManager* gizmo = application ? application->getGizmoManager() : nullptr;
    if (!gizmo)
        return;
    const oxDMSelection& selection = application->getSelection();
    const auto translation = GizmoManager::GizmoMode(0);
    if (!selection.isEmpty())
        gizmo->setGizmoMode(translation);
    // In Feature mode the gizmo's placement and the message are left as they are, even when the
    // selection is empty.
    if (gizmo->getCurrentFrameMode() == GizmoManager::Feature)
        return;
    if (selection.isEmpty()) {
        gizmo->hideGizmo();
        showToast(application,
                  QCoreApplication::translate("ExportSettingsWidget", "Select a geometry or a set of geometries."), -1,
                  1, false);
        return;
    }
    // Instances without a spatial are skipped, so the list can be shorter than the selection.
    std::vector<ox::oxSpatial*> spatials;
    if (const oxDMManager* model = application->getDMManager())
        for (const oxDMInstanceId& id : selection.getInstances())
            if (ox::oxSpatial* spatial = model->getInstanceSpatial(id))
                spatials.push_back(spatial);
    gizmo->setGizmoMode(translation);
    if (ox::oxGizmoNode* node = gizmo->editGizmoNode())
        node->setDirty(kGizmoDirty, true, false);
    gizmo->showGizmo(spatials);
    gizmo->updateCustomOrientation();
    // The button is connected by the slot's name as text, so renaming onValidButton() or changing
    // its signature breaks the link at run time and not at compile time.
    showToast(application, QCoreApplication::translate("ExportSettingsWidget", "Align world on the displayed frame"),
              -1, 1, false, QStringLiteral("SET WORLD ORIENTATION"), this, SLOT(onValidButton()));
}

// Builds the rotation that makes the frame's most upward axis the Z axis and its most forward one
// the Y axis. Which column holds which axis does not matter: with an identity root, columns
// (0,0,1), (1,0,0), (0,1,0) pick the first as up and the third as forward, and the result is the
// identity.
Mat3 SetWorldOrientationAction::RootOrientation(const Mat3& rootRotation, const Mat3& frame)
{
    // Each column is entered with both signs, at 2 * column and 2 * column + 1, so i / 2 gives
    // back the column. Entries 4 and 5 are thus the third axis and its opposite.
    Vec3 candidates[6];
    for (int column = 0; column < 3; ++column) {
        candidates[2 * column] = frame.GetColumn(column);
        candidates[2 * column + 1] = -frame.GetColumn(column);
    }
    // The largest Z wins; on a tie the lower index stays, as the comparison is strict.
    int up = 0;
    for (int i = 1; i < 6; ++i)
        if (candidates[i].Z() > candidates[up].Z())
            up = i;
    // Dividing by two rules out the up axis in both directions. With up = 4, entries 4 and 5 are
    // skipped, and the largest Y among 0 to 3 is taken. Four entries always remain, so forward is
    // never left at -1.
    int forward = -1;
    for (int i = 0; i < 6; ++i)
        if (i / 2 != up / 2 && (forward < 0 || candidates[i].Y() > candidates[forward].Y()))
            forward = i;
    // The transpose equals the inverse only for a pure rotation, so rootRotation must not carry
    // scale. It takes the chosen axes out of the current root rotation, which makes the result
    // replace that rotation and not add to it.
    const Mat3 inverse = rootRotation.Transpose();
    Vec3 u = inverse * candidates[up];
    u.Normalize();
    Vec3 f = inverse * candidates[forward];
    // Removing the part along u makes f exactly perpendicular to it, so that the cross product
    // below has unit length.
    f = f - f.Dot(u) * u;
    f.Normalize();
    const Vec3 x = f.Cross(u);
    // The axes are the rows, so the matrix takes x, f and u to (1,0,0), (0,1,0) and (0,0,1).
    // Passing them as columns would give the inverse rotation.
    return Mat3(x.X(), x.Y(), x.Z(), f.X(), f.Y(), f.Z(), u.X(), u.Y(), u.Z());
}

// Applies the displayed frame as the view's root orientation and leaves the mode. If the view,
// gizmo or renderer is missing, the orientation is not set, but the message is still replaced and
// the mode still ends.
void SetWorldOrientationAction::onValidButton()
{
    oxDMIApplication* application = mApplication;
    if (!application)
        return;
    // Must come before clearSelection() below; otherwise emptying the selection would run
    // onSelectionChanged() and could bring up the prompt for geometry again.
    disconnect(&application->editSelection(), &oxDMSelection::changed, this,
               &SetWorldOrientationAction::onSelectionChanged);
    GizmoManager* gizmo = application->getGizmoManager();
    IllustrateData* view = application->editIllustrateData(application->getActiveIllustrateId());
    const oxDMRenderer* renderer = application->getDMRenderer();
    if (view && gizmo && renderer) {
        gizmo->setGizmoEnabled();
        // The gizmo's orientation is read before the selection is cleared and the gizmo hidden.
        view->setRootOrientation(
            RootOrientation(renderer->getRootTransform().GetRotate(), gizmo->getCurrentOrientation()));
        application->editSelection().clearSelection();
        gizmo->hideGizmo();
        gizmo->setCurrentFrameLocked(false, true);
    }
    showToast(application, QString(), 0, 1, false);
    // If the action is still checked this triggers it once more, and the unchecked branch of
    // onTriggered() also detaches frameModeChanged.
    setStateFromString(QStringLiteral("idle"));
}

ResetCameraAction::ResetCameraAction(oxDMIApplication* application)
    : kydAction(QStringLiteral("ResetCameraAction"), tr("Reset camera to the defined position or fit to visible objects")),
      mApplication(application)
{
    setStatusTip(tr("Reset camera to the defined position or fit to visible objects"));
    setToolTip(tr("Center camera"));
    setShortcut(QKeySequence(Qt::Key_Space));
    setIcon(stateIcon(QStringLiteral(":/icons/icons/states_centerCamera.png")));
    (void)setStateVisualizationMap(
        stateMap({{0, QStringLiteral("center"), ":/icons/icons/states_centerCamera.png"}}));
    connect(this, &QAction::triggered, this, &ResetCameraAction::onTriggered);
}

void ResetCameraAction::reset()
{
    setStateFromString(QStringLiteral("center"));
}

QString ResetCameraAction::stateToString() const
{
    return QStringLiteral("center");
}

// There is just one state, so the argument is ignored. Each call, and so reset() too, really moves
// the camera.
void ResetCameraAction::setStateFromString(const QString&)
{
    setData(QStringLiteral("center"));
    trigger();
}

float ResetCameraAction::FieldOfView(const float* frustum)
{
    const double degrees = 2.0 * std::atan(double(frustum[3]) / double(frustum[4])) * 180.0 / M_PI;
    return std::floor(float(degrees) + 0.49999997f);
}

// Keeps the stored height and horizontal centre and sets the width to the current aspect ratio.
// For a stored -2, 2, -1, 1 and an aspect of 1.5 the width is 1.5 * 2 = 3, which gives -1.5 and
// 1.5.
void ResetCameraAction::FitToAspect(const float* stored, float currentAspect, float& left, float& right)
{
    const float extent = currentAspect * (stored[3] - stored[2]);
    left = (stored[0] + stored[1] - extent) / 2.0f;
    right = (stored[0] + stored[1] + extent) / 2.0f;
}

// Moves to the camera stored in the active view, or centres the camera when there is no view or no
// camera set in it.
void ResetCameraAction::onTriggered()
{
    if (!mApplication)
        return;
    const IllustrateData* view = mApplication->getIllustrateData(mApplication->getActiveIllustrateId());
    if (!view || !view->getCameraData().isSet()) {
        mApplication->centerCamera();
        return;
    }
    KydNavigationManager* navigation = mApplication->getNavigationManager();
    if (!navigation)
        return;
    const CameraData& camera = view->getCameraData();
    const ox::oxCoreCameraFrame& frame = camera.getCameraFrame();
    Vec3 direction;
    Vec3 up;
    Vec3 right;
    frame.getCamVectors(direction, up, right);
    const float* stored = camera.getFrustum();
    // The stored edges remain in use when there is no current camera to take an aspect ratio from.
    float left = stored[0];
    float rightEdge = stored[1];
    const float fov = camera.isPerspective() ? FieldOfView(stored) : 45.0f;
    const oxDMRenderer* renderer = mApplication->getDMRenderer();
    const ox::oxEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
    if (const ox::oxCamera* current = engine ? engine->getCamera() : nullptr) {
        const float height = current->GetUMax() - current->GetUMin();
        // A zero height would divide by zero, so the stored edges are kept in that case.
        if (height != 0.0f)
            FitToAspect(stored, (current->GetRMax() - current->GetRMin()) / height, left, rightEdge);
    }
    navigation->setCameraFrustum(left, rightEdge, stored[2], stored[3], stored[4], stored[5], camera.isPerspective());
    // The angle is handed on for a perspective camera only; for other cameras the value of fov
    // goes unused.
    if (camera.isPerspective())
        navigation->setPerspectiveFOV(fov);
    navigation->moveToFrame(frame.mPosition, direction, up, right, kMoveToFrameMs);
}

kydNavigationModeAction::kydNavigationModeAction(oxDMIApplication* application)
    : kydAction(QStringLiteral("kydNavigationModeAction"), tr("Navigation mode")), mApplication(application)
{
    setToolTip(tr("Change navigation mode"));
    setData(int(KydNavigationManager::ArcBall));
    (void)setStateVisualizationMap(stateMap({{1, tr("Orbit mode"), ":/states/States/arcBall.png"},
                                             {0, tr("Fly mode"), ":/states/States/fly.png"}}));
    connect(this, &QAction::triggered, this, &kydNavigationModeAction::onTriggered);
}

void kydNavigationModeAction::reset()
{
    setStateFromString(QStringLiteral("arcball"));
}

// Any nonzero data reads as "arcball". Going to a string and back therefore works only while
// LaserSight is zero and ArcBall is not.
QString kydNavigationModeAction::stateToString() const
{
    return data().toInt() != 0 ? QStringLiteral("arcball") : QStringLiteral("fly");
}

// The data must be set before trigger(), because onTriggered() takes the mode from it. Only "fly"
// selects LaserSight; every other word, an unknown one included, falls back to ArcBall.
void kydNavigationModeAction::setStateFromString(const QString& state)
{
    setData(state == QLatin1String("fly") ? int(KydNavigationManager::LaserSight)
                                          : int(KydNavigationManager::ArcBall));
    trigger();
}

void kydNavigationModeAction::onTriggered()
{
    if (KydNavigationManager* navigation = mApplication ? mApplication->getNavigationManager() : nullptr)
        navigation->setNavigationMode(KydNavigationManager::NavigationMode(data().toInt()), true);
}

kydRenderingModeAction::kydRenderingModeAction(oxDMIApplication* application)
    : kydAction(QStringLiteral("renderingMode"), tr("Rendering mode")), mApplication(application)
{
    setToolTip(tr("Change rendering mode"));
    // The key goes through translation, so a language can assign another one.
    setShortcut(QKeySequence(QCoreApplication::translate("ViewerApp", "R")));
    setCheckable(true);
    (void)setStateVisualizationMap(stateMap({{0, tr("Standard"), ":/icons/icons/states_shaded.png"},
                                             {1, tr("Wireframe"), ":/icons/icons/states_wireframe.png"}}));
    connect(this, &QAction::triggered, this, &kydRenderingModeAction::onTriggered);
}

void kydRenderingModeAction::onTriggered()
{
    // The member, not the checked flag, decides: both start off and change
    // together on every trigger.
    mWireframe = !mWireframe;
    // The member has already been flipped here, so it stays in step with the check flag even
    // without a renderer.
    oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    if (!renderer)
        return;
    if (ox::oxEngineInterface* engine = renderer->getEngine())
        engine->setWireframe(mWireframe);
    // Edge highlighting needs both standard rendering and the user's setting. Wireframe switches
    // it off, and going back turns it on again only if the setting, false by default, is true.
    const bool outline = mApplication->getSettings().value(QStringLiteral("engine/useOutline"), false).toBool();
    renderer->setEdgeHiglightEnabled(!mWireframe && outline);
    if (ox::oxNode* root = renderer->getModelRoot())
        root->setDirty(kVisibilityDirty, false, false);
}

// Shared base of the three toggles below. It connects no slot itself: each derived constructor
// connects its own onTriggered(), which reads isChecked() as the new state.
kydToggleStateAction::kydToggleStateAction(oxDMIApplication* application, const QString& name, const QString& text,
                                           const QString& toolTip, const QString& onWord, const QString& offWord,
                                           const char* onIcon, const char* offIcon)
    : kydAction(name, text), mApplication(application), mOnWord(onWord), mOffWord(offWord)
{
    setToolTip(toolTip);
    setCheckable(true);
    (void)setStateVisualizationMap(stateMap({{1, tr("Enabled"), onIcon}, {0, tr("Disabled"), offIcon}}));
}

QString kydToggleStateAction::stateToString() const
{
    return isChecked() ? mOnWord : mOffWord;
}

// Sets the opposite state first, so that trigger() lands on the wanted one and the slot runs even
// if nothing changes. For "world" the action is checked, then flipped to unchecked. setChecked()
// does not emit triggered, and a word that is not the off word switches the toggle on.
void kydToggleStateAction::setStateFromString(const QString& state)
{
    // The trigger turns the check over and runs the slot once.
    setChecked(state == mOffWord);
    trigger();
}

kydGroundOrientationAction::kydGroundOrientationAction(oxDMIApplication* application)
    : kydToggleStateAction(application, QStringLiteral("GroundOrientation"), tr("Ground reference"),
                           tr("Toggles the ground orientation between World and Object orientation"),
                           QStringLiteral("obb"), QStringLiteral("world"), ":/states/States/axisOBB.png",
                           ":/states/States/axisWorld.png")
{
    connect(this, &QAction::triggered, this, &kydGroundOrientationAction::onTriggered);
}

// Checked asks for the calculated object frame. The change covers the instances selected at the
// moment of the trigger.
void kydGroundOrientationAction::onTriggered()
{
    oxDMManager* model = mApplication ? mApplication->getDMManager() : nullptr;
    if (!model)
        return;
    // No list means every instance.
    const std::vector<oxDMInstanceId>& selected = mApplication->getSelection().getInstances();
    model->setUseCalculatedObjectFrame(isChecked(), selected.empty() ? nullptr : &selected);
}

kydXRayAction::kydXRayAction(oxDMIApplication* application)
    : kydToggleStateAction(application, QStringLiteral("XRay"), tr("X-Ray"), tr("Toggle the X-Ray navigation mode"),
                           QStringLiteral("Enabled"), QStringLiteral("Disabled"), ":/icons/icons/states_xRay_on.png",
                           ":/icons/icons/states_xRay_off.png")
{
    connect(this, &QAction::triggered, this, &kydXRayAction::onTriggered);
}

void kydXRayAction::onTriggered()
{
    if (!mApplication)
        return;
    if (oxDMRenderer* renderer = mApplication->getDMRenderer())
        renderer->setXRayEnabled(isChecked());
    // The setting is written even when there is no renderer to apply it to.
    mApplication->getSettings().setValue(QStringLiteral("engine/useXRay"), isChecked());
}

kydBackfaceCullingAction::kydBackfaceCullingAction(oxDMIApplication* application)
    : kydToggleStateAction(application, QStringLiteral("CullState"), tr("Backface culling"),
                           tr("Toggle backface culling"), QStringLiteral("enabled"), QStringLiteral("disabled"),
                           ":/icons/icons/states_bf_on.png", ":/icons/icons/states_bf_off.png")
{
    setShortcut(QKeySequence(tr("B")));
    connect(this, &QAction::triggered, this, &kydBackfaceCullingAction::onTriggered);
}

// The engine is required, the scene optional: without a scene the culling flag is still set, and
// there is nothing to mark dirty.
void kydBackfaceCullingAction::onTriggered()
{
    oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    ox::oxEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
    if (!engine)
        return;
    engine->setBackFaceCulling(isChecked());
    if (ox::oxScene* scene = engine->getScene())
        scene->setDirty(kCullingDirty, false, false);
}

} // namespace kyd
