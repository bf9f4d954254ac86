#include "kernel/clip/clipTriangulatePolygon.h"

#include "scenegraph/buffers/oxVertexBuffer.h"

#include "system/oxAssert.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace clip {

namespace {

struct GridPoint {
    int64_t x = 0;
    int64_t y = 0;
};

// Exact on the grid: coordinates lie in [0, 2^30].
int64_t Cross(const GridPoint& a, const GridPoint& b, const GridPoint& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

int Sign(int64_t value)
{
    return (value > 0) - (value < 0);
}

// Turn angle from edge (b - a) to edge (c - b).
double Turn(const GridPoint& a, const GridPoint& b, const GridPoint& c)
{
    const int64_t inX = b.x - a.x, inY = b.y - a.y, outX = c.x - b.x, outY = c.y - b.y;
    return std::atan2(double(inX * outY - inY * outX), double(inX * outX + inY * outY));
}

// n bits in 32-bit words; the walks skip whole empty words.
class PlaceSet {
public:
    explicit PlaceSet(uint32_t n) : mCount(n), mWordCount((n + 31) / 32)
    {
        if (mWordCount > kLocalWords) {
            mHeap.assign(mWordCount, 0);
            mWords = mHeap.data();
        } else {
            std::fill_n(mLocal, kLocalWords, 0u);
        }
    }
    PlaceSet(const PlaceSet&) = delete;
    PlaceSet& operator=(const PlaceSet&) = delete;

    bool test(uint32_t k) const { return (mWords[k / 32] >> (k % 32)) & 1u; }
    void set(uint32_t k) { mWords[k / 32] |= 1u << (k % 32); }
    void reset(uint32_t k) { mWords[k / 32] &= ~(1u << (k % 32)); }
    void fill()
    {
        for (uint32_t k = 0; k < mCount; ++k)
            set(k);
    }
    void copyFrom(const PlaceSet& other) { std::copy_n(other.mWords, mWordCount, mWords); }

    // Lowest set place above k, wrapping; k itself when it is the only one.
    uint32_t nextAfter(uint32_t k) const
    {
        uint32_t word = (k + 1) / 32;
        uint32_t bits =
            (k + 1) % 32 == 0 ? (word < mWordCount ? mWords[word] : 0u) : mWords[word] & (~0u << ((k + 1) % 32));
        for (;;) {
            if (word >= mWordCount) {
                word = 0;
                bits = mWords[0];
            }
            if (bits)
                return word * 32 + uint32_t(std::countr_zero(bits));
            ++word;
            bits = word < mWordCount ? mWords[word] : 0u;
        }
    }
    // Highest set place below k, wrapping.
    uint32_t prevBefore(uint32_t k) const
    {
        int64_t word = int64_t(k) / 32;
        uint32_t bits = k % 32 == 0 ? 0u : mWords[word] & ((1u << (k % 32)) - 1u);
        for (;;) {
            if (bits)
                return uint32_t(word) * 32 + 31u - uint32_t(std::countl_zero(bits));
            --word;
            if (word < 0)
                word = mWordCount - 1;
            bits = mWords[word];
        }
    }
    template <class Visit>
    void forEach(Visit&& visit) const
    {
        for (uint32_t w = 0; w < mWordCount; ++w)
            for (uint32_t bits = mWords[w]; bits; bits &= bits - 1)
                visit(w * 32 + uint32_t(std::countr_zero(bits)));
    }

private:
    static constexpr uint32_t kLocalWords = 1;
    uint32_t mCount;
    uint32_t mWordCount;
    uint32_t mLocal[kLocalWords];
    uint32_t* mWords = mLocal;
    std::vector<uint32_t> mHeap;
};

bool SegmentsIntersect(const GridPoint& p1, const GridPoint& p2, const GridPoint& q1, const GridPoint& q2)
{
    const int o1 = Sign(Cross(p1, p2, q1)), o2 = Sign(Cross(p1, p2, q2));
    const int o3 = Sign(Cross(q1, q2, p1)), o4 = Sign(Cross(q1, q2, p2));
    return (o1 * o2 < 0 && o3 != o4) || (o3 * o4 < 0 && o1 != o2);
}

// Pairs of edges sharing no place; proper crossings and a vertex inside
// another edge count, contacts of end points and collinear overlaps (the
// doubled points of a bridge) do not. Edges are swept in order of their
// smallest x, so that only pairs whose x ranges overlap are tested: the
// answer is that of testing every pair.
bool HasSelfIntersection(const std::vector<GridPoint>& points)
{
    const uint32_t n = uint32_t(points.size());
    struct Edge {
        int64_t minX, maxX, minY, maxY;
        uint32_t index; // edge k runs from place k - 1 to place k
    };
    std::vector<Edge> edges(n);
    for (uint32_t k = 0; k < n; ++k) {
        const GridPoint& a = points[(k + n - 1) % n];
        const GridPoint& b = points[k];
        edges[k] = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y), k};
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.minX < r.minX; });
    auto adjacent = [n](uint32_t i, uint32_t j) {
        const uint32_t d = i > j ? i - j : j - i;
        return d <= 1 || d == n - 1;
    };
    for (size_t a = 0; a < edges.size(); ++a) {
        const Edge& e = edges[a];
        for (size_t b = a + 1; b < edges.size() && edges[b].minX <= e.maxX; ++b) {
            const Edge& f = edges[b];
            if (f.maxY < e.minY || f.minY > e.maxY || adjacent(e.index, f.index))
                continue;
            if (SegmentsIntersect(points[(e.index + n - 1) % n], points[e.index], points[(f.index + n - 1) % n],
                                  points[f.index]))
                return true;
        }
    }
    return false;
}

// The reflex places in a tree of boxes, so that an ear test visits only the
// boxes that reach into the ear. A long polygon clipped as a fan makes long,
// thin ears whose bounding boxes hold most of the polygon: a scan of every
// reflex place per ear made large sections quadratic. A box is left out only
// when a linear test that an inside point must pass fails at all its
// corners, so the tree answers exactly as the scan. Places leave it when
// they stop being reflex (counted per box, so that emptied boxes are
// skipped); the reflex set itself stays the reference.
class ReflexTree {
public:
    ReflexTree(const std::vector<GridPoint>& points, const PlaceSet& reflex) : mPoints(points)
    {
        reflex.forEach([&](uint32_t k) { mItems.push_back(k); });
        if (mItems.empty())
            return;
        mLeafOf.assign(points.size(), kNone);
        mNodes.reserve(2 * (mItems.size() / kLeafSize + 1));
        build(0, uint32_t(mItems.size()), kNone);
    }

    size_t size() const { return mItems.size(); }

    void remove(uint32_t k)
    {
        for (uint32_t node = mLeafOf[k]; node != kNone; node = mNodes[node].parent)
            --mNodes[node].alive;
    }

    // Whether a place of the reflex set other than p and q lies inside the
    // ear (a, b, c) as the scan decides it; the ear's box is given.
    template <class Inside>
    bool anyInside(const GridPoint& a, const GridPoint& b, const GridPoint& c, int64_t minX, int64_t maxX, int64_t minY,
                   int64_t maxY, Inside&& inside) const
    {
        if (mNodes.empty())
            return false;
        uint32_t stack[64];
        uint32_t depth = 0;
        stack[depth++] = 0;
        while (depth > 0) {
            const Node& node = mNodes[stack[--depth]];
            if (node.alive == 0 || node.maxX < minX || node.minX > maxX || node.maxY < minY || node.minY > maxY)
                continue;
            if (outside(node, a, b, true) || outside(node, b, c, true) || outside(node, c, a, false))
                continue;
            if (node.left == kNone) {
                for (uint32_t i = node.first; i < node.last; ++i)
                    if (inside(mItems[i]))
                        return true;
                continue;
            }
            stack[depth++] = node.left;
            stack[depth++] = node.right;
        }
        return false;
    }

private:
    static constexpr uint32_t kNone = ~0u;
    static constexpr uint32_t kLeafSize = 8;

    struct Node {
        int64_t minX, maxX, minY, maxY;
        uint32_t first, last;
        uint32_t left = kNone, right = kNone, parent = kNone;
        uint32_t alive = 0;
    };

    // True when no point of the node's box passes Cross(from, to, x) > 0 (or
    // >= 0 when not strict): the test is linear in x, so its largest value
    // over the box is at a corner.
    static bool outside(const Node& node, const GridPoint& from, const GridPoint& to, bool strict)
    {
        const int64_t dx = to.x - from.x, dy = to.y - from.y;
        // Cross(from, to, x) = dx (x.y - from.y) - dy (x.x - from.x), largest at
        // the corner that favours both terms.
        const int64_t x = dy > 0 ? node.minX : node.maxX;
        const int64_t y = dx > 0 ? node.maxY : node.minY;
        const int64_t best = dx * (y - from.y) - dy * (x - from.x);
        return strict ? best <= 0 : best < 0;
    }

    uint32_t build(uint32_t first, uint32_t last, uint32_t parent)
    {
        const uint32_t index = uint32_t(mNodes.size());
        mNodes.emplace_back();
        Node node;
        node.first = first;
        node.last = last;
        node.parent = parent;
        node.alive = last - first;
        node.minX = node.maxX = mPoints[mItems[first]].x;
        node.minY = node.maxY = mPoints[mItems[first]].y;
        for (uint32_t i = first; i < last; ++i) {
            const GridPoint& p = mPoints[mItems[i]];
            node.minX = std::min(node.minX, p.x);
            node.maxX = std::max(node.maxX, p.x);
            node.minY = std::min(node.minY, p.y);
            node.maxY = std::max(node.maxY, p.y);
        }
        if (last - first <= kLeafSize) {
            for (uint32_t i = first; i < last; ++i)
                mLeafOf[mItems[i]] = index;
            mNodes[index] = node;
            return index;
        }
        const bool alongX = node.maxX - node.minX >= node.maxY - node.minY;
        const uint32_t middle = first + (last - first) / 2;
        std::nth_element(
            mItems.begin() + first, mItems.begin() + middle, mItems.begin() + last,
            [&](uint32_t l, uint32_t r) { return alongX ? mPoints[l].x < mPoints[r].x : mPoints[l].y < mPoints[r].y; });
        mNodes[index] = node;
        const uint32_t left = build(first, middle, index);
        const uint32_t right = build(middle, last, index);
        mNodes[index].left = left;
        mNodes[index].right = right;
        return index;
    }

    const std::vector<GridPoint>& mPoints;
    std::vector<uint32_t> mItems;
    std::vector<uint32_t> mLeafOf;
    std::vector<Node> mNodes;
};

class EarClipper {
public:
    EarClipper(const std::vector<GridPoint>& points, PlaceSet& alive, PlaceSet& reflex)
        : mPoints(points), mAlive(alive), mReflex(reflex)
    {
        // Below this a plain scan costs less than the tree.
        constexpr uint32_t kTreeFrom = 32;
        uint32_t count = 0;
        reflex.forEach([&](uint32_t) { ++count; });
        if (count >= kTreeFrom)
            mTree = std::make_unique<ReflexTree>(points, reflex);
    }

    bool isEar(uint32_t b)
    {
        if (mReflex.test(b))
            return false;
        const uint32_t p = mAlive.prevBefore(b), q = mAlive.nextAfter(b);
        const GridPoint &pp = mPoints[p], &pb = mPoints[b], &pq = mPoints[q];
        const int64_t minX = std::min({pp.x, pb.x, pq.x}), maxX = std::max({pp.x, pb.x, pq.x});
        const int64_t minY = std::min({pp.y, pb.y, pq.y}), maxY = std::max({pp.y, pb.y, pq.y});
        auto inside = [&](uint32_t x) {
            if (x == p || x == q || !mReflex.test(x))
                return false;
            const GridPoint& px = mPoints[x];
            // Outside the ear's box it cannot lie inside the ear.
            if (px.x < minX || px.x > maxX || px.y < minY || px.y > maxY)
                return false;
            return Cross(pp, pb, px) > 0 && Cross(pb, pq, px) > 0 && Cross(pq, pp, px) >= 0;
        };
        bool blocked = false;
        if (mTree) {
            blocked = mTree->anyInside(pp, pb, pq, minX, maxX, minY, maxY, inside);
        } else {
            mReflex.forEach([&](uint32_t x) {
                if (!blocked && inside(x))
                    blocked = true;
            });
        }
        if (blocked)
            return false;
        if (mReflex.test(p) && Turn(mPoints[mAlive.prevBefore(p)], pp, pq) > 0.0)
            unmarkReflex(p);
        if (mReflex.test(q) && Turn(pp, pq, mPoints[mAlive.nextAfter(q)]) > 0.0)
            unmarkReflex(q);
        return true;
    }

private:
    void unmarkReflex(uint32_t k)
    {
        mReflex.reset(k);
        if (mTree)
            mTree->remove(k);
    }

    const std::vector<GridPoint>& mPoints;
    PlaceSet& mAlive;
    PlaceSet& mReflex;
    std::unique_ptr<ReflexTree> mTree;
};

} // namespace

bool TriangulatePolygon(int u, int v, const ox::oxVertexBuffer* vertices, const uint32_t* indexMap, uint32_t* out,
                        uint32_t n)
{
    if (!vertices || !indexMap || !out || n < 3 || u < 0 || u > 2 || v < 0 || v > 2)
        return false;
    OX_ASSERT(
        std::all_of(indexMap, indexMap + n, [&](uint32_t i) { return i < uint32_t(vertices->GetVertexQuantity()); }));
    float minU = 0, minV = 0, maxU = 0, maxV = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const Wm4::Vector3<float> p = vertices->Position3(int(indexMap[k]));
        if (k == 0 || p[u] < minU)
            minU = p[u];
        if (k == 0 || p[u] > maxU)
            maxU = p[u];
        if (k == 0 || p[v] < minV)
            minV = p[v];
        if (k == 0 || p[v] > maxV)
            maxV = p[v];
    }
    const float extent = std::max(maxU - minU, maxV - minV);
    const float scale = 1073741824.0f / extent;
    // Without extent (or with a non-finite one) there is no grid to put the
    // points on.
    if (!(extent > 0.0f) || !std::isfinite(scale) || !std::isfinite(extent))
        return false;
    std::vector<GridPoint> points(n);
    for (uint32_t k = 0; k < n; ++k) {
        const Wm4::Vector3<float> p = vertices->Position3(int(indexMap[k]));
        points[k].x = int64_t((p[u] - minU) * scale + 0.49999997f);
        points[k].y = int64_t((p[v] - minV) * scale + 0.49999997f);
    }

    PlaceSet right(n), left(n);
    double sum = 0.0;
    for (uint32_t k = 0; k < n; ++k) {
        const double turn = Turn(points[(k + n - 1) % n], points[k], points[(k + 1) % n]);
        if (turn <= 0.0)
            right.set(k);
        if (turn >= 0.0)
            left.set(k);
        sum += turn;
    }
    if (sum < 0.0) {
        // Clockwise in (u, v): mirror the projection so that the polygon
        // turns counter-clockwise; its left turns are then the reflex ones.
        for (GridPoint& p : points)
            std::swap(p.x, p.y);
        sum = -sum;
        right.copyFrom(left);
    }
    if (int64_t(sum * 0.15915494309189535 + 0.5) != 1)
        return false;
    if (HasSelfIntersection(points))
        return false;

    PlaceSet alive(n);
    alive.fill();
    PlaceSet& reflex = right;
    EarClipper clipper(points, alive, reflex);
    uint32_t written = 0;
    auto write = [&](uint32_t b, uint32_t c) {
        uint32_t* t = out + 3 * written;
        // The first two exchanged: the ears turn like the polygon, the faces
        // must face the other way.
        t[0] = indexMap[b];
        t[1] = indexMap[alive.prevBefore(b)];
        t[2] = indexMap[c];
        ++written;
        alive.reset(b);
    };
    uint32_t c = 2, b = 1;
    while (c != 0) {
        if (clipper.isEar(b) && written < n - 3) {
            write(b, c);
            b = alive.prevBefore(c);
            if (b == 0) {
                b = c;
                c = alive.nextAfter(c);
            }
        } else {
            b = c;
            c = alive.nextAfter(c);
        }
    }
    // One sweep misses the ears that only appear once their neighbours are
    // cut off, which every bridged hole produces: sweep again, now with any
    // place as the tip, until a whole round finds none.
    if (written < n - 3) {
        uint32_t aliveCount = n - written, misses = 0;
        b = alive.nextAfter(c);
        while (written < n - 3 && misses < aliveCount) {
            if (clipper.isEar(b)) {
                const uint32_t before = alive.prevBefore(b);
                write(b, alive.nextAfter(b));
                --aliveCount;
                misses = 0;
                b = before;
            } else {
                b = alive.nextAfter(b);
                ++misses;
            }
        }
        c = alive.nextAfter(b);
        if (b == 0) {
            b = c;
            c = alive.nextAfter(c);
        }
    }
    while (written < n - 2) {
        write(b, c);
        b = alive.prevBefore(c);
        if (b == 0) {
            b = c;
            c = alive.nextAfter(c);
        }
    }
    return true;
}

} // namespace clip
