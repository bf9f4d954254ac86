#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector4.h"

#include <memory>

namespace ox {
class oxCamera;
} // namespace ox

namespace sr {

class srDrawBuffer;
class srRasterizerWorkers;
class srSceneHierarchy;

// Draws a flattened scene into a tiled draw buffer: per frame, the projection
// records of the instances on one pool batch, then one job per tile that
// walks the scene nearest first against the tile's depth pyramid. The planes
// do not depend on the number of threads.
class OX_SOFTWARERENDERER_API srRasterizer {
public:
    srRasterizer();
    virtual ~srRasterizer();
    srRasterizer(const srRasterizer&) = delete;
    srRasterizer& operator=(const srRasterizer&) = delete;

    void setCamera(const ox::oxCamera* camera);
    void setDrawBuffer(srDrawBuffer* drawBuffer);
    void setSceneHierarchy(const srSceneHierarchy* hierarchy);
    // (0.5, 0.5) after construction: pixel centres sample.
    void setSubPixelOffset(const Wm4::Vector2<float>& offset);
    void setBackFaceCullingState(bool culling);
    void setNoThreads(unsigned n);
    // Copies the planes, their ids and the group sizes (a group removes what
    // lies on the non-negative side of all its planes).
    void setClipPlanes(const Wm4::Vector4<float>* planes, const unsigned* ids, const unsigned* groupSizes,
                       unsigned planeCount, unsigned groupCount);

    // Draws one frame. Nothing without a scene hierarchy whose scene BVH has a
    // primitive, or without threads; the tiles only with a camera and a draw
    // buffer holding planes 0x01 to 0x08.
    void renderScene();

    srRasterizerWorkers& editWorkers() { return *mWorkers; }

private:
    std::unique_ptr<srRasterizerWorkers> mWorkers;
};

} // namespace sr
