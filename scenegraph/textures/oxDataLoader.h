#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

namespace ox {

class oxDynamicLoadingResource;

// Brings a resource's CPU data into memory for the length of a scope, and
// drops it again at the end only when this guard was the one that loaded it.
class OX_SCENEGRAPH_API oxDataLoader {
public:
    explicit oxDataLoader(oxDynamicLoadingResource* resource);
    virtual ~oxDataLoader();
    oxDataLoader(const oxDataLoader&) = delete;
    oxDataLoader& operator=(const oxDataLoader&) = delete;

private:
    oxDynamicLoadingResource* mResource;
    bool mLoaded = false;
};

} // namespace ox
