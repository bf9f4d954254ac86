/*
 * Finds the nearest point of one triangle to many samples, eight at a time, and keeps it for the
 * samples it brings closer. Samples come in groups of four, evaluated in pairs of groups; a bit
 * mask may restrict the work to some groups. For each sample the code computes barycentric
 * weights, moves them onto an edge or corner when they fall outside the triangle, and compares the
 * squared distance with the one held. Sliver triangles go to the four-lane routine instead.
 */
#include "meshlib/distancefield/detail/oxNearestPoint.h"

#include <bit>
#include <cstdint>
#include <immintrin.h>

namespace ox::detail {

namespace {

// Only this file's functions marked so use AVX2: the rest of the library, and
// the inline functions it shares with this file, keep the base instruction
// set. FMA stays off, so that no product is fused into a sum.
#define OX_EIGHT_LANES __attribute__((target("avx2")))
// A lambda is a function of its own: it needs the target too, since AVX2 intrinsics inline only
// into functions that enable AVX2.
#define OX_EIGHT_LANES_INLINE __attribute__((target("avx2"), always_inline))

OX_EIGHT_LANES inline __m256 selectPS8(__m256 mask, __m256 a, __m256 b)
{
    // The blend takes its second operand where the mask's sign bit is set, hence b before a.
    return _mm256_blendv_ps(b, a, mask);
}

// The lanes of a pair of groups, by the bits of the groups evaluated.
alignas(32) const std::int32_t kPairLanes[4][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {-1, -1, -1, -1, 0, 0, 0, 0},
    {0, 0, 0, 0, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1},
};

} // namespace

// Must be true before nearestToSamplesEightLanes is called: a processor without AVX2 faults on its
// instructions.
bool hasEightLanes()
{
    return __builtin_cpu_supports("avx2");
}

// The arrays vx, vy, vz and squared are both input and output: they hold the best result so far,
// as the vector from sample to nearest point and its squared length, so they must be initialised
// before the first triangle. A null groupMask means every group, and triangles and changedGroups
// may be null. Bits are only added to changedGroups, so the caller clears it.
OX_EIGHT_LANES void nearestToSamplesEightLanes(const oxSurfacicDistanceField::tUVMatrix& record,
                                               const Wm4::Vector3<float>& p0, const Wm4::Vector3<float>& p1,
                                               const Wm4::Vector3<float>& p2, unsigned t, const float* sx,
                                               const float* sy, const float* sz, float* vx, float* vy, float* vz,
                                               float* squared, unsigned* triangles, unsigned count,
                                               const std::uint64_t* groupMask, std::uint64_t* changedGroups)
{
    if (record.isSliver()) {
        nearestToSamplesFourLanes(record, p0, p1, p2, t, sx, sy, sz, vx, vy, vz, squared, triangles, count, groupMask,
                                  changedGroups);
        return;
    }
    // Rounded up: 10 samples make 3 groups, and lanes 10 and 11 are evaluated as well, so the
    // arrays must reach a multiple of four.
    const unsigned groups = (count + 3) / 4;
    const float* r = record.m;
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 p0x = _mm256_set1_ps(p0.X()), p0y = _mm256_set1_ps(p0.Y()), p0z = _mm256_set1_ps(p0.Z());
    const __m256 p1x = _mm256_set1_ps(p1.X()), p1y = _mm256_set1_ps(p1.Y()), p1z = _mm256_set1_ps(p1.Z());
    const __m256 p2x = _mm256_set1_ps(p2.X()), p2y = _mm256_set1_ps(p2.Y()), p2z = _mm256_set1_ps(p2.Z());
    const __m256 bx = _mm256_set1_ps(p1.X() - p0.X()), by = _mm256_set1_ps(p1.Y() - p0.Y()),
                 bz = _mm256_set1_ps(p1.Z() - p0.Z());
    const __m256 cx = _mm256_set1_ps(p0.X() - p2.X()), cy = _mm256_set1_ps(p0.Y() - p2.Y()),
                 cz = _mm256_set1_ps(p0.Z() - p2.Z());
    const __m256 r3 = _mm256_set1_ps(r[3]), r4 = _mm256_set1_ps(r[4]), r5 = _mm256_set1_ps(r[5]),
                 r6 = _mm256_set1_ps(r[6]), r7 = _mm256_set1_ps(r[7]), r8 = _mm256_set1_ps(r[8]),
                 mr4 = _mm256_set1_ps(-r[4]);
    const bool obtuse = record.isObtuse();
    // The pair of groups from sample i on, of which those of bits are
    // evaluated: a group alone costs as much as a pair, but one pass over
    // the groups is cheaper than two. The batches are aligned and padded for
    // groups of four only: unaligned loads and stores, and masked ones for a
    // last group alone, past which nothing may be read.
    auto evaluate = [&](unsigned i, unsigned bits, bool last) OX_EIGHT_LANES_INLINE {
        const __m256i lanesMask = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairLanes[bits]));
        // Lanes masked out are not read from memory and come back as 0.
        auto load = [&](const float* a)
                        OX_EIGHT_LANES_INLINE { return last ? _mm256_maskload_ps(a, lanesMask) : _mm256_loadu_ps(a); };
        auto store = [&](float* a, __m256 x) OX_EIGHT_LANES_INLINE {
            if (last)
                _mm256_maskstore_ps(a, lanesMask, x);
            else
                _mm256_storeu_ps(a, x);
        };
        const __m256 qx = load(sx + i), qy = load(sy + i), qz = load(sz + i);
        const __m256 dx = _mm256_sub_ps(qx, p0x), dy = _mm256_sub_ps(qy, p0y), dz = _mm256_sub_ps(qz, p0z);
        const __m256 cd =
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(cx, dx), _mm256_mul_ps(cy, dy)), _mm256_mul_ps(cz, dz));
        const __m256 bd =
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(bx, dx), _mm256_mul_ps(by, dy)), _mm256_mul_ps(bz, dz));
        // The weights of the sample's projection, w for p1 and v for p2, not yet limited to the
        // triangle.
        __m256 w = _mm256_add_ps(_mm256_mul_ps(r4, cd), _mm256_mul_ps(r5, bd));
        __m256 v = _mm256_sub_ps(_mm256_mul_ps(mr4, bd), _mm256_mul_ps(r3, cd));
        const __m256 wNeg = _mm256_cmp_ps(w, zero, _CMP_LT_OS);
        if (!obtuse) {
            // A negative w lies beyond edge p0p2: the weight of p1 becomes 0 and v slides along
            // that edge.
            v = selectPS8(wNeg, _mm256_add_ps(v, _mm256_mul_ps(w, r6)), v);
            w = selectPS8(wNeg, zero, w);
        } else {
            // Here a sample beyond edge p0p2 that projects before p0 may still be nearest to a
            // point inside edge p0p1, so it is projected onto that edge instead of being held at
            // p0.
            const __m256 onEdge = _mm256_add_ps(_mm256_mul_ps(w, r6), v);
            const __m256 edgeToP1 = _mm256_and_ps(wNeg, _mm256_cmp_ps(onEdge, zero, _CMP_LT_OS));
            const __m256 edgeToP2 = _mm256_andnot_ps(_mm256_cmp_ps(onEdge, zero, _CMP_LT_OS), wNeg);
            const __m256 wToP1 = _mm256_add_ps(w, _mm256_mul_ps(v, r7));
            v = selectPS8(edgeToP1, zero, selectPS8(edgeToP2, onEdge, v));
            w = selectPS8(edgeToP1, wToP1, selectPS8(edgeToP2, zero, w));
        }
        // A negative v lies beyond edge p0p1. Lanes already moved to an edge above with v at 0 or
        // more are left alone.
        w = selectPS8(_mm256_cmp_ps(v, zero, _CMP_LT_OS), _mm256_add_ps(w, _mm256_mul_ps(v, r7)), w);
        const __m256 vp = _mm256_max_ps(zero, v);
        __m256 wp = _mm256_max_ps(zero, w);
        const __m256 u = _mm256_sub_ps(_mm256_sub_ps(one, vp), wp);
        // A negative u lies beyond edge p1p2. With v = 0.75, w = 0.5 and r8 = 0.5, u is -0.25 and
        // w becomes 0.375, which leaves 0.625 for p2.
        wp = selectPS8(_mm256_cmp_ps(u, zero, _CMP_LT_OS),
                       _mm256_min_ps(one, _mm256_max_ps(zero, _mm256_add_ps(_mm256_mul_ps(u, r8), wp))), wp);
        const __m256 up = _mm256_max_ps(zero, u);
        // Taken from the other two rather than from vp, which is out of date once wp has moved
        // along edge p1p2.
        const __m256 rest = _mm256_sub_ps(_mm256_sub_ps(one, wp), up);
        const __m256 xx =
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(up, p0x), _mm256_mul_ps(wp, p1x)), _mm256_mul_ps(rest, p2x));
        const __m256 xy =
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(up, p0y), _mm256_mul_ps(wp, p1y)), _mm256_mul_ps(rest, p2y));
        const __m256 xz =
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(up, p0z), _mm256_mul_ps(wp, p1z)), _mm256_mul_ps(rest, p2z));
        const __m256 ex = _mm256_sub_ps(xx, qx), ey = _mm256_sub_ps(xy, qy), ez = _mm256_sub_ps(xz, qz);
        const __m256 s =
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(ex, ex), _mm256_mul_ps(ey, ey)), _mm256_mul_ps(ez, ez));
        const __m256 current = load(squared + i);
        const __m256 evaluated = _mm256_castsi256_ps(lanesMask);
        // The evaluated mask keeps a group that was not asked for unchanged, though its lanes were
        // computed. A NaN distance compares false and changes nothing.
        __m256 closer = _mm256_and_ps(evaluated, _mm256_cmp_ps(s, current, _CMP_LT_OS));
        int lanes = _mm256_movemask_ps(closer);
        if (triangles) {
            const int ties = _mm256_movemask_ps(_mm256_and_ps(evaluated, _mm256_cmp_ps(s, current, _CMP_EQ_OQ)));
            if (ties != 0) {
                lanes |= tiesWon(ties, triangles + i, t);
                // Turns the lane bits back into a vector mask, now with the ties won: lanes = 5
                // sets lanes 0 and 2.
                const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
                closer =
                    _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(lanes), bits), bits));
            }
        }
        if (lanes == 0)
            return;
        // The low four lanes are group i / 4 and the high four the next: with i = 8 and lanes =
        // 0x30, bit 3 is set.
        if (changedGroups)
            *changedGroups |= std::uint64_t((lanes & 0xF ? 1u : 0u) | (lanes & 0xF0 ? 2u : 0u)) << (i / 4);
        store(squared + i, selectPS8(closer, s, current));
        store(vx + i, selectPS8(closer, ex, load(vx + i)));
        store(vy + i, selectPS8(closer, ey, load(vy + i)));
        store(vz + i, selectPS8(closer, ez, load(vz + i)));
        if (triangles)
            for (int m = lanes; m != 0; m &= m - 1)
                triangles[i + unsigned(std::countr_zero(unsigned(m)))] = t;
    };
    if (!groupMask) {
        // With 3 groups, the second pass has group 2 alone and uses masked access.
        for (unsigned g = 0; g < groups; g += 2)
            evaluate(4 * g, g + 1 < groups ? 3u : 1u, g + 1 == groups);
        return;
    }
    // Visits only pairs with a bit set: mask 0b11010 gives pair 0 with bits 2, pair 1 with bits 2
    // and pair 2 with bits 1. No bit may be set at or past groups, since that group would be read
    // and written too.
    for (std::uint64_t m = *groupMask; m != 0;) {
        const unsigned pair = unsigned(std::countr_zero(m)) / 2;
        const unsigned bits = unsigned(m >> (2 * pair)) & 3u;
        m &= ~(std::uint64_t(3) << (2 * pair));
        evaluate(8 * pair, bits, 2 * pair + 1 >= groups);
    }
}

} // namespace ox::detail
