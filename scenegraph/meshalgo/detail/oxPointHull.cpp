#include "scenegraph/meshalgo/detail/oxPointHull.h"

#include "scenegraph/meshalgo/detail/oxHullPredicates.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace ox::detail {

namespace {

using Vec3d = Wm4::Vector3<double>;

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

bool collinear(const Vec3d& a, const Vec3d& b, const Vec3d& c)
{
    return hullOrient2d(a.X(), a.Y(), b.X(), b.Y(), c.X(), c.Y()) == 0 &&
           hullOrient2d(a.Y(), a.Z(), b.Y(), b.Z(), c.Y(), c.Z()) == 0 &&
           hullOrient2d(a.Z(), a.X(), b.Z(), b.X(), c.Z(), c.X()) == 0;
}

class QuickHull {
public:
    explicit QuickHull(const std::vector<Vec3d>& points) : mP(points) {}

    bool build(uint32_t a, uint32_t b, uint32_t c, uint32_t d, std::vector<std::array<uint32_t, 3>>& out);

private:
    struct Face {
        uint32_t v[3];
        uint32_t adj[3]; // across the edge v[e] -> v[(e + 1) % 3]
        Vec3d normal;    // not normalised: only compares points of one face
        double offset;
        std::vector<uint32_t> outside;
        uint32_t visit;
        bool visible;
        bool alive;
    };

    bool isOutside(const Face& f, uint32_t i) const
    {
        return hullOrient3d(mP[f.v[0]], mP[f.v[1]], mP[f.v[2]], mP[i]) > 0;
    }
    uint32_t makeFace(uint32_t a, uint32_t b, uint32_t c);
    void killFace(uint32_t f);
    // Moves each point to the outside set of the first face it lies strictly
    // outside of; points outside none are inside the hull or on it.
    void assign(const std::vector<uint32_t>& points, const std::vector<uint32_t>& candidates);
    bool insert(uint32_t f);
    bool closed(std::vector<std::array<uint32_t, 3>>& out) const;

    const std::vector<Vec3d>& mP;
    std::vector<Face> mFaces;
    std::vector<uint32_t> mFree;
    std::vector<uint32_t> mPending;
    uint32_t mVisit = 0;
    // Scratch of one insertion.
    std::vector<uint32_t> mStack, mVisible, mOrphans, mCreated, mByFrom;
    struct HorizonEdge {
        uint32_t from, to, beyond;
    };
    std::vector<HorizonEdge> mHorizon;
};

uint32_t QuickHull::makeFace(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t id;
    if (!mFree.empty()) {
        id = mFree.back();
        mFree.pop_back();
    } else {
        id = uint32_t(mFaces.size());
        mFaces.emplace_back();
    }
    Face& f = mFaces[id];
    f.v[0] = a;
    f.v[1] = b;
    f.v[2] = c;
    f.adj[0] = f.adj[1] = f.adj[2] = kNone;
    f.normal = (mP[b] - mP[a]).Cross(mP[c] - mP[a]);
    f.offset = -f.normal.Dot(mP[a]);
    f.outside.clear();
    f.visit = 0;
    f.visible = false;
    f.alive = true;
    return id;
}

void QuickHull::killFace(uint32_t f)
{
    mFaces[f].alive = false;
    mFaces[f].outside.clear();
    mFree.push_back(f);
}

void QuickHull::assign(const std::vector<uint32_t>& points, const std::vector<uint32_t>& candidates)
{
    for (uint32_t i : points)
        for (uint32_t f : candidates)
            if (isOutside(mFaces[f], i)) {
                mFaces[f].outside.push_back(i);
                break;
            }
    for (uint32_t f : candidates)
        if (!mFaces[f].outside.empty())
            mPending.push_back(f);
}

bool QuickHull::build(uint32_t a, uint32_t b, uint32_t c, uint32_t d, std::vector<std::array<uint32_t, 3>>& out)
{
    // The tetrahedron, every face wound so that the fourth corner is behind it.
    const uint32_t corner[4] = {a, b, c, d};
    std::vector<uint32_t> initial;
    for (int k = 0; k < 4; ++k) {
        uint32_t t[3], n = 0;
        for (int m = 0; m < 4; ++m)
            if (m != k)
                t[n++] = corner[m];
        if (hullOrient3d(mP[t[0]], mP[t[1]], mP[t[2]], mP[corner[k]]) > 0)
            std::swap(t[1], t[2]);
        initial.push_back(makeFace(t[0], t[1], t[2]));
    }
    for (uint32_t f : initial)
        for (int e = 0; e < 3; ++e)
            for (uint32_t g : initial)
                for (int k = 0; k < 3; ++k)
                    if (mFaces[g].v[k] == mFaces[f].v[(e + 1) % 3] && mFaces[g].v[(k + 1) % 3] == mFaces[f].v[e])
                        mFaces[f].adj[e] = g;

    std::vector<uint32_t> rest;
    rest.reserve(mP.size());
    for (uint32_t i = 0; i < uint32_t(mP.size()); ++i)
        if (i != a && i != b && i != c && i != d)
            rest.push_back(i);
    assign(rest, initial);
    mByFrom.assign(mP.size(), kNone);

    while (!mPending.empty()) {
        const uint32_t f = mPending.back();
        mPending.pop_back();
        if (!mFaces[f].alive || mFaces[f].outside.empty())
            continue;
        if (!insert(f))
            return false;
    }
    return closed(out);
}

bool QuickHull::insert(uint32_t f)
{
    Face& face = mFaces[f];
    size_t farthest = 0;
    double best = -std::numeric_limits<double>::infinity();
    for (size_t k = 0; k < face.outside.size(); ++k) {
        const double s = face.normal.Dot(mP[face.outside[k]]) + face.offset;
        if (s > best) {
            best = s;
            farthest = k;
        }
    }
    const uint32_t apex = face.outside[farthest];
    face.outside[farthest] = face.outside.back();
    face.outside.pop_back();

    // Faces the apex sees form one connected region around f: walk it.
    ++mVisit;
    mStack.assign(1, f);
    mVisible.clear();
    face.visit = mVisit;
    face.visible = true;
    while (!mStack.empty()) {
        const uint32_t g = mStack.back();
        mStack.pop_back();
        mVisible.push_back(g);
        for (uint32_t h : mFaces[g].adj) {
            Face& next = mFaces[h];
            if (next.visit == mVisit)
                continue;
            next.visit = mVisit;
            next.visible = isOutside(next, apex);
            if (next.visible)
                mStack.push_back(h);
        }
    }

    mHorizon.clear();
    mOrphans.clear();
    for (uint32_t g : mVisible) {
        const Face& seen = mFaces[g];
        for (int e = 0; e < 3; ++e)
            if (!mFaces[seen.adj[e]].visible)
                mHorizon.push_back({seen.v[e], seen.v[(e + 1) % 3], seen.adj[e]});
        mOrphans.insert(mOrphans.end(), seen.outside.begin(), seen.outside.end());
    }
    for (uint32_t g : mVisible)
        killFace(g);

    mCreated.clear();
    for (const HorizonEdge& edge : mHorizon) {
        // A vertex met twice would pinch the horizon: not a simple cycle.
        if (mByFrom[edge.from] != kNone)
            return false;
        const uint32_t id = makeFace(edge.from, edge.to, apex);
        mByFrom[edge.from] = id;
        mCreated.push_back(id);
        Face& created = mFaces[id];
        created.adj[0] = edge.beyond;
        Face& beyond = mFaces[edge.beyond];
        for (int k = 0; k < 3; ++k)
            if (beyond.v[k] == edge.to && beyond.v[(k + 1) % 3] == edge.from)
                beyond.adj[k] = id;
    }
    bool linked = true;
    for (uint32_t id : mCreated) {
        Face& created = mFaces[id];
        const uint32_t next = mByFrom[created.v[1]];
        if (next == kNone) {
            linked = false;
            continue;
        }
        created.adj[1] = next;
        mFaces[next].adj[2] = id;
    }
    for (const HorizonEdge& edge : mHorizon)
        mByFrom[edge.from] = kNone;
    if (!linked)
        return false;
    assign(mOrphans, mCreated);
    return true;
}

bool QuickHull::closed(std::vector<std::array<uint32_t, 3>>& out) const
{
    std::vector<char> used(mP.size(), 0);
    size_t faces = 0, vertices = 0;
    for (uint32_t id = 0; id < uint32_t(mFaces.size()); ++id) {
        const Face& f = mFaces[id];
        if (!f.alive)
            continue;
        ++faces;
        for (int e = 0; e < 3; ++e) {
            if (f.adj[e] == kNone || !mFaces[f.adj[e]].alive)
                return false;
            const Face& g = mFaces[f.adj[e]];
            bool mutual = false;
            for (int k = 0; k < 3; ++k)
                mutual |= g.v[k] == f.v[(e + 1) % 3] && g.v[(k + 1) % 3] == f.v[e] && g.adj[k] == id;
            if (!mutual)
                return false;
            if (!used[f.v[e]]) {
                used[f.v[e]] = 1;
                ++vertices;
            }
        }
    }
    // A closed surface of genus 0: V - E + F = 2 with E = 3F / 2.
    if (2 * vertices != faces + 4)
        return false;
    out.clear();
    out.reserve(faces);
    for (const Face& f : mFaces)
        if (f.alive)
            out.push_back({f.v[0], f.v[1], f.v[2]});
    return true;
}

// The convex polygon of points on one plane, counter-clockwise around normal.
std::vector<uint32_t> flatHull(const std::vector<Vec3d>& p, const Vec3d& normal)
{
    // Drop the normal's largest axis; the other two, in cyclic order, keep
    // the turning sense when that component is positive.
    int k = 0;
    for (int m = 1; m < 3; ++m)
        if (std::abs(normal[m]) > std::abs(normal[k]))
            k = m;
    const int ix = (k + 1) % 3, iy = (k + 2) % 3;
    std::vector<uint32_t> order(p.size());
    for (uint32_t i = 0; i < uint32_t(p.size()); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return p[a][ix] < p[b][ix] || (p[a][ix] == p[b][ix] && p[a][iy] < p[b][iy]);
    });
    const auto turn = [&](uint32_t a, uint32_t b, uint32_t c) {
        return hullOrient2d(p[a][ix], p[a][iy], p[b][ix], p[b][iy], p[c][ix], p[c][iy]);
    };
    // Monotone chain; points on a hull edge and repeated points are left out.
    std::vector<uint32_t> chain;
    for (int pass = 0; pass < 2; ++pass) {
        const size_t base = chain.size();
        for (uint32_t i : order) {
            while (chain.size() >= base + 2 && turn(chain[chain.size() - 2], chain.back(), i) <= 0)
                chain.pop_back();
            chain.push_back(i);
        }
        chain.pop_back();
        std::reverse(order.begin(), order.end());
    }
    if (normal[k] < 0.0)
        std::reverse(chain.begin(), chain.end());
    return chain;
}

} // namespace

bool oxPointHull::compute(const std::vector<Vec3d>& p)
{
    shape = Shape::None;
    triangles.clear();
    polygon.clear();
    normal = Vec3d(0.0, 0.0, 0.0);
    if (p.size() < 4 || p.size() >= size_t(kNone))
        return true;

    // Two extreme points along the widest axis, the point farthest from
    // their line and the one farthest from the plane of the three: a wide
    // first tetrahedron. Rounding only guides the choice; exact tests
    // confirm it, and a full scan finds a confirming point when the
    // estimate picked a degenerate one.
    uint32_t low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (uint32_t i = 1; i < uint32_t(p.size()); ++i)
        for (int k = 0; k < 3; ++k) {
            if (p[i][k] < p[low[k]][k])
                low[k] = i;
            if (p[i][k] > p[high[k]][k])
                high[k] = i;
        }
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (p[high[k]][k] - p[low[k]][k] > p[high[axis]][axis] - p[low[axis]][axis])
            axis = k;
    const uint32_t a = low[axis], b = high[axis];
    if (!(p[b][axis] > p[a][axis]))
        return true;

    const Vec3d ab = p[b] - p[a];
    uint32_t c = kNone;
    double widest = -1.0;
    for (uint32_t i = 0; i < uint32_t(p.size()); ++i) {
        const double w = ab.Cross(p[i] - p[a]).SquaredLength();
        if (w > widest) {
            widest = w;
            c = i;
        }
    }
    if (collinear(p[a], p[b], p[c])) {
        c = kNone;
        for (uint32_t i = 0; i < uint32_t(p.size()) && c == kNone; ++i)
            if (!collinear(p[a], p[b], p[i]))
                c = i;
        if (c == kNone)
            return true;
    }

    normal = ab.Cross(p[c] - p[a]);
    uint32_t d = kNone;
    double deepest = -1.0;
    for (uint32_t i = 0; i < uint32_t(p.size()); ++i) {
        const double s = std::abs(normal.Dot(p[i] - p[a]));
        if (s > deepest) {
            deepest = s;
            d = i;
        }
    }
    if (hullOrient3d(p[a], p[b], p[c], p[d]) == 0) {
        d = kNone;
        for (uint32_t i = 0; i < uint32_t(p.size()) && d == kNone; ++i)
            if (hullOrient3d(p[a], p[b], p[c], p[i]) != 0)
                d = i;
    }
    if (d == kNone) {
        shape = Shape::Flat;
        polygon = flatHull(p, normal);
        return true;
    }
    normal = Vec3d(0.0, 0.0, 0.0);
    QuickHull hull(p);
    if (!hull.build(a, b, c, d, triangles)) {
        triangles.clear();
        return false;
    }
    shape = Shape::Solid;
    return true;
}

} // namespace ox::detail
