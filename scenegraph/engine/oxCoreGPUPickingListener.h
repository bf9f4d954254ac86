#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <utility>
#include <vector>

namespace ox {

class oxSpatial;

// Receives the result of a picking request an engine answers later.
class OX_SCENEGRAPH_API oxCoreGPUPickingListener {
public:
    // The picked nodes with their depths.
    using oxPickedVector = std::vector<std::pair<oxSpatial*, float>>;

    virtual ~oxCoreGPUPickingListener() = default;
    virtual void onObjectPicked(const oxPickedVector& hits, int x, int y, void* userData) = 0;

protected:
    oxCoreGPUPickingListener() = default;
};

} // namespace ox
