/*
 * Draws a tile roughly front to back. One heap, ordered by inverse depth, holds nodes of the
 * scene's tree together with nodes of the instances' model trees. The nearest node is popped,
 * tested against the tile's depth pyramid if occlusion culling is on, and opened: into its visible
 * children, into the model roots of a scene leaf's instances, or into triangles. Model leaves load
 * and project their vertices in the thread's cache before rasterizeTriangle gets the corners. The
 * tile fields of the thread's context must be set before any box or vertex is projected.
 */
#include "softrenderer/raster/srRasterizerWorkers.h"

#include "softrenderer/raster/srDrawBuffer.h"

#include "addons/bvh/oxGenericBVH.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include <immintrin.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

namespace sr {

namespace {

// Stands for an infinite extent yet lies below 2^31, so a bound clamped to it still converts to
// int.
constexpr float kUnbounded = 2147479552.0f;
constexpr unsigned kHeapGrowth = 16384;
constexpr std::uint32_t kSceneInstance = 0xFFFFFFFFu;
// The two top bits of a node reference carry flags, so a tree's node indices must stay below 2^30.
constexpr std::uint32_t kClippedFlag = 0x40000000u;
constexpr std::uint32_t kSmallFlag = 0x80000000u;
constexpr std::uint32_t kNodeMask = 0x3FFFFFFFu;

// Evaluates x * row[0] + y * row[1] + z * row[2] + row[3] for four points at once. Each
// coefficient fills four lanes, and the rows must lie on 16-byte boundaries for the aligned loads.
inline __m128 dot4(const float (*row)[4], __m128 x, __m128 y, __m128 z)
{
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_load_ps(row[0])), _mm_mul_ps(y, _mm_load_ps(row[1]))),
                                 _mm_mul_ps(z, _mm_load_ps(row[2]))),
                      _mm_load_ps(row[3]));
}

// Swaps neighbours, then halves: (5, 3, 8, 4) becomes (3, 3, 4, 4) and then 3 in every lane, so
// lane 0 holds the minimum.
inline float hmin(__m128 v)
{
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cvtss_f32(v);
}

inline float hmax(__m128 v)
{
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cvtss_f32(v);
}

} // namespace

// ---------------------------------------------------------------- node heap

void pushNodeHeap(srRasterThreadContext& context, srNodeHeapEntry entry)
{
    // heapCount, not size(), is the number of live entries. Growing may move the storage, so the
    // raw pointer is taken afterwards.
    if (context.heapCount == context.heap.size())
        context.heap.resize(context.heap.size() + kHeapGrowth, srNodeHeapEntry{0, 0, 0, 0.0f});
    // A negative key counts as nearest: it sorts to the top and passes the occlusion test against
    // any finite depth.
    if (entry.key < 0.0f)
        entry.key = std::numeric_limits<float>::infinity();
    srNodeHeapEntry* heap = context.heap.data();
    unsigned i = context.heapCount++;
    heap[i] = entry;
    while (i > 0) {
        const unsigned parent = (i - 1) / 2;
        if (!(heap[i].key > heap[parent].key))
            break;
        std::swap(heap[i], heap[parent]);
        i = parent;
    }
}

// Restores the order after the root was overwritten: it sinks, swapping with its larger child,
// until neither child exceeds it.
void siftDownNodeHeap(srRasterThreadContext& context)
{
    srNodeHeapEntry* heap = context.heap.data();
    const unsigned count = context.heapCount;
    unsigned i = 0;
    for (;;) {
        const unsigned left = 2 * i + 1, right = left + 1;
        if (left >= count)
            return;
        // On equal keys the right child is the one compared.
        unsigned child = left;
        if (right < count && heap[right].key >= heap[left].key)
            child = right;
        if (!(heap[child].key > heap[i].key))
            return;
        std::swap(heap[i], heap[child]);
        i = child;
    }
}

// Needs heapCount > 0, or the count would wrap. The last entry moves to the root and sinks; if it
// was the only one, it is copied onto itself and the heap is left empty.
srNodeHeapEntry popNodeHeap(srRasterThreadContext& context)
{
    srNodeHeapEntry top = context.heap[0];
    context.heap[0] = context.heap[--context.heapCount];
    if (context.heapCount > 0)
        siftDownNodeHeap(context);
    return top;
}

// Compares the box's key q with the farthest depth under its rectangle. The rectangle packs x0,
// x1, y0 and y1 into one byte each, lowest byte first, in pixels of the tile. Four corner lookups
// cover it only if it spans at most two blocks per axis, so the block size has to grow with the
// rectangle.
bool nodePassesOcclusionTest(const srRasterThreadContext& context, std::uint32_t rectangle, float q)
{
    const unsigned x0 = rectangle & 0xFF, x1 = (rectangle >> 8) & 0xFF;
    const unsigned y0 = (rectangle >> 16) & 0xFF, y1 = rectangle >> 24;
    const unsigned size = std::max(srAlignedBlockSize(x0, x1), srAlignedBlockSize(y0, y1));
    const unsigned k = unsigned(std::countr_zero(size));
    const float* values;
    // Blocks of one pixel read the plane itself. Otherwise blocks of 2^k pixels are the cells of
    // level levels - k: a tile of 64 pixels has 5 levels, and k = 3 reads level 2, with 8 x 8
    // cells of 8 x 8 pixels.
    if (k == 0)
        values = reinterpret_cast<const float*>(context.planes[0]);
    else
        values = context.hierarchyData + srTileHierarchy::GetLevelOffset(context.levels - k);
    const float nearest = std::min(std::min(values[srMorton(x0 >> k, y0 >> k)], values[srMorton(x1 >> k, y0 >> k)]),
                                   std::min(values[srMorton(x0 >> k, y1 >> k)], values[srMorton(x1 >> k, y1 >> k)]));
    // An equal key counts as hidden. A pyramid cell with an empty pixel holds 0, so any positive
    // key passes there.
    return q > nearest;
}

// ---------------------------------------------------------------- descent stack

std::uint32_t pushAncestorBlocks(const srRasterizerWorkers& workers, srRasterThreadContext& context, unsigned lambda,
                                 unsigned m0, unsigned m1, unsigned m2, unsigned m3)
{
    // Pushes the distinct ancestors of four blocks, coarsest level first, and returns the stack
    // indices of the four blocks at this level, one per byte, with m0's lowest. Level 0 is the
    // whole tile in entry 0, so the returned 0 names it four times.
    if (lambda == 0) {
        srTraversalEntry& root = context.stack[0];
        root.cell = 0;
        root.level = 0;
        root.parent = -1;
        root.expanded = 1;
        root.dirty = 0;
        return 0;
    }
    // Dropping two Morton bits gives the parent block. The coarser levels go first because each
    // entry stores its parent's stack index.
    const std::uint32_t inner = pushAncestorBlocks(workers, context, lambda - 1, m0 >> 2, m1 >> 2, m2 >> 2, m3 >> 2);
    // The top byte belongs to m3, which for the corners of a rectangle is the last entry pushed or
    // shares it, so the next free index is one above. Blocks 0, 1, 2, 3 at level 1 take indices 1
    // to 4 and return 0x04030201; level 2 then starts at 5.
    unsigned next = (inner >> 24) + 1;
    auto push = [&](unsigned cell, unsigned parentByte) {
        srTraversalEntry& entry = context.stack[next];
        entry.cell = cell;
        entry.level = lambda;
        entry.parent = std::int32_t((inner >> (8 * parentByte)) & 0xFF);
        entry.expanded = 1;
        entry.dirty = 0;
        return next++;
    };
    // A block equal to an earlier corner reuses its entry: blocks 0, 1, 0, 1 at level 1 push two
    // entries and return 0x02010201.
    const unsigned s0 = push(m0, 0);
    const unsigned s1 = m1 != m0 ? push(m1, 1) : s0;
    const unsigned s2 = m2 != m0 ? push(m2, 2) : s0;
    const unsigned s3 = (m3 != m1 && m3 != m2) ? push(m3, 3) : (m3 == m1 ? s1 : s2);
    return s0 | s1 << 8 | s2 << 16 | s3 << 24;
}

// ---------------------------------------------------------------- vertex cache

void reserveVertexCache(srRasterThreadContext& context, unsigned n)
{
    // Growing gives context.vertices new addresses, so this call must come before a leaf's slots
    // are loaded and before pointers are taken from the arrays.
    if (context.vertexCapacity >= n)
        return;
    // A multiple of four leaves room for the padding lanes and keeps each array at the block's
    // 16-byte alignment: 9 vertices reserve 12 floats per array.
    const unsigned capacity = (n + 3) & ~3u;
    context.vertexBlock.allocate(std::size_t(capacity) * srRasterThreadContext::kVertexArrays);
    for (unsigned a = 0; a < srRasterThreadContext::kVertexArrays; ++a)
        context.vertices[a] = context.vertexBlock.data() + std::size_t(a) * capacity;
    context.vertexCapacity = capacity;
}

namespace {

template <bool Perspective>
inline void projectPositions(const srInstanceProjection& projection, srRasterThreadContext& context, unsigned k,
                             __m128 x, __m128 y, __m128 z)
{
    float* const* v = context.vertices;
    const __m128 d = dot4(projection.depthRow, x, y, z);
    _mm_store_ps(v[srRasterThreadContext::eD] + k, d);
    __m128 sx = dot4(projection.screenXRow, x, y, z);
    __m128 sy = dot4(projection.screenYRow, x, y, z);
    if constexpr (Perspective) {
        // One Newton step on the 12-bit reciprocal estimate, r * (2 - r * d), roughly doubles its
        // correct bits. The result is kept in eQ, which the orthographic form leaves unwritten.
        const __m128 r = _mm_rcp_ps(d);
        const __m128 q = _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(r, d)));
        _mm_store_ps(v[srRasterThreadContext::eQ] + k, q);
        sx = _mm_mul_ps(sx, q);
        sy = _mm_mul_ps(sy, q);
    }
    // Stored relative to the tile's first pixel, the same frame as the node rectangles.
    _mm_store_ps(v[srRasterThreadContext::eSX] + k, _mm_sub_ps(sx, _mm_load_ps(context.tileOriginX)));
    _mm_store_ps(v[srRasterThreadContext::eSY] + k, _mm_sub_ps(sy, _mm_load_ps(context.tileOriginY)));
}

// Loads positions (and normals) of slots first ... end - 1; the padding up to
// a multiple of 4 gets zeros so that no stray value enters the batches.
template <bool Normals>
inline unsigned loadVertices(const srSceneHierarchy::tSrcModelData& mesh, srRasterThreadContext& context,
                             unsigned first, unsigned end)
{
    float* const* v = context.vertices;
    const ox::oxVertexBuffer& buffer = *mesh.vertexBuffer;
    const unsigned n = end > first ? end - first : 0;
    for (unsigned k = 0; k < n; ++k) {
        // A slot names its vertex through leafVertices. Slot first + k lands in lane k, so
        // triangle corners have to be rebased by first before they address the cache.
        const int vertex = int(mesh.leafVertices[first + k]);
        const Wm4::Vector3<float> p = buffer.Position3(vertex);
        v[srRasterThreadContext::eX][k] = p[0];
        v[srRasterThreadContext::eY][k] = p[1];
        v[srRasterThreadContext::eZ][k] = p[2];
        if constexpr (Normals) {
            const Wm4::Vector3<float> normal = buffer.Normal3(vertex);
            v[srRasterThreadContext::eNX][k] = normal[0];
            v[srRasterThreadContext::eNY][k] = normal[1];
            v[srRasterThreadContext::eNZ][k] = normal[2];
        }
    }
    const unsigned rounded = (n + 3) & ~3u;
    for (unsigned k = n; k < rounded; ++k) {
        v[srRasterThreadContext::eX][k] = v[srRasterThreadContext::eY][k] = v[srRasterThreadContext::eZ][k] = 0.0f;
        if constexpr (Normals)
            v[srRasterThreadContext::eNX][k] = v[srRasterThreadContext::eNY][k] = v[srRasterThreadContext::eNZ][k] =
                0.0f;
    }
    return n;
}

} // namespace

namespace {

// Lanes 0-7 of the same computation as projectPositions and the normal
// transform, with the same operations in the same order (no fused
// multiply-add), so each lane's bytes equal the four-lane path's.
__attribute__((target("avx2"))) inline __m256 row(const float (*r)[4], int i)
{
    return _mm256_broadcast_ss(&r[i][0]);
}

__attribute__((target("avx2"))) inline __m256 dot8(const float (*r)[4], __m256 x, __m256 y, __m256 z)
{
    return _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, row(r, 0)), _mm256_mul_ps(y, row(r, 1))),
                                       _mm256_mul_ps(z, row(r, 2))),
                         row(r, 3));
}

// Handles whole groups of eight only; for a count of 12 the last four lanes are left to the
// caller. The loads are unaligned because the arrays are spaced by multiples of four floats, not
// eight.
template <bool Perspective>
__attribute__((target("avx2"))) void projectEightAtATime(const srInstanceProjection& projection,
                                                         srRasterThreadContext& context, unsigned count)
{
    float* const* v = context.vertices;
    const float(*nm)[4] = projection.normalMatrix;
    const __m256 originX = _mm256_broadcast_ss(&context.tileOriginX[0]);
    const __m256 originY = _mm256_broadcast_ss(&context.tileOriginY[0]);
    for (unsigned k = 0; k + 8 <= count; k += 8) {
        const __m256 x = _mm256_loadu_ps(v[srRasterThreadContext::eX] + k);
        const __m256 y = _mm256_loadu_ps(v[srRasterThreadContext::eY] + k);
        const __m256 z = _mm256_loadu_ps(v[srRasterThreadContext::eZ] + k);
        const __m256 d = dot8(projection.depthRow, x, y, z);
        _mm256_storeu_ps(v[srRasterThreadContext::eD] + k, d);
        __m256 sx = dot8(projection.screenXRow, x, y, z);
        __m256 sy = dot8(projection.screenYRow, x, y, z);
        if constexpr (Perspective) {
            const __m256 r = _mm256_rcp_ps(d);
            const __m256 q = _mm256_mul_ps(r, _mm256_sub_ps(_mm256_set1_ps(2.0f), _mm256_mul_ps(r, d)));
            _mm256_storeu_ps(v[srRasterThreadContext::eQ] + k, q);
            sx = _mm256_mul_ps(sx, q);
            sy = _mm256_mul_ps(sy, q);
        }
        _mm256_storeu_ps(v[srRasterThreadContext::eSX] + k, _mm256_sub_ps(sx, originX));
        _mm256_storeu_ps(v[srRasterThreadContext::eSY] + k, _mm256_sub_ps(sy, originY));
        const __m256 nx = _mm256_loadu_ps(v[srRasterThreadContext::eNX] + k);
        const __m256 ny = _mm256_loadu_ps(v[srRasterThreadContext::eNY] + k);
        const __m256 nz = _mm256_loadu_ps(v[srRasterThreadContext::eNZ] + k);
        // Each component is the dot product of the normal with three consecutive rows. No
        // translation is added, and the length is not normalised.
        for (int r = 0; r < 3; ++r) {
            const __m256 t =
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, row(nm, 3 * r)), _mm256_mul_ps(ny, row(nm, 3 * r + 1))),
                              _mm256_mul_ps(nz, row(nm, 3 * r + 2)));
            _mm256_storeu_ps(v[srRasterThreadContext::eTNX + r] + k, t);
        }
    }
}

// -1 until the first use: then the processor's answer, unless a test forced one.
std::atomic<int> gTransformPath{-1};

bool transformUsesAVX2()
{
    int path = gTransformPath.load(std::memory_order_relaxed);
    // Two workers may both find -1 and ask the processor; they get the same answer, and the value
    // guards no other data, so relaxed order is enough.
    if (path < 0) {
        path = __builtin_cpu_supports("avx2") ? int(srSimdPath::eAVX2) : int(srSimdPath::eSSE2);
        gTransformPath.store(path, std::memory_order_relaxed);
    }
    return path == int(srSimdPath::eAVX2);
}

} // namespace

// Forces a path for later projections; eAuto hands the choice back to the processor at the next
// use. Asking for AVX2 where it is unsupported returns false and leaves the present choice as it
// was.
bool srSetTransformPath(srSimdPath path)
{
    if (path == srSimdPath::eAVX2 && !__builtin_cpu_supports("avx2"))
        return false;
    gTransformPath.store(path == srSimdPath::eAuto ? -1 : int(path), std::memory_order_relaxed);
    return true;
}

// Settles an open choice first, so the answer is never eAuto.
srSimdPath srGetTransformPath()
{
    return transformUsesAVX2() ? srSimdPath::eAVX2 : srSimdPath::eSSE2;
}

template <bool Perspective>
void projectVertexCacheWithNormals(const srInstanceProjection& projection, srRasterThreadContext& context, unsigned n)
{
    float* const* v = context.vertices;
    const float(*nm)[4] = projection.normalMatrix;
    const unsigned count = (n + 3) & ~3u;
    unsigned k = 0;
    // The wide path works on the padded count: 5 vertices fill one group of eight, 9 pad to 12 and
    // become a group of eight plus one of four, and 13 pad to 16 and leave nothing for the loop
    // below. Up to four vertices use the four-lane code alone.
    if (count >= 8 && transformUsesAVX2()) {
        projectEightAtATime<Perspective>(projection, context, count);
        k = count & ~7u;
    }
    for (; k < n; k += 4) {
        projectPositions<Perspective>(projection, context, k, _mm_load_ps(v[srRasterThreadContext::eX] + k),
                                      _mm_load_ps(v[srRasterThreadContext::eY] + k),
                                      _mm_load_ps(v[srRasterThreadContext::eZ] + k));
        const __m128 nx = _mm_load_ps(v[srRasterThreadContext::eNX] + k);
        const __m128 ny = _mm_load_ps(v[srRasterThreadContext::eNY] + k);
        const __m128 nz = _mm_load_ps(v[srRasterThreadContext::eNZ] + k);
        for (int r = 0; r < 3; ++r) {
            const __m128 t = _mm_add_ps(
                _mm_add_ps(_mm_mul_ps(nx, _mm_load_ps(nm[3 * r])), _mm_mul_ps(ny, _mm_load_ps(nm[3 * r + 1]))),
                _mm_mul_ps(nz, _mm_load_ps(nm[3 * r + 2])));
            _mm_store_ps(v[srRasterThreadContext::eTNX + r] + k, t);
        }
    }
}
template void projectVertexCacheWithNormals<true>(const srInstanceProjection&, srRasterThreadContext&, unsigned);
template void projectVertexCacheWithNormals<false>(const srInstanceProjection&, srRasterThreadContext&, unsigned);

// Reads and transforms no normals, so the normal arrays may still hold values of an earlier leaf.
template <bool Perspective>
void srRasterizerWorkers::fillVertexCache(const srSceneHierarchy::tSrcModelData& mesh,
                                          const srInstanceProjection& projection, srRasterThreadContext& context,
                                          unsigned first, unsigned end)
{
    const unsigned n = loadVertices<false>(mesh, context, first, end);
    float* const* v = context.vertices;
    for (unsigned k = 0; k < n; k += 4)
        projectPositions<Perspective>(projection, context, k, _mm_load_ps(v[srRasterThreadContext::eX] + k),
                                      _mm_load_ps(v[srRasterThreadContext::eY] + k),
                                      _mm_load_ps(v[srRasterThreadContext::eZ] + k));
}

// The cache must already have room for end - first vertices, rounded up to four.
template <bool Perspective>
void srRasterizerWorkers::fillVertexCacheWithNormals(const srSceneHierarchy::tSrcModelData& mesh,
                                                     const srInstanceProjection& projection,
                                                     srRasterThreadContext& context, unsigned first, unsigned end)
{
    const unsigned n = loadVertices<true>(mesh, context, first, end);
    projectVertexCacheWithNormals<Perspective>(projection, context, n);
}

// ---------------------------------------------------------------- node projection

template <bool Perspective>
bool srRasterizerWorkers::projectNodeBox(std::uint32_t& nodeRef, const ox::oxGenericBVH& hierarchy,
                                         const srInstanceProjection& projection, srRasterThreadContext& context,
                                         float& depthKey, std::uint32_t& rectangle, unsigned clipMask,
                                         const ox::oxGenericTransformation<float>* transformation) const
{
    // After a true result nodeRef has gained its flags, and the key and rectangle are valid; after
    // false the outputs may be partly written and must be ignored.
    const ox::oxBBox& box = hierarchy.getNode(nodeRef & kNodeMask).getBBox();
    const float b[6] = {box.xMin(), box.yMin(), box.zMin(), box.xMax(), box.yMax(), box.zMax()};
    // Corner c has the larger x if bit 0 is set, the larger y if bit 1 is set and the larger z if
    // bit 2 is set; the low vectors hold corners 0 to 3, the high ones 4 to 7.
    const __m128 x = _mm_setr_ps(b[0], b[3], b[0], b[3]);
    const __m128 y = _mm_setr_ps(b[1], b[1], b[4], b[4]);
    const __m128 zLow = _mm_set1_ps(b[2]), zHigh = _mm_set1_ps(b[5]);
    const __m128 wLow = dot4(projection.depthRow, x, y, zLow);
    const __m128 wHigh = dot4(projection.depthRow, x, y, zHigh);
    const float largest = hmax(_mm_max_ps(wLow, wHigh));
    const float smallest = hmin(_mm_min_ps(wLow, wHigh));
    // Keys become infinite at depth 0 in perspective and at depth -1 in orthographic projection. A
    // box wholly at or behind that plane is dropped.
    const float eye = Perspective ? 0.0f : -1.0f;
    if (!(largest > eye))
        return false;
    // The nearest corner gives the largest key in the box, so the occlusion test judges the box by
    // its best case. A nearest depth of 4 gives 0.25 in perspective and 0.2 orthographically; a
    // box that reaches the plane gets infinity.
    depthKey = smallest <= eye ? std::numeric_limits<float>::infinity()
                               : (Perspective ? 1.0f / smallest : 1.0f / (smallest + 1.0f));

    __m128 pxLow = dot4(projection.screenXRow, x, y, zLow), pxHigh = dot4(projection.screenXRow, x, y, zHigh);
    __m128 pyLow = dot4(projection.screenYRow, x, y, zLow), pyHigh = dot4(projection.screenYRow, x, y, zHigh);
    if constexpr (Perspective) {
        // Refined as the vertices are: the bare estimate (12 bits) may pull
        // the image of a small box off the one sample column or row that its
        // triangles reach, which leaves holes between sub-pixel triangles.
        const __m128 two = _mm_set1_ps(2.0f);
        __m128 rLow = _mm_rcp_ps(wLow), rHigh = _mm_rcp_ps(wHigh);
        rLow = _mm_mul_ps(rLow, _mm_sub_ps(two, _mm_mul_ps(rLow, wLow)));
        rHigh = _mm_mul_ps(rHigh, _mm_sub_ps(two, _mm_mul_ps(rHigh, wHigh)));
        pxLow = _mm_mul_ps(pxLow, rLow);
        pyLow = _mm_mul_ps(pyLow, rLow);
        pxHigh = _mm_mul_ps(pxHigh, rHigh);
        pyHigh = _mm_mul_ps(pyHigh, rHigh);
    }
    const __m128 originX = _mm_load_ps(context.tileOriginX), originY = _mm_load_ps(context.tileOriginY);
    pxLow = _mm_sub_ps(pxLow, originX);
    pxHigh = _mm_sub_ps(pxHigh, originX);
    pyLow = _mm_sub_ps(pyLow, originY);
    pyHigh = _mm_sub_ps(pyHigh, originY);

    float xmin, xmax, ymin, ymax;
    // One bit per corner with a negative divisor, whose projected position is mirrored and can't
    // bound the box. Orthographic projection doesn't divide, so its mask stays 0.
    const int behindMask = Perspective ? (_mm_movemask_ps(wLow) | _mm_movemask_ps(wHigh) << 4) : 0;
    if (behindMask == 0) {
        xmin = hmin(_mm_min_ps(pxLow, pxHigh));
        xmax = hmax(_mm_max_ps(pxLow, pxHigh));
        ymin = hmin(_mm_min_ps(pyLow, pyHigh));
        ymax = hmax(_mm_max_ps(pyLow, pyHigh));
    } else {
        alignas(16) float px[8], py[8];
        _mm_store_ps(px, pxLow);
        _mm_store_ps(px + 4, pxHigh);
        _mm_store_ps(py, pyLow);
        _mm_store_ps(py + 4, pyHigh);
        xmin = ymin = kUnbounded;
        xmax = ymax = -kUnbounded;
        for (int c = 0; c < 8; ++c) {
            if (behindMask & (1 << c))
                continue;
            xmin = std::fmin(xmin, px[c]);
            xmax = std::fmax(xmax, px[c]);
            ymin = std::fmin(ymin, py[c]);
            ymax = std::fmax(ymax, py[c]);
        }
        // Corners c and c ^ bit share an edge of the box (bit 1: x, 2: y, 4: z).
        for (int c = 0; c < 8; ++c)
            for (int bit = 1; bit < 8; bit <<= 1) {
                const int o = c ^ bit;
                // Visits each edge once and keeps those that cross the eye plane.
                if (o < c || ((behindMask >> c) & 1) == ((behindMask >> o) & 1))
                    continue;
                const int front = (behindMask >> c) & 1 ? o : c;
                const int back = front == c ? o : c;
                // Towards the eye plane, the image of the edge runs from the front corner away
                // from the back corner's mirrored image. With x/w of 0/1 in front and 1/-1 behind,
                // the images are 0 and -1, while halfway x is 0.5 and w nears 0 from above, so x/w
                // grows without limit and xmax is opened.
                if (px[front] < px[back])
                    xmin = -kUnbounded;
                else
                    xmax = kUnbounded;
                if (py[front] < py[back])
                    ymin = -kUnbounded;
                else
                    ymax = kUnbounded;
            }
    }
    // Clamped before the tests: an undefined extent (a corner on the eye
    // plane) counts as unbounded and never reaches the integer conversion.
    if (!(xmax < kUnbounded))
        xmax = kUnbounded;
    if (!(ymax < kUnbounded))
        ymax = kUnbounded;
    if (!(xmin > -kUnbounded))
        xmin = -kUnbounded;
    if (!(ymin > -kUnbounded))
        ymin = -kUnbounded;
    const float last = float(context.tileMask);
    if (xmax < 0.0f || xmin > last || ymax < 0.0f || ymin > last)
        return false;
    // Without a whole number above xmin and up to xmax, and likewise in y, the box counts as
    // covering no sample. Extents 3.2 to 3.9 are dropped; 3.2 to 4.1 reach sample 4 and stay.
    if (std::floor(xmin) >= std::floor(xmax) || std::floor(ymin) >= std::floor(ymax))
        return false;
    const int ixmin = int(xmin), ixmax = int(xmax), iymin = int(ymin), iymax = int(ymax);
    // Measured before clamping to the tile: columns 3 to 4 with rows 7 to 8 are small, columns 3
    // to 5 are not.
    if (ixmax <= ixmin + 1 && iymax <= iymin + 1)
        nodeRef |= kSmallFlag;
    const int mask = int(context.tileMask);
    // Clamped to a tile of at most 256 pixels a side, each bound fits a byte. In a tile of 64, x
    // from -5 to 20 and y from 60 to 70 pack as 0, 20, 60, 63, lowest byte first.
    rectangle = std::uint32_t(std::max(0, ixmin)) | std::uint32_t(std::min(mask, ixmax)) << 8 |
                std::uint32_t(std::max(0, iymin)) << 16 | std::uint32_t(std::min(mask, iymax)) << 24;
    // A negative class rejects the box, 0 requests clipping per triangle, and a positive one
    // leaves the flag clear.
    const int clip = classifyBoxAgainstClipPlanes(b, transformation, clipMask);
    if (clip < 0)
        return false;
    if (clip == 0)
        nodeRef |= kClippedFlag;
    return true;
}

// ---------------------------------------------------------------- tile walk

void srRasterizerWorkers::setupTile(srRasterThreadContext& context, unsigned tile) const
{
    // Planes are stored tile after tile, T * T values each. With 64-pixel tiles, 10 to a row, tile
    // 23 lies in row 2, column 3: its values start at 94208 and its origin is (192, 128).
    const unsigned T = drawBuffer->getTilePixelSize();
    const std::size_t tileStart = std::size_t(tile) * T * T;
    srScreenBuffer& screen = drawBuffer->editScreenBuffer();
    for (int p = 0; p < srScreenBuffer::kPlaneCount; ++p) {
        std::uint32_t* base = screen.editPlane(p);
        context.planes[p] = base ? base + tileStart : nullptr;
    }
    srTileHierarchy& hierarchy = drawBuffer->editTiles()[tile];
    context.tileHierarchy = &hierarchy;
    context.hierarchyData = hierarchy.editData();
    context.levels = hierarchy.getNoLevels();
    context.tileMask = T - 1;
    const unsigned tilesX = drawBuffer->getNoTilesX();
    const unsigned row = tile / tilesX, column = tile - row * tilesX;
    context.tileOriginXi = column * T;
    context.tileOriginYi = row * T;
    for (int k = 0; k < 4; ++k) {
        context.tileOriginX[k] = float(column * T);
        context.tileOriginY[k] = float(row * T);
    }
}

// Variant - 1 is read as three bits: variant 6 gives 5, so Orthographic and Fifth are on and
// Culling is off. The heap has to be empty on entry, and the loop leaves it empty for the next
// tile.
template <int Variant>
void srRasterizerWorkers::drawTile(unsigned thread, unsigned tile)
{
    constexpr bool Orthographic = ((Variant - 1) & 1) != 0;
    constexpr bool Culling = ((Variant - 1) & 2) != 0;
    constexpr bool Fifth = ((Variant - 1) & 4) != 0;
    constexpr bool Perspective = !Orthographic;

    srRasterThreadContext& context = contexts[thread];
    setupTile(context, tile);

    const srSceneHierarchy& scene = *sceneHierarchy;
    const ox::oxGenericBVH& sceneBVH = *scene.getSceneBVH();
    const unsigned materialCount = scene.getNoMaterials();
    const srInstanceProjection& cameraRecord = cameraProjection[0];

    {
        // Starts from node 0 of the scene tree. If its box misses the tile, the heap stays empty
        // and nothing is drawn.
        std::uint32_t nodeRef = 0, rectangle = 0;
        float key = 0.0f;
        if (projectNodeBox<Perspective>(nodeRef, sceneBVH, cameraRecord, context, key, rectangle, 0xFFFFFFFFu, nullptr))
            pushNodeHeap(context, {kSceneInstance, nodeRef, rectangle, key});
    }

    while (context.heapCount > 0) {
        const srNodeHeapEntry entry = popNodeHeap(context);
        // Tested when popped rather than when pushed, because triangles drawn in between may have
        // hidden the node. A rejected inner node takes its whole subtree with it.
        if (occlusionCulling && !nodePassesOcclusionTest(context, entry.rectangle, entry.key))
            continue;

        const ox::oxGenericBVH* bvh = &sceneBVH;
        const srInstanceProjection* projection = &cameraRecord;
        unsigned mask = 0xFFFFFFFFu;
        const ox::oxGenericTransformation<float>* transformation = nullptr;
        const srSceneHierarchy::tInstanceData* instance = nullptr;
        const srSceneHierarchy::tSrcModelData* model = nullptr;
        // The model's pointers need no null test from here on, because an instance gets onto the
        // heap only through the checks in the scene-leaf branch below.
        if (entry.instance != kSceneInstance) {
            instance = &scene.getInstance(entry.instance);
            model = &scene.getSrcModel(instance->srcModel);
            bvh = model->bvh;
            projection = &instanceProjections[entry.instance];
            mask = instance->excludedCutPlanes;
            transformation = instance->transformation;
        }

        const ox::oxGNode& node = bvh->getNode(entry.nodeRef & kNodeMask);
        if (!node.isLeaf()) {
            // Child indices arrive without flags, so each child's flags are decided by its own
            // box.
            std::uint32_t refA = node.getLeftChildIdx(), refB = node.getRightChildIdx();
            std::uint32_t rectA = 0, rectB = 0;
            float keyA = 0.0f, keyB = 0.0f;
            const bool visibleA =
                projectNodeBox<Perspective>(refA, *bvh, *projection, context, keyA, rectA, mask, transformation);
            const bool visibleB =
                projectNodeBox<Perspective>(refB, *bvh, *projection, context, keyB, rectB, mask, transformation);
            const srNodeHeapEntry a{entry.instance, refA, rectA, keyA}, b{entry.instance, refB, rectB, keyB};
            if (visibleA && visibleB) {
                // The nearer one last; on equal keys B goes first.
                if (keyA < keyB) {
                    pushNodeHeap(context, a);
                    pushNodeHeap(context, b);
                } else {
                    pushNodeHeap(context, b);
                    pushNodeHeap(context, a);
                }
            } else if (visibleA) {
                pushNodeHeap(context, a);
            } else if (visibleB) {
                pushNodeHeap(context, b);
            }
            continue;
        }

        const unsigned first = node.getPrimStartIdx(), count = node.getNoPrimitives();
        // The primitives of a scene leaf are instance numbers. Each visible instance puts its
        // model's root on the same heap, so instances with overlapping boxes are walked
        // interleaved by depth instead of one after the other.
        if (entry.instance == kSceneInstance) {
            for (unsigned p = first; p < first + count; ++p) {
                const unsigned which = sceneBVH.getPrimitive(p);
                if (which >= scene.getNoInstances())
                    continue;
                const srSceneHierarchy::tInstanceData& leafInstance = scene.getInstance(which);
                if (leafInstance.srcModel >= scene.getNoSrcModels())
                    continue;
                const srSceneHierarchy::tSrcModelData& leafModel = scene.getSrcModel(leafInstance.srcModel);
                if (!leafModel.vertexBuffer || !leafModel.indexBuffer || !leafModel.bvh || !leafModel.leafCornerSlots ||
                    !leafModel.leafVertices || leafModel.bvh->getNoNodes() < 1 || leafModel.bvh->getNoPrimitives() < 1)
                    continue;
                std::uint32_t ref = 0, rect = 0;
                float key = 0.0f;
                if (projectNodeBox<Perspective>(ref, *leafModel.bvh, instanceProjections[which], context, key, rect,
                                                leafInstance.excludedCutPlanes, leafInstance.transformation))
                    pushNodeHeap(context, {which, ref, rect, key});
            }
            continue;
        }

        const unsigned flags = instance->material;
        if (!(flags & srSceneHierarchy::kDrawnFlag))
            continue;
        const bool clipped = (entry.nodeRef & kClippedFlag) != 0;
        // Must precede the clipped triangles; needed only when this leaf's own box was classed for
        // clipping.
        if (clipped)
            loadInstanceClipPlanes(context, transformation, mask);
        const unsigned m = flags & srSceneHierarchy::kMaterialIndexMask;
        // A material index in range applies to the whole instance. One out of range selects a
        // material per triangle if the model has them, and otherwise the default material.
        const bool perTriangle = m >= materialCount && model->triangleMaterials;
        if (m < materialCount)
            context.material = &scene.getMaterial(m);
        else if (!perTriangle)
            context.material = &srDefaultMaterial();
        const bool positionsOnly = (flags & srSceneHierarchy::kFaceNormalsFlag) != 0;
        const unsigned* slots = model->leafCornerSlots;
        // A leaf's vertices are the slots from its first corner's up to the one stored after its
        // last triangle, so the array needs an entry past the final triangle. For first = 10 and
        // count = 2, slots[30] = 40 and slots[36] = 44 give four vertices, and a corner with slot
        // 42 becomes cache index 2.
        const unsigned vb = slots[3 * first], ve = slots[3 * (first + count)];
        reserveVertexCache(context, ve > vb ? ve - vb : 0);
        if (positionsOnly)
            fillVertexCache<Perspective>(*model, *projection, context, vb, ve);
        else
            fillVertexCacheWithNormals<Perspective>(*model, *projection, context, vb, ve);
        for (unsigned j = first; j < first + count; ++j) {
            const unsigned i0 = slots[3 * j] - vb, i1 = slots[3 * j + 1] - vb, i2 = slots[3 * j + 2] - vb;
            if (perTriangle) {
                const unsigned t = model->triangleMaterials[j];
                context.material = t < materialCount ? &scene.getMaterial(t) : &srDefaultMaterial();
            }
            const std::uint32_t id = model->triangleIds ? model->triangleIds[j] : instance->id;
            // The branches pass both choices on as template arguments, constants to the
            // rasterizer.
            if (positionsOnly) {
                if (clipped)
                    rasterizeTriangle<Orthographic, Culling, Fifth, true, true>(*this, context, i0, i1, i2, *projection,
                                                                                id);
                else
                    rasterizeTriangle<Orthographic, Culling, Fifth, true, false>(*this, context, i0, i1, i2,
                                                                                 *projection, id);
            } else {
                if (clipped)
                    rasterizeTriangle<Orthographic, Culling, Fifth, false, true>(*this, context, i0, i1, i2,
                                                                                 *projection, id);
                else
                    rasterizeTriangle<Orthographic, Culling, Fifth, false, false>(*this, context, i0, i1, i2,
                                                                                  *projection, id);
            }
        }
    }
}

// Turns the run-time variant into a template argument; a value outside 1 to 8 draws nothing. Calls
// running at once need different thread numbers, because each uses contexts[thread] as scratch
// space, and different tiles, because each writes its tile's planes.
void srRasterizerWorkers::drawTile(int variant, unsigned thread, unsigned tile)
{
    switch (variant) {
    case 1: drawTile<1>(thread, tile); break;
    case 2: drawTile<2>(thread, tile); break;
    case 3: drawTile<3>(thread, tile); break;
    case 4: drawTile<4>(thread, tile); break;
    case 5: drawTile<5>(thread, tile); break;
    case 6: drawTile<6>(thread, tile); break;
    case 7: drawTile<7>(thread, tile); break;
    case 8: drawTile<8>(thread, tile); break;
    default: break;
    }
}

// The template bodies live in this source file, so other translation units can link only to the
// forms instantiated here.
template bool srRasterizerWorkers::projectNodeBox<true>(std::uint32_t&, const ox::oxGenericBVH&,
                                                        const srInstanceProjection&, srRasterThreadContext&, float&,
                                                        std::uint32_t&, unsigned,
                                                        const ox::oxGenericTransformation<float>*) const;
template bool srRasterizerWorkers::projectNodeBox<false>(std::uint32_t&, const ox::oxGenericBVH&,
                                                         const srInstanceProjection&, srRasterThreadContext&, float&,
                                                         std::uint32_t&, unsigned,
                                                         const ox::oxGenericTransformation<float>*) const;
template void srRasterizerWorkers::fillVertexCache<true>(const srSceneHierarchy::tSrcModelData&,
                                                         const srInstanceProjection&, srRasterThreadContext&, unsigned,
                                                         unsigned);
template void srRasterizerWorkers::fillVertexCache<false>(const srSceneHierarchy::tSrcModelData&,
                                                          const srInstanceProjection&, srRasterThreadContext&, unsigned,
                                                          unsigned);
template void srRasterizerWorkers::fillVertexCacheWithNormals<true>(const srSceneHierarchy::tSrcModelData&,
                                                                    const srInstanceProjection&, srRasterThreadContext&,
                                                                    unsigned, unsigned);
template void srRasterizerWorkers::fillVertexCacheWithNormals<false>(const srSceneHierarchy::tSrcModelData&,
                                                                     const srInstanceProjection&,
                                                                     srRasterThreadContext&, unsigned, unsigned);

} // namespace sr
