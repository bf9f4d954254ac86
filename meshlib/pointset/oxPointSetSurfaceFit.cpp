/*
 * Fits a triangle mesh to the implicit surface by alternating between faces and vertices. Each
 * round projects the face centroids onto the surface, takes a normal at each projected point, and
 * moves each vertex to a weighted mean of the points of its faces. The passes communicate through
 * one working state, so their order matters: normals need fresh face points, and vertices need
 * both. Connectivity is computed once up front and stays valid because only positions and normals
 * change. An optional last step solves a small least-squares problem per vertex to recover sharp
 * edges and corners.
 */
#include "meshlib/pointset/oxPointSetSurface.h"

#include "meshlib/core/detail/oxMeshAccess.h"

#include "platform/wm4/Wm4Eigen.h"
#include "platform/wm4/Wm4Matrix3.h"
#include "scenegraph/buffers/oxAttributes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;
using Triangle = std::array<std::uint32_t, 3>;

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Working data of one fit; positions are read from and written to the mesh.
struct FitState {
    // A reference to the mesh's own buffer, so each pass sees the positions the previous vertex
    // pass wrote.
    oxVertexBuffer& vertices;
    std::vector<Triangle> triangles;
    std::vector<Vec3> facePoint;
    std::vector<Vec3> faceNormal;
    std::vector<std::vector<std::uint32_t>> vertexFaces;
    std::vector<std::vector<std::uint32_t>> faceNeighbours;

    Vec3 corner(std::uint32_t t, int k) const { return vertices.Position3(int(triangles[t][std::size_t(k)])); }
};

// First lists the triangles around each vertex, then finds edge neighbours by intersecting those
// lists, which avoids comparing every triangle with every other. The corner indices must already
// be checked against the vertex count, as they index the lists directly.
void buildAdjacency(FitState& s)
{
    const std::size_t vertexCount = std::size_t(s.vertices.GetVertexQuantity());
    s.vertexFaces.assign(vertexCount, {});
    for (std::uint32_t t = 0; t < s.triangles.size(); ++t)
        for (std::uint32_t v : s.triangles[t])
            s.vertexFaces[v].push_back(t);
    // A triangle sharing two vertices with f shares an edge with it; one
    // sharing all three (a duplicate) is met once per shared edge.
    s.faceNeighbours.assign(s.triangles.size(), {});
    for (std::uint32_t f = 0; f < s.triangles.size(); ++f) {
        const auto& l1 = s.vertexFaces[s.triangles[f][0]];
        const auto& l2 = s.vertexFaces[s.triangles[f][1]];
        const auto& l3 = s.vertexFaces[s.triangles[f][2]];
        auto& out = s.faceNeighbours[f];
        for (std::uint32_t g : l1) {
            if (g == f)
                continue;
            if (contains(l2, g))
                out.push_back(g);
            if (contains(l3, g))
                out.push_back(g);
        }
        for (std::uint32_t g : l2)
            if (g != f && contains(l3, g))
                out.push_back(g);
    }
}

} // namespace

void oxPointSetSurface::dualMeshOptimizeFit(oxTriMesh* mesh, bool placeCorners) const
{
    if (!mesh || detail::refusesMeshInput(*mesh, "Point-set fit of a dual mesh") || !mesh->getVertexBuffer() ||
        !mesh->getIndexBuffer())
        return;
    FitState s{*mesh->getVertexBuffer(), {}, {}, {}, {}, {}};
    // A corner past the vertices would be read and written out of bounds.
    if (!detail::allCorners(*mesh, s.triangles))
        return;
    const std::uint32_t triangleCount = std::uint32_t(s.triangles.size());
    buildAdjacency(s);

    s.facePoint.assign(triangleCount, Vec3(0.0f, 0.0f, 0.0f));
    // The starting normals come from the winding of the triangles. They guide the first projection
    // and serve as the last fallback in the first gradient pass.
    s.faceNormal.resize(triangleCount);
    for (std::uint32_t t = 0; t < triangleCount; ++t)
        s.faceNormal[t] = detail::unitOrZero((s.corner(t, 1) - s.corner(t, 0)).Cross(s.corner(t, 2) - s.corner(t, 0)));

    oxProgressNotifierInterface* notifier = getProgressNotifier();
    if (notifier)
        notifier->resetNotifier();

    auto projectionPass = [&](float lo, float hi) {
        // One triangle makes no range to spread over.
        const float span = triangleCount > 1 ? float(triangleCount - 1) : 1.0f;
        for (std::uint32_t i = 0; i < triangleCount; ++i) {
            if (notifier)
                notifier->setCurrentStepProgress(lo + (hi - lo) * float(i) / span);
            const Vec3 p = s.corner(i, 0), q = s.corner(i, 1), r = s.corner(i, 2);
            const Vec3 centroid = (p + q + r) * 0.33333334f;
            // Where the surface has no fit the projection means nothing (the
            // sphere surface answers the origin): keep the centroid.
            if (!std::isfinite(computePotential(centroid))) {
                s.facePoint[i] = centroid;
                continue;
            }
            const Vec3 projected = projectOntoSurface(centroid, &s.faceNormal[i], 5);
            // Ten times the mean edge length. A triangle with sides 3, 4 and 5 accepts a
            // projection up to 40 away; a farther one is taken as a failed fit and the centroid is
            // used instead.
            const float limit = 10.0f * ((q - p).Length() + (r - q).Length() + (p - r).Length()) / 3.0f;
            // Written so that a not-a-number distance is rejected too.
            s.facePoint[i] = (projected - centroid).Length() <= limit ? projected : centroid;
        }
    };

    auto gradientPass = [&]() {
        for (std::uint32_t j = 0; j < triangleCount; ++j) {
            const Vec3 previous = s.faceNormal[j];
            s.faceNormal[j] = computeGradient(s.facePoint[j]);
            // A squared length above 0.1 means a gradient longer than about 0.32. Weaker ones,
            // including the zero gradient of a location without a fit, are replaced by the
            // triangle's own normal.
            if (s.faceNormal[j].SquaredLength() > 0.1f)
                continue;
            const Vec3 p = s.corner(j, 0);
            const Vec3 n = detail::unitOrZero(p - s.corner(j, 1)).Cross(detail::unitOrZero(p - s.corner(j, 2)));
            // The cross product of two unit edges has the sine of the angle between them as its
            // length, so a corner angle under about 6 degrees (or within 6 of 180) is too thin to
            // trust and the previous normal stays.
            s.faceNormal[j] = n.Length() > 0.1f ? detail::unitOrZero(n) : previous;
        }
    };

    // Reads face points and normals but no vertex positions, so vertices can be overwritten in
    // place in any order.
    auto vertexPass = [&]() {
        for (std::size_t v = 0; v < s.vertexFaces.size(); ++v) {
            // A vertex of no triangle has nothing to follow.
            if (s.vertexFaces[v].empty())
                continue;
            Vec3 sum(0.0f, 0.0f, 0.0f);
            float total = 0.0f;
            for (std::uint32_t f : s.vertexFaces[v]) {
                float angles = 0.0f;
                // The clamp keeps acos defined when rounding, or a gradient longer than one, takes
                // the dot product outside -1 to 1.
                for (std::uint32_t g : s.faceNeighbours[f])
                    angles += std::acos(std::clamp(s.faceNormal[f].Dot(s.faceNormal[g]), -1.0f, 1.0f));
                // Faces next to a crease pull harder, which draws vertices towards it. A face
                // level with its neighbours weighs 1; one with a single neighbour at a right angle
                // weighs 1 + 3 * 1.57, about 5.7. As no weight is below 1, the total cannot be
                // zero.
                const float w = 1.0f + 3.0f * angles;
                sum += w * s.facePoint[f];
                total += w;
            }
            s.vertices.Position3(int(v)) = sum / total;
        }
    };

    for (int round = 0; round < 3; ++round) {
        projectionPass(0.25f * float(round), 0.25f * float(round + 1));
        gradientPass();
        vertexPass();
    }
    // The last vertex pass moved the corners, so face points and normals are computed once more;
    // the corner placement below reads these.
    projectionPass(0.75f, 1.0f);
    gradientPass();

    if (!placeCorners || s.vertexFaces.empty())
        return;
    const bool normals = s.vertices.GetAttributes().GetNormalChannels() >= 3;
    for (std::size_t v = 0; v < s.vertexFaces.size(); ++v) {
        const auto& faces = s.vertexFaces[v];
        if (faces.empty())
            continue;
        // The mass point of the face points is the origin of the solve. Directions dropped from
        // the solution then leave the vertex at this point, and the numbers stay small.
        Vec3 c(0.0f, 0.0f, 0.0f);
        for (std::uint32_t f : faces)
            c += s.facePoint[f];
        c /= float(faces.size());

        // In Wm4 the argument true makes a zero matrix, and the two-vector constructor used below
        // makes the outer product. Together a and b are the normal equations for the offset that
        // minimises the squared distances to the face planes. Normals are not rescaled here, so a
        // longer gradient gives its plane more weight.
        Wm4::Matrix3<double> a(true);
        Wm4::Vector3<double> b(0.0, 0.0, 0.0);
        for (std::uint32_t f : faces) {
            const Wm4::Vector3<double> n(s.faceNormal[f][0], s.faceNormal[f][1], s.faceNormal[f][2]);
            a += Wm4::Matrix3<double>(n, n);
            b += n * double(s.faceNormal[f].Dot(s.facePoint[f] - c));
        }
        Wm4::Eigen<double> eigen(a);
        eigen.EigenStuff3();
        std::array<std::pair<double, Wm4::Vector3<double>>, 3> pairs;
        for (int k = 0; k < 3; ++k) {
            Wm4::Vector3<double> e;
            eigen.GetEigenvector(k, e);
            e.Normalize();
            pairs[std::size_t(k)] = {eigen.GetEigenvalue(k), e};
        }
        // Ascending by magnitude, so the last pair is the strongest direction and sets the scale
        // for the cut-off.
        std::sort(pairs.begin(), pairs.end(),
                  [](const auto& l, const auto& r) { return std::fabs(l.first) < std::fabs(r.first); });

        // A truncated pseudo-inverse: directions of small eigenvalues are
        // left out, so a flat region moves along its normal only, an edge in
        // two directions and a corner in three. Without any normal the
        // vertex stays at its mass point.
        Wm4::Vector3<double> x(0.0, 0.0, 0.0);
        const double largest = std::fabs(pairs[2].first);
        if (largest > 0.0) {
            for (int k = 2; k >= 0; --k) {
                const auto& [lambda, e] = pairs[std::size_t(k)];
                // With two equally common unit normals 30 degrees apart the eigenvalues are in the
                // ratio 0.134 to 1.866, about 0.07, and the region counts as flat. At 60 degrees
                // the ratio is 0.33 and it counts as an edge.
                if (k == 2 || std::fabs(lambda) > 0.1 * largest)
                    x += e * (e.Dot(b) / lambda);
            }
        }
        Vec3 moved{float(x[0]), float(x[1]), float(x[2])};
        // A value too large for float shows up here as infinity; the vertex then stays at the mass
        // point.
        if (!std::isfinite(moved.SquaredLength()))
            moved = Vec3(0.0f, 0.0f, 0.0f);
        const Vec3 position = c + moved;
        s.vertices.Position3(int(v)) = position;
        if (normals)
            s.vertices.Normal3(int(v)) = detail::unitOrZero(computeGradient(position));
    }
}

} // namespace ox
