#pragma once

#include "scenegraph/core/oxObject.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/nodes/oxSpatial.h"

#include <vector>

namespace ox::meshdrivers {

// The root of a writer's sub-tree: the one object of the list when it is a
// spatial, else null.
inline oxSpatial* singleSpatialRoot(const std::vector<oxPointer<oxObject>>& objects)
{
    if (objects.size() != 1)
        return nullptr;
    return oxStaticCast<oxSpatial>(objects.front().get());
}

} // namespace ox::meshdrivers
