#pragma once

#include "viewer/illustrate/IllustrateToolInterface.h"

class QWidget;

namespace kyd {

class CutPlaneManager;
class ViewerApp;

// The cut-plane tool: the cut-plane manager's handles and editing are on
// while the tool is active.
class KYD_VIEWER_API CutPlaneEditorTool : public IllustrateToolInterface {
public:
    // The panel, when given, is the tool's and is deleted with it.
    CutPlaneEditorTool(ViewerApp* controller, CutPlaneManager* manager, QWidget* panel);
    ~CutPlaneEditorTool() override;

    void activate() override;
    void deactivate() override;

private:
    CutPlaneManager* mManager;
};

} // namespace kyd
