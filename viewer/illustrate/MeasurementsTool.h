#pragma once

#include "viewer/illustrate/IllustrateToolInterface.h"

class QWidget;

namespace kyd {

class MeasurementsSelector;
class ViewerApp;

// The measurement tool: picks in the 3D view go to the measurement while the
// tool is active, so the model selection is cleared on entry. Leaving the
// tool ends the picking.
class KYD_VIEWER_API MeasurementsTool : public IllustrateToolInterface {
public:
    // The panel, when given, is the tool's and is deleted with it.
    MeasurementsTool(ViewerApp* controller, QWidget* panel);
    ~MeasurementsTool() override;

    void activate() override;
    void deactivate() override;

private:
    MeasurementsSelector* mSelector;
};

} // namespace kyd
