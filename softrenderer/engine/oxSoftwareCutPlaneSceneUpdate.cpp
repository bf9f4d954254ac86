/*
 * Collects the enabled cut planes below a root and publishes them as plain arrays in the rendering
 * context. A refresh walks the scene, sorts the hits by group and rebuilds three parallel results,
 * after which the context gets their addresses and counts.
 */
#include "softrenderer/engine/oxSoftwareCutPlaneSceneUpdate.h"

#include "softrenderer/engine/oxSoftwareRenderingContext.h"

#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/nodes/oxNode.h"

#include <algorithm>

namespace ox {

oxSoftwareCutPlaneSceneUpdate::oxSoftwareCutPlaneSceneUpdate() = default;

oxSoftwareCutPlaneSceneUpdate::~oxSoftwareCutPlaneSceneUpdate() = default;

void oxSoftwareCutPlaneSceneUpdate::updateCutPlanes(oxSoftwareRenderingContext* context, oxSpatial* root)
{
    if (!context || !context->cutPlanesChanged)
        return;
    refreshCutPlanes(root);
    context->clipPlaneCount = unsigned(mPlanes.size());
    context->clipPlaneGroupCount = unsigned(mGroupSizes.size());
    // Taken only after the refill, since growing a vector can move its storage; the next refresh
    // makes these addresses stale again.
    context->clipPlanes = mPlanes.empty() ? nullptr : mPlanes.data();
    context->clipPlaneIds = mPlanes.empty() ? nullptr : mPlaneIds.data();
    context->clipPlaneGroupSizes = mGroupSizes.empty() ? nullptr : mGroupSizes.data();
    context->cutPlanesChanged = false;
}

void oxSoftwareCutPlaneSceneUpdate::updateCutPlanesIter(const oxSpatial* spatial)
{
    if (const oxNode* node = oxStaticCast<oxNode>(spatial))
        for (int i = 0; i < node->getNbChildren(); ++i) {
            const oxSpatial* child = node->getChild(i);
            // A hidden child drops its whole subtree; the root's own culling mode is not looked
            // at.
            if (child && child->getCullingMode() != oxSpatial::CULLING_HIDDEN)
                updateCutPlanesIter(child);
        }
    if (const oxCutPlane* plane = oxStaticCast<oxCutPlane>(spatial))
        if (plane->isCutPlaneEnabled())
            mEntries.push_back({plane->getCutPlaneGroupId(), plane->getPlaneEquation(), plane->getCutPlaneId()});
}

void oxSoftwareCutPlaneSceneUpdate::refreshCutPlanes(const oxSpatial* root)
{
    mEntries.clear();
    if (root)
        updateCutPlanesIter(root);
    std::sort(mEntries.begin(), mEntries.end(),
              [](const tEntry& a, const tEntry& b) { return a.groupId < b.groupId; });
    mPlanes.clear();
    mPlaneIds.clear();
    mGroupSizes.clear();
    for (std::size_t i = 0; i < mEntries.size(); ++i) {
        mPlanes.push_back(mEntries[i].plane);
        mPlaneIds.push_back(mEntries[i].id);
        // Sorted group ids 0, 0, 3, 3 give the sizes 1, 1, 2. The sort is what brings equal ids
        // together, so comparing with the previous entry is enough.
        if (i > 0 && mEntries[i].groupId != 0 && mEntries[i].groupId == mEntries[i - 1].groupId)
            ++mGroupSizes.back();
        else
            mGroupSizes.push_back(1);
    }
}

} // namespace ox
