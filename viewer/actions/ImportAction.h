#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAction.h"
#include "kernel/database/oxDMComponentId.h"

namespace kyd {

class ViewerApp;

// Asks for files and loads them into the current project under the
// component a scene-tree row gave (the model root for none).
class KYD_VIEWER_API ImportAction : public kydAction {
    Q_OBJECT
public:
    explicit ImportAction(ViewerApp* controller);

    void setComponentId(const oxDMComponentId& component) { mComponent = component; }
    const oxDMComponentId& getComponentId() const { return mComponent; }

public slots:
    void onTriggered();

private:
    oxDMComponentId mComponent;
    ViewerApp* mController;
};

} // namespace kyd
