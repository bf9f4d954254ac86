/*
 * Makes creating, cloning, removing and activating illustrate views, and changing their cameras,
 * undoable. The commands that add or remove a view share a kept copy outside the application's
 * list: removeView fills it just before the view goes, and restoreView builds a new view from it
 * under the same id. The other commands hold the old and new value and set one or the other. The
 * application pointer is used without a null test, so it has to be valid for as long as the
 * commands live.
 */
#include "viewer/commands/IllustrateDataCommands.h"

#include "kernel/application/oxDMIApplication.h"

#include "system/oxAssert.h"

#include <QtCore/QCoreApplication>

#include <algorithm>

namespace kyd {

// The kept copy also carries the view's id, which removeView and restoreView read back from it.
AddRemoveIllustrateDataCommandInterface::AddRemoveIllustrateDataCommandInterface(oxDMIApplication* application,
                                                                                 const IllustrateId& id)
    : mApplication(application), mKept(application, id, IllustrateId(0))
{}

AddRemoveIllustrateDataCommandInterface::~AddRemoveIllustrateDataCommandInterface() = default;

void AddRemoveIllustrateDataCommandInterface::removeView()
{
    const IllustrateId id = mKept.getIllustrateId();
    const IllustrateData* view = mApplication->getIllustrateData(id);
    if (!view)
        return;
    const std::vector<IllustrateData*>& views = mApplication->getIllustrateDatas();
    auto it = std::find(views.begin(), views.end(), view);
    // The position is noted before the removal so that the view returns to its place: removing the
    // second of three views stores 1, and restoreView passes 1 on.
    mIndex = it == views.end() ? -1 : int(it - views.begin());
    // A clone adds the source's cut planes to those it holds already.
    mKept.setCutPlaneObjects({});
    mKept.cloneDataFrom(*view, nullptr);
    // The name is set in a call of its own, here and in restoreView, so it survives whatever the
    // clone does with names.
    mKept.setName(view->getName());
    // Last, because everything above reads from the view, which must not be used after this call.
    mApplication->removeIllustrateData(id);
}

void AddRemoveIllustrateDataCommandInterface::restoreView()
{
    const IllustrateId id = mKept.getIllustrateId();
    mApplication->createIllustrateDataWithGivenId(id, mIndex, IllustrateId(0));
    IllustrateData* view = mApplication->editIllustrateData(id);
    if (!view)
        return;
    // The kept copy is only read, so the view can be restored from it again.
    view->cloneDataFrom(mKept, nullptr);
    view->setName(mKept.getName());
    view->setApplication(mApplication);
}

CreateIllustrateDataCommand::CreateIllustrateDataCommand(const IllustrateId& id, oxDMIApplication* application)
    : AddRemoveIllustrateDataCommandInterface(application, id)
{
    setText(QCoreApplication::translate("CreateIllustrateDataCommand", "create new illustration"));
}

CloneIllustrateDataCommand::CloneIllustrateDataCommand(const IllustrateId& source, const IllustrateId& id,
                                                       oxDMIApplication* application)
    : AddRemoveIllustrateDataCommandInterface(application, id)
{
    // Shares the translation context and text of CreateIllustrateDataCommand, so both read the
    // same in the undo list.
    setText(QCoreApplication::translate("CreateIllustrateDataCommand", "create new illustration"));
    if (IllustrateData* original = application->editIllustrateData(source)) {
        // The live states are the source's only while it is active.
        if (source == application->getActiveIllustrateId())
            original->saveInternalData();
        // The source's content is taken now, under the new view's id; later edits of the source do
        // not reach the clone.
        mKept.cloneDataFrom(*original, nullptr);
    }
}

// Stores just the id. The content is read in removeView, so it is the view's state at the moment
// of removal.
RemoveIllustrateDataCommand::RemoveIllustrateDataCommand(const IllustrateId& id, oxDMIApplication* application)
    : AddRemoveIllustrateDataCommandInterface(application, id)
{
    setText(QCoreApplication::translate("RemoveIllustrateDataCommand", "remove illustration"));
}

// The view to return to is the one active now, so the command has to be built before the switch.
SetActiveIllustrateDataCommand::SetActiveIllustrateDataCommand(const IllustrateId& id, oxDMIApplication* application)
    : mApplication(application), mPrevious(application->getActiveIllustrateId()), mNew(id)
{}

void SetActiveIllustrateDataCommand::undo()
{
    mApplication->setActiveIllustrateId(mPrevious);
}

void SetActiveIllustrateDataCommand::redo()
{
    mApplication->setActiveIllustrateId(mNew);
}

UpdateCameraDataCommand::UpdateCameraDataCommand(const IllustrateId& id, oxDMIApplication* application,
                                                 const CameraData& camera)
    : mApplication(application), mId(id), mNew(camera)
{
    const IllustrateData* view = application->getIllustrateData(id);
    // The view has to exist when the command is built, since its present camera is what undo puts
    // back.
    OX_ASSERT(view);
    if (view)
        mOld = view->getCameraData();
}

void UpdateCameraDataCommand::undo()
{
    // Looked up by id each time, as other commands may have removed the view and recreated it as a
    // different object.
    if (IllustrateData* view = mApplication->editIllustrateData(mId))
        view->setCameraData(mOld);
}

void UpdateCameraDataCommand::redo()
{
    if (IllustrateData* view = mApplication->editIllustrateData(mId))
        view->setCameraData(mNew);
}

} // namespace kyd
