/*
 * Turns the transformation manager on and off with the tool, looking it up through the controller
 * at each call and doing nothing when there is none.
 */
#include "viewer/illustrate/TransformationTool.h"

#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"
#include "viewer/transformation/TransformationManager.h"

#include <QtWidgets/QWidget>

namespace kyd {

TransformationTool::TransformationTool(ViewerApp* controller, QWidget* panel)
    : IllustrateToolInterface(controller ? controller->getPluginManager() : nullptr, panel), mController(controller)
{}

TransformationTool::~TransformationTool()
{
    delete mWidget;
    // Nulled because the base destructor, which runs next, must not find a pointer to the deleted
    // panel.
    mWidget = nullptr;
}

TransformationManager* TransformationTool::manager() const
{
    return mController ? mController->getTransformationManager() : nullptr;
}

void TransformationTool::activate()
{
    if (TransformationManager* transformations = manager())
        transformations->setActive(true);
}

void TransformationTool::deactivate()
{
    if (TransformationManager* transformations = manager())
        transformations->setActive(false);
}

} // namespace kyd
