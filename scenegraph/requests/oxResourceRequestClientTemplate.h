#pragma once

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxVisibleSetProducer.h"
#include "scenegraph/geometry/oxBaseGeometry.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxRenderableSpatial.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/requests/oxCoreResourceRequestInterface.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"
#include "scenegraph/resources/oxDynamicLoadingResourceHandler.h"
#include "scenegraph/resources/oxRequestInterfaceForDynamicResource.h"
#include "scenegraph/textures/oxTexture.h"

#include "system/oxLog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace ox {

// The request client that keeps the resources of the visible renderables
// resident in one kind of memory under a byte budget. Each frame the main
// thread registers the newly visible renderables and hands the visible keys
// to the scheduler thread, which asks for loads of what is visible and not
// resident and, past the budget, for deletes of resident resources that were
// not seen (in ascending resource identifier). The memory policy says what a
// resource weighs, whether it is resident, and builds the requests:
//   static int64_t Size(const oxDynamicLoadingResource&);
//   static int64_t Size(const oxDynamicLoadingResourceHandler&);
//   static bool IsResident(const oxDynamicLoadingResource&);
//   static oxRequestInterfaceForDynamicResource* Load(uint64_t, client, const handler&);
//   static oxRequestInterfaceForDynamicResource* Delete(uint64_t, client, const handler&);
//   static oxRequestInterfaceForDynamicResource* DeleteNow(oxDynamicLoadingResource*, client);
//   static constexpr int64_t kDefaultBudget;
// and may say which flag books a resource as resident (kResidentFlag, the GPU
// flag by default) and whether a booked load that left its resource absent is
// asked for again at the next walk (kRecheckBookedLoads, false by default: a
// GPU client hears of such loads from its requests instead), and whether a
// walk that a change started is followed by one more at the next frame
// (kWalkAfterChange, false by default). The producers refill their visible
// sets while the frame draws, after this client walked them: the walk of the
// frame that hid a part still sees it, and without a later change nothing
// would walk the sets that leave it out.
// The registries live in the base and are guarded by its client lock; the
// main thread only try-locks it and skips a frame rather than wait.
template <class Policy>
class oxResourceRequestClientTemplate : public oxCoreResourceRequestInterface {
    static constexpr uint32_t ResidentFlag()
    {
        if constexpr (requires { Policy::kResidentFlag; })
            return Policy::kResidentFlag;
        else
            return oxSharedInfos::GPU_RESIDENT;
    }
    static constexpr bool RecheckBookedLoads()
    {
        if constexpr (requires { Policy::kRecheckBookedLoads; })
            return Policy::kRecheckBookedLoads;
        else
            return false;
    }
    static constexpr bool WalkAfterChange()
    {
        if constexpr (requires { Policy::kWalkAfterChange; })
            return Policy::kWalkAfterChange;
        else
            return false;
    }

public:
    using Clock = std::function<int64_t()>;
    static constexpr uint32_t kPurgeFlag = 0x40;
    static constexpr uint32_t kGatherFlags = 0x105C;
    static constexpr int kNewRegistrationsPerFrame = 100;
    static constexpr int64_t kGatheringTimeMs = 15;

    explicit oxResourceRequestClientTemplate(bool purgeEmptiesVisibleSets)
        : oxCoreResourceRequestInterface(purgeEmptiesVisibleSets), mMaxMemory(Policy::kDefaultBudget)
    {
        mClock = [] {
            return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count());
        };
    }
    ~oxResourceRequestClientTemplate() override
    {
        // Handlers go with the resource records; the counted renderables last.
        mResources.clear();
        mGeometries.clear();
        mRenderables.clear();
    }

    void setMaxMemory(int64_t bytes)
    {
        oxMutexLocker locker(mClientLock);
        mMaxMemory = bytes;
        mAccumulatedFlags |= 0x4;
    }
    int64_t getMaxMemory() const
    {
        oxMutexLocker locker(mClientLock);
        return mMaxMemory;
    }
    int64_t getCurrentMemory() const
    {
        oxMutexLocker locker(mClientLock);
        return mCurrentMemory;
    }
    // Change flags of the scene root met elsewhere than on the engine's scene.
    void noteChangeFlags(uint32_t flags) { mAccumulatedFlags |= flags; }
    // Milliseconds of a monotonic clock; tests give their own.
    void setClock(Clock clock) { mClock = std::move(clock); }
    // Visible keys gathered and not yet turned into requests by the scheduler.
    bool hasWaitingFrameData() const
    {
        oxMutexLocker locker(mClientLock);
        return !mVisibleKeys.empty();
    }
    std::size_t getRenderableQuantity() const
    {
        oxMutexLocker locker(mClientLock);
        return mRenderables.size();
    }
    std::size_t getResourceQuantity() const
    {
        oxMutexLocker locker(mClientLock);
        return mResources.size();
    }

    static int64_t getMemory(const oxDynamicLoadingResource* resource)
    {
        return resource ? Policy::Size(*resource) : 0;
    }
    static int64_t getMemory(const oxDynamicLoadingResourceHandler* handler)
    {
        return handler ? Policy::Size(*handler) : 0;
    }
    static bool isResident(const oxDynamicLoadingResource* resource)
    {
        return resource && Policy::IsResident(*resource);
    }
    static bool isResident(const oxSharedInfos& infos) { return (infos.flags & ResidentFlag()) != 0; }

    bool mainthread_retrieveData(oxEngineInterface* engine) override
    {
        if (oxScene* scene = engine ? engine->getScene() : nullptr)
            mAccumulatedFlags |= scene->getUpdateFlags();
        const int64_t start = mClock();
        if (!mClientLock.tryLock())
            return false;
        Unlocker unlocker{mClientLock};
        applyLoadsWithoutUpload();
        if (!mVisibleKeys.empty())
            return false;
        const uint32_t flags = mAccumulatedFlags;
        const bool purge = (flags & kPurgeFlag) != 0;
        if (purge && (mClientFlags & CF_OPTION)) {
            for (oxVisibleSetProducer* producer : mProducers)
                producer->editVisibleSet().clear();
            mAccumulatedFlags &= ~kPurgeFlag;
        } else if ((flags & kGatherFlags) || mRenderables.empty() || mGatherPending || mWalkAfterChange) {
            // A cut gathering goes on at the next frame even when it was the
            // empty registry, not a flag, that started it.
            mGatherPending = true;
            if (!gather(start)) {
                mVisibleKeys.clear();
                mGroups.clear();
                mClientFlags &= ~uint32_t(CF_HAS_WORK);
                oxLogObject(oxLogType::DEBUG, "", oxLog::msInstance, nullptr)
                    << "Resource controller stopped : too long";
                return false;
            }
            mAccumulatedFlags &= ~flags;
            mGatherPending = false;
            if constexpr (WalkAfterChange())
                mWalkAfterChange = (flags & kGatherFlags) != 0;
            ++mWalks;
            if constexpr (RecheckBookedLoads())
                recheckBookedLoads();
        }
        if (purge)
            purgeLeftRenderables();
        if (mVisibleKeys.empty())
            mClientFlags &= ~uint32_t(CF_HAS_WORK);
        else
            mClientFlags |= CF_HAS_WORK;
        return !mVisibleKeys.empty();
    }

    void schedulingthread_buildRequests(RequestList& requests) override
    {
        oxMutexLocker locker(mClientLock);
        int64_t projected = mCurrentMemory;
        std::vector<oxSharedInfos*> kept;
        std::vector<oxRequestInfo> candidates;
        std::size_t next = 0;
        for (const Group& group : mGroups) {
            for (std::size_t i = 0; i < group.count && next < mVisibleKeys.size(); ++i) {
                auto renderable = mRenderables.find(mVisibleKeys[next++]);
                if (renderable == mRenderables.end())
                    continue;
                for (uint64_t reference : renderable->second.references) {
                    if ((reference & group.mask & 0x3F) == 0)
                        continue;
                    auto record = mResources.find(reference >> 6);
                    if (record == mResources.end())
                        continue;
                    oxSharedInfos& infos = record->second.infos;
                    const bool firstSighting = (infos.flags & oxSharedInfos::SEEN) != 0;
                    infos.flags &= ~uint32_t(oxSharedInfos::SEEN);
                    if (isResident(infos)) {
                        kept.push_back(&infos);
                    } else {
                        candidates.push_back(oxRequestInfo{&infos, record->first});
                        if (firstSighting)
                            projected += getMemory(infos.handler.get());
                    }
                }
            }
        }
        mVisibleKeys.clear();
        mGroups.clear();
        if (projected > mMaxMemory) {
            for (auto& [id, record] : mResources) {
                if (!addDeleteRequest(oxRequestInfo{&record.infos, id}, requests))
                    continue;
                projected -= getMemory(record.infos.handler.get());
                if (projected <= mMaxMemory)
                    break;
            }
        }
        for (const oxRequestInfo& candidate : candidates)
            if (!isResident(*candidate.infos) &&
                getMemory(candidate.infos->handler.get()) + mCurrentMemory <= mMaxMemory)
                buildLoadRequest(candidate, requests);
        for (const oxRequestInfo& candidate : candidates)
            candidate.infos->flags |= oxSharedInfos::SEEN;
        for (oxSharedInfos* infos : kept)
            infos->flags |= oxSharedInfos::SEEN;
    }

    void schedulingthread_pickRequests(RequestList& ready, FinalizeQueue& first, FinalizeQueue& second) override
    {
        for (FinalizeQueue* queue : {&first, &second}) {
            for (auto it = queue->requests().begin(); it != queue->requests().end(); ++it) {
                if ((*it)->getEmitter() != this)
                    continue;
                ready.push_back(*it);
                queue->removeRequest(it);
                return;
            }
        }
    }

    bool checkMemory() override
    {
        bool sizeMismatch = false, residencyMismatch = false, notDeletable = false;
        int64_t sum = 0;
        int64_t current = 0;
        int64_t budget = 0;
        {
            oxMutexLocker locker(mClientLock);
            for (const auto& [id, record] : mResources) {
                const oxDynamicLoadingResource* resource = record.resource;
                const bool resident = isResident(resource);
                if (resident)
                    sum += getMemory(resource);
                if (getMemory(record.infos.handler.get()) != getMemory(resource))
                    sizeMismatch = true;
                if (isResident(record.infos) != resident)
                    residencyMismatch = true;
                if (!(record.infos.flags & oxSharedInfos::SEEN))
                    notDeletable = true;
            }
            current = mCurrentMemory;
            budget = mMaxMemory;
        }
        if (sizeMismatch)
            std::cout << "One handler has its size mismatch with its resource" << std::endl;
        if (residencyMismatch)
            std::cout << "One handler resident state mismatch with its resource" << std::endl;
        if (notDeletable)
            std::cout << "One handler is not deletable" << std::endl;
        if (sum != current)
            std::cout << "Memory calculation is innacurate" << std::endl;
        std::cout << "Memory :" << sum / 1048576 << " / " << (budget >> 20) << std::endl;
        return !sizeMismatch && !residencyMismatch && !notDeletable && sum == current;
    }

    // A load that finished without data: taken back at the next frame.
    void mainthread_onLoadWithoutUpload(uint64_t resourceId)
    {
        std::lock_guard<std::mutex> lock(mFailedMutex);
        mFailedLoads.push_back(resourceId);
    }
    // The registries change on this thread only, as for the finalisation's
    // own look-up of the resource.
    void mainthread_onTextureResidencyChanged(uint64_t resourceId)
    {
        auto found = mResources.find(resourceId);
        if (found == mResources.end())
            return;
        for (uint64_t key : found->second.users) {
            auto geometry = mGeometries.find(key);
            if (geometry != mGeometries.end() && geometry->second.geometry)
                geometry->second.geometry->updateObjectDescription();
        }
    }

    // Does nothing: failures are not reported.
    void errorCallBack(oxRequestInterface*, oxDynamicLoadingResourceHandler::ReturnCode) {}
    bool onObject(const oxSpatial* spatial) const { return oxStaticCast<oxGeometry>(spatial) != nullptr; }

protected:
    void addMemory(oxSharedInfos& infos)
    {
        if (isResident(infos))
            mCurrentMemory += getMemory(infos.handler.get());
    }

    // The resource leaves the client: its residency is dropped from the
    // count and its copy freed at once.
    void clearResource(oxSharedInfos& infos, oxDynamicLoadingResource* resource)
    {
        if (isResident(infos)) {
            mCurrentMemory -= getMemory(infos.handler.get());
            infos.flags &= ~ResidentFlag();
        }
        if (!isResident(resource))
            return;
        std::unique_ptr<oxRequestInterfaceForDynamicResource> request(Policy::DeleteNow(resource, this));
        if (request) {
            request->finalizeDynamicResourceRequest(resource, false, false);
            request->onFinished(false);
        }
    }

    void buildLoadRequest(const oxRequestInfo& info, RequestList& requests)
    {
        oxRequestInterfaceForDynamicResource* request = Policy::Load(info.key, this, *info.infos->handler);
        if (!request)
            return;
        request->editSchedulingPolicy().setPolicies(oxRequestInterface::EP_FINALIZE_ON_PICK,
                                                    oxRequestInterface::TP_WORKER_THREAD);
        requests.push_back(request);
        mCurrentMemory += getMemory(info.infos->handler.get());
        info.infos->flags |= ResidentFlag();
        if constexpr (RecheckBookedLoads())
            mBookedLoads[info.key] = mWalks;
    }

    // A resource that no request of this kind can free (a texture, whose
    // image only the GPU requests handle) keeps its memory: booked as freed,
    // the count would fall under the budget while its data stayed.
    bool addDeleteRequest(const oxRequestInfo& info, RequestList& requests)
    {
        oxSharedInfos& infos = *info.infos;
        if (!(infos.flags & oxSharedInfos::SEEN) || !isResident(infos))
            return false;
        oxRequestInterfaceForDynamicResource* request = Policy::Delete(info.key, this, *infos.handler);
        if (!request)
            return false;
        request->editSchedulingPolicy().setPolicies(oxRequestInterface::EP_FINALIZE_FIRST,
                                                    oxRequestInterface::TP_WORKER_THREAD);
        requests.push_back(request);
        infos.flags &= ~ResidentFlag();
        mCurrentMemory -= getMemory(infos.handler.get());
        return true;
    }

private:
    struct RenderableEntry {
        oxPointer<oxRenderableSpatial> renderable;
        std::vector<uint64_t> references; // resource id << 6 | resource type bits
    };
    struct Group {
        std::size_t count = 0;
        uint32_t mask = 0;
    };
    // Unlocks a mutex that tryLock took.
    struct Unlocker {
        oxMutex& mutex;
        ~Unlocker() { mutex.unlock(); }
    };

    bool gather(int64_t start)
    {
        std::size_t total = 0;
        for (oxVisibleSetProducer* producer : mProducers)
            total += producer->getVisibleSet().size();
        mVisibleKeys.clear();
        mVisibleKeys.reserve(total);
        mGroups.clear();
        mGroups.reserve(mProducers.size());
        int budget = kNewRegistrationsPerFrame;
        for (oxVisibleSetProducer* producer : mProducers) {
            std::vector<oxRenderableSpatial*>& set = producer->editVisibleSet();
            if (set.empty())
                continue;
            mGroups.push_back(Group{set.size(), producer->getResourceValidationMask()});
            for (oxRenderableSpatial* renderable : set) {
                if (budget <= 0 && mClock() - start >= kGatheringTimeMs)
                    return false;
                if (!renderable) {
                    mVisibleKeys.push_back(~uint64_t(0));
                    continue;
                }
                mVisibleKeys.push_back(renderable->GetID());
                if (!renderable->areResourcesUpToDate()) {
                    renderable->setResourcesUpToDate(true);
                    registerRenderable(renderable);
                    --budget;
                }
            }
        }
        return true;
    }

    void registerRenderable(oxRenderableSpatial* renderable)
    {
        const uint64_t id = renderable->GetID();
        RenderableEntry& entry = mRenderables[id];
        if (!entry.renderable)
            entry.renderable = renderable;
        mGeometries[id].geometry = oxStaticCast<oxBaseGeometry>(renderable);
        std::vector<oxDynamicLoadingResource*> resources;
        renderable->getResources(resources);
        std::vector<uint64_t> previous = std::move(entry.references);
        std::vector<uint64_t> now;
        for (oxDynamicLoadingResource* resource : resources) {
            if (!resource || resource->getResourceState() == oxDynamicLoadingResource::DRS_UNCONTROLLED)
                continue;
            // A texture made before the GPU renderer existed has no GPU slot
            // yet: without one it is never resident, and its resource
            // identifier is about to change.
            if (auto* texture = dynamic_cast<oxTexture*>(resource))
                texture->updatePhysicalID();
            const uint64_t resourceId = resource->getResourceID();
            auto record = mResources.find(resourceId);
            if (record == mResources.end()) {
                // A resource without a handler cannot be requested: it stays out.
                std::unique_ptr<oxDynamicLoadingResourceHandler> handler(resource->createHandler());
                if (!handler)
                    continue;
                record = mResources.emplace(resourceId, ResourceRecord()).first;
                oxSharedInfos& infos = record->second.infos;
                infos.handler = std::move(handler);
                infos.flags = oxSharedInfos::SEEN |
                              ((resource->getResourceType() & 0x3F) << oxSharedInfos::TYPE_SHIFT) |
                              (isResident(resource) ? ResidentFlag() : 0u);
                // Main-memory residence is only noted beside another kind of
                // memory; where it is the kind counted, the policy decides.
                if (ResidentFlag() != oxSharedInfos::CPU_RESIDENT && resource->isCPUResident())
                    infos.flags |= oxSharedInfos::CPU_RESIDENT;
                addMemory(infos);
            }
            record->second.users.insert(id);
            record->second.resource = resource;
            const uint64_t reference = (resourceId << 6) | (resource->getResourceType() & 0x3F);
            now.push_back(reference);
            auto old = std::find(previous.begin(), previous.end(), reference);
            if (old != previous.end())
                previous.erase(old);
        }
        unregisterReferences(id, previous);
        entry.references = std::move(now);
        // Registered again after a change of its states: its shader variant
        // follows them and the textures already resident.
        renderable->updateObjectDescription();
    }

    void unregisterReferences(uint64_t renderableId, const std::vector<uint64_t>& references)
    {
        for (uint64_t reference : references) {
            auto record = mResources.find(reference >> 6);
            if (record == mResources.end())
                continue;
            if (!removeDynamicResourceFromID(record->first, renderableId))
                continue;
            clearResource(record->second.infos, record->second.resource);
            mResources.erase(record);
        }
    }

    // Renderables that only this client still holds have left the scene.
    void purgeLeftRenderables()
    {
        for (auto it = mRenderables.begin(); it != mRenderables.end();) {
            if (!it->second.renderable || it->second.renderable->GetReferences() != 1) {
                ++it;
                continue;
            }
            unregisterReferences(it->first, it->second.references);
            mGeometries.erase(it->first);
            // Should it come back, it is registered again.
            it->second.renderable->setResourcesUpToDate(false);
            it = mRenderables.erase(it);
        }
    }

    void applyLoadsWithoutUpload()
    {
        std::vector<uint64_t> failed;
        {
            std::lock_guard<std::mutex> lock(mFailedMutex);
            failed.swap(mFailedLoads);
        }
        for (uint64_t id : failed) {
            auto record = mResources.find(id);
            if (record == mResources.end() || !isResident(record->second.infos) || isResident(record->second.resource))
                continue;
            record->second.infos.flags &= ~ResidentFlag();
            mCurrentMemory -= getMemory(record->second.infos.handler.get());
            // Gather again so that the resource is asked for once more.
            mAccumulatedFlags |= 0x1000;
        }
    }

    // A load is booked when it is requested. One the controller dropped or
    // that failed would stay booked for good, and its resource would never be
    // asked for again: the next walk compares the booked state with the
    // resource's own, and the build that follows asks again.
    void recheckBookedLoads()
    {
        for (auto it = mBookedLoads.begin(); it != mBookedLoads.end();) {
            auto record = mResources.find(it->first);
            if (record == mResources.end() || !isResident(record->second.infos) ||
                isResident(record->second.resource)) {
                it = mBookedLoads.erase(it);
                continue;
            }
            if (it->second >= mWalks) {
                ++it;
                continue;
            }
            record->second.infos.flags &= ~ResidentFlag();
            mCurrentMemory -= getMemory(record->second.infos.handler.get());
            it = mBookedLoads.erase(it);
        }
    }

    std::map<uint64_t, RenderableEntry> mRenderables;
    std::map<uint64_t, uint64_t> mBookedLoads;
    uint64_t mWalks = 0;
    std::vector<uint64_t> mVisibleKeys;
    std::vector<Group> mGroups;
    std::atomic<uint32_t> mAccumulatedFlags{0};
    bool mGatherPending = false;
    bool mWalkAfterChange = false;
    int64_t mMaxMemory;
    int64_t mCurrentMemory = 0;
    Clock mClock;
    std::mutex mFailedMutex;
    std::vector<uint64_t> mFailedLoads;
};

} // namespace ox
