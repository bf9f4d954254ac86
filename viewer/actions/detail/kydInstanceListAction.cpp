/*
 * Gives a derived action its targets for one run: the stored list if it holds anything, otherwise
 * the selection.
 */
#include "viewer/actions/detail/kydInstanceListAction.h"

#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/selection/oxDMSelection.h"

namespace kyd {

kydInstanceListAction::kydInstanceListAction(const QString& name, const QString& text, ViewerApp* controller)
    : kydAction(name, text), mController(controller)
{}

std::vector<oxDMInstanceId> kydInstanceListAction::takeTargets()
{
    std::vector<oxDMInstanceId> ids;
    ids.swap(mInstances);
    PluginManager* app = mController ? mController->getPluginManager() : nullptr;
    // An empty stored list counts as none; without a controller or manager the result stays empty.
    if (ids.empty() && app && !app->getSelection().isEmpty())
        ids = app->getSelection().getInstances();
    return ids;
}

} // namespace kyd
