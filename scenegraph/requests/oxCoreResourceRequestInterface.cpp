/*
 * Keeps the link between request ids, resources and the geometries that use them, and a has-work
 * flag that carries news from the main thread to the scheduling thread. A finished request comes
 * in through finalizeThroughEmitter, which looks its resource up by id and applies the result only
 * while a listed geometry still uses it.
 */
#include "scenegraph/requests/oxCoreResourceRequestInterface.h"

#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/geometry/oxBaseGeometry.h"
#include "scenegraph/resources/oxDynamicLoadingResourceHandler.h"
#include "scenegraph/resources/oxRequestInterfaceForDynamicResource.h"

namespace ox {

oxCoreResourceRequestInterface::oxCoreResourceRequestInterface(bool option)
    : mClientFlags(option ? uint32_t(CF_OPTION) : 0u)
{}

oxCoreResourceRequestInterface::~oxCoreResourceRequestInterface() = default;

void oxCoreResourceRequestInterface::schedulingthread_getClientStatus(bool& hasWork, bool& updateQueued)
{
    oxMutexLocker locker(mClientLock);
    // Read and cleared under one lock, so a setHasWork that comes just after is kept for the next
    // call.
    hasWork = (mClientFlags & CF_HAS_WORK) != 0;
    mClientFlags &= ~uint32_t(CF_HAS_WORK);
    updateQueued = false;
}

void oxCoreResourceRequestInterface::setHasWork()
{
    oxMutexLocker locker(mClientLock);
    mClientFlags |= CF_HAS_WORK;
}

void oxCoreResourceRequestInterface::mainthread_onEngineUpdate(oxEngineInterface* engine)
{
    mProducers.clear();
    if (engine && engine->getPipeline())
        engine->getPipeline()->getAllVisibleSetProducers(mProducers);
}

void oxCoreResourceRequestInterface::clearResourceRequestClient()
{
    oxMutexLocker locker(mClientLock);
    mClientFlags &= ~uint32_t(CF_HAS_WORK);
    // Swapping with an empty temporary gives up the storage, which clear would keep.
    std::vector<uint64_t>().swap(mWorkKeys);
    std::vector<oxRequestInfo>().swap(mWorkInfos);
    std::vector<oxRequestInfo>().swap(mRequestInfos);
    std::vector<uint64_t>().swap(mSpare);
}

oxDynamicLoadingResource* oxCoreResourceRequestInterface::getDynamicResourceFromID(uint64_t id, bool markDirty)
{
    auto found = mResources.find(id);
    if (found == mResources.end())
        return nullptr;
    bool live = false;
    // A user key may outlast its geometry's record; such keys are skipped. With users 7 and 9 and
    // only 9 listed, the resource is returned and 9 is marked; the loop goes on after a hit so
    // that the other users are marked too.
    for (uint64_t key : found->second.users) {
        auto geometry = mGeometries.find(key);
        if (geometry == mGeometries.end())
            continue;
        live = true;
        if (markDirty && geometry->second.geometry)
            geometry->second.geometry->setDirty(SF_MATERIAL, true, false);
    }
    return live ? found->second.resource : nullptr;
}

bool oxCoreResourceRequestInterface::removeDynamicResourceFromID(uint64_t id, uint64_t geometryKey)
{
    auto found = mResources.find(id);
    if (found == mResources.end())
        return true;
    found->second.users.erase(geometryKey);
    return found->second.users.empty();
}

bool oxCoreResourceRequestInterface::finalizeThroughEmitter(oxRequestInterfaceForDynamicResource& request, bool apply)
{
    // A null emitter or one of another type gives null here, and the result is dropped.
    auto* client = dynamic_cast<oxCoreResourceRequestInterface*>(request.getEmitter());
    if (!client)
        return true;
    if (oxDynamicLoadingResource* resource = client->getDynamicResourceFromID(request.getID(), true))
        request.finalizeDynamicResourceRequest(resource, apply, false);
    return true;
}

} // namespace ox
