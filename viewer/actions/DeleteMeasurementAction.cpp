#include "viewer/actions/DeleteMeasurementAction.h"

#include "viewer/commands/MeasurementCommands.h"
#include "viewer/measurement/MeasurementsSelector.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include <QtCore/QCoreApplication>

namespace kyd {

DeleteMeasurementAction::DeleteMeasurementAction(ViewerApp* controller)
    : kydAction(QStringLiteral("DeleteMeasurementAction"),
                QCoreApplication::translate("DeleteMeasurementAction", "Delete")),
      mController(controller)
{
    setStatusTip(QCoreApplication::translate("DeleteMeasurementAction", "Delete"));
    connect(this, &QAction::triggered, this, &DeleteMeasurementAction::onTriggered);
}

void DeleteMeasurementAction::setMeasurement(const IllustrateId& view, const MeasurementId& measurement)
{
    mView = view;
    mMeasurement = measurement;
}

void DeleteMeasurementAction::onTriggered()
{
    PluginManager* app = mController ? mController->getPluginManager() : nullptr;
    // The view may have been removed since the panel set the ids: a command
    // built on it would read a measurement that no longer exists.
    if (!app || !app->editIllustrateData(mView))
        return;
    if (MeasurementsSelector* selector = mController->getMeasurementsSelector())
        selector->setSelectedMeasurement(MeasurementId(0));
    app->pushCommand(new RemoveMeasurementCommand(app, mView, mMeasurement));
}

} // namespace kyd
