/*
 * Turns menu picks into changes of one cut plane. An action is first given the plane's id and
 * whatever else it needs; a trigger then looks up the manager and works on the plane as it stands
 * at that moment. Creating, deleting, turning, moving and activating push a command to the
 * application, while selecting geometry and grouping call the manager directly.
 * createCutPlaneContextMenu prepares the shared, registered actions for a plane, so the menu built
 * last decides which plane they act on. New planes take their place and size from
 * newCutPlaneFrame.
 */
#include "viewer/actions/CutPlaneActions.h"

#include "viewer/commands/CutPlaneCommands.h"

#include "kernel/application/kydActionManager.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/selection/oxDMSelection.h"
#include "kernel/tools/GizmoManager.h"

#include "manipulation/gizmo/oxGizmoNode.h"
#include "scenegraph/bounds/oxBoundingVolume.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCursor>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cmath>

namespace kyd {

using Vec3 = Wm4::Vector3<float>;
using Mat3 = Wm4::Matrix3<float>;
using Transform = ox::oxGenericTransformation<float>;

namespace {

// How much wider than the bounds a new box starts.
constexpr float kStartBoxRoom = 1.02f;

// Takes the world rotation and position only; the extent is not part of it. Snap and flip use it
// for the "before" of their command and as the start of the "after".
Transform transformOf(const CutPlaneObject& object)
{
    Transform transform;
    transform.SetRotate(object.getOrientationWorld());
    transform.SetTranslate(object.getPositionWorld());
    return transform;
}

// Finds a shared action by name. The cast also gives null when the name belongs to an action of
// another class, so callers test the result and leave the entry out.
template <class Action>
Action* registered(oxDMIApplication* application, const char* name)
{
    kydActionManager* actions = application ? application->getActionManager() : nullptr;
    return actions ? qobject_cast<Action*>(actions->getActionByName(QString::fromLatin1(name))) : nullptr;
}

} // namespace

CutPlaneActionBase::CutPlaneActionBase(oxDMIApplication* application, const QString& name, const QString& text)
    : kydAction(name, text), mApplication(application)
{}

// Looked up on each call, so an action keeps no pointer to a manager. A result that is not null
// also proves that `mApplication` is set, which is why the triggers use it without a test of its
// own after this call.
CutPlaneManager* CutPlaneActionBase::manager() const
{
    oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    return renderer ? renderer->getCutPlaneManager() : nullptr;
}

SelectIncludedCutPlaneGeometryAction::SelectIncludedCutPlaneGeometryAction(oxDMIApplication* application)
    : CutPlaneActionBase(application, QStringLiteral("SelectIncludedCutPlaneGeometryAction"),
                         QCoreApplication::translate("SelectIncludedCutPlaneGeometryAction", "Select Included objects"))
{
    setStatusTip(QCoreApplication::translate("SelectIncludedCutPlaneGeometryAction", "Included objects"));
    connect(this, &QAction::triggered, this, &SelectIncludedCutPlaneGeometryAction::onTriggered);
}

void SelectIncludedCutPlaneGeometryAction::onTriggered()
{
    // False asks for the included geometry; the sibling action passes true for the excluded.
    if (CutPlaneManager* planes = manager())
        planes->selectGeometries(mCutPlaneId, false);
}

SelectExcludedCutPlaneGeometryAction::SelectExcludedCutPlaneGeometryAction(oxDMIApplication* application)
    : CutPlaneActionBase(application, QStringLiteral("SelectExcludedCutPlaneGeometryAction"),
                         QCoreApplication::translate("SelectExcludedCutPlaneGeometryAction", "Select excluded objects"))
{
    setStatusTip(QCoreApplication::translate("SelectExcludedCutPlaneGeometryAction", "Excluded objects"));
    connect(this, &QAction::triggered, this, &SelectExcludedCutPlaneGeometryAction::onTriggered);
}

void SelectExcludedCutPlaneGeometryAction::onTriggered()
{
    if (CutPlaneManager* planes = manager())
        planes->selectGeometries(mCutPlaneId, true);
}

SetActiveCutPlaneAction::SetActiveCutPlaneAction(oxDMIApplication* application)
    : CutPlaneActionBase(application, QStringLiteral("SetActiveCutPlaneAction"),
                         QCoreApplication::translate("SetActiveCutPlaneAction", "Enable/Disable"))
{
    connect(this, &QAction::triggered, this, &SetActiveCutPlaneAction::onTriggered);
}

// `active` is the state a trigger shall bring about, not the present one: for an active plane the
// context menu passes false, and the entry reads "Deactivate".
void SetActiveCutPlaneAction::setCutPlaneState(const CutPlaneId& id, bool active)
{
    mCutPlaneId = id;
    mTarget = active;
    if (active) {
        setIcon(QIcon(QStringLiteral(":/icons/icons/cutplane_enabled.png")));
        setText(QCoreApplication::translate("", "Activate"));
    } else {
        setIcon(QIcon(QStringLiteral(":/icons/icons/cutplane_disabled.png")));
        setText(QCoreApplication::translate("", "Deactivate"));
    }
}

void SetActiveCutPlaneAction::onTriggered()
{
    CutPlaneManager* planes = manager();
    CutPlaneObject* object = planes ? planes->editCutPlaneObject(mCutPlaneId) : nullptr;
    // The plane may have reached the wanted state since the menu was built; a command then would
    // be an undo step without effect.
    if (!object || object->isActive() == mTarget)
        return;
    mApplication->pushCommand(new SetActiveCutPlaneCommand(planes, mCutPlaneId, mTarget));
}

GroupCutPlaneAction::GroupCutPlaneAction(oxDMIApplication* application)
    : CutPlaneActionBase(application, QStringLiteral("GroupCutPlaneAction"),
                         QCoreApplication::translate("GroupCutPlaneAction", "1/4 -> 3/4 or 1/8 -> 7/8"))
{
    connect(this, &QAction::triggered, this, &GroupCutPlaneAction::onTriggered);
}

void GroupCutPlaneAction::onTriggered()
{
    if (CutPlaneManager* planes = manager())
        planes->toggleCutPlaneGrouped(mCutPlaneId);
}

DeleteCutPlaneAction::DeleteCutPlaneAction(oxDMIApplication* application)
    : CutPlaneActionBase(application, QStringLiteral("DeleteCutPlaneAction"),
                         QCoreApplication::translate("DeleteCutPlaneAction", "Delete"))
{
    setStatusTip(QCoreApplication::translate("DeleteCutPlaneAction", "Delete"));
    QIcon icon(QStringLiteral(":/icons/icons/delete_enabled.png"));
    // Qt shows this picture while the action is disabled, instead of greying the first one itself.
    icon.addFile(QStringLiteral(":/icons/icons/delete_enabled_disabled.png"), QSize(), QIcon::Disabled);
    setIcon(icon);
    connect(this, &QAction::triggered, this, &DeleteCutPlaneAction::onTriggered);
}

void DeleteCutPlaneAction::onTriggered()
{
    if (CutPlaneManager* planes = manager())
        mApplication->pushCommand(new RemoveCutPlaneCommand(mCutPlaneId, planes));
}

SnapCutPlaneAction::SnapCutPlaneAction(oxDMIApplication* application)
    : CutPlaneActionBase(application, QStringLiteral("SnapCutPlaneAction"),
                         QCoreApplication::translate("SnapCutPlaneAction", "Snap to selection"))
{
    setStatusTip(QCoreApplication::translate("SnapCutPlaneAction", "Snap to selection"));
    setIcon(QIcon(QStringLiteral(":/CutPlane/Cutplane/snap.png")));
    connect(this, &QAction::triggered, this, &SnapCutPlaneAction::onTriggered);
}

// With `useManipulatorFrame` a trigger takes place and turn from the manipulator, if there is one;
// otherwise only the place, from the selection's centre.
void SnapCutPlaneAction::setCutPlane(const CutPlaneId& id, bool useManipulatorFrame)
{
    mCutPlaneId = id;
    mUseManipulatorFrame = useManipulatorFrame;
}

void SnapCutPlaneAction::onTriggered()
{
    CutPlaneManager* planes = manager();
    oxDMIApplication* application = mApplication;
    // The order counts: `application` may be null, and only a found manager rules that out.
    if (!planes || application->getSelection().isEmpty())
        return;
    const CutPlaneObject* object = planes->getCutPlaneObject(mCutPlaneId);
    if (!object)
        return;
    const Transform before = transformOf(*object);
    // Starts as a copy so that the selection's branch, which sets the position alone, keeps the
    // plane's turn.
    Transform after = before;
    GizmoManager* gizmo = application->getGizmoManager();
    if (mUseManipulatorFrame && gizmo && gizmo->getGizmoNode()) {
        // The plane's normal is its first axis; the manipulator's is its third.
        const Mat3& frame = gizmo->getCurrentOrientation();
        // The columns move round in a cycle, which keeps the determinant, so a rotation stays a
        // rotation; exchanging just two would mirror it. An identity frame gives the columns Z, X,
        // Y: the normal, column 0, then points along Z.
        Mat3 rotation;
        rotation.SetColumn(0, frame.GetColumn(2));
        rotation.SetColumn(1, frame.GetColumn(0));
        rotation.SetColumn(2, frame.GetColumn(1));
        after.SetRotate(rotation);
        after.SetTranslate(gizmo->getGizmoNode()->getGizmoPosition());
    } else if (const oxDMManager* model = application->getDMManager()) {
        after.SetTranslate(model->getInstancesCenter(application->getSelection().getInstances()));
    } else {
        // Neither a manipulator nor a model to take a place from: leave without an undo step.
        return;
    }
    application->pushCommand(new TransformCutPlaneCommand(planes, mCutPlaneId, before, after));
}

// The text is empty because each entry gets its label together with its rotation, in setRotation.
SetCutPlaneNormalAction::SetCutPlaneNormalAction(oxDMIApplication* application)
    : CutPlaneActionBase(application, QStringLiteral("SetCutPlaneNormalAction"), QString())
{
    // Lets the context menu tick the axis a plane faces.
    setCheckable(true);
    connect(this, &QAction::triggered, this, &SetCutPlaneNormalAction::onTriggered);
}

void SetCutPlaneNormalAction::setRotation(const CutPlaneId& id, const Mat3& rotation, const QString& label)
{
    mCutPlaneId = id;
    mRotation = rotation;
    updateActionGuiName(label);
}

// Reduces a normal to a rotation, so a trigger has one case to handle. AlignXTo fits because the
// plane's normal is its first axis.
void SetCutPlaneNormalAction::setNormal(const CutPlaneId& id, const Vec3& normal, const QString& label)
{
    setRotation(id, CutPlaneManager::AlignXTo(normal), label);
}

void SetCutPlaneNormalAction::onTriggered()
{
    if (CutPlaneManager* planes = manager())
        mApplication->pushCommand(new SetCutPlaneLocalRotationCommand(planes, mCutPlaneId, mRotation));
}

FlipCutPlaneAction::FlipCutPlaneAction(oxDMIApplication* application)
    : CutPlaneActionBase(application, QStringLiteral("FlipCutPlaneAction"),
                         QCoreApplication::translate("FlipCutPlaneAction", "Flip"))
{
    setStatusTip(QCoreApplication::translate("FlipCutPlaneAction", "Flip cut plane normal"));
    connect(this, &QAction::triggered, this, &FlipCutPlaneAction::onTriggered);
}

void FlipCutPlaneAction::onTriggered()
{
    CutPlaneManager* planes = manager();
    const CutPlaneObject* object = planes ? planes->editCutPlaneObject(mCutPlaneId) : nullptr;
    if (!object || object->getType() == CUTPLANE_BOXING)
        return;
    const Transform before = transformOf(*object);
    // The position stays as it is, so the plane turns on the spot.
    Transform after = before;
    after.SetRotate(CutPlaneManager::FlippedOrientation(*object));
    mApplication->pushCommand(new TransformCutPlaneCommand(planes, mCutPlaneId, before, after));
}

CreateCutPlaneAction::CreateCutPlaneAction(oxDMIApplication* application)
    : CutPlaneActionBase(application, QStringLiteral("CreateCutPlaneAction"),
                         QCoreApplication::translate("CreateCutPlaneAction", "Add cut plane"))
{
    setStatusTip(QCoreApplication::translate("CreateCutPlaneAction", "Add new cut plane"));
    setShortcut(QKeySequence(Qt::Key_C));
    connect(this, &QAction::triggered, this, &CreateCutPlaneAction::onTriggered);
}

// Shows the kinds in a popup and waits for the choice; the frame is worked out after that, from
// the selection at that time.
void CreateCutPlaneAction::onTriggered()
{
    CutPlaneManager* planes = manager();
    oxDMIApplication* application = mApplication;
    if (!planes || !application || !application->getDMManager())
        return;
    // The popup runs its own event loop, in which the shortcut could trigger this action again and
    // open a second menu over the first. Every way out past this point must enable the action
    // again.
    setEnabled(false);
    QMenu menu;
    // The texts are only marked for translation in the table and translated when the menu is
    // filled; both places must name the same context or the lookup misses.
    struct Entry {
        const char* text;
        const char* icon;
        CutPlaneType kind;
    };
    static constexpr Entry kEntries[] = {
        {QT_TRANSLATE_NOOP("CreateCutPlaneAction", "Cut plane"), ":/icons/icons/cutplane_singlePlane.png",
         CUTPLANE_SINGLE},
        {QT_TRANSLATE_NOOP("CreateCutPlaneAction", "Section plane"), ":/icons/icons/cutplane_section.png",
         CUTPLANE_SECTION},
        {QT_TRANSLATE_NOOP("CreateCutPlaneAction", "Quarter view"), ":/icons/icons/cutplane_quarter.png",
         CUTPLANE_QUARTER},
        {QT_TRANSLATE_NOOP("CreateCutPlaneAction", "Box view"), ":/icons/icons/cutplane_boxing.png", CUTPLANE_BOXING},
    };
    for (const Entry& entry : kEntries)
        menu.addAction(QIcon(QString::fromLatin1(entry.icon)),
                       QCoreApplication::translate("CreateCutPlaneAction", entry.text))
            ->setData(int(entry.kind));
    // Null when the menu is closed without a choice. The chosen action belongs to `menu` and is
    // valid only as long as that lives.
    const QAction* chosen = menu.exec(QCursor::pos());
    if (chosen) {
        const auto kind = CutPlaneType(chosen->data().toInt());
        const NewCutPlaneFrame frame = newCutPlaneFrame(*application, kind);
        // Taken only once a kind is chosen, so a cancelled menu uses up no id.
        const CutPlaneId id = planes->acquireNextCutPlaneId();
        application->pushCommand(
            new CreateCutPlaneCommand(planes, id, kind, frame.origin, frame.orientation, frame.extent));
    }
    setEnabled(true);
}

// Works in two stages: first an origin and a frame for any kind, then, for a box with something to
// enclose, a new origin and a size.
NewCutPlaneFrame newCutPlaneFrame(oxDMIApplication& application, const CutPlaneType& kind)
{
    // What a caller gets without a model: the world origin, no turn and the unit size with a trace
    // of room.
    NewCutPlaneFrame frame{Vec3::ZERO, Mat3::IDENTITY, Vec3(1.001f, 1.001f, 1.001f)};
    const oxDMManager* model = application.getDMManager();
    if (!model)
        return frame;
    std::vector<oxDMInstanceId> all;
    model->getAllInstanceIds(all, true, true);
    ox::oxBoundingVolume whole;
    // An empty model has no centre to take; the origin stays at zero.
    if (!all.empty()) {
        model->getBoundingVolume(all, whole);
        frame.origin = whole.getCenter();
    }
    const oxDMSelection& selection = application.getSelection();
    ox::oxBoundingVolume chosen = whole;
    // Only a selection brings in the manipulator's frame. Without one the new plane stands
    // unturned at the middle of the model.
    if (!selection.isEmpty()) {
        frame.origin = model->getInstancesCenter(selection.getInstances());
        if (const GizmoManager* gizmo = application.getGizmoManager())
            frame.orientation = gizmo->getCurrentOrientation();
        // Starts from a fresh volume so that the whole model's bounds, copied above, cannot mix
        // into the selection's.
        chosen = ox::oxBoundingVolume();
        model->getBoundingVolume(selection.getInstances(), chosen);
    }
    // An empty model's volume has a negative radius: the box keeps the unit
    // size.
    if (kind != CUTPLANE_BOXING || all.empty() || chosen.getRadius() <= 0.0f)
        return frame;
    // The box starts around what it is about (the selection, else the whole
    // model), in its own frame: a box that leaves any of it outside hides it
    // at once. Each side is the reach of the bounds' half sizes along that
    // axis, with a little room so that no face lies on the cut.
    frame.origin = chosen.getCenter();
    // These half sizes reach out from the centre of the bounds. That is why a box takes that
    // centre as its origin in place of the instances' centre set above, which may lie elsewhere.
    const Vec3 half = chosen.getExtent();
    // Gives the least thickness. For half sizes 10, 10, 0 and no turn the third reach is 0, is
    // raised to 0.01 * 10 = 0.1, and the side becomes 2 * 0.1 * 1.02 = 0.204.
    const float largest = std::max({half.X(), half.Y(), half.Z()});
    for (int axis = 0; axis < 3; ++axis) {
        // The absolute values pick the corner of the bounds that lies farthest along this axis.
        // With half sizes 10, 10, 1 and a frame turned 45 degrees about Z, the first axis is
        // (0.707, 0.707, 0): the reach is 14.14 and the side 2 * 14.14 * 1.02, about 28.85. The
        // factor 2 is there because the extent is a full side.
        const Vec3 direction = frame.orientation.GetColumn(axis);
        const float reach = std::fabs(direction.X()) * half.X() + std::fabs(direction.Y()) * half.Y() +
                            std::fabs(direction.Z()) * half.Z();
        // A flat part (a plate) still gets a box of some thickness.
        frame.extent[axis] = 2.0f * std::max(reach, 0.01f * largest) * kStartBoxRoom;
    }
    return frame;
}

// Mixes two kinds of entries. The registered actions are shared: the menu does not own them, they
// outlive it, and building another menu points them at another plane, so a menu should be used
// before the next is built. The orientation entries are made here and go with their submenu.
// `kind` comes from the caller and picks the entries even when the plane is not found; a box gets
// no orientation submenu.
QMenu* createCutPlaneContextMenu(oxDMIApplication* application, const CutPlaneId& id, const CutPlaneType& kind,
                                 bool withDelete)
{
    if (!application)
        return nullptr;
    auto* menu = new QMenu;
    oxDMRenderer* renderer = application->getDMRenderer();
    CutPlaneManager* planes = renderer ? renderer->getCutPlaneManager() : nullptr;
    const CutPlaneObject* object = planes ? planes->getCutPlaneObject(id) : nullptr;

    if (auto* snap = registered<SnapCutPlaneAction>(application, "SnapCutPlaneAction")) {
        // False: from this menu a plane snaps to the selection's centre and keeps its turn.
        snap->setCutPlane(id, false);
        // The same test as in the trigger, which does nothing without a selection.
        snap->setEnabled(!application->getSelection().isEmpty());
        menu->addAction(snap);
    }

    if (kind == CUTPLANE_SINGLE || kind == CUTPLANE_SECTION) {
        // The calls of front() below need at least one local transform; on an empty list they
        // would be undefined.
        if (object && !object->getCutPlanes().empty() && !object->getLocalPlanesTransforms().empty()) {
            QMenu* orientation = menu->addMenu(QCoreApplication::translate("", "Orientation"));
            const Vec3 v = object->getOrientationWorld().Transpose() *
                           object->getLocalPlanesTransforms().front().GetRotate().GetColumn(0);
            // The tick goes to the axis with the largest share, whatever its sign: (0.1, -0.9,
            // 0.4) ticks Y.
            const float largest = std::max({std::fabs(v.X()), std::fabs(v.Y()), std::fabs(v.Z())});
            static const Vec3 kAxes[] = {Vec3::UNIT_X, Vec3::UNIT_Y, Vec3::UNIT_Z};
            static const char* const kLabels[] = {"X", "Y", "Z"};
            for (int axis = 0; axis < 3; ++axis) {
                auto* entry = new SetCutPlaneNormalAction(application);
                // The submenu does not own an action it is merely given; as its parent it deletes
                // the entry along with itself.
                entry->setParent(orientation);
                entry->setNormal(id, kAxes[axis], QCoreApplication::translate("", kLabels[axis]));
                // Comparing floats for equality holds here, since `largest` is one of these same
                // three values. On a tie more than one entry is ticked.
                entry->setChecked(std::fabs(v[axis]) == largest);
                orientation->addAction(entry);
            }
            orientation->addSeparator();
            if (kind == CUTPLANE_SINGLE) {
                if (auto* flip = registered<FlipCutPlaneAction>(application, "FlipCutPlaneAction")) {
                    flip->setCutPlaneId(id);
                    orientation->addAction(flip);
                }
            }
        }
    } else if (kind == CUTPLANE_QUARTER) {
        QMenu* orientation = menu->addMenu(QCoreApplication::translate("", "Orientation"));
        // The nine numbers run row by row. The second matrix takes X to Y, Y to Z and Z to X, so
        // the XY plane lands on YZ; the third takes X to Z and Y to X, which gives ZX. Both are
        // pure rotations, without mirroring.
        const Mat3 rotations[] = {Mat3::IDENTITY, Mat3(0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f),
                                  Mat3(0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 1.f, 0.f, 0.f)};
        static const char* const kLabels[] = {"XY", "YZ", "ZX"};
        for (int i = 0; i < 3; ++i) {
            auto* entry = new SetCutPlaneNormalAction(application);
            entry->setParent(orientation);
            entry->setRotation(id, rotations[i], QCoreApplication::translate("", kLabels[i]));
            orientation->addAction(entry);
        }
    }

    if (auto* active = registered<SetActiveCutPlaneAction>(application, "SetActiveCutPlaneAction")) {
        // Passes the opposite of the present state. A plane that is not found counts as inactive
        // and gets "Activate".
        active->setCutPlaneState(id, !(object && object->isActive()));
        menu->addAction(active);
    }
    if (withDelete) {
        if (auto* remove = registered<DeleteCutPlaneAction>(application, "DeleteCutPlaneAction")) {
            // Added only once the action is found, so no separator stands there for a missing
            // entry.
            menu->addSeparator();
            remove->setCutPlaneId(id);
            menu->addAction(remove);
        }
    }
    return menu;
}

} // namespace kyd
