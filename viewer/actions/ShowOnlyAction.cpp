/*
 * Isolates the instances in mInstances by two commands in one macro, hide then show. The trigger
 * needs the plugin manager and the model manager and stops before the macro opens if either is
 * null.
 */
#include "viewer/actions/ShowOnlyAction.h"

#include "viewer/commands/VisibilityCommands.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/model/oxDMManager.h"

#include <QtCore/QCoreApplication>

namespace kyd {

// The menus look this action up as "ShowOnly".
ShowOnlyAction::ShowOnlyAction(ViewerApp* controller)
    : kydInstanceListAction(QStringLiteral("ShowOnly"), QCoreApplication::translate("ShowOnlyAction", "Show only"),
                            controller)
{
    setStatusTip(QCoreApplication::translate("ShowOnly", "Show only selected objects"));
    connect(this, &QAction::triggered, this, &ShowOnlyAction::onTriggered);
}

void ShowOnlyAction::onTriggered()
{
    PluginManager* app = mController ? mController->getPluginManager() : nullptr;
    oxDMManager* manager = app ? app->getDMManager() : nullptr;
    if (!manager)
        return;
    std::vector<oxDMInstanceId> leaves;
    manager->getAllInstanceIds(leaves, true, true);
    // The order matters: leaves is not filtered against mInstances, so the first command can hide
    // wanted instances and the second brings them back. Reversed, they would end up hidden.
    app->beginCommandMacro(QString());
    app->pushCommand(new ShowHideCommand(app, leaves, true));
    app->pushCommand(new ShowHideCommand(app, mInstances, false));
    app->endCommandMacro();
}

} // namespace kyd
