/*
 * Fills the fields of the transformation panel from the gizmo and turns typed values into edits of
 * the selection. A coordinate, angle or scale handler calls prepareEdit, builds
 * mPendingTransformation from the state at the start of the edit and previews it through
 * applyPending; the timer or commitPendingEdit then hands it to the manager's End callbacks, as if
 * it had been dragged. The distance field instead pushes its command at once. Each field carries
 * its last settled value as a property, from which angle, scale and distance changes are measured.
 * Values are shown in application units and kept in scene units.
 */
#include "viewer/transformation/TransformationParameters.h"

#include "ui_TransformationParameters.h"

#include "viewer/commands/TransformationEditCommand.h"
#include "viewer/mainwindow/MainWidget.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"
#include "viewer/transformation/TransformationConstraint.h"
#include "viewer/transformation/TransformationHistoryWidget.h"
#include "viewer/transformation/TransformationManager.h"
#include "viewer/widgets/EditionFrameWidget.h"
#include "viewer/widgets/SceneLength.h"

#include "kernel/illustrate/IllustrateData.h"
#include "kernel/selection/oxDMSelection.h"
#include "kernel/tools/GizmoManager.h"

#include "manipulation/gizmo/oxGizmoNode.h"

#include <QtCore/QSignalBlocker>
#include <QtGui/QIcon>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>

#include <cfloat>

namespace kyd {

namespace {

using Vec3 = Wm4::Vector3<float>;
using Transform = ox::oxGenericTransformation<float>;

constexpr float kRadiansPerDegree = 0.017453292f;
// Name of the dynamic property shared by prev and setPrev.
const char* const kPrev = "prev";

QIcon stepIcon(bool done)
{
    return QIcon(done ? QStringLiteral(":/icons/icons/check.png") : QStringLiteral(":/icons/icons/critical_black.png"));
}

} // namespace

TransformationParameters::TransformationParameters(ViewerApp* controller, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags),
      mForm(std::make_unique<Ui::TransformationParameters>()),
      mController(controller),
      mApplication(controller ? controller->getPluginManager() : nullptr)
{
    // Qt's generated setupUi connects the on_..._... slots by object name: renaming a field or
    // such a slot breaks the link without a compile error.
    mForm->setupUi(this);
    connect(mApplication, &oxDMIApplication::activeIllustrateChanged, this,
            &TransformationParameters::onActiveIllustrateChanged);
    connect(mApplication, &oxDMIApplication::unitsChanged, this, &TransformationParameters::onUnitsChanged);

    mEditionFrame = new EditionFrameWidget(mApplication, this);
    mForm->widget_editionframe->layout()->addWidget(mEditionFrame);

    // Queued, so the fields are read after the manager has finished the change that sent the
    // signal.
    if (TransformationManager* transformations = manager()) {
        connect(transformations, &TransformationManager::isActiveChanged, this,
                &TransformationParameters::onTransformationActiveChanged, Qt::QueuedConnection);
        connect(transformations, &TransformationManager::instanceIdsChanged, this,
                &TransformationParameters::initializeTransformationParameters, Qt::QueuedConnection);
    }
    if (TransformationConstraint* align = constraint())
        connect(align, &TransformationConstraint::constraintStepChanged, this,
                &TransformationParameters::onConstraintStepChanged);
    initializeTransformationParameters();

    for (QDoubleSpinBox* field : {mForm->doubleXSpinBox, mForm->doubleYSpinBox, mForm->doubleZSpinBox,
                                  mForm->doubleDistanceSpinBox, mForm->offsetSpinBox})
        field->setRange(-DBL_MAX, DBL_MAX);
    // The lower bound keeps typed scales above zero: the factor is a quotient of two field values.
    mForm->scaleXSpinBox->setRange(0.01, DBL_MAX);
    // Placements are single precision in the scene's unit: a typed value is
    // taken only where the part can stand as the field shows it.
    for (ox::oxNumberSpinBox* field : {mForm->doubleXSpinBox, mForm->doubleYSpinBox, mForm->doubleZSpinBox,
                                       mForm->doubleDistanceSpinBox, mForm->offsetSpinBox})
        field->setKept(keptSceneLength(*mApplication));
    mForm->scaleXSpinBox->setKept(&ox::oxNumberSpinBox::keptInSinglePrecision);
    for (QDoubleSpinBox* field : findChildren<QDoubleSpinBox*>()) {
        // Without keyboard tracking, typing 12 gives one valueChanged with 12 when the entry is
        // taken, not one with 1 first.
        field->setKeyboardTracking(false);
        // The field hands the keys to its text itself, past any filter there.
        field->installEventFilter(this);
    }
    // A value typed and taken (Return, Tab, a click elsewhere) is an edit of
    // its own, however soon the next one comes; only the steps of the arrows
    // and the wheel gather into one until the field rests.
    for (QDoubleSpinBox* field : {mForm->doubleXSpinBox, mForm->doubleYSpinBox, mForm->doubleZSpinBox,
                                  mForm->doubleAngleSpinBox, mForm->scaleXSpinBox})
        connect(field, &QAbstractSpinBox::editingFinished, this, &TransformationParameters::commitPendingEdit);
    // Sets suffix and decimals before the panel is used; onUnitsChanged repeats it when the units
    // change.
    updateUnits();
    mForm->uniformFrame->hide();
    if (manager() && manager()->getTransformationMode() == TransformationManager::Scale)
        mApplication->getGizmoManager()->editGizmoNode()->setUseUniformScale(false);

    mTimer.setInterval(kCommitDelayMs);
    // Single shot: applyPending starts it anew at each step, so a run of arrow clicks ends in one
    // record once the field has rested for the delay.
    mTimer.setSingleShot(true);
    connect(&mTimer, &QTimer::timeout, this, &TransformationParameters::onCommandTriggered);

    if (GizmoManager* gizmos = mApplication->getGizmoManager()) {
        // The panel hears the start, the moves and the end of a drag in its own right, beside the
        // manager.
        gizmos->getGizmoController()->install3DManipulatorMotionListener(this);
        connect(gizmos, &GizmoManager::frameModeChanged, this, &TransformationParameters::changeNeedUpdateRotateRef);
    }
    (void)mApplication->installFrameUpdater(this);
    setMode(Translate);
    // Made when the tool is first chosen, the panel comes after the view.
    onActiveIllustrateChanged(mApplication->getActiveIllustrateId(), IllustrateId());
}

TransformationParameters::~TransformationParameters()
{
    // A pending edit is dropped here, not recorded. The listener and frame updater registrations
    // hold this object's address and are withdrawn as well.
    mTimer.stop();
    (void)mApplication->removeFrameUpdater(this);
    if (GizmoManager* gizmos = mApplication->getGizmoManager())
        gizmos->getGizmoController()->uninstall3DManipulatorMotionListener(this);
}

// Looked up at each call and possibly null, without a controller or before the manager exists; the
// callers test the result.
TransformationManager* TransformationParameters::manager() const
{
    return mController ? mController->getTransformationManager() : nullptr;
}

TransformationConstraint* TransformationParameters::constraint() const
{
    TransformationManager* transformations = manager();
    return transformations ? transformations->getTransformationConstraint() : nullptr;
}

// The field's value when an edit was last settled. A field that has stored none gives 0, as an
// unset property converts to 0.0.
double TransformationParameters::prev(const QDoubleSpinBox* field)
{
    return field->property(kPrev).toDouble();
}

void TransformationParameters::setPrev(QDoubleSpinBox* field, double value)
{
    field->setProperty(kPrev, value);
}

// Shows a value without starting an edit: with signals on, the valueChanged slot would take it as
// typed and move the parts.
void TransformationParameters::showValue(QDoubleSpinBox* field, double value, bool storePrev)
{
    {
        const QSignalBlocker blocker(field);
        field->setValue(value);
    }
    // Stores what the field made of the value, not the value itself. With two decimals 1.23456
    // becomes 1.23; a stored 1.23456 would show up later as a change that nobody made.
    if (storePrev)
        setPrev(field, field->value());
}

// Starts the fields afresh for a new selection or when the tool is switched on: angle 0, scale 1,
// and a distance field closed until a drag has given it an axis.
void TransformationParameters::initializeTransformationParameters()
{
    GizmoManager* gizmos = mApplication->getGizmoManager();
    if (!gizmos)
        return;
    const bool empty = gizmos->isReferencedObjectEmpty();
    mForm->locationFrame->setEnabled(!empty);
    mForm->orientationFrame->setEnabled(!empty);
    mForm->scaleFrame->setEnabled(!empty);
    mForm->distanceFrame->setEnabled(false);
    showValue(mForm->doubleAngleSpinBox, 0.0, true);
    gizmos->editGizmoNode()->setScaleReference(Vec3(1.0f, 1.0f, 1.0f));
    mDragStart = gizmos->getGizmoNode()->getGizmoPosition();
    if (empty) {
        // Nothing is placed: the disabled fields must not show where the
        // last selection, or the project closed since, stood.
        setPosition(Vec3::ZERO, true);
        mDragStart = mDragEnd = Vec3::ZERO;
        updateDistance(true);
        setScaleFactor(Vec3(1.0f, 1.0f, 1.0f), true);
    } else {
        // The axes for typed angles are read in the next onFrameUpdate, not here, where the gizmo
        // may still stand as it did.
        mNeedUpdateRotateRef = true;
        updateFromGizmo(true);
        // Typed coordinates start from the fields: they must show where the
        // gizmo stands, not where it stood on the previous selection.
        mFramesBeforeGizmoRead = 2;
    }
}

// Tells the manager first, which sets the gizmo up for the mode, then the align constraint, then
// shows the one frame that belongs to the mode.
void TransformationParameters::setMode(int mode)
{
    if (mode == mMode)
        return;
    mMode = mode;
    mForm->widget_editionframe->setEnabled(mode != Align);
    TransformationManager* transformations = manager();
    GizmoManager* gizmos = mApplication->getGizmoManager();
    switch (mode) {
    case Translate:
        if (transformations)
            transformations->setTransformationMode(TransformationManager::Translate);
        if (gizmos && gizmos->getGizmoMode() != ox::oxGizmoNode::TRANSLATE) {
            mForm->distanceFrame->setEnabled(false);
            setDistance(true, 0.0f);
        }
        break;
    case Rotate:
        if (transformations)
            transformations->setTransformationMode(TransformationManager::Rotate);
        mForm->movePivotButton->setChecked(false);
        // setChecked does not send clicked, so the handler is called by hand to enable the angle
        // fields again and leave Pivot mode.
        on_movePivotButton_clicked();
        break;
    case Scale:
        if (transformations)
            transformations->setTransformationMode(TransformationManager::Scale);
        // The manager ignores the check box outside Scale mode, so its state is brought over on
        // entering.
        if (gizmos)
            gizmos->editGizmoNode()->setUseUniformScale(mForm->uniformScaleCheck->isChecked());
        break;
    case Align:
        if (transformations)
            transformations->setTransformationMode(TransformationManager::Align);
        break;
    default: break;
    }
    // Leaving Align switches the constraint off as well, since this runs for each mode.
    if (TransformationConstraint* align = constraint())
        align->setEnabled(mode == Align);
    mForm->locationFrame->setVisible(mode == Translate);
    mForm->orientationFrame->setVisible(mode == Rotate);
    mForm->scaleFrame->setVisible(mode == Scale);
    mForm->constaintFrame->setVisible(mode == Align);
    commitPendingEdit();
    // The gizmo of the new mode stands after the next frame; an align may
    // have moved the parts meanwhile.
    mFramesBeforeRefresh = 2;
}

// Fixes the start of an edit: the originals the gizmo works from, its world placement and, in the
// manager, the placements to go back to. It must come before the first preview moves the parts.
void TransformationParameters::beginEdit()
{
    GizmoManager* gizmos = mApplication->getGizmoManager();
    gizmos->editGizmoNode()->storeOriginalTransform();
    mStartTransformation = gizmos->getGizmoNode()->getWorldTransform();
    if (TransformationManager* transformations = manager())
        transformations->storeInitialTransforms(mApplication->getSelection().getInstances());
}

// First step of each value handler. A running timer means the same edit goes on, so the start is
// kept and the preview taken back: from x = 10, steps to 11 and 12 preview shifts of 1 and then 2,
// both measured from 10.
void TransformationParameters::prepareEdit()
{
    if (!mTimer.isActive()) {
        beginEdit();
        return;
    }
    // Placements are relative to those stored when the edit began: the
    // identity takes the pending edit back.
    mApplication->getGizmoManager()->applyWorldTransformForReferencedObjects(Transform());
    mPendingTransformation = Transform();
    mTimer.stop();
}

// Moves the parts as a preview, without a record yet, and notes which End callback is to receive
// the result. start() on a running timer begins the delay again.
void TransformationParameters::applyPending(int command)
{
    mApplication->getGizmoManager()->applyWorldTransformForReferencedObjects(mPendingTransformation);
    mPendingCommand = command;
    mTimer.start();
}

void TransformationParameters::moveTo(const Vec3& target)
{
    const Vec3 by = target - mStartTransformation.GetTranslate();
    mPendingTransformation = Transform();
    // Shifts shorter than 0.001 scene units (squared 1e-6) leave the identity in place, for which
    // the manager makes no record.
    if (by.SquaredLength() >= 1e-6f)
        mPendingTransformation.SetTranslate(by);
}

void TransformationParameters::editCoordinate(int index, double value)
{
    prepareEdit();
    // Replaces one coordinate and takes the other two from mPosition in full precision, not from
    // their rounded fields. If y is 1.23456 and shown as 1.23, typing a new x leaves y at 1.23456.
    mPosition[index] =
        mApplication->ConvertUnits(float(value), mApplication->getAppUnits(), mApplication->getSceneUnits());
    moveTo(mPosition);
    applyPending(PendingTranslate);
}

void TransformationParameters::on_doubleXSpinBox_valueChanged(double value)
{
    editCoordinate(0, value);
}

void TransformationParameters::on_doubleYSpinBox_valueChanged(double value)
{
    editCoordinate(1, value);
}

void TransformationParameters::on_doubleZSpinBox_valueChanged(double value)
{
    editCoordinate(2, value);
}

void TransformationParameters::on_doubleAngleSpinBox_valueChanged(double value)
{
    prepareEdit();
    // The turn since the last settled angle: from 30 to 90 degrees gives 60, about 1.047 radians.
    // The stored value stays put during the edit, so further steps measure from the same start.
    const float angle = float(value - prev(mForm->doubleAngleSpinBox)) * kRadiansPerDegree;
    const int column = mForm->axeXButton->isChecked() ? 0 : (mForm->axeYButton->isChecked() ? 1 : 2);
    // The axis comes from the stored reference frame, not from the gizmo's current one, so it
    // stays the same while previews turn the parts.
    ox::oxGizmoNode::ComputeRotation(mRotationReference.GetColumn(column), angle,
                                     mApplication->getGizmoManager()->getGizmoNode()->getGizmoPosition(),
                                     mPendingTransformation);
    applyPending(PendingRotate);
}

void TransformationParameters::on_scaleXSpinBox_valueChanged(double value)
{
    prepareEdit();
    const double p = prev(mForm->scaleXSpinBox);
    // Both values are needed for the quotient below: an unset previous value reads 0 and would
    // divide by zero.
    if (p == 0.0 || value == 0.0)
        return;
    const float v = float(value);
    // The absolute scale goes to the gizmo, from which updateFromGizmo reads the field again.
    mApplication->getGizmoManager()->editGizmoNode()->setScaleReference(Vec3(v, v, v));
    // The parts already stand at the last settled scale, so only the ratio is applied: from 2 to 3
    // the factor is 1.5. It acts about the place and along the axes the gizmo had at the start of
    // the edit.
    const float factor = float(value / p);
    ox::oxGizmoNode::ComputeHomotheticTransform(Vec3(factor, factor, factor), mStartTransformation.GetRotate(),
                                                mStartTransformation.GetTranslate(), mPendingTransformation);
    applyPending(PendingScale);
}

// Runs the scale edit again with the value the field already shows. If that value is settled, the
// factor is 1.
void TransformationParameters::updateGizmoScale()
{
    on_scaleXSpinBox_valueChanged(mForm->scaleXSpinBox->value());
}

// Changes the length of the last drag along its axis. It pushes a command at once, without a
// preview or the timer.
void TransformationParameters::on_doubleDistanceSpinBox_valueChanged(double value)
{
    prepareEdit();
    mTimer.stop();
    mPendingTransformation = Transform();
    const float delta = mApplication->ConvertUnits(float(value - prev(mForm->doubleDistanceSpinBox)),
                                                   mApplication->getAppUnits(), mApplication->getSceneUnits());
    // Only the difference is moved: after a drag of 10 along X, typing 12 gives (2, 0, 0), before
    // the conversion of units.
    const Vec3 offset = mDragAxis * delta;
    mPendingCommand = PendingDistance;
    TransformationManager* transformations = manager();
    IllustrateData* view = mApplication->editIllustrateData(mApplication->getActiveIllustrateId());
    // The length limit is 1e-6 scene units, as 1e-12 is its square.
    if (!transformations || !view || offset.SquaredLength() < 1e-12f)
        return;
    mDragEnd += offset;
    // One undo step on the drag's own record while it is the last one in
    // force, in the frame records are kept in; else a record of its own.
    const int count = int(view->getNbTransformations());
    if (mDragRecord >= 0 && mDragView == view->getIllustrateId() && mDragRecord == count - 1 &&
        view->getActiveTransformIndex() == mDragRecord) {
        // For a pure shift this matches toRecord: between the root's inverse and the root, a
        // translation remains a translation, turned and scaled into the record frame.
        mApplication->pushCommand(new TranslateLastTransformationCommand(
            mApplication, view->getIllustrateId(), transformations->getModelRootInverse().ApplyForward(offset, false)));
        return;
    }
    Transform move;
    move.SetTranslate(offset);
    // Takes the route of a finished drag, so records kept for redo are dropped here too.
    transformations->recordTransformation(move, mApplication->getSelection().getInstances(), 0);
    if (int(view->getNbTransformations()) > 0 &&
        view->getActiveTransformIndex() == int(view->getNbTransformations()) - 1) {
        mDragView = view->getIllustrateId();
        mDragRecord = view->getActiveTransformIndex();
    }
}

// Ends the pending edit, called by the timer or by commitPendingEdit. Using the manager's End
// callbacks gives typed edits the same checks and commands as drags.
void TransformationParameters::onCommandTriggered()
{
    mTimer.stop();
    if (TransformationManager* transformations = manager()) {
        // PendingDistance falls to the default, because its command has been pushed already.
        switch (mPendingCommand) {
        case PendingRotate: transformations->onRotateManipulatorEnd(mPendingTransformation); break;
        case PendingScale: transformations->onScaleManipulatorEnd(mPendingTransformation); break;
        case PendingTranslate: transformations->onTranslateManipulatorEnd(mPendingTransformation); break;
        default: break;
        }
    }
    mPendingCommand = NoPending;
    mPendingTransformation = Transform();
    // The values shown become the base of the next edit: after a settled 30 degrees, typing 45
    // turns by 15.
    for (QDoubleSpinBox* field :
         {mForm->doubleAngleSpinBox, mForm->doubleXSpinBox, mForm->doubleYSpinBox, mForm->doubleZSpinBox,
          mForm->scaleXSpinBox, mForm->doubleDistanceSpinBox, mForm->offsetSpinBox})
        setPrev(field, field->value());
}

// Brings a waiting edit to its end now, for callers that are about to change what it rests on.
// With nothing pending it changes nothing.
void TransformationParameters::commitPendingEdit()
{
    if (mPendingCommand != NoPending || mTimer.isActive())
        onCommandTriggered();
    mTimer.stop();
}

// Sets a mark only. The reference is read in onFrameUpdate, once the gizmo has taken up the new
// frame.
void TransformationParameters::changeNeedUpdateRotateRef()
{
    mNeedUpdateRotateRef = true;
}

void TransformationParameters::updateRotateRef()
{
    // A pending angle was measured in the old reference frame, so it is settled before the axes
    // are replaced and the field goes back to 0.
    commitPendingEdit();
    ox::oxGizmoNode::ExtractRotation(mApplication->getGizmoManager()->getGizmoNode()->getWorldTransform(),
                                     mRotationReference);
    showValue(mForm->doubleAngleSpinBox, 0.0, true);
}

// Qt sends ShortcutOverride ahead of a shortcut: accepted, the key comes back to the field as a
// KeyPress; ignored, it goes on to the application's shortcut. The undo and redo keys are steered
// that way.
bool TransformationParameters::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool undo = key->matches(QKeySequence::Undo);
    // Ctrl+Y counts as redo even where the platform's standard redo key is another one.
    const bool redo = key->matches(QKeySequence::Redo) ||
                      (key->key() == Qt::Key_Y && key->modifiers() == Qt::ControlModifier);
    auto* field = qobject_cast<QDoubleSpinBox*>(watched);
    auto* text = field ? field->findChild<QLineEdit*>() : nullptr;
    if ((!undo && !redo) || !text)
        return QWidget::eventFilter(watched, event);
    // Typing not yet taken is undone first, as in any text field (the field
    // keeps no history of its own: it sets its text again as it checks it);
    // otherwise the keys undo and redo the changes of the model.
    const QString shown = field->prefix() + field->textFromValue(field->value()) + field->suffix();
    // Compares the text with what the field would show for its value. With the value 12.50 and
    // 12.7 typed but not taken, the two differ and undo belongs to the text.
    if (text->text() != shown) {
        if (redo)
            return QWidget::eventFilter(watched, event);
        // First pass, for ShortcutOverride: claiming the key brings the KeyPress that puts the old
        // text back.
        event->accept();
        if (type == QEvent::KeyPress) {
            text->setText(shown);
            text->selectAll();
        }
        return true;
    }
    if (type == QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    // Settles the waiting edit first, so that the undo that follows takes back this edit and not
    // the one before.
    commitPendingEdit();
    // Ignored so that the shortcut runs, while returning true keeps the field from claiming the
    // key for itself.
    event->ignore();
    return true;
}

// Does the reads that must wait until the gizmo has been placed. A count of 2 runs out on the
// second frame.
void TransformationParameters::onFrameUpdate()
{
    // A read that falls due during a drag or a pending edit is left out, as it would overwrite the
    // value being worked on.
    if (mFramesBeforeGizmoRead > 0 && --mFramesBeforeGizmoRead == 0 && mPendingCommand == NoPending &&
        !mTimer.isActive() && !mTranslating && !mApplication->getGizmoManager()->isReferencedObjectEmpty()) {
        // No drag yet on this selection: the distance reads 0.
        mDragStart = mApplication->getGizmoManager()->getGizmoNode()->getGizmoPosition();
        mDragEnd = mDragStart;
        updateFromGizmo(true);
    }
    // Refreshes what is shown but leaves the settled values alone, unlike the read for a new
    // selection above.
    if (mFramesBeforeRefresh > 0 && --mFramesBeforeRefresh == 0 && mPendingCommand == NoPending &&
        !mTimer.isActive() && !mTranslating)
        updateFromGizmo(false);
    if (!mNeedUpdateRotateRef)
        return;
    updateRotateRef();
    mNeedUpdateRotateRef = false;
}

// The pending turn was worked out about the axis chosen before. Settled now, it stays; otherwise
// the next angle would take it back and replace it by a turn about the new axis. The Y and Z
// buttons do the same.
void TransformationParameters::on_axeXButton_clicked()
{
    commitPendingEdit();
}

void TransformationParameters::on_axeYButton_clicked()
{
    commitPendingEdit();
}

void TransformationParameters::on_axeZButton_clicked()
{
    commitPendingEdit();
}

// Reads what the gizmo's mode can tell: place and distance, or scale. In the other modes the
// fields stay as they are, so a dragged rotation does not show in the angle field.
void TransformationParameters::updateFromGizmo(bool storePrev)
{
    const GizmoManager* gizmos = mApplication->getGizmoManager();
    if (!gizmos)
        return;
    if (gizmos->getGizmoMode() == ox::oxGizmoNode::TRANSLATE) {
        setPosition(gizmos->getGizmoNode()->getGizmoPosition(), storePrev);
        updateDistance(storePrev);
    } else if (gizmos->getGizmoMode() == ox::oxGizmoNode::SCALE) {
        setScaleFactor(gizmos->getGizmoNode()->getScaleReference(), storePrev);
    }
}

void TransformationParameters::setPosition(const Vec3& position, bool storePrev)
{
    // Kept unrounded and in scene units, as the base for the next typed coordinate.
    mPosition = position;
    QDoubleSpinBox* fields[] = {mForm->doubleXSpinBox, mForm->doubleYSpinBox, mForm->doubleZSpinBox};
    for (int i = 0; i < 3; ++i)
        showValue(
            fields[i],
            double(mApplication->ConvertUnits(position[i], mApplication->getSceneUnits(), mApplication->getAppUnits())),
            storePrev);
}

void TransformationParameters::setScaleFactor(const Vec3& factor, bool storePrev)
{
    // There is one scale field, filled from the X factor.
    showValue(mForm->scaleXSpinBox, double(factor.X()), storePrev);
}

void TransformationParameters::updateDistance(bool storePrev)
{
    const Vec3 d = mDragEnd - mDragStart;
    // The sign tells the side of the drag axis. Along (1, 0, 0) from x = 2, an end at 5 shows 3
    // and an end at 0 shows -2.
    setDistance(storePrev, d.Dot(mDragAxis) > 0.0f ? d.Length() : -d.Length());
}

void TransformationParameters::setDistance(bool storePrev, float value)
{
    showValue(mForm->doubleDistanceSpinBox,
              double(mApplication->ConvertUnits(value, mApplication->getSceneUnits(), mApplication->getAppUnits())),
              storePrev);
}

void TransformationParameters::updateUnits()
{
    const QSignalBlocker blocker(this);
    const QString suffix = QStringLiteral(" ") + mApplication->getAppUnitsName();
    const int decimals = int(mApplication->getAppUnitsNbDecimals());
    for (QDoubleSpinBox* field : {mForm->doubleXSpinBox, mForm->doubleYSpinBox, mForm->doubleZSpinBox,
                                  mForm->offsetSpinBox, mForm->doubleDistanceSpinBox}) {
        // A change of decimals can round the value and send valueChanged, which would be taken as
        // typed and move the parts.
        const QSignalBlocker fieldBlocker(field);
        field->setSuffix(suffix);
        field->setDecimals(decimals);
    }
}

void TransformationParameters::onUnitsChanged()
{
    updateUnits();
    if (TransformationConstraint* align = constraint(); align && align->isEnabled())
        showValue(mForm->offsetSpinBox,
                  double(mApplication->ConvertUnits(align->getOffset(), mApplication->getSceneUnits(),
                                                    mApplication->getAppUnits())),
                  true);
    // Stores the converted values as settled ones too. If 25 mm becomes 2.5 cm but 25 stayed
    // stored, the next typed distance would be measured from 25 cm.
    updateFromGizmo(true);
}

void TransformationParameters::on3DManipulatorMoved(ox::oxGizmoNode*)
{
    // During a translation drag the distance follows the gizmo, not the
    // end of the previous drag.
    if (mTranslating)
        mDragEnd = mApplication->getGizmoManager()->getGizmoNode()->getGizmoPosition();
    // The settled values wait for the end of the drag; until then only the display follows.
    updateFromGizmo(false);
}

void TransformationParameters::onTranslateManipulatorStart()
{
    const GizmoManager* gizmos = mApplication->getGizmoManager();
    mForm->distanceFrame->setEnabled(true);
    mDragStart = gizmos->getGizmoNode()->getGizmoPosition();
    // The picked axis gives the distance its sign, and typed distances move along it afterwards.
    mDragAxis = gizmos->getGizmoController()->getPickedWorldAxe(gizmos->getGizmoNode());
    mDragEnd = mDragStart;
    // The earlier drag's record no longer belongs to the distance shown, so a typed distance
    // cannot extend it.
    mDragRecord = -1;
    mTranslating = true;
}

void TransformationParameters::onTranslateManipulatorEnd(const Transform&)
{
    const GizmoManager* gizmos = mApplication->getGizmoManager();
    mTranslating = false;
    mDragEnd = gizmos->getGizmoNode()->getGizmoPosition();
    // The manager, called before this panel, recorded the drag when it could.
    const IllustrateData* view = mApplication->getIllustrateData(mApplication->getActiveIllustrateId());
    mDragRecord = -1;
    // The last record is taken for this drag only if it is in force and is a translation;
    // otherwise mDragRecord stays -1 and a typed distance gets a record of its own.
    if (view && view->getNbTransformations() > 0 &&
        view->getActiveTransformIndex() == int(view->getNbTransformations()) - 1 &&
        view->getTransformations().back().mode == 0) {
        mDragView = view->getIllustrateId();
        mDragRecord = view->getActiveTransformIndex();
    }
    // Stores the dragged length, from which a typed distance is then measured.
    updateDistance(true);
    // Focus and selection let the exact distance be typed right after the drag, replacing the
    // number shown.
    mForm->doubleDistanceSpinBox->setFocus();
    mForm->doubleDistanceSpinBox->selectAll();
}

// Switches between turning the parts and moving the pivot they turn about. The angle fields are
// closed meanwhile, and the manager shows translation handles on the pivot.
void TransformationParameters::on_movePivotButton_clicked()
{
    const bool checked = mForm->movePivotButton->isChecked();
    mForm->angleFrame->setEnabled(!checked);
    mForm->axisFrame->setEnabled(!checked);
    mForm->rotateLabel->setEnabled(!checked);
    if (TransformationManager* transformations = manager())
        transformations->setTransformationMode(checked ? TransformationManager::Pivot : TransformationManager::Rotate);
}

void TransformationParameters::on_resetPivotButton_clicked()
{
    if (TransformationManager* transformations = manager())
        transformations->resetPivot();
}

// The steps count up, so each icon is ticked once its own step is passed: step 2 ticks the first
// two. The buttons that act on the result open in the preview alone.
void TransformationParameters::onConstraintStepChanged(int step)
{
    mForm->selectObjects->setIcon(stepIcon(step >= 1));
    mForm->selectOriginFeature->setIcon(stepIcon(step >= 2));
    mForm->selectTargetFeature->setIcon(stepIcon(step >= 3));
    const bool preview = step == TransformationConstraint::Preview;
    mForm->actionFeatureFrame->setEnabled(preview);
    mForm->cancelConstraintButton->setEnabled(preview);
    mForm->validConstaintButton->setEnabled(preview);
}

void TransformationParameters::on_translationModeButton_clicked()
{
    setMode(Translate);
}

void TransformationParameters::on_rotationModeButton_clicked()
{
    setMode(Rotate);
}

void TransformationParameters::on_scaleModeButton_clicked()
{
    setMode(Scale);
}

void TransformationParameters::on_constraintButton_clicked()
{
    setMode(Align);
}

void TransformationParameters::on_selectObjects_clicked()
{
    if (TransformationConstraint* align = constraint())
        align->setStep(TransformationConstraint::SelectObjects);
}

void TransformationParameters::on_flipButton_clicked()
{
    if (TransformationConstraint* align = constraint())
        align->flip();
}

// Passes Qt's check state on as it comes: 0 for unchecked, 2 for checked.
void TransformationParameters::on_skipRotationCheckbox_stateChanged(int state)
{
    if (TransformationConstraint* align = constraint())
        align->setSkipRotation(state);
}

// The constraint works in scene units, so the typed offset is converted; onUnitsChanged converts
// it back for display.
void TransformationParameters::on_offsetSpinBox_valueChanged(double value)
{
    if (TransformationConstraint* align = constraint())
        align->setOffset(
            mApplication->ConvertUnits(float(value), mApplication->getAppUnits(), mApplication->getSceneUnits()));
}

void TransformationParameters::on_validConstaintButton_clicked()
{
    if (TransformationConstraint* align = constraint())
        align->validate();
    // Blocked because the valueChanged slot would otherwise send the 0 to the constraint as a new
    // offset.
    const QSignalBlocker blocker(mForm->offsetSpinBox);
    mForm->offsetSpinBox->setValue(0.0);
}

void TransformationParameters::on_cancelConstraintButton_clicked()
{
    if (TransformationConstraint* align = constraint())
        align->cancel();
    // As after validating: the field goes back to 0 without telling the constraint.
    const QSignalBlocker blocker(mForm->offsetSpinBox);
    mForm->offsetSpinBox->setValue(0.0);
}

void TransformationParameters::on_uniformScaleCheck_stateChanged(int state)
{
    if (TransformationManager* transformations = manager())
        transformations->setUseUniformScale(state == Qt::Checked);
}

void TransformationParameters::onActiveIllustrateChanged(IllustrateId current, IllustrateId previous)
{
    // Drops every connection from the old view to this panel at once. On the first call the
    // previous id is empty and there is nothing to drop.
    if (IllustrateData* old = previous ? mApplication->editIllustrateData(previous) : nullptr)
        disconnect(old, nullptr, this, nullptr);
    IllustrateData* view = current ? mApplication->editIllustrateData(current) : nullptr;
    if (!view)
        return;
    // Unique: the panel connects the view that is active when it is made,
    // and may hear of that view again.
    const auto queued = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
    // Queued, so the manager, which is connected directly to the index signal, has placed the
    // parts before the fields are read.
    connect(view, &IllustrateData::transformationChanged, this, &TransformationParameters::onTransformationChanged,
            queued);
    // Direct is enough here, as the slot only looks at the number of records.
    connect(view, &IllustrateData::transformationAdded, this, &TransformationParameters::onTransformationAdded,
            Qt::UniqueConnection);
    connect(view, &IllustrateData::activeTransformIndexChanged, this,
            &TransformationParameters::onTransformationChanged, queued);
    // Called by hand because the switch itself sends none of these signals for the new view.
    onTransformationChanged();
}

// The constraint listens only with the tool on and Align chosen, so switching the tool off stops
// it while the panel keeps its mode.
void TransformationParameters::onTransformationActiveChanged()
{
    TransformationManager* transformations = manager();
    if (TransformationConstraint* align = constraint())
        align->setEnabled(transformations && transformations->isActive() && mMode == Align);
    // The manager hears of no selection change while the tool is off (a
    // project closed meanwhile); the fields read the selection again.
    if (transformations && transformations->isActive())
        initializeTransformationParameters();
}

void TransformationParameters::on_transformationHistoryButton_clicked()
{
    auto* window = dynamic_cast<MainWidget*>(mApplication->getGUI());
    // A GUI that is not a MainWidget gives no list, and the click then does nothing.
    if (QWidget* history = window ? window->getTransformationHistoryWidget() : nullptr)
        history->setVisible(!history->isVisible());
}

void TransformationParameters::onTransformationChanged()
{
    const IllustrateData* view = mApplication->getIllustrateData(mApplication->getActiveIllustrateId());
    mForm->transformationHistoryButton->setEnabled(view && view->getNbTransformations() > 0);
    // The distance shown is already part of the model, so the next typed one is measured from it.
    setPrev(mForm->doubleDistanceSpinBox, mForm->doubleDistanceSpinBox->value());
    updateFromGizmo(false);
    // An undo, a redo, a jump in the history or an align moved the parts;
    // the gizmo follows them on the next frame, and the fields follow it.
    mFramesBeforeRefresh = 2;
}

// Updates the button alone; the fields follow with the change of index, which reaches
// onTransformationChanged.
void TransformationParameters::onTransformationAdded()
{
    const IllustrateData* view = mApplication->getIllustrateData(mApplication->getActiveIllustrateId());
    mForm->transformationHistoryButton->setEnabled(view && view->getNbTransformations() > 0);
}

} // namespace kyd
