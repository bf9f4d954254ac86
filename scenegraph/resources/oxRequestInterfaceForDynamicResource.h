#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/requests/oxRequestInterface.h"

namespace ox {

class oxDynamicLoadingResource;

// Base of every request on one dynamically loaded resource.
class OX_SCENEGRAPH_API oxRequestInterfaceForDynamicResource : public oxRequestInterface {
public:
    // Load status of the CPU load requests.
    enum LoadStatus : int32_t {
        LS_DONE = 0, // the data is in the request (read now, or already held)
        LS_NOT_EXECUTED = 2,
        LS_FILE_FAILED = 64,   // opening, positioning or fully reading the file failed
        LS_ALLOC_FAILED = 128, // allocating the buffer failed
        LS_NO_SOURCE = 512,    // the handler names no source file
    };

    // Applies the request's result to the resource at once, outside the
    // resource controller (immediate loads and frees on the calling thread).
    virtual bool finalizeDynamicResourceRequest(oxDynamicLoadingResource* resource, bool apply, bool force) = 0;

protected:
    oxRequestInterfaceForDynamicResource(oxResourceRequestClientInterface* client, const SchedulingPolicy& policy)
        : oxRequestInterface(client, policy)
    {}
};

} // namespace ox
