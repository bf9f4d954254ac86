#include "viewer/illustrate/detail/IllustrateViewFieldOfView.h"

#include "kernel/illustrate/CameraData.h"

#include "scenegraph/camera/oxCamera.h"

namespace kyd::detail {

int wholeDegreeFieldOfView(const CameraData& camera)
{
    ox::oxCamera reader;
    const float* f = camera.getFrustum();
    reader.SetFrustum(f[0], f[1], f[2], f[3], f[4], f[5]);
    float degrees = 0.0f;
    float aspect = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    (void)reader.GetFrustum(degrees, aspect, nearPlane, farPlane);
    // Just under one half, so that 44.5 stays 44 as the float reads it.
    return int(degrees + 0.49999997f);
}

} // namespace kyd::detail
