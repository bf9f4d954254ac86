/*
 * Switches cut-plane editing on and off through a manager it does not own; with a null manager,
 * activating or deactivating does nothing.
 */
#include "viewer/illustrate/CutPlaneEditorTool.h"

#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/cutplanes/CutPlaneManager.h"

#include <QtWidgets/QWidget>

namespace kyd {

CutPlaneEditorTool::CutPlaneEditorTool(ViewerApp* controller, CutPlaneManager* manager, QWidget* panel)
    : IllustrateToolInterface(controller ? controller->getPluginManager() : nullptr, panel), mManager(manager)
{}

CutPlaneEditorTool::~CutPlaneEditorTool()
{
    // The base class destructor leaves the panel alone, so it has to be deleted here.
    delete mWidget;
    mWidget = nullptr;
}

void CutPlaneEditorTool::activate()
{
    if (mManager)
        mManager->setIsActive(true);
}

void CutPlaneEditorTool::deactivate()
{
    if (mManager)
        mManager->setIsActive(false);
}

} // namespace kyd
