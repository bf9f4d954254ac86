/*
 * Reduces a hull by repeatedly collapsing its cheapest edge, with costs from quadric errors
 * measured in coordinates relative to the centre. initialise builds the adjacency, one quadric per
 * vertex and a queue of edges sorted by cost; reduce takes edges from the front, merges their ends
 * and has the edges around the survivor costed again; rebuild writes the remaining triangles to
 * new buffers. Merged vertices are not removed on the way: a representative table links each to
 * its survivor, and stored triangles and edges are read through it. Positions change in the mesh's
 * own vertex buffer during the reduction, so later costs see earlier moves.
 */
#include "scenegraph/meshalgo/oxGenericHull.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "system/oxLog.h"

#include "platform/wm4/Wm4Eigen.h"
#include "platform/wm4/Wm4Matrix3.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace ox {

namespace {

using Vec3d = Wm4::Vector3<double>;
using Vec3f = Wm4::Vector3<float>;

constexpr int kMaxTrianglesAroundEdge = 15;
// Smallest sine allowed between the new position's ray and the plane through the centre and a
// triangle's opposite edge.
constexpr double kEdgeOnSine = 1e-5;

// Quadric error around a reference point x0:
// err(p) = (p - x0)^T A (p - x0) - 2 b^T (p - x0) + c, with weight m.
struct HullQuadric {
    // Upper half of a symmetric 3 x 3 matrix, row by row.
    double a[6] = {0, 0, 0, 0, 0, 0}; // a00 a01 a02 a11 a12 a22
    Vec3d b = Vec3d(0, 0, 0);
    double c = 0.0;
    Vec3d x0 = Vec3d(0, 0, 0);
    // Weights only the starting point of a merge. Each vertex begins with 1, so the sum counts the
    // source vertices merged so far.
    double m = 1.0;

    Vec3d times(const Vec3d& v) const
    {
        return Vec3d(a[0] * v.X() + a[1] * v.Y() + a[2] * v.Z(), a[1] * v.X() + a[3] * v.Y() + a[4] * v.Z(),
                     a[2] * v.X() + a[4] * v.Y() + a[5] * v.Z());
    }
    void addOuter(const Vec3d& u, double weight)
    {
        a[0] += weight * u.X() * u.X();
        a[1] += weight * u.X() * u.Y();
        a[2] += weight * u.X() * u.Z();
        a[3] += weight * u.Y() * u.Y();
        a[4] += weight * u.Y() * u.Z();
        a[5] += weight * u.Z() * u.Z();
    }
    // The same error restated around x0 + delta.
    void moveTo(const Vec3d& point)
    {
        const Vec3d delta = point - x0;
        const Vec3d aDelta = times(delta);
        // c needs the old b, so it is updated first. In one dimension with a = 1, b = 0, c = 0,
        // moving from 0 to 2 gives c = 4 and b = -2, and the error at 0 is still 4 - 4 + 0... = (0
        // - 2)^2 - 4 * 2 + 4 = 0.
        c += delta.Dot(aDelta) - 2.0 * b.Dot(delta);
        b -= aDelta;
        x0 = point;
    }
    Vec3d optimalPoint() const
    {
        // The mean of the diagonal is zero when no plane or line constrains the point, and then
        // the reference point is as good as any other. Otherwise it scales the matrix to a size
        // near 1 for the eigenvalue solver.
        const double s = (a[0] + a[3] + a[5]) / 3.0;
        if (!(s > 0.0))
            return x0;
        const double h = 1.0 / s;
        Wm4::Eigen<double> eigen(3);
        const int map[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                eigen(r, col) = a[map[r][col]] * h;
        eigen.EigenStuff3();
        const Vec3d vector = b * h;
        double largest = 0.0;
        for (int k = 0; k < 3; ++k)
            largest = std::max(largest, std::abs(eigen.GetEigenvalue(k)));
        Vec3d point = x0;
        for (int k = 0; k < 3; ++k) {
            const double lambda = eigen.GetEigenvalue(k);
            // Directions with almost no curvature are left out, so the point stays at x0 along
            // them instead of shooting far away. On a flat patch only the normal direction is
            // solved, and the point keeps its place within the plane.
            if (!(std::abs(lambda) > 0.001 * largest))
                continue;
            Vec3d e;
            eigen.GetEigenvector(k, e);
            // The eigenvector matrix is orthonormal: its inverse is its transpose.
            point += e * (e.Dot(vector) / lambda);
        }
        return point;
    }
};

// Takes copies because both quadrics are shifted on the way. In the result x0 is the best position
// and c the error there, which is what cost and reduce read.
HullQuadric mergeQuadrics(HullQuadric first, HullQuadric second)
{
    HullQuadric merged;
    merged.m = first.m + second.m;
    merged.x0 = (first.x0 * first.m + second.x0 * second.m) / merged.m;
    for (int k = 0; k < 6; ++k)
        merged.a[k] = first.a[k] + second.a[k];
    // Linear and constant terms may be added only when both refer to the same point; the matrices
    // do not depend on it.
    first.moveTo(merged.x0);
    second.moveTo(merged.x0);
    merged.b = first.b + second.b;
    merged.c = first.c + second.c;
    merged.moveTo(merged.optimalPoint());
    return merged;
}

// One reduction of one mesh: construct, then call run once. The mesh needs valid buffers with
// indices in range, since nothing here checks them, and it must outlive this object because only
// references are kept.
class HullSimplifier {
public:
    HullSimplifier(oxTriMesh& mesh, const Vec3f& center) : mMesh(mesh), mVertices(*mesh.getVertexBuffer())
    {
        mCenter = Vec3d(center.X(), center.Y(), center.Z());
        const oxIndexBuffer& ib = *mesh.getIndexBuffer();
        mVertexCount = mVertices.GetVertexQuantity();
        mTriangleCount = ib.GetIndexQuantity() / 3;
        mSource.assign(ib.getData(), ib.getData() + size_t(mTriangleCount) * 3);
    }

    void run(int target, double stopCost)
    {
        initialise();
        // The rebuild runs even when nothing has to be removed, so degenerate triangles and unused
        // vertices are dropped in that case too.
        if (mTriangleCount > target)
            reduce(mTriangleCount - target, stopCost);
        rebuild();
    }

private:
    // The centre becomes the origin, which lets cost use plain triple products as signed volumes
    // seen from it. Valid only once mExtent is set.
    Vec3d normalised(int v) const
    {
        const Vec3f p = mVertices.Position3(v);
        return (Vec3d(p.X(), p.Y(), p.Z()) - mCenter) / mExtent;
    }

    // Follows the links to the surviving vertex without changing them, so that cost can stay
    // const; findAndSet also shortens the link of the vertex it was asked for.
    int find(int v) const
    {
        while (mRepresentative[size_t(v)] != v)
            v = mRepresentative[size_t(v)];
        return v;
    }
    int findAndSet(int v)
    {
        const int root = find(v);
        mRepresentative[size_t(v)] = root;
        return root;
    }

    void initialise()
    {
        const size_t nv = size_t(mVertexCount);
        mRepresentative.resize(nv);
        for (size_t v = 0; v < nv; ++v)
            mRepresentative[v] = int(v);
        mTriangles.assign(size_t(mTriangleCount), {0, 0, 0});
        mVertexTriangles.assign(nv, {});
        mVertexEdges.assign(nv, {});

        std::map<std::pair<int, int>, int> uses;
        for (int t = 0; t < mTriangleCount; ++t) {
            const int* i = &mSource[size_t(t) * 3];
            // A set per triangle keeps a degenerate one from counting an edge twice: (4, 7, 4)
            // uses the edge 4-7 once. The count matters below, where exactly one use marks a
            // boundary.
            std::set<std::pair<int, int>> own;
            for (int k = 0; k < 3; ++k) {
                const int a = i[k], b = i[(k + 1) % 3];
                if (a != b)
                    own.insert({std::min(a, b), std::max(a, b)});
            }
            for (const auto& edge : own)
                ++uses[edge];
            // Degenerate triangles keep the entry {0, 0, 0}, which the quadric loop recognises by
            // its equal corners, and are listed at no vertex.
            if (i[0] != i[1] && i[1] != i[2] && i[0] != i[2]) {
                mTriangles[size_t(t)] = {i[0], i[1], i[2]};
                for (int k = 0; k < 3; ++k)
                    mVertexTriangles[size_t(i[k])].insert(t);
            }
        }
        for (const auto& [edge, count] : uses) {
            const int number = int(mEdges.size());
            mEdges.push_back({edge.first, edge.second});
            mVertexEdges[size_t(edge.first)].insert(number);
            mVertexEdges[size_t(edge.second)].insert(number);
        }
        // The end iterator means that an edge is not queued. It and the iterators to other entries
        // stay valid while a multimap grows and shrinks.
        mQueued.assign(mEdges.size(), mQueue.end());

        const float big = std::numeric_limits<float>::max();
        Vec3f low(big, big, big), high(-big, -big, -big);
        for (int v = 0; v < mVertexCount; ++v) {
            const Vec3f p = mVertices.Position3(v);
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], p[k]);
                high[k] = std::max(high[k], p[k]);
            }
        }
        mExtent = 0.0;
        for (int k = 0; k < 3; ++k)
            mExtent = std::max(mExtent, 0.5 * (double(high[k]) - double(low[k])));
        std::cout << "cam : " << mCenter.X() << " " << mCenter.Y() << " " << mCenter.Z() << "\n"
                  << low.X() << " " << low.Y() << " " << low.Z() << "   " << high.X() << " " << high.Y() << " "
                  << high.Z() << "\n"
                  << "extent: " << mExtent << "\n";
        // A mesh reduced to one point has no size to measure errors against.
        if (!(mExtent > 0.0) || !std::isfinite(mExtent))
            mExtent = 1.0;

        mRecords.assign(size_t(mVertexCount), HullQuadric());
        for (int v = 0; v < mVertexCount; ++v)
            mRecords[size_t(v)].x0 = normalised(v);
        for (const auto& t : mTriangles) {
            if (t[0] == t[1])
                continue;
            const Vec3d qa = normalised(t[0]);
            const Vec3d n = (normalised(t[1]) - qa).Cross(normalised(t[2]) - qa);
            const double length = n.Length();
            if (!(length > 0.0))
                continue;
            // The plane passes through the vertex, which is its own reference point, so b and c
            // stay zero. The weight is the triangle's area.
            for (int k = 0; k < 3; ++k)
                mRecords[size_t(t[size_t(k)])].addOuter(n / length, length / 2.0);
        }
        // Boundary edges keep their vertices near the boundary line.
        for (size_t e = 0; e < mEdges.size(); ++e) {
            if (uses[{mEdges[e][0], mEdges[e][1]}] != 1)
                continue;
            const Vec3d d = normalised(mEdges[e][1]) - normalised(mEdges[e][0]);
            const double length = d.Length();
            if (!(length > 0.0))
                continue;
            const Vec3d unit = d / length;
            for (int end = 0; end < 2; ++end) {
                // Adds length * (I - unit * unit^T), the squared distance from the edge's line
                // times its length. For an edge along X the X term cancels to 0 and Y and Z keep
                // the full length, so sliding along the border costs nothing.
                HullQuadric& record = mRecords[size_t(mEdges[e][size_t(end)])];
                record.a[0] += length;
                record.a[3] += length;
                record.a[5] += length;
                record.addOuter(unit, -length);
            }
        }

        std::cout << "begin init" << std::endl;
        // Costs read the quadrics of both ends, so queueing has to wait until all of them are
        // complete.
        for (size_t e = 0; e < mEdges.size(); ++e)
            enqueue(int(e));
        std::cout << "end init" << std::endl;
    }

    // Cost of collapsing edge e, and the position its survivor would take.
    double cost(int e, Vec3f& position) const
    {
        // The position is filled in even when the collapse is refused with an infinite cost.
        const int u = find(mEdges[size_t(e)][0]), v = find(mEdges[size_t(e)][1]);
        const HullQuadric merged = mergeQuadrics(mRecords[size_t(u)], mRecords[size_t(v)]);
        const Vec3d p = merged.x0;
        const Vec3d world = mCenter + p * mExtent;
        position = Vec3f(float(world.X()), float(world.Y()), float(world.Z()));
        const double inf = std::numeric_limits<double>::infinity();
        if (u == v)
            return inf;
        Vec3d sumW(0, 0, 0);
        double sumS = 0.0;
        int surviving = 0;
        for (int pass = 0; pass < 2; ++pass) {
            const int self = pass == 0 ? u : v, other = pass == 0 ? v : u;
            for (int t : mVertexTriangles[size_t(self)]) {
                std::array<int, 3> r{find(mTriangles[size_t(t)][0]), find(mTriangles[size_t(t)][1]),
                                     find(mTriangles[size_t(t)][2])};
                if (r[0] != self && r[1] != self && r[2] != self) {
                    std::cout << (pass == 0 ? "error0" : "error1") << "\n";
                    continue;
                }
                // A triangle holding both ends disappears in the collapse, so its orientation no
                // longer matters.
                if (r[0] == other || r[1] == other || r[2] == other)
                    continue;
                ++surviving;
                // Turning the corners in a cycle puts the moving vertex first without changing the
                // winding.
                while (r[0] != self)
                    std::rotate(r.begin(), r.begin() + 1, r.end());
                const Vec3d a = normalised(r[0]), b = normalised(r[1]), c = normalised(r[2]);
                // p.Dot(w) is positive while p stays on the inner side of the plane through the
                // centre, b and c, which is when the triangle still faces the same way seen from
                // the centre.
                const Vec3d w = b.Cross(c);
                sumW += w;
                sumS += w.Dot(a);
                // Nearly edge-on counts as turned over: the new position is
                // stored in single precision, which can tip a needle over.
                if (p.Dot(w) < kEdgeOnSine * p.Length() * w.Length())
                    return inf;
            }
        }
        // Both sums are six times the volume between the centre and the surviving triangles, at
        // the new and the old positions. Equal volume passes, and so do exactly 15 triangles.
        if (sumW.Dot(p) < sumS || surviving > kMaxTrianglesAroundEdge)
            return inf;
        return merged.c;
    }

    void enqueue(int e)
    {
        if (mQueued[size_t(e)] != mQueue.end())
            mQueue.erase(mQueued[size_t(e)]);
        Vec3f unused;
        const double c = cost(e, unused);
        // NaN would break the ordering of the multimap, so it is queued as infinity and never
        // reaches a collapse.
        mQueued[size_t(e)] = mQueue.emplace(std::isnan(c) ? std::numeric_limits<double>::infinity() : c, e);
    }

    void dequeue(int e)
    {
        if (mQueued[size_t(e)] != mQueue.end()) {
            mQueue.erase(mQueued[size_t(e)]);
            mQueued[size_t(e)] = mQueue.end();
        }
    }

    void reduce(int toRemove, double stopCost)
    {
        int removed = 0;
        while (removed < toRemove) {
            if (mQueue.empty()) {
                std::cout << "edge tree emptied" << std::endl;
                return;
            }
            const auto first = mQueue.begin();
            // The queue is sorted, so when its first cost is too high no other can pass. Refused
            // edges wait at the back with infinite cost and end the loop here as well.
            if (!(first->first < stopCost))
                return;
            const int e = first->second;
            const double queuedCost = first->first;
            mQueue.erase(first);
            // Cleared before any continue, because enqueue would otherwise erase through an
            // iterator that is no longer valid.
            mQueued[size_t(e)] = mQueue.end();

            // Only the edges at a survivor are costed again after a collapse,
            // so an entry may predate changes around its far end: collapse
            // only at its current cost, or the collapse could turn a
            // triangle over.
            Vec3f position;
            const double fresh = cost(e, position);
            if (!(fresh <= queuedCost)) {
                // A dearer edge goes back with its new cost. One that is now refused stays out
                // until a collapse next to it queues it again.
                if (std::isfinite(fresh))
                    mQueued[size_t(e)] = mQueue.emplace(fresh, e);
                continue;
            }

            const int u = findAndSet(mEdges[size_t(e)][0]), v = findAndSet(mEdges[size_t(e)][1]);
            if (u == v)
                continue;
            mEdges[size_t(e)] = {u, v};
            const HullQuadric merged = mergeQuadrics(mRecords[size_t(u)], mRecords[size_t(v)]);
            mRecords[size_t(u)] = merged;
            mRecords[size_t(v)] = merged;
            mVertices.Position3(u) = position;
            mVertices.Position3(v) = position;
            // The lower number survives, so a representative is the lowest source vertex of its
            // group.
            const int s = std::min(u, v), o = std::max(u, v);
            // The link must be set before the triangles are refreshed, since they are found
            // degenerate by o resolving to s. The triangles come before the edges because costing
            // an edge reads the survivor's finished triangle list.
            mRepresentative[size_t(o)] = s;

            // Removing an edge inside the surface usually takes two triangles, so the count can
            // pass the target by one.
            removed += collapseTriangles(s, o);
            collapseEdges(e, s, o);
        }
    }

    // Moves the triangles of o over to s and returns how many vanished. One that vanishes held
    // both ends and is in both lists, so only the pass over s counts it.
    int collapseTriangles(int s, int o)
    {
        std::vector<int> gone;
        int removed = 0;
        const auto refresh = [&](int t) {
            auto& tri = mTriangles[size_t(t)];
            for (int& v : tri)
                v = findAndSet(v);
            return tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2];
        };
        for (int t : mVertexTriangles[size_t(s)])
            if (refresh(t)) {
                gone.push_back(t);
                ++removed;
            }
        for (int t : mVertexTriangles[size_t(o)]) {
            if (refresh(t)) {
                if (std::find(gone.begin(), gone.end(), t) == gone.end())
                    gone.push_back(t);
            } else {
                mVertexTriangles[size_t(s)].insert(t);
            }
        }
        mVertexTriangles[size_t(o)].clear();
        // Erasing waits until both loops are done, as it would disturb the sets being walked. The
        // third corner's list is cleaned here too.
        for (int t : gone)
            for (int v : mTriangles[size_t(t)])
                mVertexTriangles[size_t(v)].erase(t);
        return removed;
    }

    // Gives s the edges of o and costs all of them again. Both lists are sorted by far endpoint
    // and walked together, so two edges that now join the same pair meet: far ends {3, 7} at s and
    // {5, 7} at o leave 3, 5 and 7, with the second 7 dropped.
    void collapseEdges(int e, int s, int o)
    {
        mVertexEdges[size_t(s)].erase(e);
        mVertexEdges[size_t(o)].erase(e);
        const auto ends = [&](int self) {
            std::vector<std::pair<int, int>> list; // (other endpoint, edge)
            for (int edge : mVertexEdges[size_t(self)]) {
                const int a = findAndSet(mEdges[size_t(edge)][0]), b = findAndSet(mEdges[size_t(edge)][1]);
                list.push_back({a == s || a == o ? b : a, edge});
            }
            std::stable_sort(list.begin(), list.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
            return list;
        };
        const std::vector<std::pair<int, int>> fromS = ends(s), fromO = ends(o);
        size_t i = 0, j = 0;
        while (i < fromS.size() || j < fromO.size()) {
            if (j == fromO.size() || (i < fromS.size() && fromS[i].first < fromO[j].first)) {
                enqueue(fromS[i++].second);
            } else if (i == fromS.size() || fromO[j].first < fromS[i].first) {
                const int edge = fromO[j++].second;
                enqueue(edge);
                mVertexEdges[size_t(s)].insert(edge);
            } else {
                const int duplicate = fromO[j++].second;
                // Taken from the far vertex, from the queue and, with the clear below, from o, the
                // duplicate is in no list and cannot be queued again.
                mVertexEdges[size_t(fromS[i].first)].erase(duplicate);
                dequeue(duplicate);
                enqueue(fromS[i++].second);
            }
        }
        mVertexEdges[size_t(o)].clear();
    }

    void rebuild()
    {
        std::vector<int> kept;
        std::vector<int> number(size_t(mVertexCount), -1);
        for (int t = 0; t < mTriangleCount; ++t) {
            int r[3];
            for (int k = 0; k < 3; ++k)
                r[k] = findAndSet(mSource[size_t(t) * 3 + size_t(k)]);
            // The source triangles are mapped to their survivors, so order and winding carry over
            // and only collapsed ones are skipped.
            if (r[0] == r[1] || r[1] == r[2] || r[0] == r[2])
                continue;
            for (int k = 0; k < 3; ++k) {
                kept.push_back(r[k]);
                number[size_t(r[k])] = 0;
            }
        }
        int used = 0;
        // Marks become consecutive numbers in source order: {0, -1, 0} turns into {0, -1, 1}, with
        // -1 for vertices no triangle uses.
        for (int& n : number)
            if (n == 0)
                n = used++;
        oxPointer<oxVertexBuffer> vertices = new oxVertexBuffer(mVertices.GetAttributes(), used);
        for (int v = 0; v < mVertexCount; ++v)
            if (number[size_t(v)] >= 0)
                oxMeshUtils::CopyVertexData(&mVertices, vertices.get(), v, number[size_t(v)]);
        oxPointer<oxIndexBuffer> indices = new oxIndexBuffer(int(kept.size()), oxIndexBuffer::IBT_32);
        for (size_t k = 0; k < kept.size(); ++k)
            (*indices)[int(k)] = number[size_t(kept[k])];
        if (!mVertices.swapVertexBuffer(*vertices) || !mMesh.getIndexBuffer()->swapIndexBuffer(*indices))
            oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
                << "oxGenericHull::SimplifyHull : buffers on the graphics card are not replaced";
    }

    oxTriMesh& mMesh;
    oxVertexBuffer& mVertices;
    Vec3d mCenter;
    double mExtent = 1.0;
    int mVertexCount = 0;
    int mTriangleCount = 0;
    std::vector<int> mSource;
    // Corners may name merged vertices until a refresh, so read them through find.
    std::vector<std::array<int, 3>> mTriangles;
    std::vector<std::array<int, 2>> mEdges;
    std::vector<std::set<int>> mVertexTriangles;
    std::vector<std::set<int>> mVertexEdges;
    std::vector<int> mRepresentative;
    std::vector<HullQuadric> mRecords;
    std::multimap<double, int> mQueue;
    // Position of each edge in mQueue, or its end; must change together with the queue.
    std::vector<std::multimap<double, int>::iterator> mQueued;
};

} // namespace

void oxGenericHull::SimplifyHull(oxTriMesh* mesh, const Vec3f& center)
{
    SimplifyHull(mesh, center, 1500, 0.001f);
}

void oxGenericHull::SimplifyHull(oxTriMesh* mesh, const Vec3f& center, int targetTriangles, float tolerance)
{
    if (!mesh || !mesh->getVertexBuffer() || !mesh->getIndexBuffer())
        return;
    const oxVertexBuffer& vb = *mesh->getVertexBuffer();
    const oxIndexBuffer& ib = *mesh->getIndexBuffer();
    if (!vb.getDataByte() || vb.GetAttributes().GetPositionChannels() < 3 ||
        ib.GetIndexType() != oxIndexBuffer::IBT_32 || (ib.GetIndexQuantity() > 0 && !ib.getData()))
        return;
    // Checked before anything is built, because the simplifier uses the indices directly as array
    // positions. A single bad one leaves the mesh untouched.
    for (int i = 0; i < ib.GetIndexQuantity() / 3 * 3; ++i)
        if (ib[i] < 0 || ib[i] >= vb.GetVertexQuantity())
            return;
    // Quadric costs are squared distances times area or length, so the tolerance is squared to
    // compare with them.
    const float squared = tolerance * tolerance;
    HullSimplifier(*mesh, center).run(targetTriangles, double(squared));
}

} // namespace ox
