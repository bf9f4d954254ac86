#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/streaming/GLResourceUploader.h"

#include "scenegraph/core/oxPointer.h"

#include <cstdint>

namespace ox {

class oxGeometry;

// Uploads a geometry's vertex buffer, then its index buffer, in
// byte-bounded fragments; the geometry is drawable once both are up.
class OX_RENDERING_API GeometryUploader {
public:
    GeometryUploader() = default;
    GeometryUploader(const GeometryUploader&) = delete;
    GeometryUploader& operator=(const GeometryUploader&) = delete;

    void attachToGeometry(oxGeometry* geometry);
    void detach();
    // Bytes uploaded by this call, at most maxBytes unless a single
    // fragment ends past it; stops at a failed fragment.
    uint64_t uploadFragment(uint64_t maxBytes);
    oxGeometry* getGeometry() const { return mGeometry.get(); }
    // Null until both buffers are up.
    oxGeometry* getDrawableGeometry() const { return mStage == 3 ? mGeometry.get() : nullptr; }

private:
    oxPointer<oxGeometry> mGeometry;
    GLResourceUploader mUploader;
    int mStage = 0;
};

} // namespace ox
