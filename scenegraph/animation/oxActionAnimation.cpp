/*
 * Plays the keyframe controllers found on a spatial, on its material and texture states and in the
 * tree below it as one animation. setControlledSpatial builds one entry per controller found,
 * inactive and at time 0, and startAnimation activates them. A frame then takes two calls in
 * order: updateAnimationTimes moves the entry times and marks the entries that moved, and
 * updateAnimation hands those times to the controllers. gotoTime and gotoAnimation skip this split
 * and update the controllers at once. mSpatials and the entries are filled and emptied together.
 */
#include "scenegraph/animation/oxActionAnimation.h"

#include "scenegraph/animation/oxKeyframeController.h"
#include "scenegraph/animation/oxLightKeyFrameController.h"
#include "scenegraph/animation/oxMaterialKeyFrameController.h"
#include "scenegraph/animation/oxTextureKeyFrameController.h"
#include "scenegraph/geometry/oxBaseGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/nodes/oxSpatial.h"

#include "system/oxTimer.h"

#include <algorithm>
#include <cmath>

namespace ox {

namespace {

// The time is in the same seconds as the controller's maxTime. updated carries the result of
// updateAnimationTimes over to updateAnimation. The controller is a plain pointer, so the entry
// itself does not keep it alive.
struct ActionEntry {
    double time = 0.0;
    bool active = false;
    bool updated = false;
    oxController* controller = nullptr;
};

// The controller kinds an animation plays.
bool isCollected(const oxController* controller)
{
    return controller && (controller->IsDerived(oxKeyframeController::TYPE) ||
                          controller->IsDerived(oxMaterialKeyFrameController::TYPE) ||
                          controller->IsDerived(oxTextureKeyFrameController::TYPE) ||
                          controller->IsDerived(oxLightKeyFrameController::TYPE));
}

// Brings a looping time back into (0, duration]. A controller without a
// positive duration has nothing to loop over: its time stays at 0 (a wrap by
// repeated subtraction would never end).
double wrap(double t, double duration)
{
    // Written as a negation so that a NaN duration is caught too.
    if (!(duration > 0.0))
        return 0.0;
    // With a duration of 2, a time of 5 becomes 1. A time of 4 leaves a remainder of 0 and becomes
    // 2, so a loop that lands exactly on its end shows the last key and not the first.
    if (t > duration) {
        t = std::fmod(t, duration);
        if (t <= 0.0)
            t = duration;
    }
    return t;
}

double positionOf(double t, double duration)
{
    return duration > 0.0 ? t / duration * oxActionAnimation::kPositionScale : 0.0;
}

} // namespace

struct oxActionAnimation::Private {
    std::vector<ActionEntry> entries;
    oxTimer timer{true};
    double speedFactor = 1.0;
    State animationType = AT_LOOP;
    ElapsedSource elapsed;
};

oxActionAnimation::oxActionAnimation() : mPrivate(std::make_unique<Private>())
{}

// Defaulted here, where Private is a complete type, because the unique_ptr must be able to delete
// it.
oxActionAnimation::~oxActionAnimation() = default;

oxController* oxActionAnimation::getController(int index) const
{
    if (index < 0 || index >= int(mPrivate->entries.size()))
        return nullptr;
    return mPrivate->entries[size_t(index)].controller;
}

double oxActionAnimation::getEntryTime(int index) const
{
    if (index < 0 || index >= int(mPrivate->entries.size()))
        return 0.0;
    return mPrivate->entries[size_t(index)].time;
}

bool oxActionAnimation::isEntryActive(int index) const
{
    if (index < 0 || index >= int(mPrivate->entries.size()))
        return false;
    return mPrivate->entries[size_t(index)].active;
}

void oxActionAnimation::setControlledSpatial(oxSpatial* spatial)
{
    initSpatial(spatial);
}

bool oxActionAnimation::isAnimationActive() const
{
    // True only while all entries run: one that has reached its end makes this false even if
    // longer ones still play. The empty case needs its own test, since all_of is true for an empty
    // range.
    const std::vector<ActionEntry>& entries = mPrivate->entries;
    return !entries.empty() &&
           std::all_of(entries.begin(), entries.end(), [](const ActionEntry& entry) { return entry.active; });
}

oxActionAnimation::State oxActionAnimation::getAnimationType() const
{
    return mPrivate->animationType;
}

// Entry times stay as they are. Going backward from time 0 therefore ends an entry at its first
// step, whereas gotoTime(0) under AT_BACKWARD first places it at its full duration.
// setControlledSpatial resets the type to AT_LOOP, so choose the type after it.
void oxActionAnimation::changeAnimationType(State type)
{
    mPrivate->animationType = type;
}

void oxActionAnimation::setSpeedFactor(float factor)
{
    mPrivate->speedFactor = double(factor);
}

double oxActionAnimation::getSpeedFactor() const
{
    return mPrivate->speedFactor;
}

// The source returns elapsed milliseconds in place of the timer; an empty one brings the timer
// back.
void oxActionAnimation::setElapsedSource(ElapsedSource source)
{
    mPrivate->elapsed = std::move(source);
}

void oxActionAnimation::startAnimation()
{
    for (ActionEntry& entry : mPrivate->entries)
        entry.active = true;
}

// Returns where the first entry stopped, cut to a whole number: time 0.5 of a duration of 2 gives
// a quarter of kPositionScale. Entry times are kept, so startAnimation resumes from there.
int oxActionAnimation::stopAnimation()
{
    mActionFinished = true;
    std::vector<ActionEntry>& entries = mPrivate->entries;
    if (entries.empty())
        return 0;
    for (ActionEntry& entry : entries)
        entry.active = false;
    const double duration = entries.front().controller->maxTime;
    if (!(duration > 0.0))
        return 0;
    return int(entries.front().time / duration * kPositionScale);
}

void oxActionAnimation::gotoTime(int position)
{
    // A position of 100000 is the full duration. At speed 1 and a duration of 4, position 25000
    // gives time 1 going forward and time 3 going backward; looping at speed 2, position 75000
    // gives 6, which wraps to 2.
    const double p = double(position) * 1e-5;
    const double speed = mPrivate->speedFactor;
    for (ActionEntry& entry : mPrivate->entries) {
        const double duration = entry.controller->maxTime;
        double t = 0.0;
        switch (mPrivate->animationType) {
        case AT_LOOP: t = wrap(duration * p * speed, duration); break;
        case AT_FORWARD:
            t = duration * p * speed;
            if (t > duration) {
                t = duration;
                entry.active = false;
            } else {
                mActionFinished = false;
            }
            break;
        case AT_BACKWARD:
            t = (1.0 - p * speed) * duration;
            if (t <= 0.0) {
                t = 0.0;
                entry.active = false;
            } else {
                mActionFinished = false;
            }
            break;
        }
        entry.time = t;
        entry.controller->Update(t);
    }
}

// Unlike gotoTime, this ignores the speed factor and the animation type, neither wraps nor clamps
// the time, and leaves the active flags alone.
void oxActionAnimation::gotoAnimation(int position)
{
    for (ActionEntry& entry : mPrivate->entries) {
        entry.time = double(position) * entry.controller->maxTime * 0.00001;
        entry.controller->Update(entry.time);
    }
}

double oxActionAnimation::updateAnimationTimes(double maxStep)
{
    if (mSpatials.empty())
        return -1.0;
    const int64_t ms = mPrivate->elapsed ? mPrivate->elapsed() : mPrivate->timer.getElapsedMs(true);
    // The speed factor scales the elapsed time: 40 ms at speed 0.5 moves the entries by 0.02
    // seconds.
    const double elapsed = double(ms) * mPrivate->speedFactor;
    const double seconds = elapsed / 1000.0;
    mActionFinished = true;
    double result = -1.0;
    for (ActionEntry& entry : mPrivate->entries) {
        if (!entry.active) {
            entry.updated = false;
            continue;
        }
        const double duration = entry.controller->maxTime;
        double t = entry.time;
        switch (mPrivate->animationType) {
        case AT_LOOP: t = wrap(entry.time + seconds, duration); break;
        case AT_FORWARD:
        case AT_BACKWARD: {
            // A controller without a positive duration is at its end already.
            if (!(duration > 0.0)) {
                entry.active = false;
                entry.updated = false;
                continue;
            }
            // maxStep is a fraction of the duration and limits the jump after a long frame: with a
            // duration of 2 and maxStep 0.1, one call moves at most 0.2 seconds forward. Looping
            // entries are not limited.
            const double step = std::min(duration * maxStep, seconds);
            if (step == 0.0) {
                entry.updated = false;
                continue;
            }
            if (mPrivate->animationType == AT_FORWARD) {
                t = entry.time + step;
                if (t > duration) {
                    t = duration;
                    entry.active = false;
                } else {
                    mActionFinished = false;
                }
            } else {
                t = entry.time - step;
                if (t <= 0.0) {
                    t = 0.0;
                    entry.active = false;
                } else {
                    mActionFinished = false;
                }
            }
            break;
        }
        }
        // An entry that has just reached its end is marked as well, so that updateAnimation still
        // applies the final time. The next call finds it inactive and clears the mark.
        entry.updated = true;
        entry.time = t;
        // The first entry that moved gives the returned position; -1 remains when none did.
        if (result < 0.0)
            result = positionOf(t, duration);
    }
    return result;
}

int oxActionAnimation::updateAnimation()
{
    int count = 0;
    // The marks are not cleared here: a second call without new times applies the same ones again.
    for (ActionEntry& entry : mPrivate->entries)
        if (entry.updated) {
            entry.controller->Update(entry.time);
            ++count;
        }
    return count;
}

void oxActionAnimation::clear()
{
    mSpatials.clear();
    mPrivate->entries.clear();
}

void oxActionAnimation::addEntry(oxSpatial* spatial, oxController* controller)
{
    mSpatials.emplace_back(spatial);
    ActionEntry entry;
    entry.controller = controller;
    mPrivate->entries.push_back(entry);
}

void oxActionAnimation::collectOwnControllers(oxSpatial* spatial)
{
    const int quantity = spatial->GetControllerQuantity();
    for (int i = 0; i < quantity; ++i) {
        oxController* controller = spatial->GetController(i);
        if (isCollected(controller))
            addEntry(spatial, controller);
    }
}

void oxActionAnimation::initSpatialGlobalState(oxSpatial* spatial)
{
    oxBaseGeometry* geometry = oxStaticCast<oxBaseGeometry>(spatial);
    // Spatials that are not geometry, such as group nodes, have no states to scan here.
    if (!geometry)
        return;
    // A reference on each state while it is scanned: an entry's spatial is
    // the geometry, which keeps its states alive from then on.
    if (oxPointer<oxMaterialState> material = geometry->editMaterialState(false)) {
        for (int i = 0; i < material->GetControllerQuantity(); ++i) {
            oxController* controller = material->GetController(i);
            if (controller && controller->IsDerived(oxMaterialKeyFrameController::TYPE))
                addEntry(spatial, controller);
        }
    }
    if (oxPointer<oxTextureState> texture = geometry->editTextureState(false)) {
        for (int i = 0; i < texture->GetControllerQuantity(); ++i) {
            oxController* controller = texture->GetController(i);
            if (controller && controller->IsDerived(oxTextureKeyFrameController::TYPE))
                addEntry(spatial, controller);
        }
    }
}

void oxActionAnimation::initNodeRecurse(oxNode* node)
{
    // An explicit stack: a deep tree must not exhaust the call stack. Children
    // are visited in order, parents before children.
    std::vector<std::pair<oxNode*, int>> stack{{node, 0}};
    while (!stack.empty()) {
        auto& [current, next] = stack.back();
        if (next >= current->getNbChildren()) {
            stack.pop_back();
            continue;
        }
        // The index advances before the child is pushed, so the parent resumes with the next
        // sibling. Pushing may move the stack's storage, so current and next must not be used
        // after it; each turn binds them afresh.
        oxSpatial* child = current->getChild(next++);
        if (!child)
            continue;
        collectOwnControllers(child);
        initSpatialGlobalState(child);
        if (oxNode* group = oxStaticCast<oxNode>(child))
            stack.emplace_back(group, 0);
    }
}

void oxActionAnimation::initSpatial(oxSpatial* spatial)
{
    // Stays at -1 when no controller is found. The speed factor and elapsed source survive a
    // change of spatial.
    mMaxAnimationTime = -1.0;
    mSpatials.clear();
    mPrivate->entries.clear();
    if (!spatial)
        return;
    // The root is handled here because initNodeRecurse collects from the children of the node it
    // is given, not from the node itself.
    collectOwnControllers(spatial);
    initSpatialGlobalState(spatial);
    if (oxNode* node = oxStaticCast<oxNode>(spatial))
        initNodeRecurse(node);
    for (const ActionEntry& entry : mPrivate->entries)
        mMaxAnimationTime = std::max(mMaxAnimationTime, entry.controller->maxTime);
    mPrivate->animationType = AT_LOOP;
    mPrivate->timer.snapTime();
}

} // namespace ox
