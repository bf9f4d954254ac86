#include "scenegraph/meshalgo/oxConvexHull.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace ox {

namespace {

using Vec3d = Wm4::Vector3<double>;
using Vec4d = Wm4::Vector4<double>;

struct HullEdge {
    uint32_t faceA;
    uint32_t faceB;
    uint32_t vertexA;
    uint32_t vertexB;
};

int findClass(std::vector<int>& parent, int v)
{
    int root = v;
    while (parent[size_t(root)] != root)
        root = parent[size_t(root)];
    parent[size_t(v)] = root;
    return root;
}

void uniteClasses(std::vector<int>& parent, int a, int b)
{
    const int ra = findClass(parent, a), rb = findClass(parent, b);
    if (ra < rb)
        parent[size_t(rb)] = ra;
    else if (rb < ra)
        parent[size_t(ra)] = rb;
}

oxPointer<oxTriMesh> makePositionMesh(const std::vector<Vec3d>& positions, const std::vector<int>& indices)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    auto* vertices = new oxVertexBuffer(layout, int(positions.size()));
    for (size_t i = 0; i < positions.size(); ++i)
        vertices->Position3(int(i)) =
            Wm4::Vector3<float>(float(positions[i].X()), float(positions[i].Y()), float(positions[i].Z()));
    auto* triangles = new oxIndexBuffer(int(indices.size()), oxIndexBuffer::IBT_32);
    for (size_t i = 0; i < indices.size(); ++i)
        (*triangles)[int(i)] = indices[i];
    return oxPointer<oxTriMesh>(new oxTriMesh(vertices, triangles, false, -2));
}

// The polygon of one face, walked from its smallest vertex. Empty when the
// face is not a single closed cycle (a vertex without exactly two
// neighbours, or a walk that does not come back): nearly coincident cutting
// lines can leave such faces, and fanning them would produce garbage.
std::vector<uint32_t> walkFace(const std::map<uint32_t, std::vector<uint32_t>>& face)
{
    for (const auto& [vertex, neighbours] : face)
        if (neighbours.size() != 2)
            return {};
    const uint32_t g = face.begin()->first;
    std::vector<uint32_t> polygon{g};
    uint32_t previous = g;
    uint32_t current = face.begin()->second[0];
    while (current != g) {
        if (polygon.size() >= face.size())
            return {};
        polygon.push_back(current);
        const std::vector<uint32_t>& around = face.at(current);
        const uint32_t next = around[0] != previous ? around[0] : around[1];
        previous = current;
        current = next;
    }
    if (polygon.size() != face.size())
        return {};
    return polygon;
}

// Cuts the cube [-h, h]^3 by plane[6] onwards (plane[0..5] are its faces)
// and fans every face polygon, counter-clockwise seen from outside. A vertex
// within snap * h (in units of the normal's length) of a plane counts as
// outside it; with skipShallow a plane cutting nothing deeper than that is
// left out.
void cutCube(const std::vector<Vec4d>& plane, double h, double snap, bool skipShallow, std::vector<Vec3d>& positions,
             std::vector<int>& triangles)
{
    std::vector<Vec3d> vertex;
    for (int k = 0; k < 8; ++k)
        vertex.emplace_back((k & 1) ? h : -h, (k & 2) ? h : -h, (k & 4) ? h : -h);
    std::vector<HullEdge> edges{{3, 5, 0, 1}, {2, 5, 2, 3}, {3, 4, 4, 5}, {2, 4, 6, 7}, {1, 5, 0, 2}, {0, 5, 1, 3},
                                {1, 4, 4, 6}, {0, 4, 5, 7}, {1, 3, 0, 4}, {0, 3, 1, 5}, {1, 2, 2, 6}, {0, 2, 3, 7}};

    // A face crossed by a convex cut gets exactly two new vertices, so its
    // pending slot is empty again when the plane is done.
    std::vector<int32_t> pending(plane.size(), -1);
    std::vector<HullEdge> kept, added;
    for (size_t k = 6; k < plane.size(); ++k) {
        const Vec4d& p = plane[k];
        // Vertices within rounding of the plane count as outside, all of
        // them: planes through existing vertices (every face of a point
        // set's hull) would otherwise see signs alternate around a face and
        // cut it into more than one piece.
        const double onPlane = snap * h * std::sqrt(p.X() * p.X() + p.Y() * p.Y() + p.Z() * p.Z());
        const auto side = [&p, onPlane](const Vec3d& v) {
            const double s = p.X() * v.X() + p.Y() * v.Y() + p.Z() * v.Z() + p.W();
            return s > onPlane ? s : (s <= 0.0 ? s : 0.0); // NaN: outside
        };
        if (skipShallow) {
            bool deep = false;
            for (const HullEdge& edge : edges)
                for (uint32_t v : {edge.vertexA, edge.vertexB}) {
                    const Vec3d& q = vertex[v];
                    const double s = p.X() * q.X() + p.Y() * q.Y() + p.Z() * q.Z() + p.W();
                    deep |= !(s >= -onPlane);
                }
            if (!deep)
                continue;
        }
        kept.clear();
        added.clear();
        for (HullEdge edge : edges) {
            const double sA = side(vertex[edge.vertexA]);
            const double sB = side(vertex[edge.vertexB]);
            if (sA > 0.0 && sB > 0.0) {
                kept.push_back(edge);
                continue;
            }
            if (sA <= 0.0 && sB <= 0.0)
                continue;
            const Vec3d a = vertex[edge.vertexA], b = vertex[edge.vertexB];
            vertex.push_back((a * sB - b * sA) / (sB - sA));
            const uint32_t created = uint32_t(vertex.size() - 1);
            if (sA <= 0.0)
                edge.vertexA = created;
            else
                edge.vertexB = created;
            kept.push_back(edge);
            for (uint32_t face : {edge.faceA, edge.faceB}) {
                if (pending[face] == -1) {
                    pending[face] = int32_t(created);
                } else {
                    added.push_back({face, uint32_t(k), uint32_t(pending[face]), created});
                    pending[face] = -1;
                }
            }
        }
        kept.insert(kept.end(), added.begin(), added.end());
        edges.swap(kept);
    }

    std::vector<int64_t> number(vertex.size(), -1);
    for (const HullEdge& edge : edges)
        number[edge.vertexA] = number[edge.vertexB] = 0;
    positions.clear();
    for (size_t v = 0; v < vertex.size(); ++v)
        if (number[v] == 0) {
            number[v] = int64_t(positions.size());
            positions.push_back(vertex[v]);
        }

    std::vector<std::map<uint32_t, std::vector<uint32_t>>> faces(plane.size());
    for (const HullEdge& edge : edges) {
        const uint32_t a = uint32_t(number[edge.vertexA]), b = uint32_t(number[edge.vertexB]);
        for (uint32_t face : {edge.faceA, edge.faceB}) {
            faces[face][a].push_back(b);
            faces[face][b].push_back(a);
        }
    }

    triangles.clear();
    for (size_t f = 0; f < faces.size(); ++f) {
        if (faces[f].size() < 3)
            continue;
        const std::vector<uint32_t> polygon = walkFace(faces[f]);
        if (polygon.size() < 3)
            continue;
        const Vec3d& g = positions[polygon[0]];
        Vec3d sum(0.0, 0.0, 0.0);
        for (size_t k = 1; k + 1 < polygon.size(); ++k)
            sum += (positions[polygon[k + 1]] - g).Cross(positions[polygon[k]] - g);
        const Vec3d normal(plane[f].X(), plane[f].Y(), plane[f].Z());
        const bool flip = sum.Dot(normal) < 0.0;
        for (size_t k = 1; k + 1 < polygon.size(); ++k) {
            triangles.push_back(int(polygon[0]));
            triangles.push_back(int(flip ? polygon[k + 1] : polygon[k]));
            triangles.push_back(int(flip ? polygon[k] : polygon[k + 1]));
        }
    }
}

// Every directed edge used once and its reverse once; nothing at all counts
// as closed.
bool isClosedSurface(const std::vector<int>& triangles)
{
    std::vector<std::pair<int, int>> edges;
    edges.reserve(triangles.size());
    for (size_t i = 0; i + 2 < triangles.size(); i += 3)
        for (size_t e = 0; e < 3; ++e)
            edges.emplace_back(triangles[i + e], triangles[i + (e + 1) % 3]);
    std::sort(edges.begin(), edges.end());
    for (size_t k = 0; k < edges.size(); ++k) {
        if (k + 1 < edges.size() && edges[k + 1] == edges[k])
            return false;
        if (!std::binary_search(edges.begin(), edges.end(), std::make_pair(edges[k].second, edges[k].first)))
            return false;
    }
    return true;
}

} // namespace

oxConvexHull::oxConvexHull() : mPlanes(std::make_unique<PlaneList>())
{}

oxConvexHull::~oxConvexHull() = default;

oxConvexHull::oxConvexHull(const oxConvexHull& other)
    : mAngleTolerance(other.mAngleTolerance),
      mDistanceTolerance(other.mDistanceTolerance),
      mPlanes(std::make_unique<PlaneList>(*other.mPlanes))
{}

oxConvexHull& oxConvexHull::operator=(const oxConvexHull& other)
{
    if (this != &other) {
        mAngleTolerance = other.mAngleTolerance;
        mDistanceTolerance = other.mDistanceTolerance;
        *mPlanes = *other.mPlanes;
    }
    return *this;
}

void oxConvexHull::pushPlane(const Vec3d& normal, double d)
{
    mPlanes->push_back(Vec4d(normal.X(), normal.Y(), normal.Z(), d));
}

void oxConvexHull::splicePlaneList(PlaneList& planes)
{
    if (planes.empty() || &planes == mPlanes.get())
        return;
    mPlanes->splice(mPlanes->end(), planes);
}

oxPointer<oxTriMesh> oxConvexHull::computeMesh(double offset, double halfSize) const
{
    if (!(halfSize > 0.0))
        return makePositionMesh({}, {});
    const double h = halfSize;
    const double cosTolerance = std::cos(mAngleTolerance * 3.141592653589793 / 180.0);

    std::list<Vec4d> planes(*mPlanes);
    for (auto w = planes.begin(); w != planes.end(); ++w) {
        for (auto q = std::next(w); q != planes.end();) {
            const bool parallel = q->X() * w->X() + q->Y() * w->Y() + q->Z() * w->Z() > cosTolerance;
            if (parallel && std::abs(w->W() - q->W()) < mDistanceTolerance)
                q = planes.erase(q);
            else
                ++q;
        }
    }

    std::vector<Vec4d> plane{Vec4d(-1, 0, 0, h), Vec4d(1, 0, 0, h),  Vec4d(0, -1, 0, h),
                             Vec4d(0, 1, 0, h),  Vec4d(0, 0, -1, h), Vec4d(0, 0, 1, h)};
    plane.insert(plane.end(), planes.begin(), planes.end());
    for (Vec4d& p : plane)
        p.W() += offset;

    std::vector<Vec3d> positions;
    std::vector<int> triangles;
    cutCube(plane, h, 1e-12, false, positions, triangles);
    // Nearly coincident planes, as the hull of jittered points on a common
    // plane gives by the hundred, can cross a face polygon in more than two
    // places by rounding and leave it open. Cutting again with a coarser
    // snap, planes that only graze the shape left out, closes it at a shape
    // change of the snap's size.
    for (double snap = 1e-10; !isClosedSurface(triangles) && snap < 1e-5; snap *= 100.0)
        cutCube(plane, h, snap, true, positions, triangles);

    std::vector<int> parent(positions.size());
    for (size_t i = 0; i < parent.size(); ++i)
        parent[i] = int(i);
    std::vector<int> welded;
    const double t = mDistanceTolerance;
    for (size_t i = 0; i < triangles.size(); i += 3) {
        const int v[3] = {triangles[i], triangles[i + 1], triangles[i + 2]};
        int r[3] = {findClass(parent, v[0]), findClass(parent, v[1]), findClass(parent, v[2])};
        bool shortEdge = false;
        for (int e = 0; e < 3; ++e) {
            const int a = e, b = (e + 1) % 3;
            if ((positions[size_t(r[b])] - positions[size_t(r[a])]).Length() < t) {
                uniteClasses(parent, v[a], v[b]);
                shortEdge = true;
            }
        }
        if (shortEdge || r[0] == r[1] || r[1] == r[2] || r[0] == r[2])
            continue;
        welded.insert(welded.end(), {v[0], v[1], v[2]});
    }
    for (int& index : welded)
        index = findClass(parent, index);
    return makePositionMesh(positions, welded);
}

} // namespace ox
