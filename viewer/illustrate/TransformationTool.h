#pragma once

#include "viewer/illustrate/IllustrateToolInterface.h"

class QWidget;

namespace kyd {

class TransformationManager;
class ViewerApp;

// The transformation tool: the manipulator follows the selection while the
// tool is active.
class KYD_VIEWER_API TransformationTool : public IllustrateToolInterface {
public:
    // The panel, when given, is the tool's and is deleted with it.
    TransformationTool(ViewerApp* controller, QWidget* panel);
    ~TransformationTool() override;

    void activate() override;
    void deactivate() override;

private:
    TransformationManager* manager() const;

    ViewerApp* mController;
};

} // namespace kyd
