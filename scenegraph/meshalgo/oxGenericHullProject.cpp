/*
 * Stretches an existing hull outward until it covers the depth seen in the cube map. For each
 * triangle inside a widened cone, random points on it are turned into directions, the depth pixel
 * on each is turned back into a point, and those points are bounded by a box around the centre.
 * fitBoxPlane converts that box into one factor per corner, and a vertex keeps the largest factor
 * its triangles ask for. Positions are written only after all triangles have been measured, so
 * each triangle is judged by the hull as it came in.
 */
#include "scenegraph/meshalgo/oxGenericHull.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/meshalgo/detail/oxDepthMapMatrices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace ox {

namespace {

using Vec3d = Wm4::Vector3<double>;
using Vec3f = Wm4::Vector3<float>;

// Depth samples per steradian: a million over the whole sphere.
constexpr double kSamplesPerSteradian = 79577.47;

Vec3d asDouble(const Vec3f& v)
{
    return Vec3d(v.X(), v.Y(), v.Z());
}

// The face of the cube map a direction falls on.
int cubeFaceOf(const Vec3d& d)
{
    // Ties go to X before Y before Z, and the numbers returned must match the cube map's face
    // order. The direction needs no unit length: (0.2, -0.9, 0.3) is longest along -Y and gives
    // face 4.
    const double ax = std::abs(d.X()), ay = std::abs(d.Y()), az = std::abs(d.Z());
    if (ax >= ay && ax >= az)
        return d.X() > 0.0 ? 1 : 0;
    if (ay >= az)
        return d.Y() > 0.0 ? 5 : 4;
    return d.Z() > 0.0 ? 3 : 2;
}

// Factors that move the vertex offsets a, b, c along their rays onto the
// face plane of the sample box (relative to the centre) that they reach with
// the least overshoot past the box. False when no plane is met by all three
// rays: no finite factors exist, and the triangle then asks for nothing.
bool fitBoxPlane(const Vec3d& low, const Vec3d& high, const Vec3d (&v)[3], double (&factor)[3])
{
    const Vec3d normals[6] = {Vec3d(-1, 0, 0), Vec3d(1, 0, 0),  Vec3d(0, -1, 0),
                              Vec3d(0, 1, 0),  Vec3d(0, 0, -1), Vec3d(0, 0, 1)};
    // Plane k holds the points q with normals[k].Dot(q) == offsets[k], hence the negated lower
    // sides.
    const double offsets[6] = {-low.X(), high.X(), -low.Y(), high.Y(), -low.Z(), high.Z()};
    const double inf = std::numeric_limits<double>::infinity();
    int chosen = -1;
    double bestCost = inf;
    for (int k = 0; k < 6; ++k) {
        double cost = 0.0;
        for (const Vec3d& vertex : v) {
            const double along = normals[k].Dot(vertex);
            if (!(along > 0.0)) {
                cost = inf;
                break;
            }
            const Vec3d hit = vertex * (offsets[k] / along);
            Vec3d clamped = hit;
            for (int axis = 0; axis < 3; ++axis)
                clamped[axis] = std::min(std::max(hit[axis], low[axis]), high[axis]);
            // The worst of the three corners decides a plane's cost; zero means that all three
            // hits lie on the box itself.
            cost = std::max(cost, (hit - clamped).SquaredLength());
        }
        if (cost < bestCost) {
            bestCost = cost;
            chosen = k;
        }
    }
    if (chosen < 0)
        return false;
    // With the plane x = 10 and a corner offset of x = 4, the factor is 2.5.
    for (int i = 0; i < 3; ++i)
        factor[i] = offsets[chosen] / normals[chosen].Dot(v[i]);
    return true;
}

} // namespace

void oxGenericHull::ProjectMeshOntoDepthMap(const tDepthFace* cubeMap, const tConeHull& cone, oxTriMesh* mesh,
                                            const Vec3f& boxMin, const Vec3f& boxMax, float margin)
{
    if (!cubeMap || !mesh)
        return;
    oxVertexBuffer* vertices = mesh->getVertexBuffer();
    const oxIndexBuffer* indices = mesh->getIndexBuffer();
    if (!vertices || !vertices->getDataByte() || vertices->GetAttributes().GetPositionChannels() < 3 || !indices ||
        indices->GetIndexType() != oxIndexBuffer::IBT_32 || (indices->GetIndexQuantity() > 0 && !indices->getData()))
        return;
    // The root is taken in floating point and may round up, so the loop steps back until res * res
    // fits the image.
    uint64_t res = uint64_t(std::sqrt(double(cubeMap[0].second.size())));
    while (res * res > cubeMap[0].second.size())
        --res;
    for (int f = 0; f < 6; ++f)
        if (!cubeMap[f].first || cubeMap[f].second.size() < res * res)
            return;

    const Vec3d eye = asDouble(cubeMap[0].first->GetLocation());
    detail::oxDepthMapMatrices faces[6];
    for (int f = 0; f < 6; ++f)
        faces[f] = detail::makeDepthMapMatrices(*cubeMap[f].first, true);
    const int vertexCount = vertices->GetVertexQuantity();
    // Factors start at 1 and only grow, so a triangle can push its corners outward but never pull
    // them in.
    std::vector<double> scale(size_t(std::max(vertexCount, 0)), 1.0);
    const Vec3d axis = asDouble(cone.direction);
    const double radius = cone.radius;
    // This cosine lies halfway between that of the half-angle and -1, so the test is wider than
    // the cone: 60 degrees gives -0.25, which accepts directions up to about 104 degrees from the
    // axis. It relies on a unit axis.
    const double threshold = (std::cos(double(cone.angle)) - 1.0) / 2.0;
    const auto inside = [&](const Vec3d& d) { return !(threshold > axis.Dot(d) / d.Length()); };

    std::vector<Vec3d> samples;
    samples.reserve(1000000);
    const int* index = indices->getData();
    const int indexCount = indices->GetIndexQuantity() / 3 * 3;
    for (int t = 0; t < indexCount && res > 0; t += 3) {
        const int i[3] = {index[t], index[t + 1], index[t + 2]};
        if (std::any_of(i, i + 3, [&](int v) { return v < 0 || v >= vertexCount; }))
            continue;
        const Vec3d p[3] = {asDouble(vertices->Position3(i[0])), asDouble(vertices->Position3(i[1])),
                            asDouble(vertices->Position3(i[2]))};
        const Vec3d v[3] = {p[0] - eye, p[1] - eye, p[2] - eye};
        if (!inside(v[0]) || !inside(v[1]) || !inside(v[2]))
            continue;
        // The corners go in first, so the box also encloses the triangle itself.
        samples.assign(p, p + 3);

        const Vec3d &a = v[0], &b = v[1], &c = v[2];
        const double la = a.Length(), lb = b.Length(), lc = c.Length();
        // The solid angle comes from tan(angle / 2) = numerator / denominator; atan2 stays right
        // when the denominator is negative. Three perpendicular unit corners give 1 / 1, so pi / 2
        // steradians and about 125000 samples.
        const double numerator = std::abs(a.Dot(b.Cross(c)));
        const double denominator = la * lb * lc + a.Dot(b) * lc + a.Dot(c) * lb + b.Dot(c) * la;
        const double solidAngle = 2.0 * std::atan2(numerator, denominator);
        const double wanted = solidAngle * kSamplesPerSteradian;
        const int64_t count = std::isfinite(wanted) && wanted > 0.0 ? int64_t(wanted) : 0;
        for (int64_t s = 0; s < count; ++s) {
            double r1 = double(std::rand() % 32768) / 32768.0;
            double r2 = double(std::rand() % 32768) / 32768.0;
            // Folding the outer half of the unit square back keeps the point inside the triangle
            // and the spread even: (0.8, 0.6) becomes (0.2, 0.4).
            if (r1 + r2 > 1.0) {
                r1 = 1.0 - r1;
                r2 = 1.0 - r2;
            }
            const Vec3d point = p[0] * (1.0 - r1 - r2) + p[1] * r1 + p[2] * r2;
            const int face = cubeFaceOf(point - eye);
            const Vec3d ndc = detail::projectDepth(faces[face].viewProjection, point);
            const auto pixel = [res](double coordinate) {
                // Maps -1..1 to 0..res. With res = 4, 0 gives pixel 2, while 1 gives 4 and falls
                // back to pixel 3, as does anything else out of range.
                const double x = double(res) * (coordinate * 0.5 + 0.5);
                return x >= 0.0 && x < double(res) ? uint64_t(x) : res - 1;
            };
            const uint64_t column = pixel(ndc.X()), row = pixel(ndc.Y());
            Vec3d seen = detail::unprojectDepth(faces[face].inverse, (2.0 * double(column) + 1.0) / double(res) - 1.0,
                                                (2.0 * double(row) + 1.0) / double(res) - 1.0,
                                                cubeMap[face].second[row * res + column]);
            // The depth was taken at the pixel's middle, slightly off the sampled direction, so
            // the cone is tested again.
            const Vec3d ray = seen - eye;
            if (!inside(ray))
                continue;
            const double distance = ray.Length();
            if (distance > radius)
                seen = eye + ray * (radius / distance);
            samples.push_back(seen);
        }
        // Only the three corners are present, so no depth was found to cover.
        if (samples.size() < 4)
            continue;
        const double inf = std::numeric_limits<double>::infinity();
        Vec3d low(inf, inf, inf), high(-inf, -inf, -inf);
        for (const Vec3d& q : samples)
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], q[k] - eye[k]);
                high[k] = std::max(high[k], q[k] - eye[k]);
            }
        double factor[3];
        if (!fitBoxPlane(low, high, v, factor))
            continue;
        for (int k = 0; k < 3; ++k)
            if (std::isfinite(factor[k]))
                scale[size_t(i[k])] = std::max(scale[size_t(i[k])], factor[k]);
    }

    for (int i = 0; i < vertexCount; ++i) {
        Vec3d p = asDouble(vertices->Position3(i));
        // The new distance is length * scale + margin: length 2, scale 1.5 and margin 0.1 give
        // 3.1.
        const double length = (p - eye).Length();
        // A vertex at the centre has no ray to move along.
        if (length > 0.0)
            p = eye + (p - eye) * (double(margin) / length + scale[size_t(i)]);
        Vec3f result(float(p.X()), float(p.Y()), float(p.Z()));
        for (int k = 0; k < 3; ++k)
            result[k] = std::min(std::max(result[k], boxMin[k]), boxMax[k]);
        vertices->Position3(i) = result;
    }
}

} // namespace ox
