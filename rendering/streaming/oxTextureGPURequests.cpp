/*
 * Moves textures onto the GPU and off it again. A load request lets an inner CPU request read the
 * image in execute, then builds the GL texture from those bytes when it is finalized; a delete
 * request does its work when finalized. Both pass the finalize call on to the inner request, if
 * there is one, after their own GL work. Results are reported through oxGPULoadListener with the
 * request's emitter and id.
 */
#include "rendering/streaming/detail/oxBufferGPURequests.h"
#include "rendering/streaming/oxTextureGPUDeleteRequest.h"
#include "rendering/streaming/oxTextureGPULoadRequest.h"

#include "scenegraph/images/oxImage.h"
#include "scenegraph/images/oxImageCPULoadRequest.h"
#include "scenegraph/images/oxImageHandler.h"
#include "scenegraph/images/oxMipMapImageCPULoadRequest.h"
#include "scenegraph/textures/oxPhysicalTextureId.h"
#include "scenegraph/textures/oxTexture.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace ox {

namespace {

// Load requests pass 0 in this place of their priority, so the two kinds differ by this level.
constexpr int32_t kDeletePriorityLevel = 10;

// Finds the pixels held by the inner request by testing its concrete type. A mipmap request gives
// level 0 only, or null when it has no levels; a null inner request or one of another type gives
// null as well. The caller does not own the result.
const unsigned char* plainData(const oxRequestInterfaceForDynamicResource* inner)
{
    if (auto* image = dynamic_cast<const oxImageCPULoadRequest*>(inner))
        return reinterpret_cast<const unsigned char*>(image->getData());
    if (auto* levels = dynamic_cast<const oxMipMapImageCPULoadRequest*>(inner))
        return levels->getNbMipMaps() > 0 ? reinterpret_cast<const unsigned char*>(levels->getData(0)) : nullptr;
    return nullptr;
}

// Hands the new GL texture to the texture; one that no physical id takes
// would leak, so it is deleted at once. True when the texture holds it.
bool bindTexture(oxGLRenderer& renderer, oxTexture& texture, uint32_t name)
{
    // Comparing this pointer after onLoad is how the code learns whether the texture took it. If
    // the texture reports another identifier, the GL name and the identifier still belong to this
    // function, and both are freed below.
    auto* identifier = new oxGLResourceIdentifier(name);
    texture.onLoad(&oxGLRenderer::ReleaseTextureFunction, identifier);
    if (texture.getIdentifier() == identifier)
        return true;
    renderer.deleteTextures(1, &name);
    oxGLResourceIdentifier::Free(identifier);
    return false;
}

} // namespace

oxTextureGPULoadRequest::oxTextureGPULoadRequest(oxTexture* texture, oxResourceRequestClientInterface* client)
    : oxRequestInterfaceForDynamicResource(client, SchedulingPolicy(EP_FINALIZE_FIRST, TP_WORKER_THREAD))
{
    setRequestPriority(RequestPriority(0.0f, 0));
    if (!texture)
        return;
    // A texture made before the GPU renderer existed takes its GPU slot now:
    // the upload could hand its GL texture to nothing.
    texture->updatePhysicalID();
    setID(texture->getResourceID());
    // The finalize step takes size, format, wrapping and filter from mHandler, not from the
    // texture, so it has to be filled here.
    mHandler.setTextureHandler(*texture);
    if (texture->GetImage())
        mInner.reset(oxDynamicLoadingResource::CreateCPULoadRequest(texture->GetImage(), client));
}

// Here only an id is known, so the GPU slot can't be prepared yet; finalizing does that once the
// texture is found.
oxTextureGPULoadRequest::oxTextureGPULoadRequest(uint64_t resourceId, oxResourceRequestClientInterface* client,
                                                 const oxDynamicLoadingResourceHandler* handler)
    : oxRequestInterfaceForDynamicResource(client, SchedulingPolicy(EP_FINALIZE_FIRST, TP_WORKER_THREAD))
{
    setRequestPriority(RequestPriority(0.0f, 0));
    setID(resourceId);
    // The cast gives null both for a null handler and for a handler of another type. Either way
    // the request keeps its id but has no inner request.
    const auto* textureHandler = dynamic_cast<const oxTextureHandler*>(handler);
    if (!textureHandler)
        return;
    mHandler = *textureHandler;
    // Id 0 stands in for the image's id: when finalized, the inner request is handed the image
    // itself.
    if (mHandler.getImageHandler())
        mInner.reset(oxDynamicLoadingResource::CreateCPULoadRequest(0, client, *mHandler.getImageHandler()));
}

oxTextureGPULoadRequest::~oxTextureGPULoadRequest() = default;

// Makes no GL call; it only lets the inner request read the image. Without one, the finalize step
// can still use pixels the image has in memory.
void oxTextureGPULoadRequest::execute(oxRC_WorkingThreadContext* context)
{
    if (mInner)
        mInner->execute(context);
}

// The first template argument is this class and the second its opposite; the delete request passes
// them the other way round.
oxRequestInterface::RequestCompareType oxTextureGPULoadRequest::compare(oxRequestInterface* queued)
{
    return detail::compareLoadAndDelete<oxTextureGPULoadRequest, oxTextureGPUDeleteRequest>(queued);
}

// The inner request does the reading, so its figure is the whole cost.
uint64_t oxTextureGPULoadRequest::getThreadCPUMemoryAllocation() const
{
    return mInner ? mInner->getThreadCPUMemoryAllocation() : 0;
}

bool oxTextureGPULoadRequest::finalizeRequest(oxEngineInterface*)
{
    return finalizeDynamicResourceRequest(detail::liveResource(*this), false, false);
}

// Returns true on every path, so true means the request is over, not that a texture was made. The
// outcome is told through the listener.
bool oxTextureGPULoadRequest::finalizeDynamicResourceRequest(oxDynamicLoadingResource* resource, bool keepCPUData,
                                                             bool forceCPUFree)
{
    auto* texture = dynamic_cast<oxTexture*>(resource);
    oxGLRenderer* renderer = detail::currentGLRenderer();
    // Comes before the upload because a request built from an id has not done this in its
    // constructor, and bindTexture needs a slot that can take the GL name.
    if (texture && renderer)
        texture->updatePhysicalID();
    // Nothing can be uploaded without a texture or a renderer, and that is notified. A texture
    // that is already resident needs no second upload and ends here without a notice.
    if (!texture || texture->isGPUResident() || !renderer) {
        if (!texture || !texture->isGPUResident())
            oxGPULoadListener::Notify(getEmitter(), getID());
        return true;
    }
    // Keeps the cast inside the enum: a stored format of IT_QUANTITY or more becomes IT_QUANTITY -
    // 1.
    const auto format = oxImage::FormatMode(std::min<uint32_t>(mHandler.format, oxImage::IT_QUANTITY - 1));
    const int32_t sizes[3] = {int32_t(mHandler.width), int32_t(mHandler.height), int32_t(mHandler.depth)};
    const oxTexture::WrapType wraps[3] = {oxTexture::WrapType(mHandler.wrapS), oxTexture::WrapType(mHandler.wrapT),
                                          oxTexture::WrapType(mHandler.wrapR)};
    const auto filter = oxTexture::FilterType(mHandler.filter);
    const int dimension = int(mHandler.dimension);
    const int mips = int(mHandler.mipNumber);
    const unsigned char* data = plainData(mInner.get());
    // An image that never left memory is read by no request built from an
    // identifier: its own pixels go up then.
    if (!data && texture->GetImage() && texture->GetImage()->isCPUResident())
        data = reinterpret_cast<const unsigned char*>(texture->GetImage()->rawData());
    // Stays 0 unless one of the upload calls below sets it, so 0 later means that no GL texture
    // was made.
    uint32_t name = 0;
    bool finished = false;
    if (dimension == 1 || dimension == 3) {
        if (data)
            renderer->onLoad1D3DTexture(name, format, data, sizes, dimension, mips, mHandler.anisotropy,
                                        mHandler.borderColor, wraps, filter);
    } else if (dimension == 2) {
        switch (mHandler.mipmapMode) {
        case oxTextureHandler::MM_NONE:
            if (data)
                renderer->onLoad2DTextureWithoutMipMaping(name, format, data, sizes, dimension, mips,
                                                          mHandler.anisotropy, mHandler.borderColor, wraps, filter);
            break;
        case oxTextureHandler::MM_PROVIDED:
            // Separate levels exist only in a mipmap request, so the fallback pixels in data are
            // not used for this mode.
            if (auto* levels = dynamic_cast<const oxMipMapImageCPULoadRequest*>(mInner.get());
                levels && levels->getNbMipMaps() > 0) {
                std::vector<const unsigned char*> pointers;
                std::vector<int32_t> levelSizes;
                for (int i = 0; i < levels->getNbMipMaps(); ++i) {
                    pointers.push_back(reinterpret_cast<const unsigned char*>(levels->getData(i)));
                    // Each level halves the one before and never drops below 1. A 256 x 64 image
                    // has 32 x 8 at level 3, and at level 7 it has 2 x 1, since 64 >> 7 is 0 and
                    // is raised to 1.
                    levelSizes.insert(levelSizes.end(), {std::max(sizes[0] >> i, 1), std::max(sizes[1] >> i, 1), 1});
                }
                // One missing level stops the whole upload and leaves name at 0. The count
                // argument is the index of the last level: nine levels pass 8.
                if (std::find(pointers.begin(), pointers.end(), nullptr) == pointers.end())
                    renderer->onLoad2DTextureWithManualMipMaping(
                        name, format, pointers.data(), int(pointers.size()) - 1, levelSizes.data(), dimension, mips,
                        mHandler.anisotropy, mHandler.borderColor, wraps, filter);
            }
            break;
        case oxTextureHandler::MM_GENERATED:
            if (data)
                renderer->onLoad2DTextureWithAutomaticMipMaping(name, format, data, sizes, dimension, mips,
                                                                mHandler.anisotropy, mHandler.borderColor, wraps,
                                                                filter);
            break;
        default: finished = true; break;
        }
    } else {
        std::cout << "texture dimension not supported" << std::endl;
    }
    if (!finished) {
        // The name is tested first so that bindTexture never sees 0. No GL texture, or one the
        // texture did not take, leads to the same notice; only a bound one is reported as a
        // residency change.
        if (!name || !bindTexture(*renderer, *texture, name))
            oxGPULoadListener::Notify(getEmitter(), getID());
        else
            oxGPULoadListener::NotifyTextureResidencyChanged(getEmitter(), getID());
    }
    // Must follow the upload: data and the level pointers may point into memory of the inner
    // request or the image, which this call may hand over or free.
    if (mInner && texture->GetImage())
        mInner->finalizeDynamicResourceRequest(texture->GetImage(), keepCPUData, forceCPUFree);
    return true;
}

// Takes only the id from the texture; unlike the load request it prepares no GPU slot, as nothing
// will be attached.
oxTextureGPUDeleteRequest::oxTextureGPUDeleteRequest(oxTexture* texture, oxResourceRequestClientInterface* client)
    : oxRequestInterfaceForDynamicResource(client, SchedulingPolicy(EP_FINALIZE_FIRST, TP_WORKER_THREAD))
{
    setRequestPriority(RequestPriority(0.0f, kDeletePriorityLevel));
    if (!texture)
        return;
    setID(texture->getResourceID());
    if (texture->GetImage())
        mInner.reset(oxDynamicLoadingResource::CreateCPUDeleteRequest(texture->GetImage(), client));
}

oxTextureGPUDeleteRequest::oxTextureGPUDeleteRequest(uint64_t resourceId, oxResourceRequestClientInterface* client,
                                                     const oxDynamicLoadingResourceHandler* handler)
    : oxRequestInterfaceForDynamicResource(client, SchedulingPolicy(EP_FINALIZE_FIRST, TP_WORKER_THREAD))
{
    setRequestPriority(RequestPriority(0.0f, kDeletePriorityLevel));
    setID(resourceId);
    const auto* textureHandler = dynamic_cast<const oxTextureHandler*>(handler);
    if (textureHandler && textureHandler->getImageHandler())
        mInner.reset(oxDynamicLoadingResource::CreateCPUDeleteRequest(0, client, *textureHandler->getImageHandler()));
}

oxTextureGPUDeleteRequest::~oxTextureGPUDeleteRequest() = default;

oxRequestInterface::RequestCompareType oxTextureGPUDeleteRequest::compare(oxRequestInterface* queued)
{
    return detail::compareLoadAndDelete<oxTextureGPUDeleteRequest, oxTextureGPULoadRequest>(queued);
}

bool oxTextureGPUDeleteRequest::finalizeRequest(oxEngineInterface*)
{
    return finalizeDynamicResourceRequest(detail::liveResource(*this), false, false);
}

// A texture that no longer exists leaves nothing to release, so the request simply ends.
bool oxTextureGPUDeleteRequest::finalizeDynamicResourceRequest(oxDynamicLoadingResource* resource, bool keepCPUData,
                                                               bool forceCPUFree)
{
    auto* texture = dynamic_cast<oxTexture*>(resource);
    if (!texture)
        return true;
    // Without a renderer the GL release and its notice are skipped, but the image's request below
    // still runs.
    if (oxGLRenderer* renderer = detail::currentGLRenderer()) {
        renderer->releaseTexture(texture->GetPhysicalId().get());
        oxGPULoadListener::NotifyTextureResidencyChanged(getEmitter(), getID());
    }
    if (mInner && texture->GetImage())
        mInner->finalizeDynamicResourceRequest(texture->GetImage(), keepCPUData, forceCPUFree);
    return true;
}

} // namespace ox
