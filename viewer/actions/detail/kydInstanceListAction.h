#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAction.h"
#include "kernel/database/oxDMInstanceId.h"

#include <vector>

namespace kyd {

class ViewerApp;

// An action that a menu points at particular instances before showing it;
// without them it acts on the selection. One object thus serves the menus
// and the keyboard.
class KYD_VIEWER_API kydInstanceListAction : public kydAction {
    Q_OBJECT
public:
    kydInstanceListAction(const QString& name, const QString& text, ViewerApp* controller);

    std::vector<oxDMInstanceId>& editInstances() { return mInstances; }
    const std::vector<oxDMInstanceId>& getInstances() const { return mInstances; }
    void setInstances(const std::vector<oxDMInstanceId>& ids) { mInstances = ids; }

protected:
    // The given instances, else the selection's; the given list is emptied so
    // that the next use without a menu takes the selection again.
    std::vector<oxDMInstanceId> takeTargets();

    ViewerApp* mController;
    std::vector<oxDMInstanceId> mInstances;
};

} // namespace kyd
