/*
 * Supplies inputs and reference answers for surface meshing tests. The shape functions pair
 * oriented samples with a distance function and an Euler number, against which a resulting mesh
 * can be measured. AnalyticPointSurface instead puts a formula behind the surface interface and
 * counts potential evaluations, with mesherSpherePositions as a source of points for its buffer.
 * mesherSoupOf copies a finished mesh into plain arrays, so checks need not go through the
 * buffers.
 */
#pragma once

// Sampled shapes and analytic stand-ins for the meshers of point-set
// surfaces: spheres, tori and boxes with their exact normals and distances,
// and a surface whose potential is a formula over a bare point buffer.

#include "meshlib/pointset/oxPointSetQuery.h"
#include "meshlib/pointset/oxPointSetSurface.h"
#include "meshlib/tests/oxPointSetSurfaceSamples.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include "platform/wm4/Wm4Vector3.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace ox::test {

using MesherVec3 = Wm4::Vector3<float>;

// A shape sampled with exact normals, and its unsigned distance.
struct MesherShape {
    const char* name;
    OrientedPoints points;
    // Zero on the surface and positive on both sides of it, so it cannot tell inside from outside.
    std::function<float(const MesherVec3&)> distance;
    // Euler characteristic of its surface.
    int euler;
};

inline MesherShape mesherSphere()
{
    return {"sphere", fibonacciSphere(3000, 1.0f), [](const MesherVec3& p) { return std::fabs(p.Length() - 1.0f); }, 2};
}

// Ring radius 1 around z, tube radius 0.4.
inline MesherShape mesherTorus()
{
    OrientedPoints points;
    constexpr int kAround = 120, kTube = 48;
    for (int i = 0; i < kAround; ++i)
        for (int j = 0; j < kTube; ++j) {
            // Odd tube rows are shifted by half a step around the ring, 1.5 of the 3 degrees
            // between samples. kTube is even, so the alternation also holds where the last row
            // meets the first.
            const float a = 6.2831853f * (float(i) + 0.5f * float(j % 2)) / float(kAround);
            const float b = 6.2831853f * float(j) / float(kTube);
            const MesherVec3 n(std::cos(b) * std::cos(a), std::cos(b) * std::sin(a), std::sin(b));
            const MesherVec3 ring(std::cos(a), std::sin(a), 0.0f);
            points.push_back({ring + n * 0.4f, n});
        }
    return {"torus", points,
            [](const MesherVec3& p) {
                // q is the signed distance from the ring circle within the xy plane. For p = (2,
                // 0, 0), q is 1 and the result is |1 - 0.4| = 0.6.
                const float q = std::sqrt(p.X() * p.X() + p.Y() * p.Y()) - 1.0f;
                return std::fabs(std::sqrt(q * q + p.Z() * p.Z()) - 0.4f);
            },
            0};
}

// The box [-1, 1] x [-0.7, 0.7] x [-0.5, 0.5], a grid on every face.
inline MesherShape mesherBox()
{
    OrientedPoints points;
    const float half[3] = {1.0f, 0.7f, 0.5f};
    constexpr float kStep = 0.05f;
    for (int axis = 0; axis < 3; ++axis)
        for (int side = -1; side <= 1; side += 2) {
            // The two axes spanning the face; with axis they cover all three components, so p is
            // fully assigned below.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            // Rounding matters because a float quotient just under a whole number would truncate
            // and lose the last row. The x faces get 28 by 20 steps, hence 29 by 21 points.
            const int nu = int(std::lround(2.0f * half[u] / kStep)), nv = int(std::lround(2.0f * half[v] / kStep));
            for (int i = 0; i <= nu; ++i)
                for (int j = 0; j <= nv; ++j) {
                    MesherVec3 p, n(0.0f, 0.0f, 0.0f);
                    p[axis] = float(side) * half[axis];
                    p[u] = -half[u] + kStep * float(i);
                    p[v] = -half[v] + kStep * float(j);
                    n[axis] = float(side);
                    // Faces include their borders, so a point on a box edge appears twice and a
                    // corner three times, each time with the normal of its own face.
                    points.push_back({p, n});
                }
        }
    // half is captured by value because the function object outlives this call.
    return {"box", points,
            [half](const MesherVec3& p) {
                float outside = 0.0f, inside = -1e9f;
                for (int k = 0; k < 3; ++k) {
                    const float d = std::fabs(p[k]) - half[k];
                    outside += d > 0.0f ? d * d : 0.0f;
                    inside = std::max(inside, d);
                }
                // Outside, the positive overshoots combine into the distance to the nearest face,
                // edge or corner. Inside, the largest d belongs to the nearest face: the centre
                // has -1, -0.7 and -0.5, which gives 0.5.
                return outside > 0.0f ? std::sqrt(outside) : -inside;
            },
            2};
}

// A surface given by a formula over a bare buffer of positions and point
// sizes: enough for the meshers, which read only the points' box.
class AnalyticPointSurface : public oxPointSetSurface {
public:
    using Formula = std::function<float(const MesherVec3&)>;

    // The base starts with a null point set because the query can only be made once the buffer
    // exists; the body then fills the buffer, builds the query and sets mPointSet. The formula
    // must not be empty, since calling an empty std::function throws.
    AnalyticPointSurface(const std::vector<MesherVec3>& positions, float pointSize, Formula formula)
        : oxPointSetSurface(nullptr), mFormula(std::move(formula))
    {
        oxAttributes layout;
        layout.SetPositionChannels(3);
        layout.SetNormalChannels(3);
        layout.SetPSizeChannels(1);
        mBuffer = oxPointer<oxVertexBuffer>(new oxVertexBuffer(layout, int(positions.size())));
        for (size_t i = 0; i < positions.size(); ++i) {
            mBuffer->Position3(int(i)) = positions[i];
            mBuffer->PSize1(int(i)) = pointSize;
        }
        mQuery = std::make_unique<oxPointSetQuery>(mBuffer.get());
        mPointSet = mQuery.get();
    }

    float computePotential(const MesherVec3& x) const override
    {
        ++evaluations;
        return mFormula(x);
    }
    MesherVec3 computeGradient(const MesherVec3& x) const override
    {
        // Central differences with a fixed step, so the formula should vary smoothly over 0.001
        // units. For x * x at x = 1 this gives (1.002001 - 0.998001) / 0.002 = 2. Calling mFormula
        // directly keeps these six calls out of evaluations.
        const float h = 1e-3f;
        return MesherVec3(mFormula(x + MesherVec3(h, 0, 0)) - mFormula(x - MesherVec3(h, 0, 0)),
                          mFormula(x + MesherVec3(0, h, 0)) - mFormula(x - MesherVec3(0, h, 0)),
                          mFormula(x + MesherVec3(0, 0, h)) - mFormula(x - MesherVec3(0, 0, h))) /
               (2.0f * h);
    }
    // Returns the point unchanged and ignores the other arguments, so projection never moves a
    // vertex.
    MesherVec3 projectOntoSurface(const MesherVec3& x, const MesherVec3*, unsigned) const override { return x; }

    // Mutable so that the const computePotential can count its calls.
    mutable long evaluations = 0;

private:
    Formula mFormula;
    // Declared before mQuery, so it is destroyed after the query that was given its raw pointer.
    oxPointer<oxVertexBuffer> mBuffer;
    std::unique_ptr<oxPointSetQuery> mQuery;
};

// Points on a sphere, for the analytic surfaces.
inline std::vector<MesherVec3> mesherSpherePositions(const MesherVec3& centre, float radius, int count)
{
    std::vector<MesherVec3> positions;
    // Only positions are kept, moved from the origin to centre. count must not be negative, as the
    // unsigned cast would turn it into a huge number.
    for (const OrientedPoint& p : fibonacciSphere(std::uint32_t(count), radius))
        positions.push_back(centre + p.position);
    return positions;
}

// A triangle mesh as positions and corner triples.
struct MesherSoup {
    std::vector<MesherVec3> points;
    std::vector<std::array<int, 3>> triangles;
};

inline MesherSoup mesherSoupOf(const oxTriMesh& mesh)
{
    MesherSoup soup;
    const oxVertexBuffer* vertices = mesh.getVertexBuffer();
    // Points keep their buffer order and duplicates are not merged, so the triangle indices apply
    // to them directly.
    for (int i = 0; i < vertices->GetVertexQuantity(); ++i)
        soup.points.push_back(vertices->Position3(i));
    const oxIndexBuffer* indices = mesh.getIndexBuffer();
    // The bound skips an incomplete last triple: with 7 indices, t takes the values 0 and 3.
    for (int t = 0; t + 2 < indices->GetIndexQuantity(); t += 3)
        soup.triangles.push_back({(*indices)[t], (*indices)[t + 1], (*indices)[t + 2]});
    return soup;
}

} // namespace ox::test
