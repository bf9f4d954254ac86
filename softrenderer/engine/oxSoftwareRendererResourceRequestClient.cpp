/*
 * Builds the CPU load and delete requests by which the software renderer's client changes what is
 * in main memory. Load and Delete take a resource id with its handler and pass the result through
 * one helper, which logs a request that could not be built. DeleteNow starts from the resource
 * itself and bypasses that helper. The client class adds only its constructor and destructor here;
 * the rest of its behaviour comes from the template it derives from.
 */
#include "softrenderer/engine/oxSoftwareRendererResourceRequestClient.h"

#include "system/oxLog.h"

namespace ox {

namespace {

oxRequestInterfaceForDynamicResource* reported(oxRequestInterfaceForDynamicResource* request, uint64_t id,
                                               const char* what, oxLogType type = oxLogType::WARNING)
{
    // Without a log instance the record is skipped. The request goes back unchanged in either
    // case, so a null still reaches the caller.
    if (!request && oxLog::msInstance)
        oxLogObject(type, "", oxLog::msInstance, nullptr)
            << "No CPU " << what << " request can be built for resource " << std::to_string(id);
    return request;
}

} // namespace

oxRequestInterfaceForDynamicResource* oxCPUMemoryPolicy::Load(uint64_t id, oxResourceRequestClientInterface* client,
                                                              const oxDynamicLoadingResourceHandler& handler)
{
    return reported(oxDynamicLoadingResource::CreateCPULoadRequest(id, client, handler), id, "load");
}

oxRequestInterfaceForDynamicResource* oxCPUMemoryPolicy::Delete(uint64_t id, oxResourceRequestClientInterface* client,
                                                                const oxDynamicLoadingResourceHandler& handler)
{
    // A texture has none (its image goes with the GPU requests): it stays
    // counted and is asked for at every walk over the budget, so its record
    // is not a warning.
    return reported(oxDynamicLoadingResource::CreateCPUDeleteRequest(id, client, handler), id, "delete",
                    oxLogType::DEBUG);
}

oxRequestInterfaceForDynamicResource* oxCPUMemoryPolicy::DeleteNow(oxDynamicLoadingResource* resource,
                                                                   oxResourceRequestClientInterface* client)
{
    return oxDynamicLoadingResource::CreateCPUDeleteRequest(resource, client);
}

oxSoftwareRendererResourceRequestClient::oxSoftwareRendererResourceRequestClient(bool purgeEmptiesVisibleSets)
    : oxResourceRequestClientTemplate(purgeEmptiesVisibleSets)
{}

oxSoftwareRendererResourceRequestClient::~oxSoftwareRendererResourceRequestClient() = default;

// Instantiates the template's members for this policy here, whether or not this file calls them.
template class oxResourceRequestClientTemplate<oxCPUMemoryPolicy>;

} // namespace ox
