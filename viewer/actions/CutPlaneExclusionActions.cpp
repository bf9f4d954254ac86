/*
 * Puts a set of instances on a cut plane's list of excluded objects or takes it off again, as one
 * undo step. One base class does the work for both directions; the two actions at the end differ
 * in texts and in the flag they hand it. The menu must call setInstances before a trigger can do
 * anything.
 */
#include "viewer/actions/CutPlaneExclusionActions.h"

#include "viewer/commands/CutPlaneCommands.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/cutplanes/CutPlaneManager.h"

#include <QtCore/QCoreApplication>

namespace kyd {

kydCutPlaneExclusionAction::kydCutPlaneExclusionAction(const QString& name, const QString& text,
                                                       ViewerApp* controller, bool exclude)
    : kydAction(name, text), mController(controller), mExclude(exclude)
{
    connect(this, &QAction::triggered, this, &kydCutPlaneExclusionAction::onTriggered);
}

// Replaces both the instances and the plane of the menu before, so the two always belong together.
void kydCutPlaneExclusionAction::setInstances(const std::vector<oxDMInstanceId>& ids, CutPlaneId plane)
{
    mInstances = ids;
    mCutPlaneId = plane;
}

void kydCutPlaneExclusionAction::onTriggered()
{
    // The command goes through the plugin manager, so both it and the plane manager must be there;
    // without a controller both are null.
    PluginManager* app = mController ? mController->getPluginManager() : nullptr;
    CutPlaneManager* manager = mController ? mController->getCutPlaneManager() : nullptr;
    // An undo step that changes nothing would only make the user undo twice;
    // the plane may also have been deleted since the menu was built.
    if (!app || !manager || mInstances.empty() || !manager->getCutPlaneObject(mCutPlaneId))
        return;
    // `mExclude` gives the direction: true adds the instances, false removes them.
    app->pushCommand(new AddOrRemoveExcludedInstanceIdsCommand(manager, mCutPlaneId, mInstances, mExclude));
}

ExcludeCutplaneAction::ExcludeCutplaneAction(ViewerApp* controller)
    : kydCutPlaneExclusionAction(QStringLiteral("ExcludeCutplaneAction"),
                                 QCoreApplication::translate("ExcludeCutplaneAction", "Add to excluded objects list"),
                                 controller, true)
{
    setStatusTip(QCoreApplication::translate("ExcludeCutplaneAction", "Exclude selection"));
}

IncludeCutplaneAction::IncludeCutplaneAction(ViewerApp* controller)
    : kydCutPlaneExclusionAction(
          QStringLiteral("IncludeCutplaneAction"),
          QCoreApplication::translate("IncludeCutplaneAction", "Remove from excluded objects list"), controller, false)
{
    setStatusTip(QCoreApplication::translate("IncludeCutplaneAction", "Include selection"));
}

} // namespace kyd
