/*
 * Switches the measurement selector on and off with the tool, while the panel's state decides
 * whether picking starts on entry. The selector is borrowed from the controller and outlives no
 * promise made here; only the panel is deleted.
 */
#include "viewer/illustrate/MeasurementsTool.h"

#include "viewer/measurement/MeasurementsSelector.h"
#include "viewer/measurement/MeasurementsWidget.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/selection/oxDMSelection.h"

#include <QtWidgets/QWidget>

namespace kyd {

// A null controller gives the base a null application and leaves mSelector null; activate and
// deactivate test for that.
MeasurementsTool::MeasurementsTool(ViewerApp* controller, QWidget* panel)
    : IllustrateToolInterface(controller ? controller->getPluginManager() : nullptr, panel),
      mSelector(controller ? controller->getMeasurementsSelector() : nullptr)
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
    // While the panel offers the choice of measurement, picks still select.
    const auto* panel = qobject_cast<const MeasurementsWidget*>(mWidget);
    if (mSelector && panel && !panel->isChoosingType())
        mSelector->setActive(true);
}

void MeasurementsTool::deactivate()
{
    if (mSelector)
        mSelector->setActive(false);
}

} // namespace kyd
