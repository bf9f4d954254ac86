#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/engine/oxCameraUpdater.h"

#include <vector>

namespace ox {

class oxCoreCameraListener;
class oxEngineInterface;

// Writes the camera node's local frame and tells the listeners.
class OX_SCENEGRAPH_API oxBasicCameraUpdater : public oxCameraUpdater {
public:
    oxBasicCameraUpdater() = default;
    oxBasicCameraUpdater(const oxBasicCameraUpdater&) = default;
    oxBasicCameraUpdater& operator=(const oxBasicCameraUpdater&) = default;
    ~oxBasicCameraUpdater() override = default;

    void setCameraLocation(oxCameraNode* node, const Wm4::Vector3<float>& position, bool local) override;
    void setCameraAxes(oxCameraNode* node, const Wm4::Vector3<float>& direction, const Wm4::Vector3<float>& up,
                       const Wm4::Vector3<float>& right, bool local) override;
    // Only notifies, and only with an engine set.
    void setCameraMoving(bool moving) override;
    bool isEnabled() const override { return mEnabled; }
    void setEnabled(bool enabled) override { mEnabled = enabled; }

    void setEngine(oxEngineInterface* engine) { mEngine = engine; }
    // Not owned; a listener installed twice is told twice.
    void installCameraListener(oxCoreCameraListener* listener) { mListeners.push_back(listener); }
    bool removeCameraListener(oxCoreCameraListener* listener);

private:
    void notify();

    std::vector<oxCoreCameraListener*> mListeners;
    oxEngineInterface* mEngine = nullptr;
    bool mEnabled = true;
};

} // namespace ox
