/*
 * Finds the drawable nodes below a root, has builders describe them as line sets and hands the
 * sets to the rasteriser. The found list pairs each node with the position of its builder and
 * survives from frame to frame, while the line sets are made anew in each run. A run therefore
 * sets the camera on the builders first, searches when needed, builds the sets and only then
 * renders.
 */
#include "softrenderer/lines/oxSoftwareRendererPassLineRasterization.h"

#include "softrenderer/engine/oxSoftwareRenderingContext.h"
#include "softrenderer/lines/oxLineBatchBuilder.h"

#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"

namespace ox {

namespace {

constexpr uint32_t kSearchAgain = SF_WORLD_BOUND | SF_CULLING_HIDDEN | SF_CULLING_BY_BOUND | SF_CULLING_SHOWN;

} // namespace

oxSoftwareRendererPassLineRasterization::oxSoftwareRendererPassLineRasterization(const std::string& name)
    : oxSoftwareRendererPass(name)
{
    // The default builder starts at position 0 and so is asked last, as the search goes from the
    // back.
    mBatchBuilders.push_back(new oxLineBatchBuilder);
}

oxSoftwareRendererPassLineRasterization::~oxSoftwareRendererPassLineRasterization()
{
    for (oxGenericLineBatchBuilderInterface* builder : mBatchBuilders)
        delete builder;
}

void oxSoftwareRendererPassLineRasterization::addBatchBuilder(oxGenericLineBatchBuilderInterface* builder)
{
    if (builder)
        mBatchBuilders.push_back(builder);
}

void oxSoftwareRendererPassLineRasterization::setCamera(const oxCamera* camera)
{
    for (oxGenericLineBatchBuilderInterface* builder : mBatchBuilders)
        if (auto* standard = dynamic_cast<oxLineBatchBuilder*>(builder))
            standard->setCurrentCamera(camera);
}

void oxSoftwareRendererPassLineRasterization::findLinesInScene(oxSpatial* node)
{
    mFoundLineNodes.clear();
    findLinesInSceneIter(node);
}

void oxSoftwareRendererPassLineRasterization::findLinesInSceneIter(oxSpatial* node)
{
    // A hidden group cuts off its whole subtree, so showing it later needs a new search.
    if (!node || node->getCullingMode() == oxSpatial::CULLING_HIDDEN)
        return;
    if (oxNode* group = oxStaticCast<oxNode>(node))
        for (int i = 0; i < group->getNbChildren(); ++i)
            findLinesInSceneIter(group->getChild(i));
    for (std::size_t k = mBatchBuilders.size(); k-- > 0;)
        if (mBatchBuilders[k] && mBatchBuilders[k]->checkSpatial(node)) {
            mFoundLineNodes.emplace_back(oxPointer<oxSpatial>(node), k);
            return;
        }
}

void oxSoftwareRendererPassLineRasterization::buildLineBatches()
{
    mLineSets.clear();
    for (const auto& [node, index] : mFoundLineNodes) {
        // Hiding is tested again because the list may be older than the node's present state; the
        // ignored mark is tested only here.
        if (node->getCullingMode() == oxSpatial::CULLING_HIDDEN || node->isIgnored())
            continue;
        // The builder list can be edited from outside after the search, so the stored position is
        // checked.
        if (index < mBatchBuilders.size() && mBatchBuilders[index])
            mLineSets.push_back(mBatchBuilders[index]->buildLineSetFromSpatial(node.get()));
    }
}

void oxSoftwareRendererPassLineRasterization::run()
{
    if (!context || !context->drawBuffer || !context->camera || !context->scene)
        return;
    setCamera(context->camera);
    // The first frame searches whatever the flags: the scene may have been
    // cleaned before this pass first ran.
    if (!mSearched || (context->scene->getDirtinessFlags() & kSearchAgain)) {
        findLinesInScene(mRootLineNode ? mRootLineNode : context->scene);
        mSearched = true;
    }
    buildLineBatches();
    mLineRasterizer.setCurrentLines(mLineSets);
    mLineRasterizer.setNoThreads(context->coreNumber);
    mLineRasterizer.setCamera(context->camera);
    mLineRasterizer.setSubPixelOffset(context->subPixelOffset);
    mLineRasterizer.setFrameIndex(context->frameIndex);
    mLineRasterizer.setDrawBuffer(context->drawBuffer);
    mLineRasterizer.renderLines();
}

} // namespace ox
