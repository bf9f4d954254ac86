#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/animation/oxAnimationInterface.h"

namespace ox {

// Receives the notifications of the animations of a manager, synchronously,
// on the thread that drives the engine. Both do nothing by default.
class OX_SCENEGRAPH_API oxCoreAnimationListener {
public:
    virtual ~oxCoreAnimationListener() = default;
    virtual void animationStateChanged(oxAnimationInterface::State, oxAnimationInterface*) {}
    virtual void frameChanged(unsigned int, oxAnimationInterface*) {}

protected:
    oxCoreAnimationListener() = default;
    oxCoreAnimationListener(const oxCoreAnimationListener&) = default;
    oxCoreAnimationListener& operator=(const oxCoreAnimationListener&) = default;
};

} // namespace ox
