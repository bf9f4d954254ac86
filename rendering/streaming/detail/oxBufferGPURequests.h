#pragma once

#include "rendering/device/oxGLRenderer.h"
#include "rendering/device/oxGLResourceIdentifier.h"
#include "rendering/streaming/oxGPULoadListener.h"

#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/requests/oxCoreResourceRequestInterface.h"
#include "scenegraph/resources/oxRequestInterfaceForDynamicResource.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>

namespace ox::detail {

// Buffers go to the GPU in chunks of at most this many bytes, one chunk per
// finalisation call.
constexpr uint64_t kMaxUploadSize = 1048576000;

inline oxGLRenderer* currentGLRenderer()
{
    return dynamic_cast<oxGLRenderer*>(oxRendererInterface::GetHardwareRenderer());
}

// The live resource of a request's id, through the emitting client, marking
// the geometries that use it so that they are gathered again.
inline oxDynamicLoadingResource* liveResource(const oxRequestInterface& request)
{
    auto* client = dynamic_cast<oxCoreResourceRequestInterface*>(request.getEmitter());
    return client ? client->getDynamicResourceFromID(request.getID(), true) : nullptr;
}

// A request of the same kind for the resource is already queued; one of the
// opposite kind cancels it and this one.
template <class Same, class Opposite>
oxRequestInterface::RequestCompareType compareLoadAndDelete(oxRequestInterface* queued)
{
    if (dynamic_cast<Same*>(queued))
        return oxRequestInterface::RCT_ALREADY_QUEUED;
    if (dynamic_cast<Opposite*>(queued))
        return oxRequestInterface::RCT_CANCEL_BOTH;
    return oxRequestInterface::RCT_UNRELATED;
}

template <class Buffer, class Load, class Delete>
struct oxBufferGPUTraits;

// The GPU delete request of one buffer class: releases the GL buffer and,
// unless the CPU copy is to stay, frees the data that can be read back.
template <class Buffer, bool Vertex>
class oxBufferGPUDeleteRequest : public oxRequestInterfaceForDynamicResource {
public:
    static constexpr int32_t kPriorityLevel = 10;

    oxBufferGPUDeleteRequest(uint64_t resourceId, oxResourceRequestClientInterface* client)
        : oxRequestInterfaceForDynamicResource(client, SchedulingPolicy(EP_FINALIZE_FIRST, TP_WORKER_THREAD))
    {
        setID(resourceId);
        setRequestPriority(RequestPriority(0.0f, kPriorityLevel));
    }

    void execute(oxRC_WorkingThreadContext*) override {}
    RequestCompareType compare(oxRequestInterface* queued) override;
    void cancelRequest() override {}
    bool finalizeRequest(oxEngineInterface*) override
    {
        return finalizeDynamicResourceRequest(liveResource(*this), false, false);
    }
    bool finalizeDynamicResourceRequest(oxDynamicLoadingResource* resource, bool keepCPUData,
                                        bool forceCPUFree) override
    {
        auto* buffer = dynamic_cast<Buffer*>(resource);
        if (!buffer)
            return true;
        if (oxGLRenderer* renderer = currentGLRenderer()) {
            if (Vertex)
                renderer->releaseVBuffer(buffer);
            else
                renderer->releaseIBuffer(buffer);
        }
        if (!keepCPUData && (forceCPUFree || !buffer->getResourceFilePath().empty()))
            buffer->replaceRawData(nullptr);
        return true;
    }
};

// The GPU load request of one buffer class: its CPU part reads the bytes on
// a worker, the finalisation uploads them on the main thread.
template <class Buffer, class CPULoad, class Handler, bool Vertex>
class oxBufferGPULoadRequest : public CPULoad {
public:
    using DeleteRequest = oxBufferGPUDeleteRequest<Buffer, Vertex>;

    oxBufferGPULoadRequest(Buffer* buffer, oxResourceRequestClientInterface* client) : CPULoad(buffer, client)
    {
        this->setRequestPriority(oxRequestInterface::RequestPriority(0.0f, 0));
        this->editSchedulingPolicy().setPolicies(oxRequestInterface::EP_FINALIZE_FIRST,
                                                 oxRequestInterface::TP_WORKER_THREAD);
    }
    oxBufferGPULoadRequest(uint64_t resourceId, oxResourceRequestClientInterface* client, const Handler* handler)
        : CPULoad(resourceId, client, handler)
    {
        this->setRequestPriority(oxRequestInterface::RequestPriority(0.0f, 0));
        this->editSchedulingPolicy().setPolicies(oxRequestInterface::EP_FINALIZE_FIRST,
                                                 oxRequestInterface::TP_WORKER_THREAD);
    }
    ~oxBufferGPULoadRequest() override
    {
        if (mName)
            glDeleteBuffers(1, &mName);
    }

    oxRequestInterface::RequestCompareType compare(oxRequestInterface* queued) override
    {
        return compareLoadAndDelete<oxBufferGPULoadRequest, DeleteRequest>(queued);
    }
    bool finalizeRequest(oxEngineInterface*) override
    {
        return finalizeDynamicResourceRequest(liveResource(*this), false, false);
    }
    bool finalizeDynamicResourceRequest(oxDynamicLoadingResource* resource, bool keepCPUData, bool) override
    {
        auto* buffer = dynamic_cast<Buffer*>(resource);
        oxGLRenderer* renderer = currentGLRenderer();
        // A request built from an identifier reads nothing for a buffer whose
        // data never left memory: that data is what goes up then.
        const char* data = this->getData();
        uint64_t total = this->getHandler().getCPUSize();
        if (!data && buffer && buffer->isCPUResident()) {
            data = buffer->rawData();
            total = buffer->getCPUSize();
        }
        if (!buffer || !data || !renderer || buffer->isGPUResident()) {
            if (!buffer || !buffer->isGPUResident())
                oxGPULoadListener::Notify(this->getEmitter(), this->getID());
            return true;
        }
        const uint64_t remaining = total - std::min<uint64_t>(mOffset, total);
        if (remaining >= kMaxUploadSize) {
            upload(*renderer, data, total, mOffset, kMaxUploadSize);
            mOffset += uint32_t(kMaxUploadSize);
            return false;
        }
        upload(*renderer, data, total, mOffset, remaining);
        mOffset = 0;
        if (mName == 0) {
            oxGPULoadListener::Notify(this->getEmitter(), this->getID());
            return true;
        }
        buffer->onLoad(Vertex ? &oxGLRenderer::ReleaseVBufferFunction : &oxGLRenderer::ReleaseIBufferFunction,
                       new oxGLResourceIdentifier(mName));
        mName = 0;
        if (keepCPUData) {
            this->apply(*buffer);
        } else if (!buffer->getResourceFilePath().empty()) {
            // Only data that can be read back again is dropped: a buffer made
            // in memory would have nothing to upload after an eviction.
            buffer->replaceRawData(nullptr);
        }
        return true;
    }

    uint32_t getBufferName() const { return mName; }
    uint32_t getUploadedOffset() const { return mOffset; }

private:
    void upload(oxGLRenderer& renderer, const char* data, uint64_t total, uint64_t offset, uint64_t size)
    {
        if (Vertex)
            renderer.onLoadVBuffer(mName, data, std::size_t(total), std::size_t(offset), std::size_t(size));
        else
            renderer.onLoadIBuffer(mName, data, std::size_t(total), std::size_t(offset), std::size_t(size));
    }

    uint32_t mName = 0;
    uint32_t mOffset = 0;
};

template <class Buffer, bool Vertex>
oxRequestInterface::RequestCompareType oxBufferGPUDeleteRequest<Buffer, Vertex>::compare(oxRequestInterface* queued)
{
    if (dynamic_cast<oxBufferGPUDeleteRequest*>(queued))
        return RCT_ALREADY_QUEUED;
    // A queued load of the same kind: a load derives from the CPU load of
    // the buffer class and answers as the opposite request.
    if (queued && queued->compare(this) == RCT_CANCEL_BOTH)
        return RCT_CANCEL_BOTH;
    return RCT_UNRELATED;
}

} // namespace ox::detail
