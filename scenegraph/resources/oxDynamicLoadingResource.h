#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace ox {

class oxBaseStream;
class oxDynamicLoadingResourceHandler;
class oxRequestInterfaceForDynamicResource;
class oxResourceRequestClientInterface;
class oxRtti;

// Mix-in of every resource whose CPU data can be dropped and read back later
// from the stream file it was saved to or loaded from (the path and the 64-bit
// offset of its data block). Also the process-wide registry of the request
// builders per handler id, of the resource type bits and handler ids, and of
// the load policies that decide whether a stream load reads a class's data at once.
class OX_SCENEGRAPH_API oxDynamicLoadingResource {
public:
    enum DynamicResourceState : int32_t {
        DRS_INITIAL = 0,
        DRS_CONTROLLED = 1, // the resource controller loads and frees the data
        DRS_UNCONTROLLED = 2,
    };

    using BuilderById = oxRequestInterfaceForDynamicResource* (*)(uint64_t resourceId,
                                                                  oxResourceRequestClientInterface* client,
                                                                  const oxDynamicLoadingResourceHandler* handler);
    using BuilderByResource = oxRequestInterfaceForDynamicResource* (*)(oxDynamicLoadingResource* resource,
                                                                        oxResourceRequestClientInterface* client);

    // The eight builders of one handler id; a default builder builds nothing.
    struct FunContent {
        BuilderById gpuLoadById = &NoRequestById;
        BuilderById gpuDeleteById = &NoRequestById;
        BuilderById cpuLoadById = &NoRequestById;
        BuilderById cpuDeleteById = &NoRequestById;
        BuilderByResource gpuLoad = &NoRequest;
        BuilderByResource gpuDelete = &NoRequest;
        BuilderByResource cpuLoad = &NoRequest;
        BuilderByResource cpuDelete = &NoRequest;
    };

    oxDynamicLoadingResource() = default;
    virtual ~oxDynamicLoadingResource() = default;

    virtual uint64_t getResourceID() const = 0;
    // A new handler describing the resource, owned by the caller.
    virtual oxDynamicLoadingResourceHandler* createHandler() const = 0;
    virtual uint32_t getResourceType() const = 0;
    virtual uint32_t getResourceHandlerType() const = 0;
    virtual uint32_t getGPUSize() const = 0;
    virtual bool isGPUResident() const = 0;
    virtual bool isGPUFreeable() const = 0;
    virtual uint32_t getCPUSize() const = 0;
    virtual bool isCPUResident() const = 0;
    virtual bool isCPUFreeable() const = 0;
    virtual std::string getTypeName() const = 0;

    DynamicResourceState getResourceState() const { return mResourceState; }
    void setResourceState(DynamicResourceState state) { mResourceState = state; }
    uint64_t getStreamOffset() const { return mStreamOffset; }
    const std::string& getResourceFilePath() const;
    // The data block that the stream transfers next is where this resource's
    // data can be read back: the stream's file name and next file offset.
    void storeStreamInfo(const oxBaseStream& stream);
    // The other resource takes this one's path and offset.
    void copyStreamInfo(oxDynamicLoadingResource& other) const;
    void swapFileInfos(oxDynamicLoadingResource& other);
    // Always true without a file path (nothing to read back from); otherwise
    // the load policy of the type name, true when none is set.
    bool hasToLoad() const;

    static void CreateLoadPolicies();
    static void ClearLoadPolicies();
    static void ClearLoadingPolicies();
    static void SetLoadPolicy(const oxRtti& type, bool loadNow);
    // Only whether an entry exists for the type's name.
    static bool GetLoadPolicy(const oxRtti& type, bool loadNow);

    // Registers the builders of one kind (CPU or GPU) for a handler id once:
    // false, changing nothing, when that kind was registered already.
    static bool RegisterCPURequestBuilder(uint32_t handlerId, BuilderById loadById, BuilderById deleteById,
                                          BuilderByResource load, BuilderByResource remove);
    static bool RegisterGPURequestBuilder(uint32_t handlerId, BuilderById loadById, BuilderById deleteById,
                                          BuilderByResource load, BuilderByResource remove);
    static bool UnregisterRequestBuilder(uint32_t handlerId);

    // Null when no builder exists for the handler id.
    static oxRequestInterfaceForDynamicResource* CreateCPULoadRequest(oxDynamicLoadingResource* resource,
                                                                      oxResourceRequestClientInterface* client);
    static oxRequestInterfaceForDynamicResource* CreateCPUDeleteRequest(oxDynamicLoadingResource* resource,
                                                                        oxResourceRequestClientInterface* client);
    static oxRequestInterfaceForDynamicResource* CreateGPULoadRequest(oxDynamicLoadingResource* resource,
                                                                      oxResourceRequestClientInterface* client);
    static oxRequestInterfaceForDynamicResource* CreateGPUDeleteRequest(oxDynamicLoadingResource* resource,
                                                                        oxResourceRequestClientInterface* client);
    static oxRequestInterfaceForDynamicResource* CreateCPULoadRequest(uint64_t resourceId,
                                                                      oxResourceRequestClientInterface* client,
                                                                      const oxDynamicLoadingResourceHandler& handler);
    static oxRequestInterfaceForDynamicResource* CreateCPUDeleteRequest(uint64_t resourceId,
                                                                        oxResourceRequestClientInterface* client,
                                                                        const oxDynamicLoadingResourceHandler& handler);
    static oxRequestInterfaceForDynamicResource* CreateGPULoadRequest(uint64_t resourceId,
                                                                      oxResourceRequestClientInterface* client,
                                                                      const oxDynamicLoadingResourceHandler& handler);
    static oxRequestInterfaceForDynamicResource* CreateGPUDeleteRequest(uint64_t resourceId,
                                                                        oxResourceRequestClientInterface* client,
                                                                        const oxDynamicLoadingResourceHandler& handler);

    static uint32_t GetCurrentResourceIdentifier() { return msResourceIdentifier; }

protected:
    oxDynamicLoadingResource(const oxDynamicLoadingResource&) = default;
    oxDynamicLoadingResource& operator=(const oxDynamicLoadingResource&) = default;

    // The next resource type bit: 1, then doubling.
    static uint32_t GetNextResourceIdentifier();
    // The next handler id: 1, 2, 3, ...
    static uint32_t GetNextHandlerIdentifier();

    void setStreamInfo(const std::string& path, uint64_t offset)
    {
        mResourceFilePath = path.empty() ? nullptr : std::make_shared<const std::string>(path);
        mStreamOffset = offset;
    }

private:
    static oxRequestInterfaceForDynamicResource* NoRequestById(uint64_t, oxResourceRequestClientInterface*,
                                                               const oxDynamicLoadingResourceHandler*)
    {
        return nullptr;
    }
    static oxRequestInterfaceForDynamicResource* NoRequest(oxDynamicLoadingResource*, oxResourceRequestClientInterface*)
    {
        return nullptr;
    }
    static const FunContent* findBuilders(uint32_t handlerId);

    static uint32_t msResourceIdentifier;
    static uint32_t msResourceHandlerIdentifier;
    static std::unique_ptr<std::map<uint32_t, FunContent>> msRequestBuilders;
    static std::unique_ptr<std::map<std::string, bool>> mOnLoadPolicy;

    uint64_t mStreamOffset = 0;
    DynamicResourceState mResourceState = DRS_INITIAL;
    // Shared with every other resource read from the same file; null for none.
    std::shared_ptr<const std::string> mResourceFilePath;
};

} // namespace ox
