#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

namespace ox {

// Base of a renderer's identifier of the GPU copy of a resource.
class OX_SCENEGRAPH_API oxResourceIdentifier {
protected:
    oxResourceIdentifier() = default;
    ~oxResourceIdentifier() = default;
    oxResourceIdentifier(const oxResourceIdentifier&) = default;
    oxResourceIdentifier& operator=(const oxResourceIdentifier&) = default;
};

} // namespace ox
