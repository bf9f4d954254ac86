#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAction.h"
#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/database/oxDMInstanceId.h"

#include <vector>

namespace kyd {

class ViewerApp;

// Puts instances on a cut plane's exclusion list or takes them off it, one
// undo step per trigger. The menu that shows the action names the plane and
// the instances first; they stay, so a second trigger repeats the change.
class KYD_VIEWER_API kydCutPlaneExclusionAction : public kydAction {
    Q_OBJECT
public:
    void setInstances(const std::vector<oxDMInstanceId>& ids, CutPlaneId plane);
    const std::vector<oxDMInstanceId>& getInstances() const { return mInstances; }
    CutPlaneId getCutPlaneId() const { return mCutPlaneId; }

public slots:
    void onTriggered();

protected:
    kydCutPlaneExclusionAction(const QString& name, const QString& text, ViewerApp* controller, bool exclude);

private:
    ViewerApp* mController;
    std::vector<oxDMInstanceId> mInstances;
    CutPlaneId mCutPlaneId = 0;
    bool mExclude;
};

class KYD_VIEWER_API ExcludeCutplaneAction : public kydCutPlaneExclusionAction {
    Q_OBJECT
public:
    explicit ExcludeCutplaneAction(ViewerApp* controller);
};

class KYD_VIEWER_API IncludeCutplaneAction : public kydCutPlaneExclusionAction {
    Q_OBJECT
public:
    explicit IncludeCutplaneAction(ViewerApp* controller);
};

} // namespace kyd
