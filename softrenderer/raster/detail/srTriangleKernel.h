/*
 * Draws one triangle into one tile and raises the tile's depth pyramid to match. rasterizeTriangle
 * turns three cached vertices into edge functions and interpolation terms, picks up to four blocks
 * that hold the triangle's rectangle, and walks down from them with an explicit stack. At a
 * covered 2x2 quad it calls TriangleKernel::shadeQuad, which tests depth and clip groups and
 * writes the planes. A larger depth key wins, so a pyramid cell holds the smallest key below it.
 * The stack, step table and clip terms in the context are scratch space, so two threads must not
 * share one.
 */
#pragma once

// The triangle kernel template: conservative edge setup in double precision,
// a quadtree descent over the tile with four-lane edge tests, and the pixel
// stage (depth, clip groups, normal codes, masked writes). Included by the
// one source file that instantiates all variants.

#include "softrenderer/raster/srDrawBuffer.h"
#include "softrenderer/raster/srRasterizerWorkers.h"
#include "softrenderer/raster/srTileHierarchy.h"

#include <immintrin.h>

#include <bit>
#include <cfloat>
#include <cmath>

namespace sr::detail {

// Edge slots a triangle uses; the remaining slots of the context are zero
// functions, which neither reject a node nor add to an interpolation, so
// they are not evaluated.
constexpr unsigned kActiveSlots = 3;
// Slightly below 2^-18, per pixel of the tile, of each edge's gradient.
constexpr double kEdgeWidening = 3.81469e-6;

constexpr std::uint32_t kCentreCode12 = 2047u << 12 | 2047u;
constexpr std::uint32_t kCentreCode16 = 32767u << 16 | 32767u;

// Codes of a camera-space face normal m (not normalised) in the equal-area
// map: 12:12 for shading, 16:16 for the geometric plane, truncated. A
// degenerate normal, or one whose 2 - 2z is not positive, never reaches the
// integer conversion as a non-finite value.
inline void faceNormalCodes(const float* m, std::uint32_t& code12, std::uint32_t& code16)
{
    const float length2 = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
    if (!(length2 > 0.0f) || !(length2 <= FLT_MAX)) {
        code12 = kCentreCode12;
        code16 = kCentreCode16;
        return;
    }
    const float f = 1.0f / std::sqrt(length2);
    const float z = f * m[2];
    float denominator = 2.0f - 2.0f * z;
    if (!(denominator > 0.0f))
        denominator = FLT_MIN;
    const float r = 1.0f / std::sqrt(denominator);
    // half is both centre and radius of the map. For x = 1, y = z = 0 the denominator is 2 and r
    // is 0.7071, so the 12-bit field is 2047 * 0.7071 + 2047 = 3494.4, cut to 3494. The cap keeps
    // a field at 4094 or less, inside its 12 bits.
    auto field = [r](float c, float half) {
        const float v = std::fmin(half, half * r * c) + half;
        return std::uint32_t(v > 0.0f ? v : 0.0f);
    };
    const float x = f * m[0], y = f * m[1];
    code12 = field(x, 2047.0f) << 12 | field(y, 2047.0f);
    code16 = field(x, 32767.0f) << 16 | field(y, 32767.0f);
}

inline __m128 select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// The refined reciprocal (one Newton-Raphson step).
inline __m128 reciprocal(__m128 x)
{
    // For x = 0 the estimate is infinite and the step makes it NaN, so such lanes have to be
    // masked by the caller.
    const __m128 r = _mm_rcp_ps(x);
    return _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(r, x)));
}

inline float minOf(__m128 v)
{
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cvtss_f32(v);
}

// Holds the triangle's constants, repeated over four lanes, which must be set before the first
// shadeQuad call. With FaceNormal, u is neither set nor read.
template <bool Orthographic, bool Culling, bool FifthPlane, bool FaceNormal, bool Clip>
struct TriangleKernel {
    static constexpr bool Perspective = !Orthographic;

    explicit TriangleKernel(srRasterThreadContext& threadContext)
        : context(threadContext)
    {}

    srRasterThreadContext& context;
    __m128 t[3];        // depth interpolation terms
    __m128 u[3][3];     // vertex-normal terms [vertex][component]
    __m128 eps[3];
    __m128 objectId, material0, material1;
    std::uint32_t code12 = 0, code16 = 0;

    // Pixel stage of quad m; true when a pixel was written.
    bool shadeQuad(unsigned m, __m128 covered, const __m128* e)
    {
        float* depth = reinterpret_cast<float*>(context.planes[0]) + 4 * m;
        const __m128 stored = _mm_load_ps(depth);
        __m128 key, pass, w = _mm_setzero_ps();
        if constexpr (Orthographic) {
            // The edge values are weights that sum to 1 and t holds d + 1, so this is d + 1 at the
            // pixel. The d > 0 test drops lanes whose reciprocal is no usable key.
            const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(e[0], t[0]), _mm_mul_ps(e[1], t[1])),
                                        _mm_mul_ps(e[2], t[2]));
            key = reciprocal(d);
            pass = _mm_and_ps(_mm_and_ps(covered, _mm_cmpgt_ps(d, _mm_setzero_ps())), _mm_cmplt_ps(stored, key));
        } else {
            key = _mm_add_ps(_mm_add_ps(_mm_mul_ps(e[0], t[0]), _mm_mul_ps(e[1], t[1])), _mm_mul_ps(e[2], t[2]));
            pass = _mm_and_ps(covered, _mm_cmplt_ps(stored, key));
        }
        if (_mm_movemask_ps(pass) == 0)
            return false;
        // Perspective normals and clip terms carry the vertex's t as a factor, so dividing by the
        // interpolated key restores their value at the pixel. With a face normal and no clipping
        // nothing reads w.
        if constexpr (Perspective)
            if (Clip || !FaceNormal)
                w = reciprocal(key);
        if constexpr (Clip) {
            const float* terms = context.clipTerms.data();
            unsigned plane = 0;
            // plane runs on through all groups, so the terms must lie in group order. A pixel
            // survives a group when at least one plane value is negative, and it must survive
            // every group: values -1 and 3 keep it, 2 and 3 drop it.
            for (unsigned g = 0; g < context.keptGroupCount; ++g) {
                __m128 survives = _mm_setzero_ps();
                for (const unsigned end = plane + context.keptGroupSizes[g]; plane < end; ++plane) {
                    const float* p = terms + plane * 64;
                    __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(e[0], _mm_load_ps(p)), _mm_mul_ps(e[1], _mm_load_ps(p + 4))),
                                          _mm_mul_ps(e[2], _mm_load_ps(p + 8)));
                    if constexpr (Perspective)
                        v = _mm_mul_ps(v, w);
                    survives = _mm_or_ps(survives, _mm_cmplt_ps(v, _mm_setzero_ps()));
                }
                pass = _mm_and_ps(pass, survives);
            }
            if (_mm_movemask_ps(pass) == 0)
                return false;
        }
        __m128 normalCode;
        if constexpr (FaceNormal) {
            normalCode = _mm_castsi128_ps(_mm_set1_epi32(int(code12)));
        } else {
            __m128 n[3];
            for (int c = 0; c < 3; ++c) {
                n[c] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(e[0], u[0][c]), _mm_mul_ps(e[1], u[1][c])),
                                  _mm_mul_ps(e[2], u[2][c]));
                if constexpr (Perspective)
                    n[c] = _mm_mul_ps(n[c], w);
            }
            const __m128 half = _mm_set1_ps(2047.0f);
            // 2 - 2z held above zero (a NaN too): the estimate stays finite.
            const __m128 denominator =
                _mm_max_ps(_mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(_mm_set1_ps(2.0f), n[2])), _mm_set1_ps(FLT_MIN));
            const __m128 rho = _mm_rsqrt_ps(denominator);
            // min and max return their second operand for a NaN lane.
            auto field = [&](__m128 c) {
                const __m128 v = _mm_add_ps(_mm_min_ps(_mm_mul_ps(_mm_mul_ps(c, half), rho), half), half);
                return _mm_cvtps_epi32(_mm_max_ps(v, _mm_setzero_ps()));
            };
            normalCode = _mm_castsi128_ps(_mm_or_si128(_mm_slli_epi32(field(n[0]), 12), field(n[1])));
        }
        normalCode = _mm_or_ps(normalCode, material1);

        float* planes[5];
        for (int p = 0; p < 5; ++p)
            planes[p] = reinterpret_cast<float*>(context.planes[p]) + 4 * m;
        // Whole quads are written, and failed lanes get back the value just loaded, so no other
        // thread may write this tile meanwhile.
        _mm_store_ps(depth, select(pass, key, stored));
        _mm_store_ps(planes[1], select(pass, objectId, _mm_load_ps(planes[1])));
        _mm_store_ps(planes[2], select(pass, material0, _mm_load_ps(planes[2])));
        _mm_store_ps(planes[3], select(pass, normalCode, _mm_load_ps(planes[3])));
        if constexpr (FifthPlane)
            _mm_store_ps(planes[4],
                         select(pass, _mm_castsi128_ps(_mm_set1_epi32(int(code16))), _mm_load_ps(planes[4])));
        return true;
    }
};

} // namespace sr::detail

namespace sr {

// The signs of a and b are settled before the widening, which is measured from their final scale.
// Every early return comes before the stack is filled, so a rejected triangle leaves planes and
// pyramid untouched.
template <bool Orthographic, bool Culling, bool FifthPlane, bool FaceNormal, bool Clip>
void rasterizeTriangle(const srRasterizerWorkers& workers, srRasterThreadContext& context, unsigned i0, unsigned i1,
                       unsigned i2, const srInstanceProjection& projection, std::uint32_t objectId)
{
    using namespace detail;
    constexpr bool Perspective = !Orthographic;
    using Entry = srTraversalEntry;
    float* const* cache = context.vertices;
    const unsigned index[3] = {i0, i1, i2};
    float sx[3], sy[3], d[3];
    for (int v = 0; v < 3; ++v) {
        sx[v] = cache[srRasterThreadContext::eSX][index[v]];
        sy[v] = cache[srRasterThreadContext::eSY][index[v]];
        d[v] = cache[srRasterThreadContext::eD][index[v]];
    }
    unsigned behind = 0;
    if constexpr (Orthographic) {
        if (d[0] + 1.0f < 0.0f && d[1] + 1.0f < 0.0f && d[2] + 1.0f < 0.0f)
            return;
    } else {
        // One bit per vertex behind the eye, for example 2 when only vertex 1 is. A mixed triangle
        // is not cut; sign changes below handle it.
        behind = unsigned(d[0] < 0.0f) | unsigned(d[1] < 0.0f) << 1 | unsigned(d[2] < 0.0f) << 2;
        if (behind == 7)
            return;
    }

    const double x0 = sx[0], x1 = sx[1], x2 = sx[2], y0 = sy[0], y1 = sy[1], y2 = sy[2];
    // Edge i is zero at the two other vertices and equals area at vertex i. For (0,0), (4,0),
    // (0,4), edge 0 is -4x - 4y + 16 and area is 16; at (1,1) the edges are 8, 4 and 4, which add
    // up to 16.
    double a[3] = {y1 - y2, y2 - y0, y0 - y1};
    double b[3] = {x2 - x1, x0 - x2, x1 - x0};
    double c[3] = {x1 * y2 - x2 * y1, x2 * y0 - x0 * y2, x0 * y1 - x1 * y0};
    const double area = (x0 - x2) * (y1 - y2) - (x2 - x1) * (y2 - y0);
    // Zero area; or a corner on the eye plane, whose image is undefined.
    if (!(area != 0.0) || !std::isfinite(area))
        return;

    TriangleKernel<Orthographic, Culling, FifthPlane, FaceNormal, Clip> kernel(context);
    float term[3];
    bool backFacing;
    if constexpr (Orthographic) {
        for (int v = 0; v < 3; ++v) {
            a[v] /= area;
            b[v] /= area;
            c[v] /= area;
            term[v] = d[v] + 1.0f;
        }
        backFacing = area < 0.0;
    } else {
        for (int v = 0; v < 3; ++v) {
            const bool vertexBehind = (behind >> v) & 1;
            // Makes each edge positive on the visible part: with no vertex behind, s is the sign
            // of area, and a vertex behind flips its own edge because its image is mirrored
            // through the eye. The term takes the same s, so the two cancel in the interpolated
            // sum.
            const double s = vertexBehind == (area < 0.0) ? 1.0 : -1.0;
            a[v] *= s;
            b[v] *= s;
            c[v] *= s;
            term[v] = float(s * double(cache[srRasterThreadContext::eQ][index[v]]) / area);
        }
        // Bit n answers for behind == n. 0x96 has bits 1, 2, 4 and 7 set, the masks with an odd
        // number of vertices behind, and 0x69 has the others: negative area with none behind reads
        // bit 0 of 0x69 and is back-facing.
        backFacing = (((area > 0.0 ? 0x96u : 0x69u) >> behind) & 1u) != 0;
    }
    if constexpr (Culling)
        if (backFacing)
            return;

    const unsigned tileMask = context.tileMask;
    float epsilon[3];
    for (int i = 0; i < 3; ++i) {
        // The margin keeps border pixels that rounding in the float descent could lose. For |a| +
        // |b| = 8 and tileMask = 127 it is 8 * 127 * 3.81469e-6, about 0.0039. epsilon remembers
        // it, since interpolation needs the edge without it.
        const double e = (std::fabs(a[i]) + std::fabs(b[i])) * double(tileMask) * kEdgeWidening;
        c[i] += e;
        epsilon[i] = float(e);
    }

    std::uint32_t xmin, ymin, xmax, ymax;
    const float p0[2] = {sx[0], sy[0]}, p1[2] = {sx[1], sy[1]}, p2[2] = {sx[2], sy[2]};
    // behind is passed along because the mirrored image of a corner behind the eye does not bound
    // the visible part.
    if (!triangleTileBounds(p0, p1, p2, behind, int(tileMask), &xmin, &ymin, &xmax, &ymax))
        return;

    // Per-triangle values of the pixel stage.
    for (int v = 0; v < 3; ++v) {
        kernel.t[v] = _mm_set1_ps(term[v]);
        kernel.eps[v] = _mm_set1_ps(epsilon[v]);
    }
    kernel.objectId = _mm_castsi128_ps(_mm_set1_epi32(int(objectId)));
    kernel.material0 = _mm_castsi128_ps(_mm_set1_epi32(int(context.material->word0)));
    kernel.material1 = _mm_castsi128_ps(_mm_set1_epi32(int(context.material->word1)));
    const float sign = (!Culling && backFacing) ? -1.0f : 1.0f;
    if constexpr (FaceNormal || FifthPlane) {
        const float* px = cache[srRasterThreadContext::eX];
        const float* py = cache[srRasterThreadContext::eY];
        const float* pz = cache[srRasterThreadContext::eZ];
        // Cross product of two model-space edges; its length does not matter, as faceNormalCodes
        // normalises it. FifthPlane needs it even when shading uses vertex normals.
        const float e1[3] = {px[i1] - px[i0], py[i1] - py[i0], pz[i1] - pz[i0]};
        const float e2[3] = {px[i2] - px[i0], py[i2] - py[i0], pz[i2] - pz[i0]};
        const float n[3] = {sign * (e1[1] * e2[2] - e1[2] * e2[1]), sign * (e1[2] * e2[0] - e1[0] * e2[2]),
                            sign * (e1[0] * e2[1] - e1[1] * e2[0])};
        const float* nm = projection.normal;
        const float m[3] = {nm[0] * n[0] + nm[1] * n[1] + nm[2] * n[2], nm[3] * n[0] + nm[4] * n[1] + nm[5] * n[2],
                            nm[6] * n[0] + nm[7] * n[1] + nm[8] * n[2]};
        faceNormalCodes(m, kernel.code12, kernel.code16);
    }
    if constexpr (!FaceNormal) {
        for (int v = 0; v < 3; ++v)
            for (int k = 0; k < 3; ++k) {
                // A back face that is still drawn gets its normals turned round. The perspective
                // factor is the one that shadeQuad divides out again through w.
                float value = sign * cache[srRasterThreadContext::eTNX + k][index[v]];
                if constexpr (Perspective)
                    value *= term[v];
                kernel.u[v][k] = _mm_set1_ps(value);
            }
    }
    if constexpr (Clip) {
        float* terms = context.clipTerms.data();
        const float* planes = context.modelPlanes.data();
        for (unsigned p = 0; p < context.keptPlaneCount; ++p)
            for (int v = 0; v < 3; ++v) {
                const unsigned k = index[v];
                float delta = planes[4 * p] * cache[srRasterThreadContext::eX][k] +
                              planes[4 * p + 1] * cache[srRasterThreadContext::eY][k] +
                              planes[4 * p + 2] * cache[srRasterThreadContext::eZ][k] + planes[4 * p + 3];
                if constexpr (Perspective)
                    delta *= term[v];
                _mm_store_ps(terms + p * 64 + v * 4, _mm_set1_ps(delta));
            }
    }

    // Blocks holding the rectangle.
    const unsigned levels = context.levels;
    // The rectangle may meet at most two blocks per axis, because only the blocks at its four
    // corners are visited. Two pixels is the least size, since the descent ends in 2x2 quads.
    const unsigned blockSize =
        std::max(std::max(srAlignedBlockSize(xmin, xmax), srAlignedBlockSize(ymin, ymax)), 2u);
    const unsigned s = unsigned(std::countr_zero(blockSize));
    // Level n has 2^n cells per axis, so blocks of 2^s pixels are the cells of level lambda: with
    // levels = 7 and blocks of 8, s = 3 and lambda = 4.
    const unsigned lambda = levels - s;

    // Step table of levels lambda ... L - 1 and the starting values.
    __m128 start[kActiveSlots];
    const double X0 = double((xmin >> s) << s), Y0 = double((ymin >> s) << s);
    for (unsigned i = 0; i < kActiveSlots; ++i) {
        const float af = float(a[i]), bf = float(b[i]);
        // M * (size - 1) is the most an edge can grow from a cell's first pixel to its best
        // corner. Cell values include it, so a negative one proves that the whole cell is outside.
        const float M = std::fmax(af, 0.0f) + std::fmax(bf, 0.0f);
        // Subtracting step j turns the values of four sibling cells into those of the children of
        // sibling j, with both the shift and the smaller margin applied. For a = 4, b = 0 and
        // 2-pixel siblings holding E + 4 and E + 12 in x, step 1 is -4 and 0, giving E + 8 and E +
        // 12 for pixels 2 and 3.
        for (unsigned j = 0; j < 4; ++j) {
            const float jx = float(2 * (j & 1)), jy = float(2 * (j >> 1));
            alignas(16) float base[4] = {af * (0.0f - jx) + bf * (0.0f - jy) + M, af * (1.0f - jx) + bf * (0.0f - jy) + M,
                                         af * (0.0f - jx) + bf * (1.0f - jy) + M,
                                         float(double(af) * (1.0 - jx) + double(bf) * (1.0 - jy)) + M};
            const __m128 v = _mm_load_ps(base);
            for (unsigned level = lambda; level < levels; ++level)
                _mm_store_ps(context.steps[i][level][j],
                             _mm_mul_ps(v, _mm_set1_ps(float(1u << (levels - 1 - level)))));
        }
        const __m128 offset = _mm_setr_ps(0.0f, af, bf, float(double(af) + double(bf)));
        // Twice step 0 covers cells of 2^s pixels, one scale above the table. Lane k ends up as
        // the edge at the best corner of block k, counted from (X0, Y0), with a margin of (2^s -
        // 1) * M.
        const __m128 twice = _mm_add_ps(_mm_load_ps(context.steps[i][lambda][0]), _mm_load_ps(context.steps[i][lambda][0]));
        __m128 r = _mm_add_ps(twice, _mm_set1_ps(float(c[i])));
        r = _mm_add_ps(r, offset);
        r = _mm_sub_ps(r, _mm_add_ps(offset, _mm_set1_ps(M)));
        start[i] = _mm_add_ps(r, _mm_set1_ps(float(a[i] * X0 + b[i] * Y0)));
    }
    int rejected = 0;
    for (unsigned i = 0; i < kActiveSlots; ++i)
        rejected |= _mm_movemask_ps(start[i]);

    const unsigned bx0 = xmin >> s, bx1 = xmax >> s, by0 = ymin >> s, by1 = ymax >> s;
    // With xmin = 5, xmax = 9 and s = 3 the columns are 0 and 1. When both ends share a column or
    // row, exists masks the repeated blocks, which would otherwise be walked twice.
    const unsigned blocks[4] = {srMorton(bx0, by0), srMorton(bx1, by0), srMorton(bx0, by1), srMorton(bx1, by1)};
    const bool exists[4] = {true, bx1 != bx0, by1 != by0, bx1 != bx0 && by1 != by0};
    bool any = false;
    for (int n = 0; n < 4; ++n)
        any |= exists[n] && !(rejected & (1 << n));
    if (!any)
        return;

    const std::uint32_t parents =
        pushAncestorBlocks(workers, context, lambda, blocks[0] >> 2, blocks[1] >> 2, blocks[2] >> 2, blocks[3] >> 2);
    // Byte n of parents is the stack index of block n's parent; byte 3 doubles as the index of the
    // current top.
    int top = int(parents >> 24);
    Entry* stack = context.stack;
    for (unsigned n = 0; n < 4; ++n) {
        if (!exists[n] || (rejected & (1 << n)))
            continue;
        Entry& entry = stack[++top];
        for (unsigned i = 0; i < kActiveSlots; ++i)
            _mm_store_ps(entry.values[i], _mm_sub_ps(start[i], _mm_load_ps(context.steps[i][lambda][n])));
        entry.cell = blocks[n];
        // The cell itself is on level lambda, but the values stored with it belong to its four
        // children, one level further down.
        entry.level = lambda + 1;
        entry.parent = std::int32_t((parents >> (8 * n)) & 0xFF);
        entry.expanded = 0;
        entry.dirty = 0;
    }

    float* hierarchy = context.hierarchyData;
    const float* depthPlane = reinterpret_cast<const float*>(context.planes[0]);
    // An inner entry is met twice: first it pushes its children, then, with those popped, it folds
    // their depth into its own cell. Parents stay below their children, so the stack needs room
    // for up to four entries per level.
    while (top >= 0) {
        Entry& e = stack[top];
        if (e.level == levels) {
            --top;
            __m128 values[kActiveSlots];
            __m128 covered = _mm_castsi128_ps(_mm_set1_epi32(-1));
            for (unsigned i = 0; i < kActiveSlots; ++i) {
                values[i] = _mm_load_ps(e.values[i]);
                covered = _mm_and_ps(covered, _mm_cmpge_ps(values[i], _mm_setzero_ps()));
            }
            if (_mm_movemask_ps(covered) == 0)
                continue;
            // Coverage is decided with the margin, interpolation without it, so a weight may be
            // slightly negative at a border pixel.
            for (unsigned i = 0; i < kActiveSlots; ++i)
                values[i] = _mm_sub_ps(values[i], kernel.eps[i]);
            if (!kernel.shadeQuad(e.cell, covered, values))
                continue;
            // The smallest key of all four pixels, including those this triangle missed, so the
            // cell stays a lower bound. If it has not risen, the parent is not marked and the
            // upward update ends here.
            const float nearest = minOf(_mm_load_ps(depthPlane + 4 * e.cell));
            float& cell = hierarchy[srTileHierarchy::GetLevelOffset(levels - 1) + e.cell];
            if (nearest > cell) {
                cell = nearest;
                stack[e.parent].dirty = 1;
            }
        } else if (e.expanded) {
            if (e.dirty && e.parent != -1) {
                // The four children lie side by side on level e.level, and their minimum goes to
                // this entry's cell one level up.
                const float nearest =
                    minOf(_mm_loadu_ps(hierarchy + srTileHierarchy::GetLevelOffset(e.level) + 4 * e.cell));
                float& cell = hierarchy[srTileHierarchy::GetLevelOffset(e.level - 1) + e.cell];
                if (nearest > cell) {
                    cell = nearest;
                    stack[e.parent].dirty = 1;
                }
            }
            --top;
        } else {
            e.expanded = 1;
            int outside = 0;
            __m128 values[kActiveSlots];
            for (unsigned i = 0; i < kActiveSlots; ++i) {
                values[i] = _mm_load_ps(e.values[i]);
                outside |= _mm_movemask_ps(values[i]);
            }
            const int parent = top;
            const unsigned level = e.level, cell = e.cell;
            for (unsigned n = 0; n < 4; ++n) {
                if (outside & (1 << n))
                    continue;
                Entry& child = stack[++top];
                for (unsigned i = 0; i < kActiveSlots; ++i)
                    _mm_store_ps(child.values[i], _mm_sub_ps(values[i], _mm_load_ps(context.steps[i][level][n])));
                child.cell = 4 * cell + n;
                child.level = level + 1;
                child.parent = parent;
                child.expanded = 0;
                child.dirty = 0;
            }
        }
    }
}

} // namespace sr
