#include "viewer/illustrate/MeasurementsTool.h"

#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/selection/oxDMSelection.h"

#include <QtWidgets/QWidget>

namespace kyd {

MeasurementsTool::MeasurementsTool(ViewerApp* controller, QWidget* panel)
    : IllustrateToolInterface(controller ? controller->getPluginManager() : nullptr, panel)
{}

MeasurementsTool::~MeasurementsTool()
{
    delete mWidget;
    mWidget = nullptr;
}

void MeasurementsTool::activate()
{
    if (mApplication)
        mApplication->editSelection().clearSelection();
}

void MeasurementsTool::deactivate()
{}

} // namespace kyd
