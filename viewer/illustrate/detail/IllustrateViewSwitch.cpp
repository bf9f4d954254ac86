/*
 * Pushes the view change as an undoable command and then takes back the modified mark that the
 * push may have set.
 */
#include "viewer/illustrate/detail/IllustrateViewSwitch.h"

#include "viewer/commands/IllustrateDataCommands.h"
#include "viewer/shell/PluginManager.h"

#include "kernel/document/kydProject.h"

namespace kyd::detail {

void activateView(PluginManager& application, const IllustrateId& id)
{
    kydProject* project = application.editProject();
    // Read before the push, or an earlier unsaved change would be lost sight of.
    const bool wasModified = project && project->isModified();
    application.pushCommand(new SetActiveIllustrateDataCommand(id, &application));
    if (project && !wasModified)
        project->setModified(false);
}

} // namespace kyd::detail
