#include "scenegraph/meshalgo/oxConvexHull.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/meshalgo/detail/oxDepthMapMatrices.h"
#include "scenegraph/meshalgo/detail/oxPointHull.h"
#include "system/oxLog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace ox {

namespace {

using Vec3d = Wm4::Vector3<double>;

size_t findPointClass(std::vector<size_t>& parent, size_t v)
{
    size_t root = v;
    while (parent[root] != root)
        root = parent[root];
    parent[v] = root;
    return root;
}

void unitePointClasses(std::vector<size_t>& parent, size_t a, size_t b)
{
    const size_t ra = findPointClass(parent, a), rb = findPointClass(parent, b);
    if (ra < rb)
        parent[rb] = ra;
    else if (rb < ra)
        parent[ra] = rb;
}

void jitterPoints(std::vector<Vec3d>& p, double amplitude)
{
    const auto draw = [] { return double(std::rand() % 32768) / 32767.0 - 0.5; };
    for (Vec3d& q : p) {
        const double rz = draw(), ry = draw(), rx = draw();
        // A zero amplitude keeps the points exact, also for an empty box's NaN.
        if (amplitude != 0.0 && std::isfinite(amplitude)) {
            q.Z() += rz * amplitude;
            q.Y() += ry * amplitude;
            q.X() += rx * amplitude;
        }
    }
}

// The plane both ways and one plane upright on each polygon edge: together
// they bound exactly the flat polygon, which has no inside of its own.
void appendFlatPlanes(const std::vector<Vec3d>& p, const detail::oxPointHull& hull, oxConvexHull::PlaneList& planes)
{
    Vec3d n = hull.normal;
    n.Normalize();
    const Vec3d& origin = p[hull.polygon.front()];
    planes.push_back(oxConvexHull::Plane(n.X(), n.Y(), n.Z(), -n.Dot(origin)));
    planes.push_back(oxConvexHull::Plane(-n.X(), -n.Y(), -n.Z(), n.Dot(origin)));
    for (size_t k = 0; k < hull.polygon.size(); ++k) {
        const Vec3d& from = p[hull.polygon[k]];
        const Vec3d& to = p[hull.polygon[(k + 1) % hull.polygon.size()]];
        // Counter-clockwise around n, the inside is on the left of each edge.
        Vec3d inward = n.Cross(to - from);
        inward.Normalize();
        planes.push_back(oxConvexHull::Plane(inward.X(), inward.Y(), inward.Z(), -inward.Dot(from)));
    }
}

// Lowest value of n.x over the hull's vertices, walking from start to a
// neighbour that is lower while there is one: on a convex surface a vertex
// with no lower neighbour is the lowest of all.
double lowestAlong(const std::vector<Vec3d>& p, const std::vector<uint32_t>& first,
                   const std::vector<uint32_t>& neighbours, const Vec3d& n, uint32_t start)
{
    uint32_t at = start;
    double lowest = n.Dot(p[at]);
    for (;;) {
        uint32_t next = at;
        for (uint32_t k = first[at]; k < first[at + 1]; ++k) {
            const double s = n.Dot(p[neighbours[k]]);
            if (s < lowest) {
                lowest = s;
                next = neighbours[k];
            }
        }
        if (next == at)
            return lowest;
        at = next;
    }
}

} // namespace

double oxConvexHull::ComputePointSetConvexHull(const std::list<Vec3d>& points, PlaneList& planes, double noise)
{
    std::vector<Vec3d> p(points.begin(), points.end());
    const size_t count = p.size();
    const double inf = std::numeric_limits<double>::infinity();
    Vec3d low(inf, inf, inf), high(-inf, -inf, -inf);
    for (const Vec3d& q : p)
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], q[k]);
            high[k] = std::max(high[k], q[k]);
        }
    double diagonal2 = 0.0;
    for (int k = 0; k < 3; ++k)
        diagonal2 += (high[k] - low[k]) * (high[k] - low[k]);
    const double diagonal = std::sqrt(diagonal2);

    jitterPoints(p, noise * diagonal);
    if (count < 4)
        return diagonal;

    detail::oxPointHull hull;
    // Exact side tests leave the surface closed; should the check still
    // fail, a jitter far below any modelling tolerance is tried before
    // giving up.
    bool built = hull.compute(p);
    for (double amplitude = 1e-10; !built && amplitude < 1e-6; amplitude *= 10.0) {
        jitterPoints(p, amplitude * diagonal);
        built = hull.compute(p);
    }
    if (!built) {
        oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
            << "oxConvexHull::ComputePointSetConvexHull : the hull of " << count << " points does not close, no plane";
        return diagonal;
    }
    if (hull.shape == detail::oxPointHull::Shape::Flat) {
        appendFlatPlanes(p, hull, planes);
        return diagonal;
    }

    std::vector<size_t> parent(count);
    for (size_t i = 0; i < count; ++i)
        parent[i] = i;
    const double tolerance = diagonal * 1e-4;
    for (const auto& face : hull.triangles) {
        const size_t r0 = findPointClass(parent, face[0]), r1 = findPointClass(parent, face[1]),
                     r2 = findPointClass(parent, face[2]);
        if (r0 == r1 || r1 == r2 || r0 == r2)
            continue;
        for (int e = 0; e < 3; ++e) {
            const size_t a = face[size_t(e)], c2 = face[size_t((e + 1) % 3)];
            if ((p[c2] - p[a]).Length() < tolerance)
                unitePointClasses(parent, a, c2);
        }
    }

    // Vertex neighbours, built the first time a merged face needs them.
    std::vector<uint32_t> first, neighbours;
    for (const auto& face : hull.triangles) {
        const size_t r0 = findPointClass(parent, face[0]), r1 = findPointClass(parent, face[1]),
                     r2 = findPointClass(parent, face[2]);
        if (r0 == r1 || r1 == r2 || r0 == r2)
            continue;
        const Vec3d &p0 = p[r0], &p1 = p[r1], &p2 = p[r2];
        const Vec3d cross = (p1 - p0).Cross(p2 - p0);
        const double longest = std::max({(p1 - p0).Length(), (p2 - p1).Length(), (p0 - p2).Length()});
        const double area = cross.Length();
        if (!(area / (longest * longest) >= 0.01))
            continue;
        const Vec3d n = cross * (-1.0 / area);
        double d = -n.Dot(p0);
        if (r0 != face[0] || r1 != face[1] || r2 != face[2]) {
            // A face through merged vertices is tilted: keep every point on
            // its inner side by moving it out to the lowest vertex it cuts off.
            if (first.empty()) {
                first.assign(count + 1, 0);
                for (const auto& t : hull.triangles)
                    for (uint32_t v : t)
                        ++first[v + 1];
                for (size_t i = 0; i < count; ++i)
                    first[i + 1] += first[i];
                neighbours.resize(first[count]);
                std::vector<uint32_t> fill(first.begin(), first.end() - 1);
                for (const auto& t : hull.triangles)
                    for (int e = 0; e < 3; ++e)
                        neighbours[fill[t[size_t(e)]]++] = t[size_t((e + 1) % 3)];
            }
            d = std::max(d, -lowestAlong(p, first, neighbours, n, face[0]));
        }
        planes.push_back(Plane(n.X(), n.Y(), n.Z(), d));
    }
    return diagonal;
}

void oxConvexHull::ComputePointSetFromDepthMap(const std::vector<double>& depth, const oxCamera& camera,
                                               unsigned int blockSize, std::list<Vec3d>& points)
{
    if (blockSize == 0)
        return;
    const uint32_t total = uint32_t(depth.size());
    uint32_t n = uint32_t(std::sqrt(double(total)));
    while (uint64_t(n) * n > total)
        --n;
    while (uint64_t(n + 1) * (n + 1) <= total)
        ++n;
    // A parallel camera's map unprojected through a perspective frustum
    // would put every point on the wrong ray.
    const detail::oxDepthMapMatrices matrices = detail::makeDepthMapMatrices(camera, camera.isPerspective());
    for (uint32_t i0 = 0; i0 < n; i0 += blockSize) {
        for (uint32_t j0 = 0; j0 < n; j0 += blockSize) {
            double bestWeight = -2.0, bestDepth = -2.0;
            Vec3d bestPoint;
            const uint32_t i1 = std::min(n, i0 + blockSize), j1 = std::min(n, j0 + blockSize);
            for (uint32_t i = i0; i < i1; ++i)
                for (uint32_t j = j0; j < j1; ++j) {
                    const double z = depth[size_t(j) * n + i];
                    const Vec3d point = detail::unprojectDepth(matrices.inverse, (2.0 * i + 1.0) / n - 1.0,
                                                               (2.0 * j + 1.0) / n - 1.0, z);
                    const double weight = (point - matrices.eye).SquaredLength();
                    if (weight > bestWeight) {
                        bestWeight = weight;
                        bestDepth = z;
                        bestPoint = point;
                    }
                }
            if (bestDepth > 0.0)
                points.push_back(bestPoint);
        }
    }
}

} // namespace ox
