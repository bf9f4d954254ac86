#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/resources/oxResourceIdentifier.h"

namespace ox {

// A renderer's shadow map, bound to a light through the light's bindable
// part; the light tells it when it changes.
class OX_SCENEGRAPH_API oxAbstractShadowMap : public oxResourceIdentifier {
public:
    oxAbstractShadowMap(const oxAbstractShadowMap&) = default;
    oxAbstractShadowMap& operator=(const oxAbstractShadowMap&) = default;

    virtual void markDirty(bool dirty) = 0;

protected:
    oxAbstractShadowMap() = default;
    virtual ~oxAbstractShadowMap() = default;
};

} // namespace ox
