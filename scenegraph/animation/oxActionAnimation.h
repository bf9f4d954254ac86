#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxPointer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ox {

class oxController;
class oxNode;
class oxSpatial;

// Playback engine of one animated spatial: collects the keyframe-type
// controllers of the spatial and of its descendants (and of the material and
// texture states of geometries), advances one playback time per controller
// from a wall-clock timer scaled by a speed factor, and feeds each advanced
// time to its controller. Positions are in 1/100000 of a controller's
// duration (its maxTime): 0 is the start, 100000 the end.
//
// The entries hold plain controller pointers: recollect or clear before a
// collected controller is destroyed.
class OX_SCENEGRAPH_API oxActionAnimation {
public:
    enum State : int32_t { AT_LOOP = 0, AT_FORWARD = 1, AT_BACKWARD = 2 };
    static constexpr double kPositionScale = 100000.0;

    // Milliseconds since the previous call; by default the timer's, re-snapped.
    using ElapsedSource = std::function<int64_t()>;

    oxActionAnimation();
    virtual ~oxActionAnimation();
    oxActionAnimation(const oxActionAnimation&) = delete;
    oxActionAnimation& operator=(const oxActionAnimation&) = delete;

    void setControlledSpatial(oxSpatial* spatial);
    const std::vector<oxPointer<oxSpatial>>& getSpatialControlled() const { return mSpatials; }
    int getNbSpatialControlled() const { return int(mSpatials.size()); }
    // The controller of entry index (null out of range).
    oxController* getController(int index) const;
    double getEntryTime(int index) const;
    bool isEntryActive(int index) const;

    double getMaxAnimationTime() const { return mMaxAnimationTime; }
    bool isAnimationActive() const;
    bool isActionFinished() const { return mActionFinished; }
    State getAnimationType() const;
    void changeAnimationType(State type);
    void setSpeedFactor(float factor);
    double getSpeedFactor() const;

    void startAnimation();
    // Deactivates every entry; answers the first entry's position, truncated
    // (0 without entries or when its duration is not positive).
    int stopAnimation();
    // Place every entry at position and apply it: gotoTime through the speed
    // and the running mode, gotoAnimation directly.
    void gotoTime(int position);
    void gotoAnimation(int position);
    // Advances the active entries by the time elapsed since the last call;
    // maxStep caps, as a fraction of a duration, one step of the once-modes.
    // Answers the position of the first entry that advanced, -1 when none.
    double updateAnimationTimes(double maxStep);
    // Calls Update of every entry that advanced; answers how many.
    int updateAnimation();
    void clear();

    // Replaces the clock (tests, replays); null restores the timer.
    void setElapsedSource(ElapsedSource source);

private:
    struct Private;

    void initSpatial(oxSpatial* spatial);
    void initNodeRecurse(oxNode* node);
    void initSpatialGlobalState(oxSpatial* spatial);
    void collectOwnControllers(oxSpatial* spatial);
    void addEntry(oxSpatial* spatial, oxController* controller);

    std::vector<oxPointer<oxSpatial>> mSpatials;
    std::unique_ptr<Private> mPrivate;
    double mMaxAnimationTime = -1.0;
    bool mActionFinished = true;
};

} // namespace ox
