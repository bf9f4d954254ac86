#include "scenegraph/meshalgo/oxConvexHull.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/meshalgo/detail/oxDepthMapMatrices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace ox {

namespace {

using Vec3d = Wm4::Vector3<double>;

struct HullFace {
    Vec3d normal;
    double d = 0.0;
    size_t v[3] = {0, 0, 0};
    std::vector<size_t> outside;

    double distance(const Vec3d& q) const { return normal.Dot(q) + d; }
};

HullFace makeFace(const std::vector<Vec3d>& p, size_t i0, size_t i1, size_t i2)
{
    HullFace face;
    face.v[0] = i0;
    face.v[1] = i1;
    face.v[2] = i2;
    face.normal = (p[i1] - p[i0]).Cross(p[i2] - p[i0]);
    face.normal.Normalize();
    face.d = -face.normal.Dot(p[i0]);
    return face;
}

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

    const auto draw = [] { return double(std::rand() % 32768) / 32767.0 - 0.5; };
    for (Vec3d& q : p) {
        const double rz = draw(), ry = draw(), rx = draw();
        // A zero amplitude keeps the points exact, also for an empty box's NaN.
        const double amplitude = noise * diagonal;
        if (amplitude != 0.0 && std::isfinite(amplitude)) {
            q.Z() += rz * amplitude;
            q.Y() += ry * amplitude;
            q.X() += rx * amplitude;
        }
    }
    if (count < 4)
        return diagonal;

    size_t b = 1;
    double best = 0.0;
    for (size_t i = 1; i < count; ++i) {
        const double d2 = (p[i] - p[0]).SquaredLength();
        if (d2 > best) {
            best = d2;
            b = i;
        }
    }
    size_t c = 1;
    best = -inf;
    for (size_t i = 1; i < count; ++i) {
        const double d2 = std::min((p[i] - p[0]).SquaredLength(), (p[i] - p[b]).SquaredLength());
        if (d2 > best) {
            best = d2;
            c = i;
        }
    }

    std::list<HullFace> active, final;
    active.push_back(makeFace(p, 0, b, c));
    active.push_back(makeFace(p, 0, c, b));
    for (size_t i = 1; i < count; ++i) {
        if (i == b || i == c)
            continue;
        if (active.front().distance(p[i]) >= 0.0)
            active.front().outside.push_back(i);
        else
            active.back().outside.push_back(i);
    }

    std::set<std::pair<size_t, size_t>> horizon;
    std::vector<size_t> orphans;
    while (!active.empty()) {
        HullFace& face = active.front();
        double farthest = -inf;
        size_t farthestAt = 0;
        for (size_t k = 0; k < face.outside.size(); ++k) {
            const double s = face.distance(p[face.outside[k]]);
            if (s > farthest) {
                farthest = s;
                farthestAt = k;
            }
        }
        if (!(farthest > 0.0)) {
            face.outside.clear();
            final.splice(final.end(), active, active.begin());
            continue;
        }
        const size_t q = face.outside[farthestAt];
        face.outside.erase(face.outside.begin() + std::ptrdiff_t(farthestAt));

        for (auto it = final.begin(); it != final.end();) {
            if (it->distance(p[q]) >= 0.0)
                active.splice(active.end(), final, it++);
            else
                ++it;
        }
        horizon.clear();
        orphans.clear();
        for (auto it = active.begin(); it != active.end();) {
            if (it->distance(p[q]) < 0.0) {
                ++it;
                continue;
            }
            for (int e = 0; e < 3; ++e) {
                const size_t from = it->v[e], to = it->v[(e + 1) % 3];
                const auto reverse = horizon.find({to, from});
                if (reverse != horizon.end())
                    horizon.erase(reverse);
                else
                    horizon.insert({from, to});
            }
            orphans.insert(orphans.end(), it->outside.begin(), it->outside.end());
            it = active.erase(it);
        }
        for (const auto& [from, to] : horizon) {
            active.push_back(makeFace(p, from, to, q));
            HullFace& created = active.back();
            size_t keep = 0;
            for (size_t orphan : orphans) {
                if (created.distance(p[orphan]) > 0.0)
                    created.outside.push_back(orphan);
                else
                    orphans[keep++] = orphan;
            }
            orphans.resize(keep);
        }
    }

    std::vector<size_t> parent(count);
    for (size_t i = 0; i < count; ++i)
        parent[i] = i;
    const double tolerance = diagonal * 1e-4;
    for (const HullFace& face : final) {
        const size_t r0 = findPointClass(parent, face.v[0]), r1 = findPointClass(parent, face.v[1]),
                     r2 = findPointClass(parent, face.v[2]);
        if (r0 == r1 || r1 == r2 || r0 == r2)
            continue;
        for (int e = 0; e < 3; ++e) {
            const size_t a = face.v[e], c2 = face.v[(e + 1) % 3];
            if ((p[c2] - p[a]).Length() < tolerance)
                unitePointClasses(parent, a, c2);
        }
    }
    for (const HullFace& face : final) {
        const size_t r0 = findPointClass(parent, face.v[0]), r1 = findPointClass(parent, face.v[1]),
                     r2 = findPointClass(parent, face.v[2]);
        if (r0 == r1 || r1 == r2 || r0 == r2)
            continue;
        const Vec3d &p0 = p[r0], &p1 = p[r1], &p2 = p[r2];
        const Vec3d cross = (p1 - p0).Cross(p2 - p0);
        const double longest = std::max({(p1 - p0).Length(), (p2 - p1).Length(), (p0 - p2).Length()});
        const double area = cross.Length();
        if (!(area / (longest * longest) >= 0.01))
            continue;
        const Vec3d n = cross * (-1.0 / area);
        planes.push_back(Plane(n.X(), n.Y(), n.Z(), -n.Dot(p0)));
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
