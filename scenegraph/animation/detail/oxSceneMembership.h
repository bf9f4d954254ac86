#pragma once

#include "scenegraph/core/oxObject.h"
#include "scenegraph/nodes/oxSpatial.h"

namespace ox::detail {

// Whether a controller's object still hangs under the scene: the managers
// drop entries whose node has left it since their list was built.
inline bool isInScene(const oxSpatial* scene, const oxObject* object)
{
    const oxSpatial* spatial = oxStaticCast<oxSpatial>(object);
    if (!scene || !spatial)
        return false;
    for (const oxSpatial* s = spatial; s; s = s->getParent())
        if (s == scene)
            return true;
    return false;
}

} // namespace ox::detail
