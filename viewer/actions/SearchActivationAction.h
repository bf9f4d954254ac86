#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAction.h"

namespace kyd {

class oxDMIApplication;

// Puts the keyboard into the search field with its text selected.
class KYD_VIEWER_API SearchActivationAction : public kydAction {
    Q_OBJECT
public:
    explicit SearchActivationAction(oxDMIApplication* application);

public slots:
    void onTriggered();

private:
    oxDMIApplication* mApplication;
};

} // namespace kyd
