#pragma once

#include "glview/oxGlViewApi.h"

#include <memory>

class oxHighResTimer;

namespace ox {

// Hears every frame in which a camera moves, and once when it has stood still
// for longer than the interval; the next movement re-arms the stop report.
class OX_GLVIEW_API oxCameraMovementListener {
public:
    explicit oxCameraMovementListener(unsigned int intervalMs);
    oxCameraMovementListener(const oxCameraMovementListener&) = delete;
    oxCameraMovementListener& operator=(const oxCameraMovementListener&) = delete;
    virtual ~oxCameraMovementListener();

    virtual void moved();
    // force reports the stop at once, whatever the quiet time.
    virtual void stopped(bool force);

    void setTimeInterval(unsigned int intervalMs) { mIntervalMs = intervalMs; }

protected:
    virtual void onCameraMoved() = 0;
    virtual void onCameraStopped() = 0;

private:
    std::unique_ptr<::oxHighResTimer> mStopwatch;
    unsigned int mIntervalMs;
    bool mMoving = false;
    // Set at first, so that nothing is reported before a first movement.
    bool mStopReported = true;
};

} // namespace ox
