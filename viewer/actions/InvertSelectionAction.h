/*
 * Declares a thin trigger whose one piece of own state is the controller pointer it forwards to.
 */
#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAction.h"

namespace kyd {

class ViewerApp;

// Selects what is not selected.
class KYD_VIEWER_API InvertSelectionAction : public kydAction {
    Q_OBJECT
public:
    explicit InvertSelectionAction(ViewerApp* controller);

public slots:
    void onTriggered();

private:
    ViewerApp* mController;
};

} // namespace kyd
