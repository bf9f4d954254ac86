/*
 * Makes the database's leaves visible through one command, whatever the selection holds. The
 * trigger needs the controller, its plugin manager and the model manager, and stops if one is
 * null.
 */
#include "viewer/actions/ShowAllAction.h"

#include "viewer/commands/VisibilityCommands.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"

#include <QtCore/QCoreApplication>

namespace kyd {

ShowAllAction::ShowAllAction(ViewerApp* controller)
    : kydAction(QStringLiteral("ShowAllAction"), QCoreApplication::translate("ShowAllAction", "Show all")),
      mController(controller)
{
    setStatusTip(QCoreApplication::translate("ShowAllAction", "Show all objects"));
    connect(this, &QAction::triggered, this, &ShowAllAction::onTriggered);
}

void ShowAllAction::onTriggered()
{
    PluginManager* app = mController ? mController->getPluginManager() : nullptr;
    oxDMManager* manager = app ? app->getDMManager() : nullptr;
    if (!manager)
        return;
    std::vector<oxDMInstanceId> leaves;
    manager->getDatabase().getAllLeafsInstanceIds(leaves);
    // Without leaves nothing is pushed, so the undo history gains no step that changes nothing.
    if (!leaves.empty())
        app->pushCommand(new ShowHideCommand(app, leaves, false));
}

} // namespace kyd
