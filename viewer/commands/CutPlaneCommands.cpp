/*
 * Turns edits of cut planes and view names into undoable steps, each a pair of calls on the
 * manager or the application. What undo needs is passed to the constructor or read there, so
 * commands that read it have to be built before the change is made; pushing one on an undo stack
 * then runs redo for the first time. Commands keep ids and look objects up at each step, so they
 * still work after a plane has been removed and recreated under the same id. The manager and
 * application pointers are not owned, and a null one turns the steps into no-ops.
 */
#include "viewer/commands/CutPlaneCommands.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/illustrate/IllustrateData.h"

#include <QtCore/QCoreApplication>

namespace kyd {

AddOrRemoveExcludedInstanceIdsCommand::AddOrRemoveExcludedInstanceIdsCommand(CutPlaneManager* manager,
                                                                             const CutPlaneId& id,
                                                                             const std::vector<oxDMInstanceId>& ids,
                                                                             bool add)
    : mManager(manager), mId(id), mIds(ids), mAdd(add)
{
    setText(QCoreApplication::translate("AddOrRemoveExcludedInstanceIdsCommand",
                                        "change the set of excluded instances of a cutplane"));
    // The whole set is kept, not just the ids being changed; it stays empty if the plane does not
    // exist.
    if (const CutPlaneObject* object = manager ? manager->getCutPlaneObject(id) : nullptr)
        mBefore = object->getExcludedInstanceIds();
}

void AddOrRemoveExcludedInstanceIdsCommand::redo()
{
    if (mManager)
        mManager->excludeCutPlane(mId, mIds, mAdd);
}

void AddOrRemoveExcludedInstanceIdsCommand::undo()
{
    const CutPlaneObject* object = mManager ? mManager->getCutPlaneObject(mId) : nullptr;
    if (!object)
        return;
    // A copy: giving the ids back edits the list being read.
    const std::vector<oxDMInstanceId> current = object->getExcludedInstanceIds();
    // Everything is given back first, then the old set excluded. With {1, 2} before and {2, 3}
    // added, the plane holds {1, 2, 3}; merely giving back {2, 3} would lose 2, which was excluded
    // already.
    mManager->excludeCutPlane(mId, current, false);
    mManager->excludeCutPlane(mId, mBefore, true);
}

SetActiveCutPlaneCommand::SetActiveCutPlaneCommand(CutPlaneManager* manager, const CutPlaneId& id, bool active)
    : mManager(manager), mId(id), mActive(active)
{
    setText(QCoreApplication::translate("SetActiveCutPlaneCommand", "activate a cut plane"));
}

void SetActiveCutPlaneCommand::redo()
{
    if (mManager)
        mManager->setActiveCutPlane(mId, mActive);
}

// The inverse is the negated flag, with no earlier state stored, so the command is meant for a
// plane whose state really changes.
void SetActiveCutPlaneCommand::undo()
{
    if (mManager)
        mManager->setActiveCutPlane(mId, !mActive);
}

SetCutPlaneLocalRotationCommand::SetCutPlaneLocalRotationCommand(CutPlaneManager* manager, const CutPlaneId& id,
                                                                 const Wm4::Matrix3<float>& rotation)
    : mManager(manager), mId(id), mRotation(rotation)
{
    setText(QCoreApplication::translate("SetCutPlaneLocalRotationCommand", "set the local rotation of a cut plane"));
    // Redo gives all the planes one rotation, which wipes out their differences, so each one's
    // transformation is saved here, before the first redo.
    if (const CutPlaneObject* object = manager ? manager->getCutPlaneObject(id) : nullptr)
        mBefore = object->getLocalPlanesTransforms();
}

void SetCutPlaneLocalRotationCommand::redo()
{
    if (mManager)
        mManager->setLocalPlanesTransform(mId, mRotation);
}

void SetCutPlaneLocalRotationCommand::undo()
{
    if (mManager)
        mManager->setLocalPlanesTransforms(mId, mBefore);
}

// Both placements come from the caller and nothing is read from the plane, so the command can also
// be built after the plane has moved: redo then just sets the same placement again.
TransformCutPlaneCommand::TransformCutPlaneCommand(CutPlaneManager* manager, const CutPlaneId& id,
                                                   const ox::oxGenericTransformation<float>& before,
                                                   const ox::oxGenericTransformation<float>& after)
    : mManager(manager), mId(id), mBefore(before), mAfter(after)
{
    setText(QCoreApplication::translate("TransformCutPlaneCommand", "transform a cut plane"));
}

// Sets absolute values rather than a difference, so repeating a step does not add up.
void TransformCutPlaneCommand::apply(const ox::oxGenericTransformation<float>& transformation)
{
    if (!mManager)
        return;
    mManager->setCutPlaneOrigin(mId, transformation.GetTranslate());
    mManager->setCutPlaneOrientation(mId, transformation.GetRotate());
}

void TransformCutPlaneCommand::redo()
{
    apply(mAfter);
}

void TransformCutPlaneCommand::undo()
{
    apply(mBefore);
}

AddRemoveCutPlaneCommandInterface::~AddRemoveCutPlaneCommandInterface() = default;

void AddRemoveCutPlaneCommandInterface::removeStep()
{
    if (!mData.manager)
        return;
    const CutPlaneObject* object = mData.manager->getCutPlaneObject(mData.id);
    // The copy has to be taken before the removal, while the object can still be found. Without an
    // object the snapshot is cleared, so that a later restore cannot bring back an older state.
    mData.snapshot = object ? mData.manager->cloneCutPlaneObject(object) : ox::oxPointer<CutPlaneObject>();
    mData.manager->removeCutPlane(mData.id);
}

void AddRemoveCutPlaneCommandInterface::restoreStep()
{
    if (!mData.manager)
        return;
    // Reusing the id keeps other commands on the undo stack pointing at this plane.
    mData.manager->createCutPlaneWithGivenId(mData.id, mData.position, mData.kind, mData.orientation, mData.extent);
    // A plane being created for the first time has no snapshot and is complete with its placement
    // alone. After a removal, the snapshot's data goes on top.
    CutPlaneObject* object = mData.snapshot ? mData.manager->editCutPlaneObject(mData.id) : nullptr;
    if (!object)
        return;
    object->copyCutPlaneData(*mData.snapshot);
    // Comes after the copy, when the object holds its final data.
    mData.manager->refreshClonedCutPlane(object);
}

CreateCutPlaneCommand::CreateCutPlaneCommand(CutPlaneManager* manager, const CutPlaneId& id,
                                             const CutPlaneType& kind, const Wm4::Vector3<float>& position,
                                             const Wm4::Matrix3<float>& orientation,
                                             const Wm4::Vector3<float>& extent)
    : AddRemoveCutPlaneCommandInterface(QCoreApplication::translate("CreateCutPlaneCommand", "create a cut plane"))
{
    // Only fills the record: the plane comes into being at the first redo, under an id the caller
    // has already chosen.
    mData.manager = manager;
    mData.id = id;
    mData.kind = kind;
    mData.position = position;
    mData.orientation = orientation;
    mData.extent = extent;
}

RemoveCutPlaneCommand::RemoveCutPlaneCommand(const CutPlaneId& id, CutPlaneManager* manager)
    : AddRemoveCutPlaneCommandInterface(QCoreApplication::translate("RemoveCutPlaneCommand", "remove a cut plane"))
{
    mData.manager = manager;
    mData.id = id;
    // restoreStep needs a placement to recreate the plane before it applies the snapshot. If the
    // plane is missing, the record keeps its defaults.
    if (const CutPlaneObject* object = manager ? manager->getCutPlaneObject(id) : nullptr) {
        mData.kind = object->getType();
        mData.position = object->getPositionWorld();
        mData.orientation = object->getOrientationWorld();
        mData.extent = object->getExtent();
    }
}

UpdateNameCommand::UpdateNameCommand(oxDMIApplication* application, const IllustrateId& id, const QString& name)
    : mApplication(application), mId(id), mNewName(name)
{
    // Read before the first redo overwrites it.
    if (const IllustrateData* view = application ? application->editIllustrateData(id) : nullptr)
        mOldName = view->getName();
}

void UpdateNameCommand::apply(const QString& name)
{
    // A view that no longer exists is passed over silently.
    if (IllustrateData* view = mApplication ? mApplication->editIllustrateData(mId) : nullptr)
        view->setName(name);
}

} // namespace kyd
