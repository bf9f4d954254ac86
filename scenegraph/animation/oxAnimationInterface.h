#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <cstdint>

namespace ox {

class oxSpatial;

// User-facing playback of one animated spatial in frames (25 per second):
// play, pause, stop, seeking, a frame range, looping, reversing and speed.
// Owned by its manager, which deletes it.
class OX_SCENEGRAPH_API oxAnimationInterface {
public:
    // The even values are only sent to listeners, before a transition;
    // state() answers AS_PLAYING, AS_PAUSED or AS_STOPPED.
    enum State : int32_t {
        AS_STARTING = 0,
        AS_PLAYING = 1,
        AS_PAUSING = 2,
        AS_PAUSED = 3,
        AS_STOPPING = 4,
        AS_STOPPED = 5,
    };
    static constexpr double kFramesPerSecond = 25.0;

    virtual State state() = 0;
    virtual unsigned frameCount() const { return mFrameCount; }
    virtual void play(unsigned first, unsigned last) = 0;
    virtual void play(unsigned last) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void gotoFrame(unsigned frame) = 0;
    virtual void gotoTime(unsigned frame) = 0;
    virtual void setFirstFrame(unsigned frame) = 0;
    virtual void setLastFrame(unsigned frame) = 0;
    virtual void setSpeed(float speed) = 0;
    virtual void setReversed(bool reversed) = 0;
    virtual void setLoop(bool loop) = 0;
    virtual int getNbSpatialControlled() const = 0;

    oxSpatial* getSpatial() const { return mSpatial; }
    unsigned currentFrame() const { return mCurrentFrame; }
    unsigned firstFrame() const { return mFirstFrame; }
    unsigned lastFrame() const { return mLastFrame; }
    float speed() const { return mSpeed; }
    bool reversed() const { return mReversed; }
    bool loop() const { return mLoop; }

protected:
    oxAnimationInterface() = default;
    oxAnimationInterface(const oxAnimationInterface&) = delete;
    oxAnimationInterface& operator=(const oxAnimationInterface&) = delete;
    virtual ~oxAnimationInterface() = default;

    // The manager deletes animations through this interface.
    friend class oxAnimationManager;

    oxSpatial* mSpatial = nullptr;
    uint32_t mCurrentFrame = 0;
    uint32_t mFrameCount = 0;
    uint32_t mFirstFrame = 0;
    uint32_t mLastFrame = 0;
    float mSpeed = 1.0f;
    bool mReversed = false;
    bool mLoop = false;
};

} // namespace ox
