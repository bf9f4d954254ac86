/*
 * Sorts the geometries of a frame into two fixed batches, slot 0 for plain and slot 1 for skinned
 * objects, and sets how many slots count. The batch objects outlive the call and are refilled by
 * the next one.
 */
#include "rendering/batching/oxEarlyZBufferSetBuilder.h"

#include "rendering/batching/oxBatchRenderContext.h"
#include "rendering/shading/oxShaderMgr.h"

#include "scenegraph/geometry/oxGeometry.h"

namespace ox {

bool oxEarlyZBufferSetBuilder::buildCustomRenderingSet(const std::vector<oxRenderableSpatial*>& objects, oxCamera*,
                                                       oxShaderMgr* shaders, uint32_t)
{
    mBatches.mUsed = 2;
    // Allocation happens on the first build; later builds find both objects and clear them.
    while (mBatches.mBatches.size() < 2)
        mBatches.mBatches.push_back(new oxBatchRenderContext());
    oxBatchRenderContext& plain = *mBatches.mBatches[0];
    oxBatchRenderContext& skinned = *mBatches.mBatches[1];
    plain.clear();
    skinned.clear();
    plain.mShader = shaders ? shaders->get("EarlyZPass") : nullptr;
    skinned.mShader = shaders ? shaders->get("EarlyZPassSkinning") : nullptr;
    for (oxRenderableSpatial* object : objects) {
        if (!object || !oxStaticCast<oxGeometry>(object) || (object->getDescription() & oxGeometry::DB_OPACITY_MAP))
            continue;
        if (object->getDescription() & oxGeometry::DB_SKINNING)
            skinned.mObjects.push_back(object);
        else
            plain.mObjects.push_back(object);
    }
    // The used entries are a prefix of the list, so slot 1 can be dropped alone but slot 0 cannot.
    if (skinned.mObjects.empty()) {
        mBatches.mUsed = 1;
        if (plain.mObjects.empty()) {
            mBatches.mUsed = 0;
            return false;
        }
    }
    return true;
}

} // namespace ox
