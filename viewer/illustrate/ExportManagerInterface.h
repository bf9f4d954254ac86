#pragma once

#include "viewer/KydViewerApi.h"

namespace kyd {

class KydExportSettingsPanel;

// What the illustrate tool bar and workflow ask of the export and preview
// manager, which the document controller hands out when the program has one.
class KYD_VIEWER_API ExportManagerInterface {
public:
    virtual ~ExportManagerInterface() = default;
    // Switches the export tool's module on (the panel's tab) or off.
    virtual void setEnabled(bool enabled) = 0;
    // A manager that has a panel already keeps it and its connections.
    virtual void setExportSettingsPanel(KydExportSettingsPanel* panel) = 0;
    // The Save-as flow: every module (false) or the active one (true).
    virtual void requestExport(bool activeModuleOnly) = 0;
};

} // namespace kyd
