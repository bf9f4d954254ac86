#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAction.h"

namespace kyd {

class ViewerApp;

// Selects every instance of the visible space.
class KYD_VIEWER_API SelectAllAction : public kydAction {
    Q_OBJECT
public:
    explicit SelectAllAction(ViewerApp* controller);

public slots:
    void onTriggered();

private:
    ViewerApp* mController;
};

} // namespace kyd
