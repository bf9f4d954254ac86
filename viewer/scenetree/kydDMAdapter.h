#pragma once

#include "viewer/KydViewerApi.h"
#include "viewer/scenetree/SceneGraphItemDataAdapter.h"

namespace kyd {

class oxDMIApplication;
class oxDMManager;
class ViewerApp;

// The adapter over the running application. It looks the model manager up
// on every call, so one adapter stays valid across loads, clears and the
// time without a model; without one every answer is neutral (the default
// name, the null parent, no children, no leaves).
class KYD_VIEWER_API kydDMAdapter final : public SceneGraphItemDataAdapter {
public:
    explicit kydDMAdapter(ViewerApp* controller);
    // For callers that hold the kernel application only (the undo commands).
    explicit kydDMAdapter(const oxDMIApplication* application);

    QString getName(oxDMInstanceId id) const override;
    oxDMInstanceId getParent(oxDMInstanceId id) const override;
    void getChildren(oxDMInstanceId id, std::vector<oxDMInstanceId>& out) const override;
    std::vector<oxDMInstanceId> getChildren(oxDMInstanceId id) const override;
    std::vector<oxDMInstanceId> getLeafs(oxDMInstanceId id) const override;
    void getLeaves(oxDMInstanceId id, std::vector<oxDMInstanceId>& out) const override;

private:
    const oxDMManager* manager() const;

    ViewerApp* mController = nullptr;
    const oxDMIApplication* mApplication = nullptr;
};

} // namespace kyd
