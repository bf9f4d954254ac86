#include "meshlib/simplification/oxQuadricErrorMetric.h"

#include "meshlib/core/detail/oxMeshAccess.h"

#include "addons/box/oxBBox.h"
#include "system/oxHugePages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include <vector>

namespace ox {

using Vec3 = Wm4::Vector3<float>;
using Mat4 = Wm4::Matrix4<float>;

namespace {

// [a, d][a, d]' for a 4-vector (a, d).
Mat4 outer(const Vec3& a, float d)
{
    const float v[4] = {a.X(), a.Y(), a.Z(), d};
    Mat4 m(true);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = v[r] * v[c];
    return m;
}

// About 16 MB of kept triangle rings; a ring is a dozen items or so.
constexpr size_t kRingItemsBound = size_t(1) << 22;

// Whether t is one of twelve aligned slots, compared four at a time without
// a branch per slot.
bool inTwelveSlots(const unsigned* around, unsigned t)
{
    const __m128i wanted = _mm_set1_epi32(int(t));
    const __m128i* slots = reinterpret_cast<const __m128i*>(around);
    const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(_mm_load_si128(slots), wanted),
                                                    _mm_cmpeq_epi32(_mm_load_si128(slots + 1), wanted)),
                                       _mm_cmpeq_epi32(_mm_load_si128(slots + 2), wanted));
    return _mm_movemask_epi8(found) != 0;
}

// The turn-over test's arithmetic four lanes wide, the fourth lane zero.
// Every lane does the scalar code's operations in the scalar code's order
// (nothing is contracted into fused operations), so each sign is the same.
// A point is read as eight bytes and four: never past its own twelve, so the
// last vertex of a buffer is read safely. The eight bytes are copied, not
// read through a double pointer: a point is only float-aligned, and the
// compiler's _mm_load_sd is a plain double load, whose alignment it may
// assume (the sanitizer build stops on it).
inline __m128 load3(const float* p)
{
    double xyBits;
    std::memcpy(&xyBits, p, sizeof xyBits);
    const __m128 xy = _mm_castpd_ps(_mm_set_sd(xyBits));
    return _mm_movelh_ps(xy, _mm_load_ss(p + 2));
}

// Lane i of u * v.yzx - u.yzx * v is u[i] v[i+1] - u[i+1] v[i], which is lane
// i-1 of the cross product: three shuffles where the plain form takes four.
inline __m128 cross(__m128 u, __m128 v)
{
    const __m128 uYZX = _mm_shuffle_ps(u, u, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 vYZX = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 rotated = _mm_sub_ps(_mm_mul_ps(u, vYZX), _mm_mul_ps(uYZX, v));
    return _mm_shuffle_ps(rotated, rotated, _MM_SHUFFLE(3, 0, 2, 1));
}

// (x x' + y y') + z z', as the scalar dot product adds.
inline float dot(__m128 u, __m128 v)
{
    const __m128 products = _mm_mul_ps(u, v);
    const __m128 xy = _mm_add_ss(products, _mm_shuffle_ps(products, products, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_cvtss_f32(_mm_add_ss(xy, _mm_movehl_ps(products, products)));
}

} // namespace

void oxQuadricErrorMetric::init(const oxTriMesh& mesh, const std::vector<tEdge>& edges,
                                const std::vector<unsigned>& vertexParents, const std::vector<unsigned>& edgeParents,
                                const VertexMaps& vertexMaps, std::vector<float>& costs)
{
    const int vertices = detail::vertexCount(mesh);
    reserveHuge(mQuadrics, size_t(vertices));
    mQuadrics.resize(size_t(vertices), VertexQuadrics{Mat4(true), Mat4(true)});
    oxBBox box;
    for (int v = 0; v < vertices; ++v)
        box.selfExpand(detail::position(mesh, uint32_t(v)));
    oxBBox::tAxis axis = 0;
    mCenter = vertices > 0 ? (box.getMinPoint() + box.getMaxPoint()) * 0.5f : Vec3(0.0f, 0.0f, 0.0f);
    mHalfExtent = vertices > 0 ? box.getMaxExtent(axis) * 0.5f : 1.0f;
    const float s = 1.0f / mHalfExtent;
    const int triangles = detail::triangleCount(mesh);
    for (int t = 0; t < triangles; ++t) {
        const auto c = detail::corners(mesh, t);
        const Vec3 p0 = (detail::position(mesh, c[0]) - mCenter) * s;
        const Vec3 p1 = (detail::position(mesh, c[1]) - mCenter) * s;
        const Vec3 p2 = (detail::position(mesh, c[2]) - mCenter) * s;
        const Vec3 e01 = p1 - p0, e12 = p2 - p1, e20 = p0 - p2;
        const float l01 = e01.SquaredLength(), l12 = e12.SquaredLength(), l20 = e20.SquaredLength();
        const float m = std::max(l01, std::max(l12, l20));
        const Vec3 longest = m == l01 ? e01 : (m == l12 ? e12 : e20);
        const float quality = e01.Cross(e12).Length() / m;
        if (quality >= 0.1f) {
            const Vec3 n = detail::unitOrZero((p1 - p0).Cross(p2 - p0));
            const Mat4 k = outer(n, -n.Dot(p0));
            for (const uint32_t v : c) {
                mQuadrics[v].plane = mQuadrics[v].plane + k;
                mQuadrics[v].all = mQuadrics[v].all + k;
            }
        } else {
            // A sliver (or a triangle of no size): hold the placement on the
            // line of its longest edge.
            const Vec3 t3 = detail::unitOrZero(longest);
            const Vec3 g = (p0 + p1 + p2) * 0.33333334f;
            Mat4 line(true);
            float M[3][3];
            for (int r = 0; r < 3; ++r)
                for (int col = 0; col < 3; ++col)
                    M[r][col] = (r == col ? 1.0f : 0.0f) - t3[r] * t3[col];
            float mg[3];
            for (int r = 0; r < 3; ++r)
                mg[r] = M[r][0] * g.X() + M[r][1] * g.Y() + M[r][2] * g.Z();
            for (int r = 0; r < 3; ++r) {
                for (int col = 0; col < 3; ++col)
                    line[r][col] = 1000.0f * M[r][col];
                line[r][3] = -1000.0f * mg[r];
                line[3][r] = -1000.0f * mg[r];
            }
            line[3][3] = 1000.0f * (g.X() * mg[0] + g.Y() * mg[1] + g.Z() * mg[2]);
            for (const uint32_t v : c)
                mQuadrics[v].all = mQuadrics[v].all + line;
        }
    }
    // Neighbouring edges share their ends' triangles: each vertex's are
    // gathered once for a stretch of edges.
    RingMemo memo;
    memo.reset(vertexParents.size());
    for (size_t e = 0; e < edges.size(); ++e) {
        const unsigned r0 = detail::rootOf(vertexParents, edges[e].v0);
        const unsigned r1 = detail::rootOf(vertexParents, edges[e].v1);
        Vec3 position;
        const float cost = placementCost(r0, r1, mesh, position);
        costs[e] =
            checkedCost(unsigned(e), r0, r1, cost, position, mesh, edges, vertexParents, edgeParents, vertexMaps, memo);
    }
}

float oxQuadricErrorMetric::estimateEdgeCost(unsigned edge, const oxTriMesh& mesh, const std::vector<tEdge>& edges,
                                             const std::vector<unsigned>& vertexParents,
                                             const std::vector<unsigned>& edgeParents, const VertexMaps& vertexMaps,
                                             Vec3& position) const
{
    const unsigned r0 = detail::rootOf(vertexParents, edges[edge].v0);
    const unsigned r1 = detail::rootOf(vertexParents, edges[edge].v1);
    const float cost = placementCost(r0, r1, mesh, position);
    return checkedCost(edge, r0, r1, cost, position, mesh, edges, vertexParents, edgeParents, vertexMaps);
}

float oxQuadricErrorMetric::placementCost(unsigned r0, unsigned r1, const oxTriMesh& mesh, Vec3& position) const
{
    Mat4 a = mQuadrics[r0].all + mQuadrics[r1].all;
    const Mat4 p = mQuadrics[r0].plane + mQuadrics[r1].plane;
    const float tau = (a[0][0] + a[1][1] + a[2][2]) * 0.333333f;
    if (tau > 0.0f)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                a[r][c] /= tau;
    for (int r = 0; r < 3; ++r)
        a[r][r] += mRegularization;
    a[3][0] = a[3][1] = a[3][2] = 0.0f;
    a[3][3] = 1.0f;
    const Vec3 middle = (detail::position(mesh, r0) + detail::position(mesh, r1)) * 0.5f;
    const Vec3 pulled = (middle - mCenter) * (mRegularization / mHalfExtent);
    const Wm4::Vector4<float> b(pulled.X(), pulled.Y(), pulled.Z(), 1.0f);
    const Wm4::Vector4<float> x = a.Inverse() * b;
    position = Vec3(x.X(), x.Y(), x.Z()) * mHalfExtent + mCenter;
    return x.Dot(p * x);
}

float oxQuadricErrorMetric::checkedCost(unsigned edge, unsigned r0, unsigned r1, float cost, const Vec3& position,
                                        const oxTriMesh& mesh, const std::vector<tEdge>& edges,
                                        const std::vector<unsigned>& vertexParents,
                                        const std::vector<unsigned>& edgeParents, const VertexMaps& vertexMaps) const
{
    // The surrounding triangles, each once. More than ten cost +infinity
    // whether or not one turns over, so eleven slots are all it takes, and
    // their order does not change the answer. Each triangle comes up from
    // two or more sides, so half the lookups find a repeat: the slots (a
    // twelfth pads them, and free ones hold no triangle's index) are
    // compared four at a time, without a branch per slot.
    alignas(16) unsigned around[12];
    std::fill(around, around + 12, tEdge::kNoTriangle);
    size_t count = 0;
    const unsigned own0 = edges[edge].t0, own1 = edges[edge].t1;
    auto gather = [&](unsigned t) {
        // The missing side of a boundary edge is no triangle.
        if (t == tEdge::kNoTriangle || t == own0 || t == own1)
            return true;
        if (inTwelveSlots(around, t))
            return true;
        if (count == 11)
            return false;
        around[count++] = t;
        return true;
    };
    // Each entry leads through two reads that likely miss the cache when
    // the collapse has moved to another part of the mesh: start them all
    // before waiting on any.
    for (const unsigned r : {r0, r1})
        for (const auto& [neighbour, e] : vertexMaps[r])
            __builtin_prefetch(&edgeParents[e]);
    for (const unsigned r : {r0, r1})
        for (const auto& [neighbour, e] : vertexMaps[r])
            __builtin_prefetch(&edges[detail::rootOf(edgeParents, e)]);
    for (const unsigned r : {r0, r1})
        for (const auto& [neighbour, e] : vertexMaps[r]) {
            const tEdge& side = edges[detail::rootOf(edgeParents, e)];
            if (!gather(side.t0) || !gather(side.t1))
                return std::numeric_limits<float>::infinity();
        }
    if (count > 10)
        return std::numeric_limits<float>::infinity();
    return turnsOver(around, count, r0, r1, position, mesh, vertexParents) ? std::numeric_limits<float>::infinity()
                                                                           : cost;
}

float oxQuadricErrorMetric::checkedCost(unsigned edge, unsigned r0, unsigned r1, float cost, const Vec3& position,
                                        const oxTriMesh& mesh, const std::vector<tEdge>& edges,
                                        const std::vector<unsigned>& vertexParents,
                                        const std::vector<unsigned>& edgeParents, const VertexMaps& vertexMaps,
                                        RingMemo& memo) const
{
    return checkedVerdict(edge, r0, r1, position, mesh, edges, vertexParents, edgeParents, vertexMaps, memo) ==
                   Verdict::Passes
               ? cost
               : std::numeric_limits<float>::infinity();
}

oxQuadricErrorMetric::Verdict oxQuadricErrorMetric::checkedVerdict(unsigned edge, unsigned r0, unsigned r1,
                                                                   const Vec3& position, const oxTriMesh& mesh,
                                                                   const std::vector<tEdge>& edges,
                                                                   const std::vector<unsigned>& vertexParents,
                                                                   const std::vector<unsigned>& edgeParents,
                                                                   const VertexMaps& vertexMaps, RingMemo& memo) const
{
    // Rings made again after a vertex was forgotten leave their old items
    // behind: past a bound, start afresh. Never between the two rings below,
    // whose items must stay where they are.
    if (memo.mItems.size() > kRingItemsBound)
        memo.forget();
    // Both rings without the edge's own triangles, as the plain gathering
    // finds them; more than ten cost +infinity.
    alignas(16) unsigned around[12];
    std::fill(around, around + 12, tEdge::kNoTriangle);
    size_t count = 0;
    const unsigned own0 = edges[edge].t0, own1 = edges[edge].t1;
    const auto ring0 = ringOf(r0, edges, edgeParents, vertexMaps, memo);
    const auto ring1 = ringOf(r1, edges, edgeParents, vertexMaps, memo);
    const unsigned* items = memo.mItems.data();
    for (unsigned k = 0; k < ring0.second; ++k) {
        const unsigned t = items[ring0.first + k];
        if (t == own0 || t == own1)
            continue;
        if (count == 10)
            return Verdict::TooMany;
        around[count++] = t;
    }
    for (unsigned k = 0; k < ring1.second; ++k) {
        const unsigned t = items[ring1.first + k];
        if (t == own0 || t == own1)
            continue;
        if (inTwelveSlots(around, t))
            continue;
        if (count == 10)
            return Verdict::TooMany;
        around[count++] = t;
    }
    return turnsOver(around, count, r0, r1, position, mesh, vertexParents) ? Verdict::TurnsOver : Verdict::Passes;
}

oxQuadricErrorMetric::Verdict oxQuadricErrorMetric::recheckedVerdict(
    unsigned edge, unsigned r0, unsigned r1, const Vec3& position, unsigned since, const std::vector<unsigned>& touched,
    const oxTriMesh& mesh, const std::vector<tEdge>& edges, const std::vector<unsigned>& vertexParents,
    const std::vector<unsigned>& edgeParents, const VertexMaps& vertexMaps, RingMemo& memo) const
{
    if (memo.mItems.size() > kRingItemsBound)
        memo.forget();
    // The same triangles as before surround the pair, ten at most, and each
    // untouched one still passes. A triangle in both rings is tested twice,
    // with the same answer.
    unsigned changed[20];
    size_t count = 0;
    const unsigned own0 = edges[edge].t0, own1 = edges[edge].t1;
    const auto ring0 = ringOf(r0, edges, edgeParents, vertexMaps, memo);
    const auto ring1 = ringOf(r1, edges, edgeParents, vertexMaps, memo);
    const unsigned* items = memo.mItems.data();
    for (const auto& [first, size] : {ring0, ring1})
        for (unsigned k = 0; k < size; ++k) {
            const unsigned t = items[first + k];
            if (t != own0 && t != own1 && touched[t] > since && count < 20)
                changed[count++] = t;
        }
    return turnsOver(changed, count, r0, r1, position, mesh, vertexParents) ? Verdict::TurnsOver : Verdict::Passes;
}

std::pair<unsigned, unsigned> oxQuadricErrorMetric::ringOf(unsigned r, const std::vector<tEdge>& edges,
                                                           const std::vector<unsigned>& edgeParents,
                                                           const VertexMaps& vertexMaps, RingMemo& memo)
{
    // A vertex's triangles: both sides of every edge its map names, each
    // once (a triangle comes up from two of its edges).
    RingMemo::Ring& kept = memo.mRings[r];
    if (kept.stamp != memo.mCurrent) {
        kept.stamp = memo.mCurrent;
        const unsigned first = unsigned(memo.mItems.size());
        const oxSortedIndexMap& map = vertexMaps[r];
        for (const auto& [neighbour, e] : map)
            __builtin_prefetch(&edgeParents[e]);
        for (const auto& [neighbour, e] : map)
            __builtin_prefetch(&edges[detail::rootOf(edgeParents, e)]);
        for (const auto& [neighbour, e] : map) {
            const tEdge& side = edges[detail::rootOf(edgeParents, e)];
            for (const unsigned t : {side.t0, side.t1}) {
                if (t == tEdge::kNoTriangle)
                    continue;
                bool repeated = false;
                for (size_t k = first; k < memo.mItems.size(); ++k)
                    repeated |= memo.mItems[k] == t;
                if (!repeated)
                    memo.mItems.push_back(t);
            }
        }
        kept.first = first;
        kept.count = unsigned(memo.mItems.size()) - first;
    }
    return std::make_pair(kept.first, kept.count);
}

void oxQuadricErrorMetric::RingMemo::reset(size_t vertices)
{
    mRings.assign(vertices, Ring{});
    mCurrent = 1;
    mItems.clear();
}

void oxQuadricErrorMetric::RingMemo::forget()
{
    // Past 2^32 the stamps start again from a clean slate.
    if (++mCurrent == 0) {
        for (Ring& ring : mRings)
            ring.stamp = 0;
        mCurrent = 1;
    }
    mItems.clear();
}

bool oxQuadricErrorMetric::turnsOver(const unsigned* around, size_t count, unsigned r0, unsigned r1,
                                     const Vec3& position, const oxTriMesh& mesh,
                                     const std::vector<unsigned>& vertexParents)
{
    if (count == 0)
        return false;
    // The buffers' layouts looked up once: each position read through the
    // vertex buffer walks its layout's tables again.
    const oxIndexBuffer& indices = *mesh.getIndexBuffer();
    const bool wide = indices.GetIndexType() == oxIndexBuffer::IBT_32;
    const oxVertexBuffer& vertices = *mesh.getVertexBuffer();
    const char* positions = reinterpret_cast<const char*>(vertices.PositionTuple(0));
    const size_t stride = size_t(vertices.GetVertexSizeByte());
    auto at = [&](unsigned v) { return reinterpret_cast<const float*>(positions + v * stride); };
    const __m128 moved = load3(static_cast<const float*>(position));
    if (wide)
        for (size_t k = 0; k < count; ++k)
            __builtin_prefetch(indices.getData() + 3 * size_t(around[k]));
    for (size_t k = 0; k < count; ++k) {
        const size_t first = 3 * size_t(around[k]);
        unsigned c0, c1, c2;
        if (wide) {
            const int* ints = indices.getData() + first;
            c0 = unsigned(ints[0]), c1 = unsigned(ints[1]), c2 = unsigned(ints[2]);
        } else {
            const uint16_t* shorts = indices.GetShortData() + first;
            c0 = shorts[0], c1 = shorts[1], c2 = shorts[2];
        }
        const unsigned a = detail::rootOf(vertexParents, c0);
        const unsigned b = detail::rootOf(vertexParents, c1);
        const unsigned d = detail::rootOf(vertexParents, c2);
        const bool movesA = a == r0 || a == r1, movesB = b == r0 || b == r1, movesD = d == r0 || d == r1;
        // A triangle that keeps all three corners keeps its normal.
        if (!movesA && !movesB && !movesD)
            continue;
        const __m128 pa = load3(at(a)), pb = load3(at(b)), pd = load3(at(d));
        const __m128 n0 = cross(_mm_sub_ps(pb, pa), _mm_sub_ps(pd, pa));
        const __m128 qa = movesA ? moved : pa, qb = movesB ? moved : pb, qd = movesD ? moved : pd;
        const __m128 n1 = cross(_mm_sub_ps(qb, qa), _mm_sub_ps(qd, qa));
        if (dot(n0, n1) < 0.0f)
            return true;
    }
    return false;
}

void oxQuadricErrorMetric::collapseEdge(const tEdge& edge)
{
    VertexQuadrics& q0 = mQuadrics[edge.v0];
    VertexQuadrics& q1 = mQuadrics[edge.v1];
    q0.plane = q1.plane = q0.plane + q1.plane;
    q0.all = q1.all = q0.all + q1.all;
}

} // namespace ox
