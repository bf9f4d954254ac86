#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/animation/oxAnimationInterface.h"
#include "scenegraph/engine/oxGenericControllerInterface.h"

#include <map>
#include <vector>

namespace ox {

class oxCoreAnimationListener;
class oxEngineInterface;
class oxSpatial;

// Engine controller that owns one animation per spatial, advances them once
// per engine frame and relays their notifications to the installed listeners
// (not owned, in installation order). Within one frame, the state changes
// caused by the end of a range come before that frame's frameChanged.
class OX_SCENEGRAPH_API oxAnimationManager : public oxGenericControllerInterface {
public:
    explicit oxAnimationManager(oxEngineInterface* engine);
    ~oxAnimationManager() override;
    oxAnimationManager(const oxAnimationManager&) = delete;
    oxAnimationManager& operator=(const oxAnimationManager&) = delete;

    oxAnimationInterface* getOrCreateAnimation(oxSpatial* spatial);
    oxAnimationInterface* getAnimation(oxSpatial* spatial) const;
    // Stops the animation, then deletes it.
    void destroyAnimation(oxSpatial* spatial);
    void getAllAnimations(std::vector<oxAnimationInterface*>& animations) const;

    void installListener(oxCoreAnimationListener* listener);
    bool removeListener(oxCoreAnimationListener* listener);
    void frameChanged(unsigned frame, oxAnimationInterface* animation);
    void animationStateChanged(oxAnimationInterface::State state, oxAnimationInterface* animation);

    oxEngineInterface* getEngine() const { return mEngine; }

    // True when a controller of the spatial or of an ancestor is active.
    static bool hasAnimationPlaying(oxSpatial* spatial);
    // The answer of the spatial nearest the root that carries controllers:
    // whether one of its controllers is a keyframe controller.
    static bool hasAnimation(oxSpatial* spatial);

    void updateController(oxGenericRenderingContext* context) override;
    // Deletes every animation without stopping it or notifying.
    void clearController() override;

private:
    std::map<oxSpatial*, oxAnimationInterface*> mAnimations;
    std::vector<oxCoreAnimationListener*> mListeners;
    oxEngineInterface* mEngine;
};

} // namespace ox
