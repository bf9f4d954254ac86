#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "platform/wm4/Wm4Quaternion.h"
#include "platform/wm4/Wm4Vector3.h"

namespace ox {

class oxCamera;

// A camera pose as a value. The orientation's matrix rows are the camera's
// right, direction and up vectors.
class OX_SCENEGRAPH_API oxCoreCameraFrame {
public:
    // Position at the origin, no rotation.
    oxCoreCameraFrame() = default;
    explicit oxCoreCameraFrame(const oxCamera& camera);
    oxCoreCameraFrame(const oxCoreCameraFrame&) = default;
    oxCoreCameraFrame& operator=(const oxCoreCameraFrame&) = default;
    virtual ~oxCoreCameraFrame() = default;

    void getCamVectors(Wm4::Vector3<float>& direction, Wm4::Vector3<float>& up, Wm4::Vector3<float>& right) const;

    Wm4::Vector3<float> mPosition{0.0f, 0.0f, 0.0f};
    Wm4::Quaternion<float> mOrientation{1.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace ox
