/*
 * Turns the export manager on and off along with the tool, and skips this when the manager is
 * null.
 */
#include "viewer/illustrate/ExporterTool.h"

#include "viewer/illustrate/ExportManagerInterface.h"

#include "controlcenter/panels/KydExportSettingsPanel.h"

namespace kyd {

ExporterTool::ExporterTool(oxDMIApplication* application, KydExportSettingsPanel* panel,
                           ExportManagerInterface* manager)
    : IllustrateToolInterface(application, panel), mManager(manager)
{}

ExporterTool::~ExporterTool()
{
    delete mWidget;
    mWidget = nullptr;
}

void ExporterTool::activate()
{
    if (mManager)
        mManager->setEnabled(true);
}

void ExporterTool::deactivate()
{
    if (mManager)
        mManager->setEnabled(false);
}

KydExportSettingsPanel* ExporterTool::getPanel() const
{
    // The constructor takes only a KydExportSettingsPanel as the widget, so the cast fits; a null
    // panel stays null.
    return static_cast<KydExportSettingsPanel*>(mWidget);
}

} // namespace kyd
