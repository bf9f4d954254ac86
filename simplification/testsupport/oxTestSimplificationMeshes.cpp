/*
 * Builds small procedural triangle meshes as plain float and index arrays, turns them into
 * scene-graph meshes and assembles test scenes from them. The shape builders fill a SimpleMesh;
 * toTriMesh then packs its arrays into one interleaved vertex buffer and a 32-bit index buffer.
 * makeTestScene drives both steps and hangs the results under named child nodes, while the last
 * two functions walk such a tree to count instanced triangles or collect its meshes. No builder
 * keeps state between calls, so equal arguments give equal geometry.
 */
#include "simplification/testsupport/oxTestSimplificationMeshes.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ox::test {

namespace {

constexpr float kPi = 3.14159265358979f;

// Appends two triangles per quad for vertices stored row by row. The stride is the vertex count of
// a row, one more than the columns, so that rows sharing an edge also share its vertices.
void addQuadGrid(SimpleMesh& mesh, int columns, int rows, uint32_t first, int stride)
{
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            // For a 2 x 2 grid with stride 3 the first quad has a = 0, b = 1, c = 3, d = 4 and
            // gives triangles 0 1 4 and 0 4 3, split along a-d.
            const uint32_t a = first + uint32_t(j * stride + i), b = a + 1, c = a + uint32_t(stride), d = c + 1;
            mesh.indices.insert(mesh.indices.end(), {a, b, d, a, d, c});
        }
}

} // namespace

SimpleMesh makeGrid(int n, bool withAttributes)
{
    SimpleMesh mesh;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            // Both loops include n, which gives (n + 1)^2 vertices. n must be at least 1, as it is
            // the divisor here.
            mesh.positions.insert(mesh.positions.end(), {float(i) / float(n), float(j) / float(n), 0.0f});
            if (withAttributes) {
                mesh.normals.insert(mesh.normals.end(), {0, 0, 1});
                mesh.tcoords.insert(mesh.tcoords.end(), {float(i) / float(n), float(j) / float(n)});
            }
        }
    addQuadGrid(mesh, n, n, 0, n + 1);
    return mesh;
}

SimpleMesh makeHemisphere(int rings, int segments)
{
    SimpleMesh mesh;
    // The pole is the single vertex 0, so ring r starts at index 1 + (r - 1) * segments.
    mesh.positions.insert(mesh.positions.end(), {0, 0, 1});
    for (int r = 1; r <= rings; ++r) {
        const float theta = 0.5f * kPi * float(r) / float(rings);
        for (int s = 0; s < segments; ++s) {
            const float phi = 2.0f * kPi * float(s) / float(segments);
            mesh.positions.insert(mesh.positions.end(), {std::sin(theta) * std::cos(phi),
                                                         std::sin(theta) * std::sin(phi), std::cos(theta)});
        }
    }
    // A fan around the pole; the modulo closes it by joining the last segment to the first. With
    // the strips below this makes segments * (2 * rings - 1) triangles.
    for (int s = 0; s < segments; ++s)
        mesh.indices.insert(mesh.indices.end(), {0, uint32_t(1 + s), uint32_t(1 + (s + 1) % segments)});
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const uint32_t a = uint32_t(1 + (r - 1) * segments + s);
            const uint32_t b = uint32_t(1 + (r - 1) * segments + (s + 1) % segments);
            const uint32_t c = a + uint32_t(segments), d = b + uint32_t(segments);
            mesh.indices.insert(mesh.indices.end(), {a, c, d, a, d, b});
        }
    return mesh;
}

SimpleMesh makeTorus(int major, int minor, float R, float r)
{
    SimpleMesh mesh;
    for (int i = 0; i < major; ++i)
        for (int j = 0; j < minor; ++j) {
            const float u = 2 * kPi * float(i) / float(major), v = 2 * kPi * float(j) / float(minor);
            mesh.positions.insert(mesh.positions.end(), {(R + r * std::cos(v)) * std::cos(u),
                                                         (R + r * std::cos(v)) * std::sin(u), r * std::sin(v)});
        }
    // Both directions wrap by modulo, so no vertex is doubled and no border remains: 2 * major *
    // minor triangles over major * minor vertices.
    for (int i = 0; i < major; ++i)
        for (int j = 0; j < minor; ++j) {
            const uint32_t a = uint32_t(i * minor + j), b = uint32_t(i * minor + (j + 1) % minor);
            const uint32_t c = uint32_t(((i + 1) % major) * minor + j), d = uint32_t(((i + 1) % major) * minor + (j + 1) % minor);
            mesh.indices.insert(mesh.indices.end(), {a, c, d, a, d, b});
        }
    return mesh;
}

SimpleMesh makeTerrain(int n, float amplitude, uint32_t seed)
{
    SimpleMesh mesh = makeGrid(n);
    // Unsigned arithmetic wraps by definition, so a seed gives the same sequence on every
    // platform. Seed 0 starts from state 1.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t v = 0; v < mesh.positions.size() / 3; ++v) {
        state = state * 1664525u + 1013904223u;
        const float x = mesh.positions[3 * v], y = mesh.positions[3 * v + 1];
        // The upper 24 bits fit a float exactly, so the quotient lies in [0, 1) and the noise in
        // [-0.5, 0.5). An amplitude of 0.02 therefore moves a vertex by at most 0.01 either way.
        const float noise = float(state >> 8) / float(1u << 24) - 0.5f;
        mesh.positions[3 * v + 2] = 0.1f * std::sin(6 * x) * std::cos(5 * y) + amplitude * noise;
    }
    return mesh;
}

SimpleMesh makeSeamedCylinder(int around, int along, float radius, float height)
{
    SimpleMesh mesh;
    for (int j = 0; j <= along; ++j)
        for (int i = 0; i <= around; ++i) {
            // The modulo gives the last column the angle 0 itself rather than a rounded 2 pi, so
            // its positions equal the first column's bit for bit while its u is 1 instead of 0.
            const float phi = 2 * kPi * float(i % around) / float(around);
            mesh.positions.insert(mesh.positions.end(),
                                  {radius * std::cos(phi), radius * std::sin(phi), height * float(j) / float(along)});
            mesh.normals.insert(mesh.normals.end(), {std::cos(phi), std::sin(phi), 0});
            mesh.tcoords.insert(mesh.tcoords.end(), {float(i) / float(around), float(j) / float(along)});
        }
    addQuadGrid(mesh, around, along, 0, around + 1);
    return mesh;
}

oxPointer<oxTriMesh> toTriMesh(const SimpleMesh& mesh, const std::string& name)
{
    // The layout follows from which arrays are filled, so a non-empty normal or texture array must
    // cover every vertex.
    oxAttributes layout;
    layout.SetPositionChannels(3);
    if (!mesh.normals.empty())
        layout.SetNormalChannels(3);
    if (!mesh.tcoords.empty())
        layout.SetTCoordChannels(0, 2);
    const int count = int(mesh.positions.size() / 3);
    oxPointer<oxVertexBuffer> vertices = new oxVertexBuffer(layout, count);
    for (int v = 0; v < count; ++v) {
        // Attributes are interleaved: each vertex starts at v times the vertex size and each
        // attribute at its own offset within it. The 12 bytes are three floats, the 8 further down
        // two.
        std::memcpy(vertices->getDataByte() + size_t(v) * vertices->GetVertexSizeByte() + layout.GetPositionOffsetByte(),
                    &mesh.positions[3 * size_t(v)], 12);
        if (!mesh.normals.empty())
            std::memcpy(vertices->getDataByte() + size_t(v) * vertices->GetVertexSizeByte() + layout.GetNormalOffsetByte(),
                        &mesh.normals[3 * size_t(v)], 12);
        if (!mesh.tcoords.empty())
            std::memcpy(vertices->getDataByte() + size_t(v) * vertices->GetVertexSizeByte() + layout.GetTCoordOffsetByte(0),
                        &mesh.tcoords[2 * size_t(v)], 8);
    }
    oxPointer<oxIndexBuffer> indices = new oxIndexBuffer(int(mesh.indices.size()), oxIndexBuffer::IBT_32);
    std::memcpy(indices->getData(), mesh.indices.data(), mesh.indices.size() * 4);
    oxPointer<oxTriMesh> result = new oxTriMesh(vertices.get(), indices.get(), false, -2);
    result->SetName(name);
    return result;
}

int triangleCount(const oxTriMesh* mesh)
{
    // A null mesh or one without an index buffer counts as 0 triangles.
    return mesh && mesh->getIndexBuffer() ? mesh->getIndexBuffer()->GetIndexQuantity() / 3 : 0;
}

} // namespace ox::test

#include "simplification/core/oxInstanceCounterMetadata.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/nodes/oxTriangleCountVisitor.h"

namespace ox::test {

TestScene makeTestScene(int children, int meshesPerChild, int triangles, bool sharedVertices)
{
    TestScene scene;
    scene.root = new oxNode;
    scene.root->SetName("root");
    // Solves 2 n^2 = triangles for the grid side: 200 triangles give n = 10. The lower bound of 1
    // keeps makeGrid from dividing by zero.
    const int n = std::max(1, int(std::sqrt(double(triangles) / 2.0)));
    for (int c = 0; c < children; ++c) {
        oxNode* child = new oxNode;
        child->SetName("part" + std::to_string(c));
        scene.root->attachChild(child);
        oxVertexBuffer* shared = nullptr;
        for (int m = 0; m < meshesPerChild; ++m) {
            // Sizes differ a little so that sorting by bytes has work to do.
            SimpleMesh data = (m % 2 == 0) ? makeTerrain(n + c + m, 0.02f, uint32_t(7 * c + m))
                                           : makeHemisphere(n / 2 + 2 + c, n + m);
            if (sharedVertices && m == 1) {
                // Mesh 0's vertices under the other diagonal of every quad: the
                // two meshes differ, so their costs never tie.
                data = makeTerrain(n + c, 0.02f, uint32_t(7 * c + 99));
                // Vertices per row. Mesh 0 is makeTerrain(n + c), so the rebuilt grid has the same
                // vertex count and its indices stay valid once the shared buffer replaces its own.
                const int side = n + c + 1;
                data.indices.clear();
                for (int j = 0; j + 1 < side; ++j)
                    for (int i = 0; i + 1 < side; ++i) {
                        const uint32_t a = uint32_t(j * side + i), b = a + 1, cc = a + uint32_t(side), d = cc + 1;
                        data.indices.insert(data.indices.end(), {a, b, cc, b, d, cc});
                    }
            }
            oxPointer<oxTriMesh> mesh = toTriMesh(data, "mesh" + std::to_string(c) + "_" + std::to_string(m));
            // A raw pointer is enough here, because mesh 0 is attached to the child before mesh 1
            // needs its buffer.
            if (sharedVertices && m == 0)
                shared = mesh->getVertexBuffer();
            if (sharedVertices && m == 1 && shared)
                mesh->setVertexBuffer(shared);
            child->attachChild(mesh.get());
            // The list holds plain pointers; the tree under scene.root must live as long as they
            // are used.
            scene.meshes.push_back(mesh.get());
        }
    }
    return scene;
}

uint64_t instancedTriangles(oxSpatial* root)
{
    oxTriangleCountVisitor counter([](const oxTriMesh& mesh) {
        // Widened to 64 bits before the multiplication, so that large instance counts don't
        // overflow an int.
        return uint64_t(mesh.GetTriangleQuantity()) * oxInstanceCounterMetadata::InstanceCount(&mesh);
    });
    oxSceneGraphVisitor(counter).apply(root);
    return counter.getCallbackSum();
}

std::vector<oxTriMesh*> meshesOf(oxSpatial* root)
{
    struct Collect : oxSceneGraphVisitor::Functor {
        std::vector<oxTriMesh*> meshes;
        void onObject(oxSpatial* spatial) override
        {
            // The type test is what makes the static_cast below valid, as the walk also reports
            // plain nodes.
            if (spatial->IsDerived(oxTriMesh::TYPE))
                meshes.push_back(static_cast<oxTriMesh*>(spatial));
        }
    } collect;
    oxSceneGraphVisitor(collect).apply(root);
    return collect.meshes;
}

} // namespace ox::test
