#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/requests/oxResourceRequestClientInterface.h"

#include "system/oxMutex.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace ox {

class oxBaseGeometry;
class oxDynamicLoadingResource;
class oxDynamicLoadingResourceHandler;
class oxRequestInterfaceForDynamicResource;
class oxVisibleSetProducer;

// Base of the renderers' request clients: the visible geometries and the
// resources they use, by key, so that a request finalised on the main thread
// finds the live resource of its id and marks the geometries that use it.
// The clients keep their bookkeeping under clientLock.
class OX_SCENEGRAPH_API oxCoreResourceRequestInterface : public oxResourceRequestClientInterface {
public:
    // What the client shares with its requests about one resource.
    struct oxSharedInfos {
        enum Flags : uint32_t { CPU_RESIDENT = 0x1, GPU_RESIDENT = 0x2, SEEN = 0x4, TYPE_SHIFT = 3, TYPE_MASK = 0x1F8 };
        std::unique_ptr<oxDynamicLoadingResourceHandler> handler;
        uint32_t flags = 0;
    };
    struct GeometryRecord {
        oxBaseGeometry* geometry = nullptr; // not owned
    };
    struct ResourceRecord {
        oxDynamicLoadingResource* resource = nullptr; // not owned
        std::set<uint64_t> users;                     // geometry keys
        oxSharedInfos infos;
    };
    struct oxRequestInfo {
        oxSharedInfos* infos = nullptr;
        uint64_t key = 0;
    };
    enum ClientFlags : uint32_t { CF_OPTION = 0x1, CF_HAS_WORK = 0x2 };

    explicit oxCoreResourceRequestInterface(bool option);
    oxCoreResourceRequestInterface(const oxCoreResourceRequestInterface&) = delete;
    oxCoreResourceRequestInterface& operator=(const oxCoreResourceRequestInterface&) = delete;
    ~oxCoreResourceRequestInterface() override;

    // Reports and clears the has-work flag; nothing is ever queued for update.
    void schedulingthread_getClientStatus(bool& hasWork, bool& updateQueued) override;
    // Refills the producers from the engine's pass pipeline.
    void mainthread_onEngineUpdate(oxEngineInterface* engine) override;
    void schedulingthread_updateRequest(oxRequestInterface*) const override {}

    virtual void clearResourceRequestClient();
    virtual bool needSorting() const { return false; }
    virtual bool checkMemory() = 0;

    // The resource of that id while a geometry still listed uses it; with
    // markDirty, each such geometry is marked material-dirty so that it
    // notices the change. Null when no live geometry uses it.
    oxDynamicLoadingResource* getDynamicResourceFromID(uint64_t id, bool markDirty);
    // The geometry stops using the resource; true when no record exists or no
    // user is left (the record stays).
    bool removeDynamicResourceFromID(uint64_t id, uint64_t geometryKey);

    // The main-thread finalisation of a CPU request: the result goes to the
    // live resource of the request's id that its emitting client knows (apply
    // false: a delete). True in every case: without a live resource the
    // result is dropped with the request.
    static bool finalizeThroughEmitter(oxRequestInterfaceForDynamicResource& request, bool apply);

    const std::vector<oxVisibleSetProducer*>& getProducers() const { return mProducers; }
    uint32_t getClientFlags() const { return mClientFlags; }
    // Main thread: the client found resources to examine.
    void setHasWork();

protected:
    std::map<uint64_t, GeometryRecord> mGeometries;
    std::map<uint64_t, ResourceRecord> mResources;
    std::vector<uint64_t> mWorkKeys;
    std::vector<oxRequestInfo> mWorkInfos;
    std::vector<oxVisibleSetProducer*> mProducers;
    void* mCurrentItem = nullptr;
    void* mCurrentCompanion = nullptr;
    std::set<uint64_t> mSeenKeys;
    uint64_t mFrame = 0;
    uint32_t mSceneFlags = 0x4;
    std::vector<oxDynamicLoadingResource*> mGeometryResources;
    std::vector<uint64_t> mResourceKeys; // resource id << 6 | resource type
    std::vector<oxRequestInfo> mRequestInfos;
    std::vector<uint64_t> mSpare;
    mutable oxMutex mClientLock;
    uint32_t mReserved = 0;
    uint32_t mClientFlags = 0;
};

} // namespace ox
