/*
 * Turns a visibility edit into one command pushed through the plugin manager, then clears the
 * selection; a null controller or manager, or an empty list, leaves both untouched.
 */
#include "viewer/actions/detail/kydVisibilityStep.h"

#include "viewer/commands/VisibilityCommands.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/selection/oxDMSelection.h"

namespace kyd::detail {

void pushVisibilityStep(ViewerApp* controller, const std::vector<oxDMInstanceId>& ids, VisibilityEdit edit)
{
    PluginManager* app = controller ? controller->getPluginManager() : nullptr;
    if (!app || ids.empty())
        return;
    // The flag gives the direction: true hides or ghosts, false shows or unghosts, so each pair
    // shares a command class.
    switch (edit) {
    case VisibilityEdit::Hide: app->pushCommand(new ShowHideCommand(app, ids, true)); break;
    case VisibilityEdit::Show: app->pushCommand(new ShowHideCommand(app, ids, false)); break;
    case VisibilityEdit::Ghost: app->pushCommand(new GhostCommand(app, ids, true)); break;
    case VisibilityEdit::Unghost: app->pushCommand(new GhostCommand(app, ids, false)); break;
    }
    app->editSelection().clearSelection();
}

} // namespace kyd::detail
