#pragma once

#include "scenegraph/requests/oxCoreResourceRequestInterface.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"
#include "scenegraph/resources/oxDynamicLoadingResourceHandler.h"
#include "scenegraph/resources/oxRequestInterfaceForDynamicResource.h"
#include "scenegraph/resources/oxResourceFileReader.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ox::detail {

// Where a resource's block lies for a CPU request to read it back: its size
// and its place in which stream file. The handler classes of vertex and
// index buffers derive from it and name their handler type.
template <class Resource>
class oxStreamSourceHandler : public oxDynamicLoadingResourceHandler {
public:
    void setBufferHandler(const Resource& resource)
    {
        this->setCPUSize(resource.getCPUSize());
        this->setGPUSize(resource.getGPUSize());
        mStreamOffset = resource.getStreamOffset();
        mResourceFilePath = resource.getResourceFilePath();
    }

    uint64_t getStreamOffset() const { return mStreamOffset; }
    const std::string& getResourceFilePath() const { return mResourceFilePath; }

private:
    uint64_t mStreamOffset = 0;
    std::string mResourceFilePath;
};

// The four CPU request builders a resource class registers for its handler
// id: by resource id with the handler the id's request needs, and for a live
// resource (null for a resource of another class).
template <class Resource, class LoadRequest, class DeleteRequest, class Handler>
struct oxCPURequestBuilders {
    static oxRequestInterfaceForDynamicResource* loadById(uint64_t resourceId, oxResourceRequestClientInterface* client,
                                                          const oxDynamicLoadingResourceHandler* handler)
    {
        return new LoadRequest(resourceId, client, dynamic_cast<const Handler*>(handler));
    }
    static oxRequestInterfaceForDynamicResource*
    deleteById(uint64_t resourceId, oxResourceRequestClientInterface* client, const oxDynamicLoadingResourceHandler*)
    {
        return new DeleteRequest(resourceId, client);
    }
    static oxRequestInterfaceForDynamicResource* loadFor(oxDynamicLoadingResource* resource,
                                                         oxResourceRequestClientInterface* client)
    {
        auto* typed = dynamic_cast<Resource*>(resource);
        return typed ? new LoadRequest(typed, client) : nullptr;
    }
    static oxRequestInterfaceForDynamicResource* deleteFor(oxDynamicLoadingResource* resource,
                                                           oxResourceRequestClientInterface* client)
    {
        auto* typed = dynamic_cast<Resource*>(resource);
        return typed ? new DeleteRequest(typed, client) : nullptr;
    }
    // False, changing nothing, when the builders were registered already.
    static bool registerFor(uint32_t handlerId)
    {
        return oxDynamicLoadingResource::RegisterCPURequestBuilder(handlerId, &loadById, &deleteById, &loadFor,
                                                                   &deleteFor);
    }
};

// The CPU load and delete requests of vertex buffers, index buffers and images
// differ only in their resource and handler classes and in the spare bytes an
// image keeps after its pixels. Buffer offers rawData (the data pointer, null
// when out of core), replaceRawData (frees the old array unless it is the new
// one) and getCPUSize; Handler offers setBufferHandler(const Buffer&),
// getResourceFilePath and getStreamOffset.

// The CPU requests of one buffer class: a load meets a queued load of its
// class as a duplicate and a queued delete as its cancellation, and the
// other way round.
template <class Buffer>
class oxBufferCPURequest : public oxRequestInterfaceForDynamicResource {
public:
    RequestCompareType compare(oxRequestInterface* queued) override
    {
        const auto* other = dynamic_cast<const oxBufferCPURequest*>(queued);
        if (!other)
            return RCT_UNRELATED;
        return other->isLoad() == isLoad() ? RCT_ALREADY_QUEUED : RCT_CANCEL_BOTH;
    }
    virtual bool isLoad() const = 0;

    // Main thread: applies the result to the live resource of the request's
    // id, which the emitting client knows; the geometries that use it are
    // marked so that they notice. Without a live resource the result is
    // dropped with the request.
    bool finalizeRequest(oxEngineInterface*) override
    {
        return oxCoreResourceRequestInterface::finalizeThroughEmitter(*this, isLoad());
    }

protected:
    explicit oxBufferCPURequest(oxResourceRequestClientInterface* client)
        : oxRequestInterfaceForDynamicResource(client, SchedulingPolicy())
    {}
};

template <class Buffer, class Handler, uint64_t SpareBytes = 0>
class oxBufferCPULoadRequest : public oxBufferCPURequest<Buffer> {
    using Base = oxBufferCPURequest<Buffer>;

public:
    // Takes over (without owning) the data the buffer holds already, so that
    // executing the request does not read anything.
    oxBufferCPULoadRequest(Buffer* buffer, oxResourceRequestClientInterface* client) : Base(client)
    {
        this->setID(buffer->getResourceID());
        mHandler.setBufferHandler(*buffer);
        mBorrowed = buffer->rawData();
    }
    oxBufferCPULoadRequest(uint64_t resourceId, oxResourceRequestClientInterface* client, const Handler* handler)
        : Base(client)
    {
        this->setID(resourceId);
        if (handler)
            mHandler.setBufferHandler(*handler);
    }

    void execute(oxRC_WorkingThreadContext*) override
    {
        if (mBorrowed || mOwned) {
            mStatus = oxRequestInterfaceForDynamicResource::LS_DONE;
            return;
        }
        mStatus = oxReadResourceBlock(mHandler.getResourceFilePath(), mHandler.getStreamOffset(), mHandler.getCPUSize(),
                                      SpareBytes, mOwned);
    }

    bool isLoad() const override { return true; }
    uint64_t getThreadCPUMemoryAllocation() const override { return mHandler.getCPUSize(); }
    // A cancelled load still finishes its read; the scheduler drops the result.
    void cancelRequest() override {}

    bool finalizeDynamicResourceRequest(oxDynamicLoadingResource* resource, bool, bool) override
    {
        Buffer* buffer = dynamic_cast<Buffer*>(resource);
        if (!buffer)
            return true;
        apply(*buffer);
        return true;
    }

    // Hands the data over to the buffer. Data of another size than the buffer
    // now declares (it was resized meanwhile) is dropped rather than
    // installed: the buffer would read or write past its array.
    void apply(Buffer& buffer)
    {
        if (mBorrowed) {
            // The buffer's own array: nothing to hand over. Should the buffer
            // have replaced it meanwhile, the old pointer is gone and must not
            // come back.
            mBorrowed = nullptr;
            return;
        }
        if (!mOwned || uint64_t(buffer.getCPUSize()) != mHandler.getCPUSize())
            return;
        buffer.replaceRawData(mOwned.release());
    }

    const Handler& getHandler() const { return mHandler; }
    int32_t getStatus() const { return mStatus; }
    const char* getData() const { return mBorrowed ? mBorrowed : mOwned.get(); }

private:
    Handler mHandler;
    char* mBorrowed = nullptr;      // the buffer's own data, not ours to free
    std::unique_ptr<char[]> mOwned; // what execute read
    int32_t mStatus = oxRequestInterfaceForDynamicResource::LS_NOT_EXECUTED;
};

template <class Buffer>
class oxBufferCPUDeleteRequest : public oxBufferCPURequest<Buffer> {
    using Base = oxBufferCPURequest<Buffer>;

public:
    // Deletes sort before loads of the same level.
    static constexpr int32_t kDeletePriorityLevel = 10;

    oxBufferCPUDeleteRequest(Buffer* buffer, oxResourceRequestClientInterface* client) : Base(client)
    {
        this->setID(buffer->getResourceID());
        this->setRequestPriority(oxRequestInterface::RequestPriority(0.0f, kDeletePriorityLevel));
    }
    oxBufferCPUDeleteRequest(uint64_t resourceId, oxResourceRequestClientInterface* client) : Base(client)
    {
        this->setID(resourceId);
        this->setRequestPriority(oxRequestInterface::RequestPriority(0.0f, kDeletePriorityLevel));
    }

    void execute(oxRC_WorkingThreadContext*) override {}
    bool isLoad() const override { return false; }

    void cancelRequest() override {}

    // Frees the data only when it can come back from a file, unless forced.
    bool finalizeDynamicResourceRequest(oxDynamicLoadingResource* resource, bool, bool force) override
    {
        Buffer* buffer = dynamic_cast<Buffer*>(resource);
        if (buffer && (force || !buffer->getResourceFilePath().empty()))
            buffer->replaceRawData(nullptr);
        return true;
    }
};

} // namespace ox::detail
