#pragma once

#include "kernel/kydKernelApi.h"
#include "kernel/passes/kydFrameBudget.h"

#include <cstdint>

namespace ox {
class oxGeometry;
} // namespace ox

namespace kyd {

class RendererMetaData;

// Which meshes bound a solid, for the G-buffer fill to leave out the faces
// turned away from the eye even while the user keeps back faces shown. A
// ray from outside a closed surface whose every piece is wound the same way
// meets a face turned towards it before any other, so the faces turned away
// are always hidden behind the same mesh: leaving them out changes no
// pixel and spares llvmpipe their clipping and set-up, which on a model of
// many small parts is most of a frame. An open mesh or a mixed one is never
// marked.
//
// A geometry is read once and its side noted on its render state until its
// buffers or counts change, within the frame's budget: a large model is
// marked over its first frames. GUI thread, like the passes.
class KYD_KERNEL_API kydClosedSurfaces {
public:
    enum class Side : uint8_t {
        Open,     // Not known to bound a solid: drawn with both sides.
        Outward,  // Closed, counter-clockwise seen from outside.
        Inward,   // Closed, wound the other way round.
    };

    // Positions `stride` floats apart; `count` indices from `indices`
    // (32-bit when `wide`, else 16-bit) making triangles. Every edge of the
    // corners welded by exact position must bound exactly two triangles that
    // run along it in opposite directions, and each connected piece must
    // enclose a volume of the same sign, not nearly flat.
    static Side Classify(const float* positions, int vertexCount, int strideFloats, const void* indices,
                         int count, bool wide);
    // The geometry's own index buffer as triangles, read from memory or,
    // once only the GPU holds them, from there (the context current); Open
    // for other primitives, quads or strips, and buffers in neither.
    static Side ClassifyGeometry(const ox::oxGeometry& geometry);

    // The side noted on the node's render state, read now while the
    // frame's reading time is not spent (Open until a later frame reads
    // it). Called before the frame draws: reading a buffer back waits for
    // the draws queued with it.
    static Side SideOf(const ox::oxGeometry& geometry, const RendererMetaData& state, kydFrameBudget& budget);
    // The side noted for the geometry's buffers as they are now, Open when
    // none is.
    static Side NotedSide(const ox::oxGeometry& geometry, const RendererMetaData& state);
};

} // namespace kyd
