#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxObject.h"

namespace ox {

// Base of the render states a spatial can hold. Only the material and texture
// states are kept by anything; the others exist so that older streams load.
class OX_SCENEGRAPH_API oxGlobalState : public oxObject {
    OX_DECLARE_RTTI
public:
    enum StateType {
        ALPHA = 0,
        CULL = 1,
        MATERIAL = 2,
        POLYGONOFFSET = 3,
        STENCIL = 4,
        WIREFRAME = 5,
        ZBUFFER = 6,
        TEXTURE = 7,
    };

    ~oxGlobalState() override = default;
    virtual StateType GetStateType() const = 0;

protected:
    oxGlobalState() = default;
};

} // namespace ox
