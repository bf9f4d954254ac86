#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "platform/wm4/Wm4Vector2.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ox {
class oxCamera;
class oxIndexBuffer;
class oxVertexBuffer;
template <class T>
class oxGenericTransformation;
} // namespace ox

namespace sr {

class srDrawBuffer;

// Draws line sets (lines, selection-cube edges, point sets) over a lit draw
// buffer: the vertices of all sets are projected once, every segment is
// binned to the tiles its widened box touches, then the tiles are drawn one
// after another. Lines read the depth plane but never write it, and write
// opaque colours; within a tile later segments overwrite earlier ones.
class OX_SOFTWARERENDERER_API srLineRasterizer {
public:
    enum tLineDepthMode : int {
        // Visible parts solid, hidden parts dashed.
        eDashWhenHidden = 0,
        eDepthTested = 1,
        eAlwaysVisible = 2,
    };

    struct tGenericLineSet {
        // Positions and an optional colour set 0 (only its alpha is read); not owned.
        const ox::oxVertexBuffer* vertexBuffer = nullptr;
        // Null: every vertex is drawn as a point. 16-bit buffers are widened.
        const ox::oxIndexBuffer* indexBuffer = nullptr;
        // Null: the positions are world positions.
        const ox::oxGenericTransformation<float>* worldTransform = nullptr;
        // Pixels; a width that is not a positive finite number draws nothing.
        float width = 1.0f;
        // Pixels of each dash and gap; 0 draws solid.
        float dashLength = 0.0f;
        // 0xAARRGGBB.
        std::uint32_t color = 0xFF000000u;
        int depthMode = eDepthTested;
        bool isStrip = false;
    };

    // Tiles a segment covers, inclusive.
    struct tTileRect {
        int firstColumn = 0;
        int lastColumn = -1;
        int firstRow = 0;
        int lastRow = -1;
        bool empty() const { return lastColumn < firstColumn || lastRow < firstRow; }
    };

    // The segment kernels run four pixels at a time in SSE2 registers; the
    // scalar path computes the same bytes one lane at a time, for checks.
    enum tKernelPath : int {
        eSSE2Kernels = 0,
        eScalarKernels = 1,
    };

    srLineRasterizer();
    virtual ~srLineRasterizer();
    srLineRasterizer(const srLineRasterizer&) = delete;
    srLineRasterizer& operator=(const srLineRasterizer&) = delete;

    void setCurrentLines(const std::vector<tGenericLineSet>& sets);
    // Below 2 is 1. Tiles are drawn on the calling thread; the count only
    // sizes the per-thread records.
    void setNoThreads(unsigned n);
    unsigned getNoThreads() const;
    void setKernelPath(tKernelPath path);
    void setFrameIndex(unsigned index);
    void setSubPixelOffset(const Wm4::Vector2<float>& offset);
    void setCamera(const ox::oxCamera* camera);
    void setDrawBuffer(srDrawBuffer* buffer);

    // Nothing without a camera and a draw buffer with depth and colour.
    void renderLines();

    // What the last renderLines prepared, for inspection.
    unsigned getSegmentCount(unsigned set) const;
    // Per tile (row by row), the (set, segment) pairs binned to it, in drawing order.
    std::vector<std::pair<unsigned, unsigned>> getTileBin(unsigned tile) const;
    tTileRect getSegmentTileRect(unsigned set, unsigned segment) const;
    // The alpha threshold of pixel (x, y) of a tile in the given frame:
    // lane x + 2 y mod 4 of row (Morton index / 4) mod 4.
    static float DitherThreshold(unsigned frameIndex, unsigned row, unsigned lane);

private:
    struct State;
    std::unique_ptr<State> mState;
};

} // namespace sr
