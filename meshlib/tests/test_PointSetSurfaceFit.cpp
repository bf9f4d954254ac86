/*
 * Checks dualMeshOptimizeFit, which moves the vertices of a mesh onto a point set surface and, on
 * request, places them at its corners. Each test samples a simple shape, converts a mesh into the
 * query's frame, runs the fit on the geometry in place and reads the vertices back. A plane shows
 * that the mesh stays put, a cube that sharp corners are recovered from a rounded start, and a
 * sphere that triangles without a usable projection fall back to their centroid. Most tests run
 * both the algebraic spheres and the robust planes.
 */
#include "meshlib/pointset/oxAPSSSurface.h"
#include "meshlib/pointset/oxRIMLSSurface.h"
#include "meshlib/tests/oxMeshLibTestMeshes.h"
#include "meshlib/tests/oxPointSetSurfaceSamples.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ox {
namespace {

using Vec3 = Wm4::Vector3<float>;

// The surface of the cube [-1, 1]^3 as a grid of `perSide` points per face
// row, with face normals; edge points appear once per face.
test::OrientedPoints fitCubeSamples(int perSide)
{
    // Gives 6 * perSide^2 points. Those on an edge are repeated with a different normal for each
    // face, which is what makes the edge sharp for a fit.
    test::OrientedPoints points;
    for (int axis = 0; axis < 3; ++axis)
        for (const float side : {-1.0f, 1.0f})
            for (int j = 0; j < perSide; ++j)
                for (int i = 0; i < perSide; ++i) {
                    // Runs from -1 to 1 with both ends included, so perSide must be at least 2 or
                    // the division is by zero.
                    const float u = -1.0f + 2.0f * float(i) / float(perSide - 1);
                    const float v = -1.0f + 2.0f * float(j) / float(perSide - 1);
                    Vec3 p, n(0.0f, 0.0f, 0.0f);
                    p[axis] = side;
                    p[(axis + 1) % 3] = u;
                    p[(axis + 2) % 3] = v;
                    n[axis] = side;
                    points.push_back({p, n});
                }
    return points;
}

// A cube of n x n quads per face, welded along its edges, pulled onto a
// rounded cube of half side `half` (|x|^4 + |y|^4 + |z|^4 = half^4).
test::MeshData fitRoundedCube(int n, float half)
{
    test::MeshData mesh;
    // Vertices are looked up by their integer grid position, so quads of neighbouring faces find
    // the same vertex at an edge without comparing floats.
    std::map<std::array<int, 3>, uint32_t> index;
    auto vertex = [&](std::array<int, 3> g) {
        // The candidate index is the size before the new position is appended, so it is the right
        // one for a new key. For a known key it is ignored and the stored index is returned.
        auto [it, added] = index.try_emplace(g, uint32_t(mesh.positions.size()));
        if (added) {
            Vec3 p{float(g[0]), float(g[1]), float(g[2])};
            p = p * (2.0f / float(n)) - Vec3(1.0f, 1.0f, 1.0f);
            // Dividing by the fourth-power length and multiplying by `half` puts the vertex on the
            // rounded cube. The length is at least 1, because one coordinate is always -1 or 1
            // here. With half = 1.05 the corner (1, 1, 1) has length 3^0.25 = 1.316 and ends at
            // about 0.798 on each axis.
            const float l4 = std::pow(std::pow(p.X(), 4.0f) + std::pow(p.Y(), 4.0f) + std::pow(p.Z(), 4.0f), 0.25f);
            mesh.positions.push_back(p * (half / l4));
        }
        return it->second;
    };
    for (int axis = 0; axis < 3; ++axis)
        for (const int side : {0, n}) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    std::array<int, 3> g[4];
                    // The four corners go round the quad: (i, j), (i+1, j), (i+1, j+1), (i, j+1).
                    // Since axis, u and v follow each other cyclically, this order turns towards
                    // the positive axis.
                    for (int c = 0; c < 4; ++c) {
                        g[c][axis] = side;
                        g[c][u] = i + (c == 1 || c == 2 ? 1 : 0);
                        g[c][v] = j + (c >= 2 ? 1 : 0);
                    }
                    const uint32_t a = vertex(g[0]), b = vertex(g[1]), c = vertex(g[2]), d = vertex(g[3]);
                    // Outward on the high side, flipped on the low one.
                    if (side == n)
                        mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d});
                    else
                        mesh.indices.insert(mesh.indices.end(), {a, c, b, a, d, c});
                }
        }
    return mesh;
}

std::vector<Vec3> fitPositions(const oxTriMesh& mesh)
{
    std::vector<Vec3> out;
    for (int i = 0; i < mesh.getVertexBuffer()->GetVertexQuantity(); ++i)
        out.push_back(mesh.getVertexBuffer()->Position3(i));
    return out;
}

TEST(PointSetSurfaceFit, AMeshOnASampledPlaneStaysOnIt)
{
    test::PreparedSet plane(test::planeGrid(100));
    const oxAPSSSurface apss(plane.query.get());
    const oxRIMLSSurface rimls(plane.query.get());
    for (const oxPointSetSurface* surface :
         {static_cast<const oxPointSetSurface*>(&apss), static_cast<const oxPointSetSurface*>(&rimls)}) {
        for (const float lift : {0.0f, 0.02f}) {
            // The grid has side 1 and is shifted to be centred on the origin, well inside the
            // sampled plane. Subtracting -lift raises it by lift.
            test::MeshData data = test::grid(8, 1.0f);
            for (Vec3& p : data.positions)
                p = plane.toQuery(p - Vec3(0.5f, 0.5f, -lift));
            oxPointer<oxGeometry> mesh = test::makeGeometry(data);
            surface->dualMeshOptimizeFit(mesh.get(), true);
            for (const Vec3& p : fitPositions(*mesh)) {
                EXPECT_LT(std::fabs(plane.fromQuery(p).Z()), 1e-4f) << "lift " << lift;
                // A plane does not fix where a vertex lies within it, so this bound catches
                // vertices that slide away sideways. It is checked in the query's frame.
                EXPECT_LT(std::fabs(p.X()), 0.6f);
                EXPECT_LT(std::fabs(p.Y()), 0.6f);
            }
        }
    }
}

TEST(PointSetSurfaceFit, CornersOfARoundedMeshGoToTheCubeCorners)
{
    test::PreparedSet cube(fitCubeSamples(41));
    const oxAPSSSurface apss(cube.query.get());
    const oxRIMLSSurface rimls(cube.query.get());
    const struct {
        const char* name;
        const oxPointSetSurface* surface;
    } rows[] = {{"algebraic spheres", &apss}, {"robust planes", &rimls}};
    for (const auto& row : rows) {
        // The start is wrong in both directions: face centres lie 0.05 outside the cube, while
        // corners lie about 0.35 away from the true ones.
        test::MeshData data = fitRoundedCube(12, 1.05f);
        for (Vec3& p : data.positions)
            p = cube.toQuery(p);
        oxPointer<oxGeometry> mesh = test::makeGeometry(data);
        row.surface->dualMeshOptimizeFit(mesh.get(), true);
        const std::vector<Vec3> fitted = fitPositions(*mesh);
        for (int corner = 0; corner < 8; ++corner) {
            // Bits 0, 1 and 2 of the number choose the sign of x, y and z: corner 5 is (1, -1, 1).
            const Vec3 target((corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : -1.0f, (corner & 4) ? 1.0f : -1.0f);
            float best = 1e30f;
            for (const Vec3& p : fitted)
                best = std::fmin(best, (cube.fromQuery(p) - target).Length());
            EXPECT_LT(best, 0.02f) << row.name << " corner " << corner;
        }
    }
}

TEST(PointSetSurfaceFit, VertexNormalsChangeOnlyWhenCornersArePlaced)
{
    test::PreparedSet plane(test::planeGrid(60));
    const oxRIMLSSurface rimls(plane.query.get());
    for (const bool placeCorners : {false, true}) {
        test::MeshData data = test::grid(4, 1.0f);
        for (Vec3& p : data.positions)
            p = plane.toQuery(p - Vec3(0.5f, 0.5f, -0.01f));
        oxPointer<oxGeometry> mesh = test::makeGeometry(data);
        oxVertexBuffer& vertices = *mesh->getVertexBuffer();
        // A unit normal about 37 degrees off the plane's own, so it is easy to tell whether the
        // fit has rewritten it.
        for (int i = 0; i < vertices.GetVertexQuantity(); ++i)
            vertices.Normal3(i) = Vec3(0.6f, 0.0f, 0.8f);
        rimls.dualMeshOptimizeFit(mesh.get(), placeCorners);
        for (int i = 0; i < vertices.GetVertexQuantity(); ++i) {
            // Placing corners replaces the normals by those of the surface. Without it they must
            // stay exactly as they were, so a caller who needs new normals has to compute them.
            if (placeCorners)
                EXPECT_NEAR((vertices.Normal3(i) - Vec3(0.0f, 0.0f, 1.0f)).Length(), 0.0f, 1e-4f) << i;
            else
                EXPECT_EQ(vertices.Normal3(i), Vec3(0.6f, 0.0f, 0.8f)) << i;
        }
    }
}

TEST(PointSetSurfaceFit, FailedAndFarProjectionsKeepTheCentroid)
{
    // A unit sphere of points: nothing near its centre, radii about 0.3.
    test::PreparedSet sphere(test::fibonacciSphere(2000, 1.0f));
    const oxAPSSSurface apss(sphere.query.get());
    const oxRIMLSSurface rimls(sphere.query.get());
    // Belongs to no triangle and is given in the query's frame directly, so it must come back bit
    // for bit.
    const Vec3 alone(0.3f, -0.2f, 0.1f);
    const struct {
        const char* name;
        const oxPointSetSurface* surface;
        Vec3 corners[3];
        bool placeCorners;
    } rows[] = {
        // The sphere surface's failed fit answers the origin, which is
        // closer than ten mean edges: only the failed fit rejects it.
        {"no fit near the origin, spheres", &apss, {Vec3(0.1f, 0, 0), Vec3(0.15f, 0, 0), Vec3(0.1f, 0.05f, 0)}, false},
        {"no fit near the origin, planes", &rimls, {Vec3(0.1f, 0, 0), Vec3(0.15f, 0, 0), Vec3(0.1f, 0.05f, 0)}, true},
        {"a tiny triangle far from the surface",
         &apss,
         {Vec3(0.95f, 0, 0), Vec3(0.951f, 0, 0), Vec3(0.95f, 0.001f, 0)},
         false},
        {"a tiny triangle far from the surface, planes",
         &rimls,
         {Vec3(0.95f, 0, 0), Vec3(0.951f, 0, 0), Vec3(0.95f, 0.001f, 0)},
         true},
        // No surface normal and no face normal: the vertices stay at their
        // mass point instead of dividing by a zero eigenvalue.
        {"a degenerate triangle without a fit", &apss, {Vec3(0.1f, 0, 0), Vec3(0.12f, 0, 0), Vec3(0.14f, 0, 0)}, true},
    };
    for (const auto& row : rows) {
        test::MeshData data;
        for (const Vec3& c : row.corners)
            data.positions.push_back(sphere.toQuery(c));
        data.positions.push_back(alone);
        data.indices = {0, 1, 2};
        // With a single triangle each vertex touches only that one face, so all three are expected
        // to collapse onto its centroid when the projection is rejected. In the first row the
        // centroid is about 0.12 from the origin and ten mean edges are about 0.57, so distance
        // alone would accept the origin. In the tiny triangles ten mean edges are about 0.011,
        // less than the 0.05 to the sphere.
        const Vec3 centroid = (data.positions[0] + data.positions[1] + data.positions[2]) * 0.33333334f;
        oxPointer<oxGeometry> mesh = test::makeGeometry(data);
        row.surface->dualMeshOptimizeFit(mesh.get(), row.placeCorners);
        const std::vector<Vec3> fitted = fitPositions(*mesh);
        for (int v = 0; v < 3; ++v)
            EXPECT_NEAR((fitted[size_t(v)] - centroid).Length(), 0.0f, 1e-6f) << row.name << " vertex " << v;
        EXPECT_EQ(fitted[3], alone) << row.name << ": a vertex of no triangle stays";
        // Includes the lone vertex, whose normal no triangle contributes to. The squared length is
        // not finite as soon as one component is not.
        for (int v = 0; v < 4; ++v)
            EXPECT_TRUE(std::isfinite(mesh->getVertexBuffer()->Normal3(v).SquaredLength())) << row.name;
    }
}

} // namespace
} // namespace ox
