/*
 * Turns a picked geometric feature into the gizmo's custom position and orientation while the
 * action is checked. Checking connects the selection and feature signals: a selection change hands
 * the instances to the feature manager, and a picked feature then yields the axis and position
 * kept in members. The toast buttons drive the rest, through slots that move the step between
 * Picking and Validated. Each setStep call also clears the feature manager, so what validation
 * needs must already be in those members. Unchecking drops both connections but leaves the step as
 * it was.
 */
#include "kernel/tools/SetFeatureOrientationAction.h"

#include "kernel/application/kydActionManager.h"
#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/tools/FeatureManager.h"
#include "kernel/tools/GizmoManager.h"
#include "kernel/tools/SetPivotCommand.h"

#include "measure/features/oxArcOfCircleFeature.h"
#include "measure/features/oxLineFeature.h"
#include "measure/features/oxPointFeature.h"

#include "scenegraph/nodes/oxSpatial.h"

#include "platform/wm4/Wm4Matrix3.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

namespace kyd {

namespace {

using Vec3 = Wm4::Vector3<float>;
using Transform = ox::oxGenericTransformation<float>;

// The visualization map, stateToString and setStateFromString share these state names, so they
// must stay the same in all three.
const char kIdle[] = "idle";
const char kItemSelection[] = "itemSelection";
// Marks the gizmo's bound as changed, so that it is culled on its new objects.
constexpr uint32_t kGizmoBoundDirty = 0x40;

// Qt looks a translation up by this context and the source text together; without a match the
// source text itself is shown.
QString toastText(const char* text)
{
    return QCoreApplication::translate("SetFeatureOrientation", text);
}

} // namespace

SetFeatureOrientationAction::SetFeatureOrientationAction(oxDMIApplication* application)
    : kydAction(QStringLiteral("SetFeatureOrientationAction"),
                QCoreApplication::translate("KydActions", "Define the feature orientation")),
      mApplication(application)
{
    setToolTip(text());
    setCheckable(true);
    StateVisualizationMap states;
    states.insert(0, qMakePair(QString::fromLatin1(kIdle), QIcon()));
    states.insert(1, qMakePair(QString::fromLatin1(kItemSelection), QIcon()));
    setStateVisualizationMap(states);
    connect(this, &QAction::triggered, this, &SetFeatureOrientationAction::onTriggered);
}

SetFeatureOrientationAction::~SetFeatureOrientationAction() = default;

void SetFeatureOrientationAction::clearAllFeatures()
{
    if (FeatureManager* features = mApplication ? mApplication->getFeatureManager() : nullptr)
        features->clearAll();
}

// Clears even when the step stays the same. The features come back only through processGeometry,
// which onSelectionChanged calls.
void SetFeatureOrientationAction::setStep(STEP step)
{
    mStep = step;
    clearAllFeatures();
}

void SetFeatureOrientationAction::reset()
{
    setStateFromString(QString::fromLatin1(kIdle));
}

bool SetFeatureOrientationAction::shouldBeSavedInProject() const
{
    return false;
}

QString SetFeatureOrientationAction::stateToString() const
{
    return QString::fromLatin1(isChecked() ? kItemSelection : kIdle);
}

void SetFeatureOrientationAction::setStateFromString(const QString& state)
{
    // trigger() and not setChecked(), because only trigger() emits triggered, on which onTriggered
    // makes or drops its connections. A state already reached does nothing, and any text other
    // than itemSelection counts as idle.
    if ((state == QLatin1String(kItemSelection)) != isChecked())
        trigger();
}

void SetFeatureOrientationAction::showToast(const QString& text, const QString& button, const char* slot)
{
    // The receiver is passed only along with a slot. SLOT() yields plain text, so the compiler
    // does not notice when a slot named in a toast is renamed.
    if (kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr)
        gui->showToastMessage(text, button, slot ? this : nullptr, slot, slot ? -1 : 0, 1, false);
}

kydAction* SetFeatureOrientationAction::checkedWorldOrientationAction() const
{
    // Looked up anew on each call, since the user can check or uncheck that action between two
    // toasts.
    kydActionManager* actions = mApplication ? mApplication->getActionManager() : nullptr;
    kydAction* action = actions ? actions->getActionByName(QStringLiteral("SetWorldOrientationAction")) : nullptr;
    return action && action->isChecked() ? action : nullptr;
}

void SetFeatureOrientationAction::onTriggered()
{
    if (!mApplication)
        return;
    FeatureManager* features = mApplication->getFeatureManager();
    if (isChecked()) {
        // Unique: checking again while validated only reconnects.
        connect(&mApplication->editSelection(), &oxDMSelection::changed, this,
                &SetFeatureOrientationAction::onSelectionChanged, Qt::UniqueConnection);
        if (features)
            connect(features, &FeatureManager::selectedFeatureChanged, this,
                    &SetFeatureOrientationAction::onFeatureChanged, Qt::UniqueConnection);
        if (mStep != Validated) {
            setStep(Picking);
            onSelectionChanged();
        }
        return;
    }
    // mStep is not touched on this path: an action unchecked while Validated is still Validated
    // when checked again, and then skips the restart above.
    disconnect(&mApplication->editSelection(), &oxDMSelection::changed, this,
               &SetFeatureOrientationAction::onSelectionChanged);
    if (features)
        disconnect(features, &FeatureManager::selectedFeatureChanged, this,
                   &SetFeatureOrientationAction::onFeatureChanged);
    clearAllFeatures();
    showToast(QString(), QString(), nullptr);
}

void SetFeatureOrientationAction::onSelectionChanged()
{
    if (!mApplication)
        return;
    // A new selection ends a validation. This has to come before processGeometry below, because
    // setStep clears the features.
    if (mStep == Validated)
        setStep(Picking);
    GizmoManager* gizmo = mApplication->getGizmoManager();
    const std::vector<oxDMInstanceId>& selected = mApplication->getSelection().getInstances();
    const QString cancel = QCoreApplication::translate("", "CANCEL");
    if (selected.empty()) {
        clearAllFeatures();
        if (gizmo)
            gizmo->hideGizmo();
        showToast(toastText("Select a geometry to display its features."), cancel, SLOT(onCancelAction()));
        return;
    }
    if (gizmo) {
        std::vector<ox::oxSpatial*> objects;
        // An instance without a scene object is left out, so the gizmo can receive fewer objects
        // than are selected, even none, while processGeometry still gets the whole selection.
        if (const oxDMManager* manager = mApplication->getDMManager())
            for (const oxDMInstanceId id : selected)
                if (ox::oxSpatial* object = manager->getInstanceSpatial(id))
                    objects.push_back(object);
        gizmo->editGizmoNode()->setDirty(kGizmoBoundDirty, false, false);
        gizmo->showGizmo(objects);
        gizmo->updateCustomOrientation();
    }
    if (FeatureManager* features = mApplication->getFeatureManager())
        features->processGeometry(selected);
    showToast(toastText("Select a feature to position the gizmo"), cancel, SLOT(onCancelAction()));
}

void SetFeatureOrientationAction::onFeatureChanged()
{
    const FeatureManager* features = mApplication ? mApplication->getFeatureManager() : nullptr;
    const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    // Exactly one feature defines a frame; with none or several, the last axis and position stay
    // as they are.
    if (!features || !manager || features->getSelectedFeatures().size() != 1)
        return;
    const FeatureManager::SelectedFeature& picked = features->getSelectedFeatures().front();
    const ox::oxSpatial* object = manager->getInstanceSpatial(picked.instanceId);
    if (!picked.feature || !object)
        return;
    // A feature lies in its own space: its world inverse leads back to the
    // instance's frame (the identity for edge features of rigid instances,
    // the shape part for scaled ones), the instance's transformation to world.
    Transform toWorld;
    // The right factor applies first. With pure translations, a feature world inverse of -4 along
    // X and an instance at 10 take a feature point at x = 4 to 0, then to x = 10.
    toWorld.Product(object->getWorldTransform(), picked.feature->getWorldInverse());
    Vec3 axis, position;
    switch (picked.feature->getFeatureType()) {
    case ox::FEATURE_POINT: {
        const ox::oxPointData& point = static_cast<const ox::oxPointFeature&>(*picked.feature).getPointData();
        // The flag tells directions from positions: false leaves the translation out, true applies
        // it. Mixing them up would shift the axis by the instance's location.
        axis = toWorld.ApplyForward(point.normal, false);
        position = toWorld.ApplyForward(point.position, true);
        break;
    }
    case ox::FEATURE_STRAIGHT_LINE: {
        const ox::oxStraightLineData& line = static_cast<const ox::oxLineFeature&>(*picked.feature).getLineData();
        // Under an identity transformation, an edge from (0,0,0) to (4,0,0) gives the direction
        // (4,0,0), which Normalize below makes (1,0,0), and the midpoint (2,0,0) as position.
        axis = toWorld.ApplyForward(line.end - line.start, false);
        position = toWorld.ApplyForward(0.5f * (line.start + line.end), true);
        break;
    }
    case ox::FEATURE_ARC_OF_CIRCLE: {
        const ox::oxArcOfCircleData& arc =
            static_cast<const ox::oxArcOfCircleFeature&>(*picked.feature).getCircleData();
        axis = toWorld.ApplyForward(arc.normal, false);
        position = toWorld.ApplyForward(arc.center, true);
        break;
    }
    default:
        // A whole geometry has no axis to align with.
        return;
    }
    // An edge direction carries the edge's length and a transformation can scale, while
    // GenerateComplementBasis expects a unit vector. It overwrites the first and second axes with
    // two unit vectors perpendicular to mAxis and to each other.
    axis.Normalize();
    mAxis = axis;
    mPosition = position;
    Vec3::GenerateComplementBasis(mFirstAxis, mSecondAxis, mAxis);
    if (GizmoManager* gizmo = mApplication->getGizmoManager()) {
        gizmo->setCustomTranslation(mPosition);
        // With true the three vectors become the matrix columns, so mAxis, passed last, is the
        // direction of the frame's Z.
        gizmo->setCustomOrientation(Wm4::Matrix3<float>(mFirstAxis, mSecondAxis, mAxis, true));
    }
    showToast(toastText("The gizmo is located on the selected geometrical feature"), QStringLiteral("VALID"),
              SLOT(onValidButton()));
}

void SetFeatureOrientationAction::onValidButton()
{
    // Clears the picked feature, but mPosition was copied in onFeatureChanged and is still good
    // for the pivot command below.
    setStep(Validated);
    if (checkedWorldOrientationAction()) {
        showToast(toastText("Set selected feature orientation as world orientation"),
                  QStringLiteral("SET WORLD ORIENTATION"), SLOT(onValidSetWorldButton()));
        return;
    }
    // Reached only when the world orientation action is not taking over. Only pivot mode turns the
    // position into an undoable pivot change; the last argument, false, means set and not reset.
    GizmoManager* gizmo = mApplication ? mApplication->getGizmoManager() : nullptr;
    if (gizmo && gizmo->isPivotMode())
        mApplication->pushCommand(
            new SetPivotCommand(mApplication, mApplication->getSelection().getInstances(), mPosition, false));
}

void SetFeatureOrientationAction::onValidSetWorldButton()
{
    // The step goes back to Picking even if the world orientation action was unchecked after the
    // toast appeared; then nothing else happens.
    setStep(Picking);
    // On the next turn of the event loop: the toast whose button called this
    // slot is still being handled.
    if (kydAction* world = checkedWorldOrientationAction())
        QMetaObject::invokeMethod(world, "onValidButton", Qt::QueuedConnection);
}

void SetFeatureOrientationAction::onCancelAction()
{
    // The action stays checked and connected, so the next selection change extracts features
    // again.
    setStep(Picking);
}

void SetFeatureOrientationAction::resetStep()
{
    setStep(Picking);
}

} // namespace kyd
