#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/passes/oxVisibleLight.h"

#include "scenegraph/nodes/oxSceneGraphVisitor.h"

namespace ox {

// Collects the light of every light node below the node it is applied to,
// not visible yet, in walk order. Ignored nodes are skipped with their
// subtree; hidden ones are not, since their lights still shine.
class OX_RENDERING_API GetAllLightsVisibilityFunctor : public oxSceneGraphVisitor::Functor {
public:
    // Empties the list.
    explicit GetAllLightsVisibilityFunctor(oxVisibleLights* lights);
    ~GetAllLightsVisibilityFunctor() override;

    void onObject(oxSpatial* spatial) override;
    bool acceptObject(oxSpatial* spatial) override;

private:
    oxVisibleLights* mLights;
};

} // namespace ox
