#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "platform/wm4/Wm4Vector3.h"

namespace ox {

class oxCameraNode;

// Applies the moves a camera controller decides. local: the vectors are in
// the node's parent space; otherwise in world space.
class OX_SCENEGRAPH_API oxCameraUpdater {
public:
    oxCameraUpdater() = default;
    virtual ~oxCameraUpdater() = default;

    virtual void setCameraLocation(oxCameraNode* node, const Wm4::Vector3<float>& position, bool local) = 0;
    virtual void setCameraAxes(oxCameraNode* node, const Wm4::Vector3<float>& direction, const Wm4::Vector3<float>& up,
                               const Wm4::Vector3<float>& right, bool local) = 0;
    virtual void setCameraMoving(bool moving) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
};

} // namespace ox
