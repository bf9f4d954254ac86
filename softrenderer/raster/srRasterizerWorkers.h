#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "softrenderer/engine/srSceneHierarchy.h"
#include "softrenderer/raster/srAlignedArray.h"
#include "softrenderer/raster/srInstanceProjection.h"
#include "softrenderer/raster/srRasterThreadContext.h"
#include "softrenderer/raster/srThreadPool.h"

#include "platform/wm4/Wm4Vector4.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ox {
class oxCamera;
class oxGenericBVH;
} // namespace ox

namespace sr {

class srDrawBuffer;
class srRasterizerWorkers;

// Draw-tile job: the worker state is the jobs data.
struct tDrawTileFunctor {
    void operator()(unsigned tile, unsigned thread, void* workers) const;
};
// Instance job j fills the projection records of slice j of the instances.
struct tTransformInstanceFunctor {
    void operator()(unsigned job, unsigned thread, void* workers) const;
};

// The rasteriser's state shared by its jobs: what to draw and where, the
// per-frame projection records, the clip-plane set and one context per
// worker thread. Reconfigured only between frames.
class OX_SOFTWARERENDERER_API srRasterizerWorkers {
public:
    srRasterizerWorkers();
    ~srRasterizerWorkers();
    srRasterizerWorkers(const srRasterizerWorkers&) = delete;
    srRasterizerWorkers& operator=(const srRasterizerWorkers&) = delete;

    // max(n, 1) contexts and pool workers; nothing when unchanged.
    void setNoThreads(unsigned n);
    unsigned getNoThreads() const { return threadCount; }
    // Keeps copies of the arrays; the group sizes must add up to the plane count.
    void setClipPlanes(const Wm4::Vector4<float>* planes, const unsigned* ids, const unsigned* groupSizes,
                       unsigned planeCount, unsigned groupCount);

    // 1 when no group touches the box (min x, y, z, max x, y, z), 0 when a
    // group may remove part of it, -1 when a group removes all of it.
    // Planes whose ids share a bit with mask are ignored.
    int classifyBoxAgainstClipPlanes(const float* box, const ox::oxGenericTransformation<float>* transformation,
                                     unsigned mask) const;
    // The considered planes of an instance in model space, for the clip kernels.
    void loadInstanceClipPlanes(srRasterThreadContext& context,
                                const ox::oxGenericTransformation<float>* transformation, unsigned mask) const;

    // Projects a hierarchy node into the context's tile: false when it cannot
    // contribute; otherwise its nearest depth key, its tile rectangle and the
    // small (bit 31) and partly-clipped (bit 30) flags OR-ed into nodeRef.
    template <bool Perspective>
    bool projectNodeBox(std::uint32_t& nodeRef, const ox::oxGenericBVH& hierarchy,
                        const srInstanceProjection& projection, srRasterThreadContext& context, float& depthKey,
                        std::uint32_t& rectangle, unsigned clipMask,
                        const ox::oxGenericTransformation<float>* transformation) const;
    // Loads vertex-table slots first ... end - 1 into the cache and projects them.
    template <bool Perspective>
    static void fillVertexCache(const srSceneHierarchy::tSrcModelData& mesh, const srInstanceProjection& projection,
                                srRasterThreadContext& context, unsigned first, unsigned end);
    template <bool Perspective>
    static void fillVertexCacheWithNormals(const srSceneHierarchy::tSrcModelData& mesh,
                                           const srInstanceProjection& projection, srRasterThreadContext& context,
                                           unsigned first, unsigned end);

    // 1 + orthographic + 2 * culling + 4 * fifth plane.
    static int selectVariant(bool perspective, bool backFaceCulling, bool fifthPlane)
    {
        return 1 + (perspective ? 0 : 1) + (backFaceCulling ? 2 : 0) + (fifthPlane ? 4 : 0);
    }
    // The variant of the current camera, culling flag and draw buffer.
    int currentVariant() const;
    // Points the context at the tile's planes, depth pyramid and origin.
    void setupTile(srRasterThreadContext& context, unsigned tile) const;
    // Draws everything visible in the tile with the given traversal variant.
    void drawTile(int variant, unsigned thread, unsigned tile);
    template <int Variant>
    void drawTile(unsigned thread, unsigned tile);

    // Fills the camera record and the instance records (one pool batch).
    void transformInstances();
    void transformInstanceSlice(unsigned job);
    // The record of a placement (null: identity) for the current camera and
    // draw buffer, computed in double precision.
    void computeProjection(const ox::oxGenericTransformation<float>* transformation,
                           srInstanceProjection& record) const;

    // --- state, read by the jobs ---
    const ox::oxCamera* camera = nullptr;
    const srSceneHierarchy* sceneHierarchy = nullptr;
    srDrawBuffer* drawBuffer = nullptr;
    srAlignedArray<srInstanceProjection> cameraProjection;
    srAlignedArray<srInstanceProjection> instanceProjections;
    unsigned instanceCapacity = 0;
    unsigned instanceCount = 0;
    std::unique_ptr<srRasterThreadContext[]> contexts;

    std::vector<Wm4::Vector4<float>> clipPlanes;
    std::vector<unsigned> clipPlaneIds;
    std::vector<unsigned> clipGroupSizes;
    unsigned clipPlaneCount = 0;
    unsigned clipGroupCount = 0;

    std::unique_ptr<srThreadPool<tDrawTileFunctor>> drawTilePool;
    std::unique_ptr<srThreadPool<tTransformInstanceFunctor>> transformPool;
    unsigned threadCount = 0;
    float subPixelOffset[2] = {0.5f, 0.5f};
    bool backFaceCulling = true;
    // Test hook: without it every node passes the occlusion test.
    bool occlusionCulling = true;
};

// Conservative pixel rectangle of a triangle in a tile (corners in tile
// pixels, behind: bit i when corner i lies behind the eye); false when it can
// cover no sample of the tile.
OX_SOFTWARERENDERER_API bool triangleTileBounds(const float* p0, const float* p1, const float* p2, std::uint32_t behind,
                                                int maxCoord, std::uint32_t* xmin, std::uint32_t* ymin,
                                                std::uint32_t* xmax, std::uint32_t* ymax);

// Seeds the context's descent stack with the quadtree ancestors of up to four
// blocks of level lambda (m0 ... m3: their parents' Morton indices at level
// lambda - 1). Byte k of the result is the stack index of block k's parent;
// byte 3 is also the top entry.
OX_SOFTWARERENDERER_API std::uint32_t pushAncestorBlocks(const srRasterizerWorkers& workers,
                                                         srRasterThreadContext& context, unsigned lambda, unsigned m0,
                                                         unsigned m1, unsigned m2, unsigned m3);
// Grows (never shrinks) the vertex cache to n entries, rounded up to 4.
OX_SOFTWARERENDERER_API void reserveVertexCache(srRasterThreadContext& context, unsigned n);
// Projects the first n cache entries (rounded up to 4) with their normals,
// eight at a time where the processor has AVX2: the same bytes either way.
template <bool Perspective>
void projectVertexCacheWithNormals(const srInstanceProjection& projection, srRasterThreadContext& context, unsigned n);

// The vector width of the vertex transform: chosen from the processor at the
// first frame; tests force each. Forcing AVX2 where the processor lacks it is
// refused (false).
enum class srSimdPath { eAuto, eSSE2, eAVX2 };
OX_SOFTWARERENDERER_API bool srSetTransformPath(srSimdPath path);
OX_SOFTWARERENDERER_API srSimdPath srGetTransformPath();

// The node heap of a context (a max-heap on the key; a negative key is kept
// as +infinity).
OX_SOFTWARERENDERER_API void pushNodeHeap(srRasterThreadContext& context, srNodeHeapEntry entry);
// Removes and returns the top entry; the heap must not be empty.
OX_SOFTWARERENDERER_API srNodeHeapEntry popNodeHeap(srRasterThreadContext& context);
// Restores the order after the last entry moved to entry 0.
OX_SOFTWARERENDERER_API void siftDownNodeHeap(srRasterThreadContext& context);
// True when a node of nearest key q over the tile rectangle may still show:
// some pixel under it holds something farther (or nothing).
OX_SOFTWARERENDERER_API bool nodePassesOcclusionTest(const srRasterThreadContext& context, std::uint32_t rectangle,
                                                     float q);
// The smallest aligned power-of-two block size that puts lo and hi into the
// same or adjacent blocks.
inline unsigned srAlignedBlockSize(unsigned lo, unsigned hi)
{
    if (lo == hi)
        return 1;
    const unsigned k = 31u - unsigned(__builtin_clz(lo ^ hi));
    const unsigned split = hi & ~((1u << k) - 1u);
    const unsigned e = hi - split > split - 1 - lo ? hi - split : split - 1 - lo;
    unsigned size = 1;
    while (size <= e)
        size <<= 1;
    return size;
}

// The triangle kernel: one instantiation per combination of projection,
// back-face culling, fifth plane, face or vertex normals and clip groups.
template <bool Orthographic, bool Culling, bool FifthPlane, bool FaceNormal, bool Clip>
void rasterizeTriangle(const srRasterizerWorkers& workers, srRasterThreadContext& context, unsigned i0, unsigned i1,
                       unsigned i2, const srInstanceProjection& projection, std::uint32_t objectId);

// The record that triangles get when their material index is out of range.
OX_SOFTWARERENDERER_API const srSceneHierarchy::tMaterialData& srDefaultMaterial();

} // namespace sr
