#pragma once

#include "rendering/oxRenderingApi.h"

#include <cstdint>

namespace ox {

class oxResourceRequestClientInterface;

// What a GPU load request tells the client that emitted it when it finishes
// without uploading anything (the data could not be read, the resource or
// the renderer is gone): the client counted the resource as resident when it
// built the request and must take that back, or the resource would never be
// asked for again. Main thread.
class OX_RENDERING_API oxGPULoadListener {
public:
    virtual ~oxGPULoadListener() = default;
    virtual void mainthread_onLoadWithoutUpload(uint64_t resourceId) = 0;
    // A texture went up or was dropped from the GPU: the shader descriptions
    // of the geometries drawing with it count only resident textures and are
    // out of date.
    virtual void mainthread_onTextureResidencyChanged(uint64_t) {}

    // Tell the emitter when it listens.
    static void Notify(oxResourceRequestClientInterface* emitter, uint64_t resourceId);
    static void NotifyTextureResidencyChanged(oxResourceRequestClientInterface* emitter, uint64_t resourceId);
};

} // namespace ox
