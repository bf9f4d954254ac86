/*
 * Places two eye cameras on either side of a centre camera, with parallel axes and frusta skewed
 * inwards so that their views coincide at the focal distance.
 */
#include "scenegraph/engine/oxStereoCamera.h"

#include <cmath>

namespace ox {

void oxStereoCamera::updateCameras(oxCamera* centre)
{
    if (!centre)
        return;
    float degrees = 0.0f, aspect = 0.0f, nearDistance = 0.0f, farDistance = 0.0f;
    if (!centre->GetFrustum(degrees, aspect, nearDistance, farDistance))
        return;
    // Half the height of the near plane, from half the vertical angle converted to radians.
    const float u = nearDistance * std::tan(degrees * 0.5f * 0.0174532925f);
    const float m = u * aspect;
    // Half the eye distance scaled from the focal plane to the near plane: with distance 0.1,
    // focal 1 and near 0.5, the shift is 0.025. The focal distance must not be zero.
    const float s = (mIntraocularDistance * 0.5f) * nearDistance / mFocalDistancePoint;
    const Wm4::Vector3<float> offset = centre->GetRVector() * (mIntraocularDistance * 0.5f);
    const auto place = [&](oxCamera& eye, float shift, const Wm4::Vector3<float>& location) {
        eye.SetAxes(centre->GetDVector(), centre->GetUVector(), centre->GetRVector());
        eye.SetFrustum(-m + shift, m + shift, -u, u, nearDistance, farDistance);
        eye.SetLocation(location);
    };
    place(mLeftCamera, -s, centre->GetLocation() + offset);
    place(mRightCamera, s, centre->GetLocation() - offset);
}

} // namespace ox
