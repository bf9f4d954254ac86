/*
 * Keeps, per resource, the file path and offset its data can be read back from and, process-wide,
 * two maps: request builders by handler id and load policies by type name. CreateLoadPolicies has
 * to run before anything is registered or set, because without the maps those calls do nothing. A
 * request creation call then looks up the handler id and forwards to the builder stored there,
 * giving null when there is none.
 */
#include "scenegraph/resources/oxDynamicLoadingResource.h"

#include "scenegraph/core/oxRtti.h"
#include "scenegraph/resources/oxDynamicLoadingResourceHandler.h"
#include "scenegraph/stream/oxBaseStream.h"

#include <utility>

namespace ox {

uint32_t oxDynamicLoadingResource::msResourceIdentifier = 0;
uint32_t oxDynamicLoadingResource::msResourceHandlerIdentifier = 0;
// Both maps are null until CreateLoadPolicies and again after ClearLoadPolicies, so their users
// test the pointer first.
std::unique_ptr<std::map<uint32_t, oxDynamicLoadingResource::FunContent>> oxDynamicLoadingResource::msRequestBuilders;
std::unique_ptr<std::map<std::string, bool>> oxDynamicLoadingResource::mOnLoadPolicy;

const std::string& oxDynamicLoadingResource::getResourceFilePath() const
{
    // Static, because the returned reference has to outlive the call when there is no path.
    static const std::string kNone;
    return mResourceFilePath ? *mResourceFilePath : kNone;
}

void oxDynamicLoadingResource::storeStreamInfo(const oxBaseStream& stream)
{
    // Call this before the data block is transferred; afterwards the stream's next offset would
    // lie past the block.
    mResourceFilePath = stream.getSharedFilenameLoading();
    mStreamOffset = stream.GetImageBufferNext();
}

void oxDynamicLoadingResource::copyStreamInfo(oxDynamicLoadingResource& other) const
{
    // Only the pointer is copied, so both resources share one path string; the other's resource
    // state stays as it was.
    other.mResourceFilePath = mResourceFilePath;
    other.mStreamOffset = mStreamOffset;
}

void oxDynamicLoadingResource::swapFileInfos(oxDynamicLoadingResource& other)
{
    std::swap(mResourceFilePath, other.mResourceFilePath);
    std::swap(mStreamOffset, other.mStreamOffset);
}

bool oxDynamicLoadingResource::hasToLoad() const
{
    if (!mResourceFilePath || !mOnLoadPolicy)
        return true;
    // A resource with a path answers false only if its type name has an entry set to false; with
    // no entry the data is loaded.
    auto entry = mOnLoadPolicy->find(getTypeName());
    return entry == mOnLoadPolicy->end() ? true : entry->second;
}

void oxDynamicLoadingResource::CreateLoadPolicies()
{
    // Each map is made only when absent, so a repeated call keeps what is already registered.
    if (!msRequestBuilders)
        msRequestBuilders = std::make_unique<std::map<uint32_t, FunContent>>();
    if (!mOnLoadPolicy)
        mOnLoadPolicy = std::make_unique<std::map<std::string, bool>>();
}

void oxDynamicLoadingResource::ClearLoadPolicies()
{
    // Drops the builders along with the policies; CreateLoadPolicies is needed before either can
    // be registered again.
    msRequestBuilders.reset();
    mOnLoadPolicy.reset();
}

void oxDynamicLoadingResource::ClearLoadingPolicies()
{
    // Empties the policies but keeps the map, so SetLoadPolicy still works and hasToLoad falls
    // back to true; the builders are untouched.
    if (mOnLoadPolicy)
        mOnLoadPolicy->clear();
}

void oxDynamicLoadingResource::SetLoadPolicy(const oxRtti& type, bool loadNow)
{
    // Without the map the policy is dropped silently; with it, a later call for the same type name
    // overwrites the earlier one.
    if (mOnLoadPolicy)
        (*mOnLoadPolicy)[type.GetName()] = loadNow;
}

bool oxDynamicLoadingResource::GetLoadPolicy(const oxRtti& type, bool)
{
    return mOnLoadPolicy && mOnLoadPolicy->count(type.GetName()) != 0;
}

namespace {

bool isDefault(const oxDynamicLoadingResource::FunContent& defaults, oxDynamicLoadingResource::BuilderById a,
               oxDynamicLoadingResource::BuilderById b, oxDynamicLoadingResource::BuilderByResource c,
               oxDynamicLoadingResource::BuilderByResource d)
{
    // The CPU defaults also serve to test GPU fields, since both kinds start from the same
    // NoRequestById and NoRequest.
    return a == defaults.cpuLoadById && b == defaults.cpuDeleteById && c == defaults.cpuLoad && d == defaults.cpuDelete;
}

} // namespace

bool oxDynamicLoadingResource::RegisterCPURequestBuilder(uint32_t handlerId, BuilderById loadById,
                                                         BuilderById deleteById, BuilderByResource load,
                                                         BuilderByResource remove)
{
    if (!msRequestBuilders)
        return false;
    const FunContent defaults;
    // Inserts an all-default entry for a new id, or finds the one a GPU registration made, so the
    // two kinds can be registered in either order.
    FunContent& entry = (*msRequestBuilders)[handlerId];
    // A single non-default builder among the four is enough to refuse the call.
    if (!isDefault(defaults, entry.cpuLoadById, entry.cpuDeleteById, entry.cpuLoad, entry.cpuDelete))
        return false;
    entry.cpuLoadById = loadById;
    entry.cpuDeleteById = deleteById;
    entry.cpuLoad = load;
    entry.cpuDelete = remove;
    return true;
}

bool oxDynamicLoadingResource::RegisterGPURequestBuilder(uint32_t handlerId, BuilderById loadById,
                                                         BuilderById deleteById, BuilderByResource load,
                                                         BuilderByResource remove)
{
    if (!msRequestBuilders)
        return false;
    const FunContent defaults;
    FunContent& entry = (*msRequestBuilders)[handlerId];
    if (!isDefault(defaults, entry.gpuLoadById, entry.gpuDeleteById, entry.gpuLoad, entry.gpuDelete))
        return false;
    entry.gpuLoadById = loadById;
    entry.gpuDeleteById = deleteById;
    entry.gpuLoad = load;
    entry.gpuDelete = remove;
    return true;
}

bool oxDynamicLoadingResource::UnregisterRequestBuilder(uint32_t handlerId)
{
    // Removes the CPU and GPU builders of the id together, after which both kinds can be
    // registered anew.
    return msRequestBuilders && msRequestBuilders->erase(handlerId) != 0;
}

const oxDynamicLoadingResource::FunContent* oxDynamicLoadingResource::findBuilders(uint32_t handlerId)
{
    if (!msRequestBuilders)
        return nullptr;
    auto entry = msRequestBuilders->find(handlerId);
    // The pointer leads into the map: it survives the adding of other ids, but not the removal of
    // this one or the clearing of the maps.
    return entry == msRequestBuilders->end() ? nullptr : &entry->second;
}

// The handler id comes from the resource, so a null resource gives null. An id with only CPU
// builders still has an entry, whose GPU fields are the defaults that return null.
#define OX_CREATE_BY_RESOURCE(Name, field)                                                                         \
    oxRequestInterfaceForDynamicResource* oxDynamicLoadingResource::Name(oxDynamicLoadingResource* resource,       \
                                                                         oxResourceRequestClientInterface* client) \
    {                                                                                                              \
        const FunContent* builders = resource ? findBuilders(resource->getResourceHandlerType()) : nullptr;        \
        return builders ? builders->field(resource, client) : nullptr;                                             \
    }
// The handler id comes from the handler, so no resource object is needed; the builder gets the
// handler's address.
#define OX_CREATE_BY_ID(Name, field)                                                                                   \
    oxRequestInterfaceForDynamicResource* oxDynamicLoadingResource::Name(                                              \
        uint64_t resourceId, oxResourceRequestClientInterface* client, const oxDynamicLoadingResourceHandler& handler) \
    {                                                                                                                  \
        const FunContent* builders = findBuilders(handler.getResourceHandlerType());                                   \
        return builders ? builders->field(resourceId, client, &handler) : nullptr;                                     \
    }

OX_CREATE_BY_RESOURCE(CreateCPULoadRequest, cpuLoad)
OX_CREATE_BY_RESOURCE(CreateCPUDeleteRequest, cpuDelete)
OX_CREATE_BY_RESOURCE(CreateGPULoadRequest, gpuLoad)
OX_CREATE_BY_RESOURCE(CreateGPUDeleteRequest, gpuDelete)
OX_CREATE_BY_ID(CreateCPULoadRequest, cpuLoadById)
OX_CREATE_BY_ID(CreateCPUDeleteRequest, cpuDeleteById)
OX_CREATE_BY_ID(CreateGPULoadRequest, gpuLoadById)
OX_CREATE_BY_ID(CreateGPUDeleteRequest, gpuDeleteById)

#undef OX_CREATE_BY_RESOURCE
#undef OX_CREATE_BY_ID

uint32_t oxDynamicLoadingResource::GetNextResourceIdentifier()
{
    // Gives 1, 2, 4, 8 and so on, a separate bit per resource type; 0 means that none has been
    // handed out yet.
    msResourceIdentifier = msResourceIdentifier == 0 ? 1 : msResourceIdentifier * 2;
    return msResourceIdentifier;
}

uint32_t oxDynamicLoadingResource::GetNextHandlerIdentifier()
{
    return ++msResourceHandlerIdentifier;
}

} // namespace ox
