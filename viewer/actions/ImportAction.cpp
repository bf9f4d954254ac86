#include "viewer/actions/ImportAction.h"

#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/illustrate/IllustrateData.h"

#include <QtCore/QCoreApplication>

namespace kyd {

ImportAction::ImportAction(ViewerApp* controller)
    : kydAction(QStringLiteral("ImportAction"), QCoreApplication::translate("ImportAction", "Import")),
      mController(controller)
{
    setStatusTip(QCoreApplication::translate("ImportAction", "Import a file in the given component"));
    connect(this, &QAction::triggered, this, &ImportAction::onTriggered);
}

void ImportAction::onTriggered()
{
    PluginManager* app = mController ? mController->getPluginManager() : nullptr;
    if (!app)
        return;
    // The imported parts join the live states: what the user changed in the
    // active view since it was last stored must not be lost by the load.
    if (IllustrateData* view = app->editIllustrateData(app->getActiveIllustrateId()))
        view->saveInternalData();
    mController->chooseAndLoadDocument(false, mComponent);
}

} // namespace kyd
