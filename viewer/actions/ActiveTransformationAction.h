#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAction.h"

namespace kyd {

class ViewerApp;

// Switches the transformation tool on or off, when the controller has one.
class KYD_VIEWER_API ActiveTransformationAction : public kydAction {
    Q_OBJECT
public:
    explicit ActiveTransformationAction(ViewerApp* controller);

public slots:
    void onTriggered();

private:
    ViewerApp* mController;
};

} // namespace kyd
