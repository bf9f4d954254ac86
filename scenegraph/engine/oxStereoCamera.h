#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/camera/oxCamera.h"

namespace ox {

// Left and right eye cameras derived from a centre camera; both eye frusta
// converge on the centre line of sight at the focal distance.
class OX_SCENEGRAPH_API oxStereoCamera {
public:
    oxStereoCamera() = default;
    oxStereoCamera(const oxStereoCamera&) = delete;
    oxStereoCamera& operator=(const oxStereoCamera&) = delete;

    // On the side of the centre camera's right vector.
    oxCamera& getLeftCamera() { return mLeftCamera; }
    const oxCamera& getLeftCamera() const { return mLeftCamera; }
    oxCamera& getRightCamera() { return mRightCamera; }
    const oxCamera& getRightCamera() const { return mRightCamera; }
    float getIntraocularDistance() const { return mIntraocularDistance; }
    void setIntraocularDistance(float distance) { mIntraocularDistance = distance; }
    float getFocalDistancePoint() const { return mFocalDistancePoint; }
    void setFocalDistancePoint(float distance) { mFocalDistancePoint = distance; }

    // Eye cameras keep their previous values for a null or asymmetric centre
    // camera, whose field of view is undefined.
    void updateCameras(oxCamera* centre);

private:
    oxCamera mLeftCamera;
    oxCamera mRightCamera;
    float mFocalDistancePoint = 1.0f;
    float mIntraocularDistance = 0.1f;
};

} // namespace ox
