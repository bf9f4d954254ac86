#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/nodes/oxLODPolicy.h"

namespace ox {

// Splits the range from the camera to its far distance into as many equal
// parts as the node has children; beyond the far distance the coarsest child
// shows.
class OX_SCENEGRAPH_API oxBaseLODPolicy : public oxLODPolicy {
public:
    oxSpatial* selectItem(oxLODNode* node, const oxCamera* camera) const override;
};

} // namespace ox
