/*
 * Passes the context's draw buffer, camera and sub-pixel offset to the lighting computation at
 * each run, then shades. The light list outlives the run: a depth-first walk of the scene rebuilds
 * it when the context's flag is up, and the run then lowers the flag.
 */
#include "softrenderer/effects/oxSoftwareRendererPassComputeLighting.h"

#include "softrenderer/engine/oxSoftwareRenderingContext.h"

#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"

namespace ox {

oxSoftwareRendererPassComputeLighting::oxSoftwareRendererPassComputeLighting(const std::string& name)
    : oxSoftwareRendererPass(name)
{}

oxSoftwareRendererPassComputeLighting::~oxSoftwareRendererPassComputeLighting() = default;

void oxSoftwareRendererPassComputeLighting::run()
{
    if (!context)
        return;
    if (context->coreNumber != mComputation.getNoThreads())
        mComputation.setNoThreads(context->coreNumber);
    mComputation.setDrawBuffer(context->drawBuffer);
    mComputation.setCamera(context->camera);
    mComputation.setSubPixelOffset(context->subPixelOffset);
    if (context->lightsChanged) {
        // collectLights only appends, so without the clear the former lights would stay in the
        // list.
        mLights.clear();
        collectLights(mRootLightNode ? mRootLightNode : context->scene);
        mComputation.setLights(mLights);
        context->lightsChanged = false;
    }
    mComputation.computeLighting();
}

void oxSoftwareRendererPassComputeLighting::collectLights(const oxSpatial* node)
{
    // Returning before the children are reached drops the whole subtree of a hidden node.
    if (!node || node->getCullingMode() == oxSpatial::CULLING_HIDDEN)
        return;
    if (const oxNode* group = oxStaticCast<oxNode>(node))
        for (int i = 0; i < group->getNbChildren(); ++i)
            collectLights(group->getChild(i));
    if (const oxLightNode* lightNode = oxStaticCast<oxLightNode>(node))
        mLights.push_back(lightNode->GetLight());
}

} // namespace ox
