/*
 * Implements loading and deleting of cube maps as GPU resources. A load gathers a table of level
 * pointers per face, preferring what the worker read and falling back to pixels still in memory,
 * then creates the GL texture in one call and hands its name to the texture's bindable. Each way
 * of ending without a new resident texture is reported to the emitter, except when the texture was
 * resident already. Both requests finish by letting the per-face CPU requests settle the images'
 * memory.
 */
#include "rendering/streaming/detail/oxBufferGPURequests.h"
#include "rendering/streaming/oxCubeTextureGPUDeleteRequest.h"
#include "rendering/streaming/oxCubeTextureGPULoadRequest.h"

#include "scenegraph/images/oxMipMapImage.h"
#include "scenegraph/textures/oxCubeTexture.h"
#include "scenegraph/textures/oxPhysicalTextureId.h"

#include <algorithm>
#include <vector>

namespace ox {

oxCubeTextureGPULoadRequest::oxCubeTextureGPULoadRequest(oxCubeTexture* texture,
                                                         oxResourceRequestClientInterface* client)
    : oxRequestInterfaceForDynamicResource(client, SchedulingPolicy(EP_FINALIZE_FIRST, TP_WORKER_THREAD))
{
    setRequestPriority(RequestPriority(0.0f, 0));
    // Without a texture the request keeps its default id and empty faces.
    if (!texture)
        return;
    setID(texture->getResourceID());
    mHandler.setCubeTextureHandler(*texture);
    // A face whose image is not an oxMipMapImage keeps an empty request, and its pixels are looked
    // for in the image itself at finalisation.
    for (int face = 0; face < 6; ++face)
        if (auto* image = dynamic_cast<oxMipMapImage*>(texture->getCubeImage(face).get()))
            mFaces[std::size_t(face)].setHandler(*image);
}

oxCubeTextureGPULoadRequest::oxCubeTextureGPULoadRequest(uint64_t resourceId, oxResourceRequestClientInterface* client,
                                                         const oxDynamicLoadingResourceHandler* handler)
    : oxRequestInterfaceForDynamicResource(client, SchedulingPolicy(EP_FINALIZE_FIRST, TP_WORKER_THREAD))
{
    setRequestPriority(RequestPriority(0.0f, 0));
    setID(resourceId);
    if (const auto* cube = dynamic_cast<const oxCubeTextureHandler*>(handler)) {
        mHandler = *cube;
        for (std::size_t face = 0; face < 6; ++face)
            mFaces[face].setHandler(mHandler.faces[face]);
    }
}

void oxCubeTextureGPULoadRequest::execute(oxRC_WorkingThreadContext* context)
{
    for (oxMipMapImageCPULoadRequest& face : mFaces)
        face.execute(context);
}

// Judges by the type of the queued request alone; ids are not compared here.
oxRequestInterface::RequestCompareType oxCubeTextureGPULoadRequest::compare(oxRequestInterface* queued)
{
    return detail::compareLoadAndDelete<oxCubeTextureGPULoadRequest, oxCubeTextureGPUDeleteRequest>(queued);
}

bool oxCubeTextureGPULoadRequest::finalizeRequest(oxEngineInterface*)
{
    return finalizeDynamicResourceRequest(detail::liveResource(*this), false, false);
}

bool oxCubeTextureGPULoadRequest::finalizeDynamicResourceRequest(oxDynamicLoadingResource* resource, bool keepCPUData,
                                                                 bool forceCPUFree)
{
    auto* texture = dynamic_cast<oxCubeTexture*>(resource);
    oxGLRenderer* renderer = detail::currentGLRenderer();
    // A texture that is already resident needs no report, since the client's count of it is right.
    // A missing texture or renderer does.
    if (!texture || texture->isGPUResident() || !renderer) {
        if (!texture || !texture->isGPUResident())
            oxGPULoadListener::Notify(getEmitter(), getID());
        return true;
    }
    // Only levels that every face holds go up: a face with fewer levels
    // must not send a null pointer for the others' last level. A face whose
    // pixels never left memory was read by no request: its own go up.
    auto faceLevels = [&](int face) {
        // An unread face counts as one level, its base image, which limits the whole cube: five
        // faces with 9 levels read and one with none give a single level.
        const int read = mFaces[std::size_t(face)].getNbMipMaps();
        if (read > 0)
            return read;
        return texture->getCubeImage(face) ? 1 : 0;
    };
    // Level 0 is the face image itself and the chain holds only the smaller ones, so level 3 is
    // chain entry 2. Null means that the level is neither in the request nor in memory.
    auto levelData = [&](int face, int level) -> const unsigned char* {
        const oxMipMapImageCPULoadRequest& request = mFaces[std::size_t(face)];
        if (level < request.getNbMipMaps() && request.getData(level))
            return reinterpret_cast<const unsigned char*>(request.getData(level));
        const oxImage* image = texture->getCubeImage(face).get();
        if (image && level > 0) {
            const auto* chain = dynamic_cast<const oxMipMapImage*>(image);
            image = chain && level - 1 < chain->getMaxLevel() ? chain->getMipMapImage(level - 1).get() : nullptr;
        }
        return image && image->isCPUResident() ? reinterpret_cast<const unsigned char*>(image->rawData()) : nullptr;
    };
    int levels = faceLevels(0);
    for (int face = 1; face < 6; ++face)
        levels = std::min(levels, faceLevels(face));
    // Face 0 alone supplies the sizes, so the six faces are expected to share them.
    const oxImage* first = texture->getCubeImage(0).get();
    bool complete = levels > 0 && first;
    std::vector<std::vector<const unsigned char*>> data(6);
    const unsigned char* const* faces[6] = {};
    // Stops at the first face with a missing level. The upload below is then skipped, so the
    // entries of faces left null are not used.
    for (int face = 0; face < 6 && complete; ++face) {
        for (int level = 0; level < levels; ++level) {
            data[std::size_t(face)].push_back(levelData(face, level));
            complete = complete && data[std::size_t(face)].back();
        }
        // Taken only after the last push_back, because a growing vector moves its storage and
        // would leave this pointer dangling.
        faces[face] = data[std::size_t(face)].data();
    }
    uint32_t name = 0;
    if (complete) {
        std::vector<int32_t> sizes;
        // Three numbers per level, halved each time and kept at 1 or more: a 256 by 128 face gives
        // 32, 16, 1 at level 3 and 1, 1, 1 at level 8.
        for (int level = 0; level < levels; ++level)
            sizes.insert(sizes.end(),
                         {std::max(first->GetBound(0) >> level, 1), std::max(first->GetBound(1) >> level, 1), 1});
        const oxTexture::WrapType wraps[3] = {oxTexture::WrapType(mHandler.wrapS), oxTexture::WrapType(mHandler.wrapT),
                                              oxTexture::WrapType(mHandler.wrapR)};
        // A format number past the enumeration becomes its last value instead of an invalid mode.
        const auto format = oxImage::FormatMode(std::min<uint32_t>(mHandler.format, oxImage::IT_QUANTITY - 1));
        // Takes the index of the last level, not the count, hence levels - 1. The name stays 0
        // unless the renderer sets it, which is how a failed creation is recognised below.
        renderer->onLoadCubeTexture(name, format, faces, levels - 1, sizes.data(), std::max(int(mHandler.dimension), 2),
                                    int(mHandler.extraLevels), mHandler.anisotropy, mHandler.borderColor, wraps,
                                    oxTexture::FilterType(mHandler.filter));
    }
    if (name) {
        oxPhysicalTextureId* physical = texture->GetPhysicalId().get();
        auto* identifier = new oxGLResourceIdentifier(name);
        texture->onLoad(&oxGLRenderer::ReleaseTextureFunction, identifier);
        // Comparing identifiers shows whether the bindable took this one. If it did not, the GL
        // texture and the identifier are still owned here and both have to be freed.
        if (!physical || texture->getIdentifier() != identifier) {
            // Nothing holds the cube map: it would leak.
            renderer->deleteTextures(1, &name);
            oxGLResourceIdentifier::Free(identifier);
            oxGPULoadListener::Notify(getEmitter(), getID());
        }
    } else {
        oxGPULoadListener::Notify(getEmitter(), getID());
    }
    // Runs after a failed upload too. It must stay behind onLoadCubeTexture, because the level
    // pointers lead into the memory of these face requests and images, which may be released here.
    for (int face = 0; face < 6; ++face)
        if (oxImage* image = texture->editCubeImage(face).get())
            mFaces[std::size_t(face)].finalizeDynamicResourceRequest(image, keepCPUData, forceCPUFree);
    // The cube map goes up whole, so one call finishes the request, unlike the buffer loads that
    // return false between chunks.
    return true;
}

oxCubeTextureGPUDeleteRequest::oxCubeTextureGPUDeleteRequest(uint64_t resourceId,
                                                             oxResourceRequestClientInterface* client)
    : oxRequestInterfaceForDynamicResource(client, SchedulingPolicy(EP_FINALIZE_FIRST, TP_WORKER_THREAD))
{
    setID(resourceId);
    // The same level as kPriorityLevel of the buffer delete requests; loads use 0.
    setRequestPriority(RequestPriority(0.0f, 10));
}

oxRequestInterface::RequestCompareType oxCubeTextureGPUDeleteRequest::compare(oxRequestInterface* queued)
{
    return detail::compareLoadAndDelete<oxCubeTextureGPUDeleteRequest, oxCubeTextureGPULoadRequest>(queued);
}

bool oxCubeTextureGPUDeleteRequest::finalizeRequest(oxEngineInterface*)
{
    return finalizeDynamicResourceRequest(detail::liveResource(*this), false, false);
}

bool oxCubeTextureGPUDeleteRequest::finalizeDynamicResourceRequest(oxDynamicLoadingResource* resource, bool keepCPUData,
                                                                   bool forceCPUFree)
{
    auto* texture = dynamic_cast<oxCubeTexture*>(resource);
    if (!texture)
        return true;
    // Without a renderer there is nothing to release on the GPU, but the faces below are still
    // handled.
    if (oxHardwareRendererInterface* renderer = oxRendererInterface::GetHardwareRenderer())
        renderer->releaseTexture(texture->GetPhysicalId().get());
    for (int face = 0; face < 6; ++face)
        if (oxImage* image = texture->editCubeImage(face).get())
            mFaces[std::size_t(face)].finalizeDynamicResourceRequest(image, keepCPUData, forceCPUFree);
    return true;
}

} // namespace ox
