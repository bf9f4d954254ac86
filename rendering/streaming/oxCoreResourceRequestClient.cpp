/*
 * Forwards the memory policy's calls to the static factories of oxDynamicLoadingResource, for
 * which concrete requests are registered per handler type, and defines the client built on that
 * policy.
 */
#include "rendering/streaming/oxCoreResourceRequestClient.h"

namespace ox {

oxRequestInterfaceForDynamicResource* oxGPUMemoryPolicy::Load(uint64_t id, oxResourceRequestClientInterface* client,
                                                              const oxDynamicLoadingResourceHandler& handler)
{
    return oxDynamicLoadingResource::CreateGPULoadRequest(id, client, handler);
}

oxRequestInterfaceForDynamicResource* oxGPUMemoryPolicy::Delete(uint64_t id, oxResourceRequestClientInterface* client,
                                                                const oxDynamicLoadingResourceHandler& handler)
{
    return oxDynamicLoadingResource::CreateGPUDeleteRequest(id, client, handler);
}

// Works from the resource itself, where Delete needs an id and a handler.
oxRequestInterfaceForDynamicResource* oxGPUMemoryPolicy::DeleteNow(oxDynamicLoadingResource* resource,
                                                                   oxResourceRequestClientInterface* client)
{
    return oxDynamicLoadingResource::CreateGPUDeleteRequest(resource, client);
}

oxCoreResourceRequestClient::oxCoreResourceRequestClient(bool purgeEmptiesVisibleSets)
    : oxResourceRequestClientTemplate(purgeEmptiesVisibleSets)
{}

oxCoreResourceRequestClient::~oxCoreResourceRequestClient() = default;

// Explicit instantiation: the template's members for this policy are generated in this translation
// unit.
template class oxResourceRequestClientTemplate<oxGPUMemoryPolicy>;

} // namespace ox
