/*
 * Reports a camera stop once per movement, after stillness has lasted longer than the interval;
 * moved arms the next report.
 */
#include "glview/camera/oxCameraMovementListener.h"

#include "system/oxTimer.h"

namespace ox {

oxCameraMovementListener::oxCameraMovementListener(unsigned int intervalMs)
    : mStopwatch(std::make_unique<::oxHighResTimer>()), mIntervalMs(intervalMs)
{
}

oxCameraMovementListener::~oxCameraMovementListener() = default;

void oxCameraMovementListener::moved()
{
    onCameraMoved();
    mMoving = true;
    mStopReported = false;
}

void oxCameraMovementListener::stopped(bool force)
{
    // The quiet time counts from the first still frame after a movement.
    if (mMoving)
        mStopwatch->start();
    mMoving = false;
    // A forced stop skips the wait and reports even if this stop was already reported. It also
    // keeps later unforced calls quiet until the next movement.
    if (force) {
        onCameraStopped();
        mStopReported = true;
        return;
    }
    if (mStopReported)
        return;
    if (mStopwatch->getElapsedTimeInMilliSec() > double(mIntervalMs)) {
        onCameraStopped();
        mStopReported = true;
    }
}

} // namespace ox
