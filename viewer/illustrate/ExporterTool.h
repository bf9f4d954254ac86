#pragma once

#include "viewer/illustrate/IllustrateToolInterface.h"

namespace kyd {

class ExportManagerInterface;
class KydExportSettingsPanel;

// The export tool: the export settings panel, and the export manager's
// modules on while the tool is active.
class KYD_VIEWER_API ExporterTool : public IllustrateToolInterface {
public:
    // Takes the panel; the manager may be null.
    ExporterTool(oxDMIApplication* application, KydExportSettingsPanel* panel, ExportManagerInterface* manager);
    ~ExporterTool() override;

    void activate() override;
    void deactivate() override;
    KydExportSettingsPanel* getPanel() const;

private:
    ExportManagerInterface* mManager;
};

} // namespace kyd
