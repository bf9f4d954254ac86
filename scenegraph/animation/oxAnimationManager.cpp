/*
 * Owns the animations, keyed by spatial, and drives them once per engine frame in four passes:
 * advance the times, apply them, settle frames and range ends, report the frames. The animations
 * call back into the manager, which passes their notifications on to the listeners. Since a
 * listener may create or destroy animations during such a call, the last two passes check the map
 * before touching an entry.
 */
#include "scenegraph/animation/oxAnimationManager.h"
#include "scenegraph/animation/detail/oxManagerUpdateStats.h"

#include "scenegraph/animation/oxAnimation.h"
#include "scenegraph/animation/oxController.h"
#include "scenegraph/animation/oxCoreAnimationListener.h"
#include "scenegraph/animation/oxKeyframeController.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/nodes/oxSpatial.h"

#include <algorithm>
#include <string>

namespace ox {

oxAnimationManager::oxAnimationManager(oxEngineInterface* engine) : mEngine(engine)
{}

oxAnimationManager::~oxAnimationManager()
{
    clearController();
}

// The map's plain pointer is the owning one; destroyAnimation and clearController delete what is
// created here.
oxAnimationInterface* oxAnimationManager::getOrCreateAnimation(oxSpatial* spatial)
{
    auto it = mAnimations.find(spatial);
    if (it != mAnimations.end())
        return it->second;
    oxAnimationInterface* animation = new oxAnimation(spatial, this);
    mAnimations.emplace(spatial, animation);
    return animation;
}

oxAnimationInterface* oxAnimationManager::getAnimation(oxSpatial* spatial) const
{
    auto it = mAnimations.find(spatial);
    return it == mAnimations.end() ? nullptr : it->second;
}

void oxAnimationManager::destroyAnimation(oxSpatial* spatial)
{
    auto it = mAnimations.find(spatial);
    if (it == mAnimations.end())
        return;
    oxAnimationInterface* animation = it->second;
    // Stopped while still in the map, so a listener told of it can look the animation up. The
    // entry is erased before the delete, so the map is not left with a freed pointer.
    animation->stop();
    // Looked up again: a listener told of the stop may have changed the map.
    it = mAnimations.find(spatial);
    if (it != mAnimations.end() && it->second == animation)
        mAnimations.erase(it);
    delete animation;
}

// Overwrites what the vector held. The order is that of the map's pointer keys, not of creation.
void oxAnimationManager::getAllAnimations(std::vector<oxAnimationInterface*>& animations) const
{
    animations.resize(mAnimations.size());
    size_t i = 0;
    for (const auto& entry : mAnimations)
        animations[i++] = entry.second;
}

void oxAnimationManager::installListener(oxCoreAnimationListener* listener)
{
    mListeners.push_back(listener);
}

// Removes one registration: a listener installed twice is told twice and has to be removed twice.
bool oxAnimationManager::removeListener(oxCoreAnimationListener* listener)
{
    auto it = std::find(mListeners.begin(), mListeners.end(), listener);
    if (it == mListeners.end())
        return false;
    mListeners.erase(it);
    return true;
}

void oxAnimationManager::frameChanged(unsigned frame, oxAnimationInterface* animation)
{
    for (oxCoreAnimationListener* listener : mListeners)
        listener->frameChanged(frame, animation);
}

void oxAnimationManager::animationStateChanged(oxAnimationInterface::State state, oxAnimationInterface* animation)
{
    for (oxCoreAnimationListener* listener : mListeners)
        listener->animationStateChanged(state, animation);
}

// Controllers that are attached but inactive do not count, and a null spatial gives false.
bool oxAnimationManager::hasAnimationPlaying(oxSpatial* spatial)
{
    for (oxSpatial* s = spatial; s; s = s->editParent()) {
        const int quantity = s->GetControllerQuantity();
        for (int i = 0; i < quantity; ++i)
            if (const oxController* controller = s->GetController(i))
                if (controller->active)
                    return true;
    }
    return false;
}

bool oxAnimationManager::hasAnimation(oxSpatial* spatial)
{
    bool answer = false;
    for (oxSpatial* s = spatial; s; s = s->editParent()) {
        const int quantity = s->GetControllerQuantity();
        if (quantity == 0)
            continue;
        // Each level with controllers overrides the levels below it: a keyframe controller on the
        // spatial, under a parent that has only controllers of other types, gives false.
        answer = false;
        for (int i = 0; i < quantity && !answer; ++i)
            if (const oxController* controller = s->GetController(i))
                answer = controller->IsDerived(oxKeyframeController::TYPE);
    }
    return answer;
}

void oxAnimationManager::updateController(oxGenericRenderingContext*)
{
    detail::oxManagerUpdateStats stats(mEngine ? mEngine->getStatCollector() : nullptr);

    // The map is copied: a listener may create or destroy animations while
    // it is told of a change.
    std::vector<std::pair<oxSpatial*, oxAnimation*>> entries;
    entries.reserve(mAnimations.size());
    // The cast holds because getOrCreateAnimation puts nothing but oxAnimation objects into the
    // map.
    for (const auto& entry : mAnimations)
        entries.emplace_back(entry.first, static_cast<oxAnimation*>(entry.second));
    // Compares the copied pointer with the map's without dereferencing it, so it can be asked
    // about an animation already deleted.
    const auto alive = [this](const std::pair<oxSpatial*, oxAnimation*>& entry) {
        return getAnimation(entry.first) == entry.second;
    };

    // All times advance before the first one is applied. The liveness test starts with endUpdate,
    // the first step here that notifies listeners.
    for (const auto& [spatial, animation] : entries)
        animation->updateAnimationTimes();
    for (const auto& [spatial, animation] : entries) {
        const int applied = animation->updateAnimation();
        if (stats.enabled() && applied > 0)
            stats.add(spatial, "Anim:" + std::to_string(applied));
    }
    for (const auto& entry : entries)
        if (alive(entry))
            entry.second->endUpdate();
    // Tested again, because a range that ended in the previous pass has notified listeners.
    for (const auto& entry : entries)
        if (alive(entry))
            entry.second->triggerFrameChanged();
    if (stats.enabled())
        mStats = stats.finish();
}

// The swap empties the member map before the first delete, so a lookup made meanwhile finds no
// animation that is being destroyed.
void oxAnimationManager::clearController()
{
    std::map<oxSpatial*, oxAnimationInterface*> animations;
    animations.swap(mAnimations);
    for (auto& entry : animations)
        delete entry.second;
}

} // namespace ox
