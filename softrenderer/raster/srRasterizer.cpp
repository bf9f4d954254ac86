/*
 * Passes each setting on to one srRasterizerWorkers object that the jobs read, and starts the two
 * stages of a frame. The setters draw nothing; renderScene first has the projection records filled
 * and then hands one job per tile to the draw pool. A thread count must have been set once before
 * that, because it starts at zero and renderScene then returns without doing anything.
 */
#include "softrenderer/raster/srRasterizer.h"

#include "softrenderer/raster/srDrawBuffer.h"
#include "softrenderer/raster/srRasterizerWorkers.h"

#include "addons/bvh/oxGenericBVH.h"

namespace sr {

srRasterizer::srRasterizer()
    : mWorkers(std::make_unique<srRasterizerWorkers>())
{}

srRasterizer::~srRasterizer() = default;

void srRasterizer::setCamera(const ox::oxCamera* camera) { mWorkers->camera = camera; }
void srRasterizer::setDrawBuffer(srDrawBuffer* drawBuffer) { mWorkers->drawBuffer = drawBuffer; }
void srRasterizer::setSceneHierarchy(const srSceneHierarchy* hierarchy) { mWorkers->sceneHierarchy = hierarchy; }
void srRasterizer::setBackFaceCullingState(bool culling) { mWorkers->backFaceCulling = culling; }
void srRasterizer::setNoThreads(unsigned n) { mWorkers->setNoThreads(n); }

void srRasterizer::setSubPixelOffset(const Wm4::Vector2<float>& offset)
{
    mWorkers->subPixelOffset[0] = offset[0];
    mWorkers->subPixelOffset[1] = offset[1];
}

void srRasterizer::setClipPlanes(const Wm4::Vector4<float>* planes, const unsigned* ids, const unsigned* groupSizes,
                                 unsigned planeCount, unsigned groupCount)
{
    mWorkers->setClipPlanes(planes, ids, groupSizes, planeCount, groupCount);
}

void srRasterizer::renderScene()
{
    srRasterizerWorkers& workers = *mWorkers;
    const srSceneHierarchy* scene = workers.sceneHierarchy;
    if (!scene || !scene->getSceneBVH() || scene->getSceneBVH()->getNoNodes() < 1 ||
        scene->getSceneBVH()->getNoPrimitives() < 1 || workers.threadCount == 0 || !workers.camera)
        return;
    // Comes ahead of the draw buffer checks, so the records are filled even when no tile gets
    // drawn.
    workers.transformInstances();
    srDrawBuffer* buffer = workers.drawBuffer;
    if (!buffer)
        return;
    constexpr int kRequired = srScreenBuffer::eDepth | srScreenBuffer::eObjectId | srScreenBuffer::eColor |
                              srScreenBuffer::eNormal;
    const srScreenBuffer& screen = buffer->getScreenBuffer();
    // A mask of 0x07 fails for lack of the normal plane, while 0x1F passes, since the contour
    // plane is optional. Plane 0 is null while the screen has no area.
    if ((screen.getContents() & kRequired) != kRequired || !screen.getPlane(0) || buffer->getNoTiles() == 0)
        return;
    workers.drawTilePool->setJobsData(buffer->getNoTiles(), &workers);
    workers.drawTilePool->start();
}

} // namespace sr
