#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "platform/wm4/Wm4ColorRGB.h"
#include "platform/wm4/Wm4Vector2.h"

#include <memory>

namespace ox {
class oxCamera;
} // namespace ox

namespace sr {

class srDrawBuffer;

// Draws feature lines over a lit draw buffer: outlines where the object id
// changes (on the side of the smaller id, so on the background just outside
// an object), and in the full mode creases where the normals turn by more
// than the threshold angle and folds where one surface passes behind
// another. Every pair of neighbouring pixels is tested, across tile borders
// too; one tile per job.
class OX_SOFTWARERENDERER_API srGeometryContouring {
public:
    // 0 outlines only; 1 outlines, creases and folds; anything else draws nothing.
    using tContouringMode = int;

    // Four pixels at a time in SSE2 registers; the scalar path computes the
    // same bytes one lane at a time, for checks.
    enum tKernelPath : int {
        eSSE2Kernels = 0,
        eScalarKernels = 1,
    };

    srGeometryContouring();
    ~srGeometryContouring();
    srGeometryContouring(const srGeometryContouring&) = delete;
    srGeometryContouring& operator=(const srGeometryContouring&) = delete;

    void setFeaturesColor(const Wm4::ColorRGB& color);
    void setContouringMode(tContouringMode mode);
    tContouringMode getContouringMode() const;
    void setSubPixelOffset(const Wm4::Vector2<float>& offset);
    void setCamera(const ox::oxCamera* camera);
    void setCreaseAngleThresholdInDegrees(float degrees);
    void setCreaseThreshold(float cosine);
    // Mode 1 needs the depth, object-id, normal and contour planes; mode 0
    // only the object ids.
    void setDrawBuffer(srDrawBuffer* buffer);
    void setNoThreads(unsigned n);
    unsigned getNoThreads() const;
    void setKernelPath(tKernelPath path);

    void computeContouring();

private:
    struct State;
    std::unique_ptr<State> mState;
};

} // namespace sr
