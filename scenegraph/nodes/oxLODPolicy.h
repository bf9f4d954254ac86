#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

namespace ox {

class oxCamera;
class oxLODNode;
class oxSpatial;

// Picks the one child of a level-of-detail node that is culled and drawn for
// a camera. Answers null when nothing of the node is to be shown.
class OX_SCENEGRAPH_API oxLODPolicy {
public:
    oxLODPolicy() = default;
    oxLODPolicy(const oxLODPolicy&) = default;
    oxLODPolicy& operator=(const oxLODPolicy&) = default;
    virtual ~oxLODPolicy() = default;

    virtual oxSpatial* selectItem(oxLODNode* node, const oxCamera* camera) const = 0;
};

} // namespace ox
