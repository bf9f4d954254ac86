/*
 * Finds the nearest triangle hit along a ray, or along a whole line in both directions. Both
 * queries pack the broadcast ray and the running result into one record and run it through the
 * same traversal. A node step intersects the ray with four child boxes and visits those it meets
 * in sorted order; a leaf step solves four triangles at a time and folds the best into the record.
 * An accepted hit lowers the record's distance, which bounds the nodes and leaves visited
 * afterwards. The caller's distance and weights change only on a hit.
 */
#include "addons/qbvh/oxQBVH.h"

#include <emmintrin.h>

#include <cmath>
#include <iostream>
#include <limits>

namespace ox {

namespace {

// The three weights may fall just short of 0, so that rounding does not let a ray slip between two
// triangles that share an edge.
constexpr float kEdgeTolerance = -0.0001f;

inline __m128 dot3(__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
}

// The entry and exit parameters of one slab. A ray parallel to the slab with
// its origin on a face gives 0 * infinity: it lies inside the slab, which then
// does not limit it.
inline __m128 slabNear(__m128 t1, __m128 t2)
{
    // min and max return their second operand when either is NaN, so such lanes are picked out
    // first. With a face at x = 1, an origin at x = 1 and a direction of 0 in x, the lane gets
    // -infinity here and +infinity in slabFar.
    const __m128 undefined = _mm_cmpunord_ps(t1, t2);
    return _mm_or_ps(_mm_and_ps(undefined, _mm_set1_ps(-std::numeric_limits<float>::infinity())),
                     _mm_andnot_ps(undefined, _mm_min_ps(t1, t2)));
}

inline __m128 slabFar(__m128 t1, __m128 t2)
{
    const __m128 undefined = _mm_cmpunord_ps(t1, t2);
    return _mm_or_ps(_mm_and_ps(undefined, _mm_set1_ps(std::numeric_limits<float>::infinity())),
                     _mm_andnot_ps(undefined, _mm_max_ps(t1, t2)));
}

inline __m128 absolute(__m128 v)
{
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}

} // namespace

// The broadcast ray and the running result of one query.
struct oxQBVH::RayQuery {
    // A zero direction component gives an infinite reciprocal, which the slab functions allow for.
    // The triangle number starts with all bits set and stays so until a leaf accepts a hit.
    RayQuery(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction, float lower, float distance,
             bool wholeLine, tIntersectionPolicy sides, const Wm4::Vector2<float>& weights)
        : ox(_mm_set1_ps(origin[0])), oy(_mm_set1_ps(origin[1])), oz(_mm_set1_ps(origin[2])),
          dx(_mm_set1_ps(direction[0])), dy(_mm_set1_ps(direction[1])), dz(_mm_set1_ps(direction[2])),
          rx(_mm_set1_ps(1.0f / direction[0])), ry(_mm_set1_ps(1.0f / direction[1])),
          rz(_mm_set1_ps(1.0f / direction[2])), tMin(lower), t(distance), symmetric(wholeLine), policy(sides),
          uv(weights), triangle(~0u), hit(false)
    {}

    __m128 ox, oy, oz;
    __m128 dx, dy, dz;
    __m128 rx, ry, rz;
    float tMin;
    // The distance searched so far: t for intersectRay, |t| for the symmetric query.
    float t;
    bool symmetric;
    tIntersectionPolicy policy;
    Wm4::Vector2<float> uv;
    unsigned triangle;
    bool hit;
};

bool oxQBVH::intersectRay(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction, float tMin,
                          float& t, Wm4::Vector2<float>& uv, unsigned& triangle, tIntersectionPolicy policy) const
{
    if (!(mFlags & eTrianglesEquations)) {
        std::cerr << "error: QBVH is not built with the right data type (should be oxQBVH::eTrianglesEquations)"
                  << std::endl;
        return false;
    }
    // Reset before the search, so a miss leaves all bits set here while t and uv keep their
    // values.
    triangle = ~0u;
    RayQuery query(origin, direction, tMin, t, false, policy, uv);
    return runRay(query, t, uv, triangle);
}

bool oxQBVH::runRay(RayQuery& query, float& t, Wm4::Vector2<float>& uv, unsigned& triangle) const
{
    if (mNodeCount > 0)
        traverseRay(query, 0);
    else if (mQuadrupletCount > 0)
        leafRay(query, 0, mQuadrupletCount);
    if (query.hit) {
        t = query.t;
        uv = query.uv;
        triangle = query.triangle;
    }
    return query.hit;
}

bool oxQBVH::intersectRaySymmetric(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction, float& t,
                                   Wm4::Vector2<float>& uv, unsigned& triangle) const
{
    if (!(mFlags & eTrianglesEquations))
        return false;
    triangle = ~0u;
    // Only the size of the incoming t matters, as the search covers -|t| to |t|. The 0 passed as
    // tMin plays no part in a symmetric query.
    RayQuery query(origin, direction, 0.0f, std::fabs(t), true, eFrontSide, uv);
    return runRay(query, t, uv, triangle);
}

bool oxQBVH::traverseRay(RayQuery& query, std::uint32_t index) const
{
    const Node& node = mNodes[index];
    // Read on entry to the node, so hits found earlier already narrow the interval; a symmetric
    // query narrows at both ends.
    const float lowerBound = query.symmetric ? -query.t : query.tMin;
    const __m128 lower = _mm_set1_ps(lowerBound);
    const __m128 upper = _mm_set1_ps(query.t);

    const __m128 x1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.minX), query.ox), query.rx);
    const __m128 x2 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.maxX), query.ox), query.rx);
    const __m128 y1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.minY), query.oy), query.ry);
    const __m128 y2 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.maxY), query.oy), query.ry);
    const __m128 z1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.minZ), query.oz), query.rz);
    const __m128 z2 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.maxZ), query.oz), query.rz);
    const __m128 enter = _mm_max_ps(_mm_max_ps(lower, slabNear(x1, x2)), _mm_max_ps(slabNear(y1, y2), slabNear(z1, z2)));
    const __m128 exit = _mm_min_ps(_mm_min_ps(upper, slabFar(x1, x2)), _mm_min_ps(slabFar(y1, y2), slabFar(z1, z2)));
    // Empty slots (and leaves of no triangle) hold the empty box, whose slabs
    // reach from -infinity to +infinity once the ray's reciprocal multiplies
    // them: they are left out by their count instead.
    const __m128i counts = _mm_load_si128(reinterpret_cast<const __m128i*>(node.count));
    const __m128 present = _mm_castsi128_ps(_mm_xor_si128(_mm_cmpeq_epi32(counts, _mm_setzero_si128()),
                                                          _mm_set1_epi32(-1)));
    const __m128 met = _mm_and_ps(present, _mm_cmple_ps(enter, exit));
    const __m128 zero = _mm_setzero_ps();
    // Picks the point of the interval nearest the origin. Enter 2 and exit 5 give 0 | 2 = 2, enter
    // -5 and exit -2 give -2 | 0 = -2, and an interval around 0 gives 0. In a met box enter does
    // not exceed exit, so at least one operand is 0 and the bitwise or returns the other.
    const __m128 key = _mm_or_ps(_mm_min_ps(exit, zero), _mm_max_ps(enter, zero));
    const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 keys = _mm_or_ps(_mm_and_ps(met, key), _mm_andnot_ps(met, inf));

    alignas(16) float k[4];
    _mm_store_ps(k, keys);
    int order[4] = {0, 1, 2, 3};
    const auto exchange = [&](int a, int b) {
        if (k[a] > k[b]) {
            std::swap(k[a], k[b]);
            std::swap(order[a], order[b]);
        }
    };
    // Five exchanges sort four keys, and order carries the slot numbers along. Keys 5, infinity,
    // 2, 3 end as 2, 3, 5, infinity with slots 2, 3, 0, 1.
    exchange(0, 1);
    exchange(2, 3);
    exchange(0, 2);
    exchange(1, 3);
    exchange(1, 2);
    // Missed boxes sort to the end as infinity and stop the loop. A symmetric query does not stop
    // on distance: its keys are signed, so a larger one can lie nearer, as -5 sorts before 1. The
    // distance tests inside the children do the pruning there.
    for (int i = 0; i < 4; ++i) {
        if (k[i] == std::numeric_limits<float>::infinity())
            break;
        // A box entered beyond the nearest hit so far holds no nearer one.
        if (!query.symmetric && k[i] > query.t)
            break;
        const int slot = order[i];
        if (node.count[slot] < 0)
            traverseRay(query, std::uint32_t(node.index[slot]));
        else
            leafRay(query, std::uint32_t(node.index[slot]), std::uint32_t(node.count[slot]));
    }
    return query.hit;
}

void oxQBVH::leafRay(RayQuery& query, std::uint32_t first, std::uint32_t count) const
{
    const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 tolerance = _mm_set1_ps(kEdgeTolerance);
    const __m128 zero = _mm_setzero_ps();
    const __m128 tMin = _mm_set1_ps(query.tMin);
    const __m128 tLeaf = _mm_set1_ps(query.t);
    __m128 best = inf, bestU = zero, bestV = zero;
    __m128i bestId = _mm_set1_epi32(-1);
    for (std::uint32_t q = first; q < first + count; ++q) {
        const TriangleEquations& e = mEquations[q];
        const __m128 nx = _mm_load_ps(e.nx), ny = _mm_load_ps(e.ny), nz = _mm_load_ps(e.nz);
        const __m128 D = dot3(nx, ny, nz, query.dx, query.dy, query.dz);
        const __m128 numerator = _mm_add_ps(dot3(nx, ny, nz, query.ox, query.oy, query.oz), _mm_load_ps(e.nd));
        // Solves n . (origin + t * direction) + d = 0. The plane z = 2, held as (0, 0, 1) and -2,
        // and a ray from the origin along +z give D = 1, numerator -2 and t = 2. The positive D
        // makes this a back-side hit, which eFrontSide refuses.
        const __m128 t = _mm_div_ps(_mm_xor_ps(numerator, _mm_set1_ps(-0.0f)), D);
        const __m128 px = _mm_add_ps(query.ox, _mm_mul_ps(t, query.dx));
        const __m128 py = _mm_add_ps(query.oy, _mm_mul_ps(t, query.dy));
        const __m128 pz = _mm_add_ps(query.oz, _mm_mul_ps(t, query.dz));
        const __m128 wQ = _mm_add_ps(
            dot3(_mm_load_ps(e.b1x), _mm_load_ps(e.b1y), _mm_load_ps(e.b1z), px, py, pz), _mm_load_ps(e.b1w));
        const __m128 wR = _mm_add_ps(
            dot3(_mm_load_ps(e.b2x), _mm_load_ps(e.b2y), _mm_load_ps(e.b2z), px, py, pz), _mm_load_ps(e.b2w));
        const __m128 wP = _mm_sub_ps(_mm_sub_ps(one, wQ), wR);
        __m128 accept = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(wP, tolerance), _mm_cmpgt_ps(wQ, tolerance)),
                                   _mm_cmpgt_ps(wR, tolerance));
        __m128 distance = t;
        if (query.symmetric) {
            distance = absolute(t);
            accept = _mm_and_ps(accept, _mm_cmple_ps(distance, tLeaf));
            // D comes from the direction as given, even for a hit at negative t, so the side is
            // judged alike on both halves of the line.
            accept = _mm_and_ps(accept, _mm_cmple_ps(D, zero));
        } else {
            accept = _mm_and_ps(accept, _mm_and_ps(_mm_cmple_ps(tMin, t), _mm_cmple_ps(t, tLeaf)));
            if (query.policy == eFrontSide)
                accept = _mm_and_ps(accept, _mm_cmple_ps(D, zero));
            else if (query.policy == eBackSide)
                accept = _mm_and_ps(accept, _mm_cmpge_ps(D, zero));
        }
        // best starts at infinity, so this strict test also turns away a t of +infinity or NaN,
        // which a ray parallel to the plane can give.
        accept = _mm_and_ps(accept, _mm_cmplt_ps(distance, best));
        best = _mm_or_ps(_mm_and_ps(accept, distance), _mm_andnot_ps(accept, best));
        bestU = _mm_or_ps(_mm_and_ps(accept, wP), _mm_andnot_ps(accept, bestU));
        bestV = _mm_or_ps(_mm_and_ps(accept, wQ), _mm_andnot_ps(accept, bestV));
        const __m128i acceptInt = _mm_castps_si128(accept);
        const __m128i ids = _mm_load_si128(reinterpret_cast<const __m128i*>(mIds[q].id));
        bestId = _mm_or_si128(_mm_and_si128(acceptInt, ids), _mm_andnot_si128(acceptInt, bestId));
    }
    alignas(16) float distances[4], us[4], vs[4];
    alignas(16) std::int32_t ids[4];
    _mm_store_ps(distances, best);
    _mm_store_ps(us, bestU);
    _mm_store_ps(vs, bestV);
    _mm_store_si128(reinterpret_cast<__m128i*>(ids), bestId);
    // Folds the four lane winners into one. Lowering query.t here is what shortens the search for
    // the nodes and leaves still to come.
    for (int lane = 0; lane < 4; ++lane) {
        if (distances[lane] < query.t) {
            query.t = distances[lane];
            query.uv = Wm4::Vector2<float>(us[lane], vs[lane]);
            query.triangle = unsigned(ids[lane]);
            query.hit = true;
        }
    }
}

} // namespace ox
