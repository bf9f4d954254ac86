/*
 * Hands what a load left in the document over to the live application. importSteps runs these in
 * order, database first and scene second, stops at the first false, and clears the document at the
 * end. Action states go in only when the model was empty.
 */
#include "kernel/document/kydDocument.h"

#include "kernel/application/kydActionManager.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/model/oxDMManager.h"

#include "scenegraph/nodes/oxNode.h"

namespace kyd {

bool kydDocument::importDB(oxDMManager* manager)
{
    return manager->editDatabase().importDB(mContents->components, mContents->instances);
}

bool kydDocument::import3d(oxDMManager* manager)
{
    const bool imported = manager->import3d(mNode.get(), oxDMInstanceId(mStartInstanceId));
    // Dropped whether or not the import worked, so a second call would pass null.
    mNode = nullptr;
    return imported;
}

bool kydDocument::importCache(oxDMManager* manager)
{
    return manager->importCache(mContents->files);
}

bool kydDocument::importActionsState(oxDMIApplication* application)
{
    // No action manager still counts as success; the states are then simply not applied.
    if (kydActionManager* actions = application->getActionManager())
        actions->setActionsState(mActionStates);
    return true;
}

bool kydDocument::importIllustrateDatas(oxDMIApplication* application)
{
    for (IllustrateData* view : mContents->views) {
        // Each view is bound to the application before the whole list is handed over.
        view->setApplication(application);
        application->installFrameUpdater(view);
    }
    application->setIllustrateDatas(mContents->views);
    return true;
}

bool kydDocument::importIllustrateExportSettings(oxDMIApplication* application)
{
    mContents->exportSettings.setApplication(application);
    application->setIllustrateExportSettings(mContents->exportSettings);
    return true;
}

} // namespace kyd
