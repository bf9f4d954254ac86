/*
 * Drives one GLResourceUploader through the two buffers of a geometry. mStage records what it was
 * last given: 0 nothing, 1 the vertex buffer, 2 the index buffer, 3 both finished. The loop moves
 * to the next stage only when the uploader is neither ready nor uploading.
 */
#include "rendering/streaming/GeometryUploader.h"

#include "scenegraph/geometry/oxGeometry.h"

namespace ox {

void GeometryUploader::attachToGeometry(oxGeometry* geometry)
{
    mGeometry = geometry;
    mStage = 0;
    mUploader.reset();
}

void GeometryUploader::detach()
{
    mGeometry = nullptr;
    mStage = 0;
    mUploader.reset();
}

uint64_t GeometryUploader::uploadFragment(uint64_t maxBytes)
{
    if (!mGeometry)
        return 0;
    uint64_t uploaded = 0;
    while (mStage != 3 && uploaded < maxBytes) {
        const GLResourceUploader::State state = mUploader.getState();
        if (state == GLResourceUploader::S_READY || state == GLResourceUploader::S_UPLOADING) {
            bool failed = false;
            // Only the rest of the budget is passed on: if the vertex buffer takes 60 of 100
            // bytes, the index buffer gets at most 40 in the same call.
            uploaded += mUploader.uploadFragment(maxBytes - uploaded, failed);
            if (failed)
                break;
            continue;
        }
        switch (mStage) {
        case 0:
            mUploader.reset(mGeometry->getVertexBuffer());
            mStage = 1;
            break;
        case 1:
            mUploader.reset(mGeometry->getIndexBuffer());
            mStage = 2;
            break;
        default:
            mUploader.reset();
            mStage = 3;
            break;
        }
    }
    return uploaded;
}

} // namespace ox
