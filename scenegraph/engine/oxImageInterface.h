#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

namespace ox {

// An image type a view knows how to draw.
class OX_SCENEGRAPH_API oxImageInterface {
public:
    virtual ~oxImageInterface() = default;

protected:
    oxImageInterface() = default;
};

} // namespace ox
