/*
 * Splits the objects into an opaque and a transparent work list keyed by hash id, sorts both and
 * cuts each into batches of equal id. The work lists and batch objects are members reused from
 * build to build, so a steady scene needs few allocations. Batches hold plain object pointers and
 * are refilled by the next build.
 */
#include "rendering/batching/oxFillLightingGBufferSetBuilder.h"

#include "rendering/batching/oxBatchRenderContext.h"
#include "rendering/shading/oxShaderMgr.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/states/oxMaterialState.h"

#include <algorithm>

namespace ox {

oxFillLightingGBufferSetBuilder::~oxFillLightingGBufferSetBuilder()
{
    cleanBatch(mTransparent);
}

bool oxFillLightingGBufferSetBuilder::buildCustomRenderingSet(const std::vector<oxRenderableSpatial*>& objects,
                                                              oxCamera*, oxShaderMgr* shaders, uint32_t)
{
    // Registration is tried while the id is still unset, so a build without a shader manager
    // leaves it to a later one.
    if (mPassShaderId == kNoPassShader && !mNoPassShader && shaders)
        mPassShaderId = shaders->registerItemBasedPassShader(mPassShaderName);
    mOpaqueWork.clear();
    mTransparentWork.clear();
    mOpaqueWork.reserve(objects.size());
    mTransparentWork.reserve(objects.size());
    for (oxRenderableSpatial* object : objects) {
        if (!object || !(object->isRenderable(false) || mByPassRenderableState))
            continue;
        const std::pair<uint32_t, oxRenderableSpatial*> entry(object->getHashId(), object);
        const auto* geometry = oxStaticCast<oxGeometry>(object);
        if (!geometry) {
            mOpaqueWork.push_back(entry);
            continue;
        }
        switch (geometry->getMeshTransparency()) {
        case oxGeometry::TT_OPAQUE:
        case oxGeometry::TT_CUTOUT: mOpaqueWork.push_back(entry); break;
        // A blended map is entered in both lists, so the object is drawn with the opaque batches
        // and again with the transparent ones.
        case oxGeometry::TT_BLENDED_MAP:
            mOpaqueWork.push_back(entry);
            mTransparentWork.push_back(entry);
            break;
        case oxGeometry::TT_BLENDED_ALPHA:
            // An object without a material state, or with alpha 0, ends up in neither list.
            if (geometry->getMaterialState() && geometry->getMaterialState()->getAlpha() > 0.0f)
                mTransparentWork.push_back(entry);
            break;
        }
    }
    const auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
    // Sorting puts equal ids side by side, which fillBatches depends on. The order of objects
    // within one id is unspecified, as std::sort is not stable.
    std::sort(mOpaqueWork.begin(), mOpaqueWork.end(), byKey);
    std::sort(mTransparentWork.begin(), mTransparentWork.end(), byKey);
    fillBatches(mOpaqueWork, mBatches, shaders, mPassShaderId, !mNoPassShader);
    // Transparent objects always ask for their variant: without a registered
    // pass shader the manager answers null.
    fillBatches(mTransparentWork, mTransparent, shaders, mPassShaderId, true);
    return mBatches.mUsed > 0 || mTransparent.mUsed > 0;
}

void oxFillLightingGBufferSetBuilder::fillBatches(const WorkList& list, oxBatchContexts& batches,
                                                  oxShaderMgr* shaders, uint32_t passShader, bool withShader)
{
    batches.mUsed = 0;
    oxBatchRenderContext* current = nullptr;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A new batch starts where the id changes: ids 5, 5, 9 give two batches, of two objects
        // and one. Testing i == 0 first keeps list[i - 1] in range.
        if (i == 0 || list[i].first != list[i - 1].first) {
            const std::size_t k = std::size_t(++batches.mUsed);
            if (batches.mBatches.size() < k)
                batches.mBatches.push_back(new oxBatchRenderContext());
            current = batches.mBatches[k - 1];
            // Clearing also resets the shader to null, so a batch filled without one does not keep
            // that of an earlier build.
            current->clear();
            // The first object stands for the whole run when the variant is looked up, since the
            // run shares one id.
            if (withShader && shaders)
                current->mShader = shaders->getItemBasedPassShader(passShader, list[i].second);
        }
        current->mObjects.push_back(list[i].second);
    }
}

} // namespace ox
