#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAction.h"

namespace kyd {

class ViewerApp;

// Shows every leaf in one undo step; ghosted instances stay ghosted.
class KYD_VIEWER_API ShowAllAction : public kydAction {
    Q_OBJECT
public:
    explicit ShowAllAction(ViewerApp* controller);

public slots:
    void onTriggered();

private:
    ViewerApp* mController;
};

} // namespace kyd
