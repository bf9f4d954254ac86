/*
 * Undoable edits of what a view contains: its tags, its list of transformations and the index of
 * the active one. Every step looks the view up by id and does nothing if it is gone. The
 * transformation commands share a base that appends an entry or takes one out while remembering
 * it, so each command is one of these operations forwards and the other backwards. Positions in
 * the list are stored as plain numbers, which stay right only while commands are undone and redone
 * in stack order.
 */
#include "viewer/commands/ViewContentCommands.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/tools/GizmoManager.h"

#include "manipulation/gizmo/oxGizmoNode.h"

#include <QtCore/QCoreApplication>

#include <iterator>

namespace kyd {

TagUntagCommand::TagUntagCommand(oxDMIApplication* application, const QString& tag,
                                 const std::vector<oxDMInstanceId>& ids, bool tagThem)
    : mApplication(application), mView(application->getActiveIllustrateId()), mName(tag), mIds(ids), mTag(tagThem)
{
    setText(QCoreApplication::translate("", "tag/untag instances"));
}

// The direction is an argument because undo() calls this with the opposite of mTag.
void TagUntagCommand::apply(bool tagThem)
{
    IllustrateData* view = mApplication->editIllustrateData(mView);
    if (!view)
        return;
    if (tagThem)
        view->tagInstances(mName, mIds);
    else
        view->untagInstances(mName, mIds);
}

RemoveTagCommand::RemoveTagCommand(oxDMIApplication* application, const QString& tag)
    : mApplication(application), mView(application->getActiveIllustrateId()), mName(tag)
{
    setText(QCoreApplication::translate("", "remove tag"));
    // The instances are copied now, since removing the tag also removes the list they are read
    // from. An unknown tag or view leaves mIds empty.
    if (const IllustrateData* view = application->getIllustrateData(mView)) {
        auto it = view->getTagMap().find(tag);
        if (it != view->getTagMap().end())
            mIds.assign(it->second.begin(), it->second.end());
    }
}

void RemoveTagCommand::undo()
{
    if (IllustrateData* view = mApplication->editIllustrateData(mView))
        view->tagInstances(mName, mIds);
}

void RemoveTagCommand::redo()
{
    if (IllustrateData* view = mApplication->editIllustrateData(mView))
        view->removeTag(mName);
}

AddRemoveTransformation::AddRemoveTransformation(oxDMIApplication* application, const IllustrateId& view)
    : mApplication(application), mView(view)
{}

AddRemoveTransformation::~AddRemoveTransformation() = default;

// Appends the entry and remembers its contents and position. If the view is gone, the members keep
// their earlier values.
void AddRemoveTransformation::putTransformation(const std::vector<oxDMInstanceId>& ids,
                                                const ox::oxGenericTransformation<float>& transformation, int mode)
{
    IllustrateData* view = mApplication->editIllustrateData(mView);
    if (!view)
        return;
    mIds = ids;
    mTransformation = transformation;
    mMode = mode;
    // The returned position is what AddTransformationCommand::undo() later passes to
    // takeTransformation().
    mIndex = unsigned(view->addTransformation(ids, transformation, mode));
}

// Removes the entry at a zero-based index after saving its contents for a later
// putTransformation().
void AddRemoveTransformation::takeTransformation(unsigned index)
{
    IllustrateData* view = mApplication->editIllustrateData(mView);
    if (!view)
        return;
    const auto& list = view->getTransformations();
    // With two entries, 0 and 1 are valid and 2 returns here; std::next() past the end would be
    // undefined.
    if (index >= list.size())
        return;
    const IllustrateData::Transformation& entry = *std::next(list.begin(), long(index));
    // entry refers into the list, so its fields must be copied out before removeTransformation()
    // destroys it.
    mIds = entry.instances;
    mTransformation = entry.transformation;
    mMode = entry.mode;
    view->removeTransformation(index);
    mIndex = 0;
}

void AddRemoveTransformation::ResetScaleReference(oxDMIApplication* application)
{
    GizmoManager* gizmos = application->getGizmoManager();
    // Does nothing when there is no gizmo manager or no gizmo node.
    if (ox::oxGizmoNode* node = gizmos ? gizmos->editGizmoNode() : nullptr)
        node->setScaleReference(Wm4::Vector3<float>(1.0f, 1.0f, 1.0f));
}

AddTransformationCommand::AddTransformationCommand(oxDMIApplication* application, const IllustrateId& view,
                                                   const std::vector<oxDMInstanceId>& ids,
                                                   const ox::oxGenericTransformation<float>& transformation,
                                                   int mode)
    : AddRemoveTransformation(application, view), mGivenIds(ids), mGivenTransformation(transformation),
      mGivenMode(mode)
{
    setText(QCoreApplication::translate("AddTransformationCommand", "Add transformation"));
}

// mIndex is the position noted by the last redo(), so undo is meaningful only after one.
void AddTransformationCommand::undo()
{
    ResetScaleReference(mApplication);
    takeTransformation(mIndex);
}

// Works from the mGiven members, which never change, and so appends the same entry on each redo.
void AddTransformationCommand::redo()
{
    putTransformation(mGivenIds, mGivenTransformation, mGivenMode);
}

RemoveTransformationCommand::RemoveTransformationCommand(oxDMIApplication* application, const IllustrateId& view,
                                                         unsigned index)
    : AddRemoveTransformation(application, view), mGivenIndex(index)
{
    setText(QCoreApplication::translate("RemoveTransformationCommand", "Remove transformation"));
}

void RemoveTransformationCommand::undo()
{
    ResetScaleReference(mApplication);
    // putTransformation() takes references and assigns them to mIds and mTransformation. Local
    // copies keep its arguments apart from the members it writes; mMode is passed by value and
    // needs none.
    const std::vector<oxDMInstanceId> ids = mIds;
    const ox::oxGenericTransformation<float> transformation = mTransformation;
    putTransformation(ids, transformation, mMode);
}

// Uses the index given at construction, because takeTransformation() resets mIndex to 0.
void RemoveTransformationCommand::redo()
{
    takeTransformation(mGivenIndex);
}

SetTransformationIndexCommand::SetTransformationIndexCommand(oxDMIApplication* application,
                                                             const IllustrateId& view, int index)
    : mApplication(application), mView(view), mNew(index)
{
    setText(QCoreApplication::translate("SetTransformationIndexCommand", "Change active transformation"));
    // Read before redo() overwrites it. For a missing view mPrevious stays -1, and undo() then
    // returns before using it.
    if (const IllustrateData* owner = application->getIllustrateData(view))
        mPrevious = owner->getActiveTransformIndex();
}

void SetTransformationIndexCommand::undo()
{
    IllustrateData* view = mApplication->editIllustrateData(mView);
    if (!view)
        return;
    AddRemoveTransformation::ResetScaleReference(mApplication);
    view->setActiveTransformIndex(mPrevious);
}

void SetTransformationIndexCommand::redo()
{
    if (IllustrateData* view = mApplication->editIllustrateData(mView))
        view->setActiveTransformIndex(mNew);
}

} // namespace kyd
