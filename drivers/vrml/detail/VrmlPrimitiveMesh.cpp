#include "drivers/vrml/detail/VrmlPrimitiveMesh.h"

#include "platform/wm4/Wm4Math.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"

#include <cmath>

namespace ox::vrml {

namespace {

using Vec2 = Wm4::Vector2<float>;
using Vec3 = Wm4::Vector3<float>;

constexpr float kPi = Wm4::Math<float>::PI;

oxAttributes primitiveLayout()
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    layout.SetTCoordChannels(0, 2);
    return layout;
}

// The direction around the y axis at texture coordinate s: -z at 0, -x at
// 1/4, +z at 1/2, +x at 3/4.
Vec3 around(float s)
{
    const float angle = 2.0f * kPi * s;
    return Vec3(-std::sin(angle), 0.0f, -std::cos(angle));
}

class MeshWriter {
public:
    MeshWriter(int vertexCount, int triangleCount)
        : mVertices(new oxVertexBuffer(primitiveLayout(), vertexCount, oxUnfilled)),
          mIndices(new oxIndexBuffer(3 * triangleCount, oxIndexBuffer::IBT_32, oxUnfilled))
    {}

    int vertex(const Vec3& position, const Vec3& normal, float s, float t)
    {
        mVertices->Position3(mVertex) = position;
        mVertices->Normal3(mVertex) = normal;
        mVertices->TCoord2(0, mVertex) = Vec2(s, t);
        return mVertex++;
    }
    void triangle(int a, int b, int c)
    {
        int* out = mIndices->getData() + mIndex;
        out[0] = a;
        out[1] = b;
        out[2] = c;
        mIndex += 3;
    }
    // A grid of rows x (columns + 1) vertices, row by row, s growing along
    // a row: its quads, turned to face outward for a grid laid around +y.
    void quads(int first, int rows, int columns, bool skipBottom, bool skipTop)
    {
        for (int k = 0; k + 1 < rows; ++k)
            for (int j = 0; j < columns; ++j) {
                const int a = first + k * (columns + 1) + j;
                const int b = a + 1;
                const int d = a + columns + 1;
                const int c = d + 1;
                // Seen from outside, s grows to the right and the rows upward.
                if (!(skipBottom && k == 0))
                    triangle(a, b, c);
                if (!(skipTop && k + 2 == rows))
                    triangle(a, c, d);
            }
    }
    oxPointer<oxGeometry> geometry()
    {
        return oxPointer<oxGeometry>(new oxGeometry(mVertices.get(), mIndices.get(), false, -2));
    }

private:
    oxPointer<oxVertexBuffer> mVertices;
    oxPointer<oxIndexBuffer> mIndices;
    int mVertex = 0;
    int mIndex = 0;
};

} // namespace

oxPointer<oxGeometry> VrmlPrimitiveMesh::sphere(float radius)
{
    const int bands = kSphereBands;
    const int columns = kRoundSamples;
    // The seam column is doubled (s = 0 and s = 1); the poles are rows of
    // their own, each vertex with the s of the band it closes.
    MeshWriter mesh((bands + 1) * (columns + 1), 2 * columns * (bands - 1));
    for (int k = 0; k <= bands; ++k) {
        const float t = float(k) / float(bands);
        const float polar = kPi * t; // from -y
        const float ring = (k == 0 || k == bands) ? 0.0f : std::sin(polar);
        const float height = -std::cos(polar);
        for (int j = 0; j <= columns; ++j) {
            const bool pole = k == 0 || k == bands;
            const float s = (float(j) + (pole && j < columns ? 0.5f : 0.0f)) / float(columns);
            Vec3 normal = around(float(j) / float(columns)) * ring;
            normal[1] = height;
            (void)mesh.vertex(normal * radius, normal, s, t);
        }
    }
    mesh.quads(0, bands + 1, columns, true, true);
    return mesh.geometry();
}

oxPointer<oxGeometry> VrmlPrimitiveMesh::cylinder(float radius, float height)
{
    const int columns = kRoundSamples;
    const float half = height / 2.0f;
    MeshWriter mesh(2 * (columns + 1) + 2 * (columns + 1), 2 * columns + 2 * columns);
    for (int k = 0; k <= 1; ++k)
        for (int j = 0; j <= columns; ++j) {
            const float s = float(j) / float(columns);
            Vec3 position = around(s) * radius;
            position[1] = k == 0 ? -half : half;
            (void)mesh.vertex(position, around(s), s, float(k));
        }
    mesh.quads(0, 2, columns, false, false);

    // Each cap: its centre, then its rim.
    for (const float side : {1.0f, -1.0f}) {
        const Vec3 normal(0.0f, side, 0.0f);
        const int centre = mesh.vertex(Vec3(0.0f, side * half, 0.0f), normal, 0.5f, 0.5f);
        for (int j = 0; j < columns; ++j) {
            const Vec3 direction = around(float(j) / float(columns));
            Vec3 position = direction * radius;
            position[1] = side * half;
            // Up in the texture is -z on the top cap, +z on the bottom one.
            (void)mesh.vertex(position, normal, 0.5f + 0.5f * direction[0], 0.5f - side * 0.5f * direction[2]);
        }
        for (int j = 0; j < columns; ++j) {
            const int a = centre + 1 + j;
            const int b = centre + 1 + (j + 1) % columns;
            // The rim runs counter-clockwise seen from +y.
            if (side > 0)
                mesh.triangle(centre, a, b);
            else
                mesh.triangle(centre, b, a);
        }
    }
    return mesh.geometry();
}

} // namespace ox::vrml
