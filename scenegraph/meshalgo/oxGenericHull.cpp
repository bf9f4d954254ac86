/*
 * Turns six depth maps taken around one eye point into a single closed triangle mesh, limited to a
 * radius and a cone. Each map is reduced to a grid of its farthest samples, the grids are
 * triangulated, and seams and corner triangles join them into one surface around the eye. Vertices
 * outside the cone are then redirected through a remap table, either to one shared apex near the
 * eye or onto the cone's surface, and triangles that collapse are dropped. The steps depend on
 * their order: diagonals are chosen before vertices are pushed out by the margin, and the remap is
 * applied once all indices are written.
 */
#include "scenegraph/meshalgo/oxGenericHull.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/meshalgo/detail/oxDepthMapMatrices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

namespace ox {

namespace {

using Vec3d = Wm4::Vector3<double>;
using Vec3f = Wm4::Vector3<float>;

Vec3d toDouble(const Vec3f& v)
{
    return Vec3d(v.X(), v.Y(), v.Z());
}

Vec3f toFloat(const Vec3d& v)
{
    return Vec3f(float(v.X()), float(v.Y()), float(v.Z()));
}

// Largest root with root * root <= value. The double estimate can be off by rounding for large
// values, so it is corrected in both directions: 17 gives 4, 16 gives 4, 15 gives 3.
uint64_t integerSquareRoot(uint64_t value)
{
    uint64_t root = uint64_t(std::sqrt(double(value)));
    while (root * root > value)
        --root;
    while ((root + 1) * (root + 1) <= value)
        ++root;
    return root;
}

// Grid vertex (i, j) of face f.
struct HullGrid {
    uint64_t n;
    // Faces follow each other, rows within a face, i running fastest: with n = 4, (2, 1, 3) is 2 *
    // 16 + 3 * 4 + 1 = 45.
    uint64_t operator()(uint64_t f, uint64_t i, uint64_t j) const { return f * n * n + j * n + i; }
};

} // namespace

oxPointer<oxTriMesh> oxGenericHull::ComputeHullFromDepthCubeMap(const tDepthFace* cubeMap, unsigned long long step,
                                                                const tConeHull& cone, float margin, Vec3f& boxMin,
                                                                Vec3f& boxMax)
{
    if (!cubeMap || step == 0)
        return nullptr;
    // The resolution is taken from face 0 alone; the other faces need at least res * res samples,
    // and any surplus is ignored. The step must divide it and leave two blocks or more a side, so
    // g below is at least 1.
    const uint64_t res = integerSquareRoot(cubeMap[0].second.size());
    if (res == 0 || res % step != 0 || res / step < 2)
        return nullptr;
    for (int f = 0; f < 6; ++f)
        if (!cubeMap[f].first || cubeMap[f].second.size() < res * res)
            return nullptr;
    const uint64_t n = res / step, g = n - 1, cells = n * n;
    // The extra vertex is the apex, stored after all grid vertices.
    const uint64_t vertexCount = 6 * cells + 1;
    // Exact count before collapsed triangles go: 6 faces of g * g cells with 6 indices, 12 seams
    // of g quads with 6, and 4 corners with 6. For g = 1 that is 36 + 72 + 24 = 132.
    const uint64_t indexCapacity = 36 * g * g + 72 * g + 24;
    if (vertexCount > uint64_t(std::numeric_limits<int>::max()) / 4 ||
        indexCapacity > uint64_t(std::numeric_limits<int>::max()) / 4)
        return nullptr;
    const HullGrid F{n};

    const float inf = std::numeric_limits<float>::infinity();
    // The box is written only once the input has passed the checks above; a rejected input leaves
    // the caller's values alone.
    boxMin = Vec3f(inf, inf, inf);
    boxMax = Vec3f(-inf, -inf, -inf);

    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetColorChannels(0, 3);
    oxPointer<oxVertexBuffer> vertices = new oxVertexBuffer(layout, int(vertexCount));
    oxPointer<oxIndexBuffer> indices = new oxIndexBuffer(int(indexCapacity), oxIndexBuffer::IBT_32);
    if (!vertices->getDataByte() || !indices->getData())
        return nullptr;
    for (uint64_t v = 0; v < vertexCount; ++v)
        vertices->Color3(0, int(v)) = Wm4::ColorRGB(0.5f, 0.5f, 0.5f);

    const Vec3d eye = toDouble(cubeMap[0].first->GetLocation());
    const Vec3d axis = toDouble(cone.direction);
    const double radius = cone.radius;
    const double cosAngle = std::cos(double(cone.angle));
    const uint64_t apex = 6 * cells;
    // The apex sits slightly behind the eye, against the cone's direction: 0.1 for a radius of
    // 100.
    vertices->Position3(int(apex)) = toFloat(eye - axis * (0.001 * radius));

    // Where each vertex goes in the final index list: itself while it is kept, the apex when it is
    // cut away by the cone.
    std::vector<uint64_t> remap(vertexCount);
    for (uint64_t v = 0; v < vertexCount; ++v)
        remap[v] = v;
    int* index = indices->getData();
    const auto position = [&](uint64_t v) { return toDouble(vertices->Position3(int(v))); };

    // The winning sample of each block, overwritten for every face, so both the triangulation and
    // the push below must finish within the same pass of the face loop.
    std::vector<uint32_t> bestX(cells), bestY(cells);
    std::vector<double> bestDepth(cells);
    for (uint64_t f = 0; f < 6; ++f) {
        const std::vector<double>& depth = cubeMap[f].second;
        const detail::oxDepthMapMatrices m = detail::makeDepthMapMatrices(*cubeMap[f].first, true);
        const auto unproject = [&](uint64_t x, uint64_t y, double d) {
            // Samples are taken at pixel centres in [-1, 1]: with res = 4, x = 0 maps to -0.75 and
            // x = 3 to 0.75.
            return detail::unprojectDepth(m.inverse, (2.0 * double(x) + 1.0) / double(res) - 1.0,
                                          (2.0 * double(y) + 1.0) / double(res) - 1.0, d);
        };

        for (uint64_t j = 0; j < n; ++j) {
            for (uint64_t i = 0; i < n; ++i) {
                const uint64_t block = j * n + i;
                // Below any squared distance, so the first sample is accepted even when it lies at
                // the eye.
                double best = -2.0;
                for (uint64_t x = i * step; x < (i + 1) * step; ++x) {
                    for (uint64_t y = j * step; y < (j + 1) * step; ++y) {
                        double d = depth[y * res + x];
                        Vec3d p = unproject(x, y, d);
                        double distance2 = (p - eye).SquaredLength();
                        if (distance2 > radius * radius) {
                            const Vec3d ray = p - eye;
                            const double length = ray.Length();
                            p = eye + (length > 0.0 ? ray * (radius / length) : Vec3d(0, 0, 0));
                            // The clamped point stays on its pixel's ray, so storing its new depth
                            // is enough to get it back later from the same x and y.
                            d = detail::projectDepth(m.viewProjection, p).Z();
                            distance2 = radius * radius;
                        }
                        const Vec3f pf = toFloat(p);
                        // The box takes in every clamped sample, not just the one that becomes a
                        // vertex.
                        for (int k = 0; k < 3; ++k) {
                            boxMin[k] = std::min(boxMin[k], pf[k]);
                            boxMax[k] = std::max(boxMax[k], pf[k]);
                        }
                        // Strictly farther, so ties keep the earlier sample; once a sample clamped
                        // to the radius has won, no later one in the block replaces it.
                        if (distance2 > best) {
                            best = distance2;
                            bestX[block] = uint32_t(x);
                            bestY[block] = uint32_t(y);
                            bestDepth[block] = d;
                        }
                    }
                }
                vertices->Position3(int(F(f, i, j))) = toFloat(unproject(bestX[block], bestY[block], bestDepth[block]));
            }
        }

        // Of the two diagonals of a cell, the split that keeps the surface
        // bulging away from the centre.
        const auto facesAway = [&](uint64_t a, uint64_t b, uint64_t c) {
            const Vec3d pa = position(a);
            // True when the normal of a, b, c points away from the eye. A triangle without area
            // gives 0 and does not count.
            return (position(b) - pa).Cross(position(c) - pa).Dot(eye - pa) < 0.0;
        };
        for (uint64_t j = 0; j < g; ++j) {
            for (uint64_t i = 0; i < g; ++i) {
                const uint64_t p00 = F(f, i, j), p10 = F(f, i + 1, j), p01 = F(f, i, j + 1), p11 = F(f, i + 1, j + 1);
                int* t = index + 6 * (f * g * g + j * g + i);
                // The p01-p10 diagonal needs both its triangles to face away; otherwise p00-p11 is
                // taken without a test of its own.
                const bool convex = facesAway(p00, p01, p10) && facesAway(p10, p01, p11);
                const uint64_t split[6] = {p00, p01, p10, p10, p01, p11};
                const uint64_t other[6] = {p00, p01, p11, p10, p00, p11};
                for (int k = 0; k < 6; ++k)
                    t[k] = int(convex ? split[k] : other[k]);
            }
        }

        for (uint64_t j = 0; j < n; ++j) {
            for (uint64_t i = 0; i < n; ++i) {
                const uint64_t block = j * n + i;
                const uint64_t v = F(f, i, j);
                // Unprojected again in double precision instead of read back from the float
                // vertex.
                Vec3d p = unproject(bestX[block], bestY[block], bestDepth[block]);
                const double length = (p - eye).Length();
                // Compares cosines, so the direction must have unit length and the angle is
                // measured from the axis in radians. At the eye itself the quotient is NaN, the
                // comparison fails and the vertex stays.
                if (cosAngle > axis.Dot(p - eye) / length)
                    remap[v] = apex;
                // Rounding on the way through the stored depth can leave the point beyond the
                // radius. With length 12 and radius 10, t is 1/6 and the distance becomes 10
                // again.
                if (length > radius) {
                    const double t = (length - radius) / length;
                    p = p * (1.0 - t) + eye * t;
                }
                const double pushed = (p - eye).Length();
                // A vertex at the centre has no ray to be pushed along.
                if (pushed > 0.0)
                    p = eye + (p - eye) * ((pushed + margin) / pushed);
                // The margin comes after the clamp, so a vertex at radius 10 with margin 0.5 ends
                // at 10.5.
                vertices->Position3(int(v)) = toFloat(p);
            }
        }
    }

    const Wm4::ColorRGB blue(0.0f, 0.0f, 1.0f), red(1.0f, 0.0f, 0.0f);
    for (uint64_t f = 0; f < 6; ++f)
        for (uint64_t k = 0; k < n; ++k)
            for (uint64_t v : {F(f, k, 0), F(f, k, g), F(f, 0, k), F(f, g, k)})
                vertices->Color3(0, int(v)) = blue;
    // Has to follow the blue pass, which also colours the corners.
    for (uint64_t f = 0; f < 6; ++f)
        for (uint64_t v : {F(f, 0, 0), F(f, g, 0), F(f, 0, g), F(f, g, g)})
            vertices->Color3(0, int(v)) = red;

    // The seams and corners start right behind the cell triangles and fill the buffer exactly to
    // indexCapacity.
    int* seam = index + 36 * g * g;
    const auto write = [&seam](std::initializer_list<uint64_t> corners) {
        for (uint64_t c : corners)
            *seam++ = int(c);
    };
    // Seams between faces, each joining the border rows or columns of two faces.
    for (uint64_t k = 0; k < g; ++k)
        write({F(0, g, k), F(0, g, k + 1), F(2, 0, k), F(2, 0, k), F(0, g, k + 1), F(2, 0, k + 1)});
    for (uint64_t k = 0; k < g; ++k)
        write({F(2, g, k), F(2, g, k + 1), F(1, 0, k), F(1, 0, k), F(2, g, k + 1), F(1, 0, k + 1)});
    for (uint64_t k = 0; k < g; ++k)
        write({F(1, g, k), F(1, g, k + 1), F(3, 0, k), F(3, 0, k), F(1, g, k + 1), F(3, 0, k + 1)});
    for (uint64_t k = 0; k < g; ++k)
        write({F(3, g, k), F(3, g, k + 1), F(0, 0, k), F(0, 0, k), F(3, g, k + 1), F(0, 0, k + 1)});
    for (uint64_t k = 0; k < g; ++k)
        write({F(0, k, 0), F(0, k + 1, 0), F(4, 0, k), F(4, 0, k), F(0, k + 1, 0), F(4, 0, k + 1)});
    // Here the two borders run in opposite directions, hence g - k: with g = 3, row position 0 of
    // face 1 meets 3 of face 4, and the last quad ends at 0.
    for (uint64_t k = 0; k < g; ++k)
        write({F(1, k, 0), F(1, k + 1, 0), F(4, g, g - k), F(4, g, g - k), F(1, k + 1, 0), F(4, g, g - 1 - k)});
    for (uint64_t k = 0; k < g; ++k)
        write({F(0, g - k, g), F(0, g - 1 - k, g), F(5, 0, k), F(5, 0, k), F(0, g - 1 - k, g), F(5, 0, k + 1)});
    for (uint64_t k = 0; k < g; ++k)
        write({F(1, g - k, g), F(1, g - 1 - k, g), F(5, g, g - k), F(5, g, g - k), F(1, g - 1 - k, g),
               F(5, g, g - 1 - k)});
    for (uint64_t k = 0; k < g; ++k)
        write({F(2, k, 0), F(2, k + 1, 0), F(4, k, g), F(4, k, g), F(2, k + 1, 0), F(4, k + 1, g)});
    for (uint64_t k = 0; k < g; ++k)
        write({F(3, k, 0), F(3, k + 1, 0), F(4, g - k, 0), F(4, g - k, 0), F(3, k + 1, 0), F(4, g - 1 - k, 0)});
    for (uint64_t k = 0; k < g; ++k)
        write({F(3, g - k, g), F(3, g - 1 - k, g), F(5, k, g), F(5, k, g), F(3, g - 1 - k, g), F(5, k + 1, g)});
    for (uint64_t k = 0; k < g; ++k)
        write({F(2, g - k, g), F(2, g - 1 - k, g), F(5, g - k, 0), F(5, g - k, 0), F(2, g - 1 - k, g),
               F(5, g - 1 - k, 0)});
    // The cube's corners: two triangles between each pair of side faces.
    const uint64_t ring[4] = {0, 2, 1, 3};
    // The vertex of face 4, and below of face 5, that completes each corner in ring order. For c =
    // 0, faces 0 and 2 meet at F(4, 0, g), the vertex where their seams with face 4 end and begin.
    const uint64_t q4[4] = {F(4, 0, g), F(4, g, g), F(4, g, 0), F(4, 0, 0)};
    const uint64_t q5[4] = {F(5, 0, 0), F(5, g, 0), F(5, g, g), F(5, 0, g)};
    for (int c = 0; c < 4; ++c) {
        const uint64_t a = ring[c], b = ring[(c + 1) % 4];
        write({F(a, g, 0), F(b, 0, 0), q4[c], F(b, 0, g), F(a, g, g), q5[c]});
    }

    // Vertices outside the cone that share a triangle with one inside form
    // the cone's boundary: they move onto its surface instead of the apex.
    std::vector<char> kept(vertexCount, 1);
    // Marks go into kept while remap stays unchanged. Resetting remap here would make a marked
    // vertex count as inside for later triangles and spread the boundary outwards.
    for (uint64_t t = 0; t < indexCapacity; t += 3) {
        const uint64_t a = uint64_t(index[t]), b = uint64_t(index[t + 1]), c = uint64_t(index[t + 2]);
        const auto inside = [&remap](uint64_t v) { return remap[v] == v; };
        if (!inside(a) && (inside(b) || inside(c)))
            kept[a] = 0;
        if (!inside(b) && (inside(a) || inside(c)))
            kept[b] = 0;
        if (!inside(c) && (inside(b) || inside(a)))
            kept[c] = 0;
    }
    const double slope = std::tan(double(cone.angle));
    for (uint64_t v = 0; v < vertexCount; ++v) {
        if (kept[v])
            continue;
        const Vec3d p = position(v);
        // The vertex keeps its height s along the axis and gets the distance s * tan(angle) from
        // it: 1.5 for s = 3 and a tangent of 0.5. A vertex on the axis has no direction to move in
        // and lands on its foot.
        const double s = axis.Dot(p - eye);
        const Vec3d foot = eye + axis * s;
        Vec3d u = p - foot;
        const double length = u.Length();
        u = length > 0.0 ? u / length : Vec3d(0, 0, 0);
        vertices->Position3(int(v)) = toFloat(foot + u * (s * slope));
        // Undoes the redirection to the apex, so the vertex is used at its new place.
        remap[v] = v;
    }

    uint64_t written = 0;
    for (uint64_t t = 0; t < indexCapacity; t += 3) {
        const int a = int(remap[uint64_t(index[t])]), b = int(remap[uint64_t(index[t + 1])]),
                  c = int(remap[uint64_t(index[t + 2])]);
        // Triangles with two or more corners at the apex vanish here. One with two boundary
        // corners and the third at the apex survives and forms part of the cone's side.
        if (a == b || b == c || a == c)
            continue;
        // Compacting in place is possible because written never passes t and the three corners
        // have already been read.
        index[written] = a;
        index[written + 1] = b;
        index[written + 2] = c;
        written += 3;
    }
    // Only the index count shrinks; vertices no longer referenced stay in the buffer. When no
    // vertex lies inside the cone, the mesh has no triangles.
    indices->SetIndexQuantity(int(written));

    for (int k = 0; k < 3; ++k) {
        // Makes room for the push along the rays, which moves a vertex by at most the margin on
        // each axis.
        boxMin[k] -= margin;
        boxMax[k] += margin;
    }
    return oxPointer<oxTriMesh>(new oxTriMesh(vertices.get(), indices.get(), false, -2));
}

} // namespace ox
