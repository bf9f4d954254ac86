/*
 * Builds triangle meshes in memory in two stages. The shape builders fill a MeshData with
 * positions and zero-based index triples, then makeGeometry or makeColouredMesh copies these into
 * vertex and index buffers and wraps them in a geometry object. appendBox and noisy work on a
 * MeshData that already exists, so they fit between the two stages. No state is kept between
 * calls, and the closed shapes share their vertices across every seam and wind counter-clockwise
 * seen from outside.
 */
#pragma once

// Meshes built by code for the mesh library's tests: geometries with
// positions and three-channel normals over 32-bit triangle lists.

#include "meshlib/simplification/oxSimplificationGeometry.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include "platform/wm4/Wm4Vector3.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace ox::test {

using Vec3 = Wm4::Vector3<float>;

struct MeshData {
    std::vector<Vec3> positions;
    std::vector<uint32_t> indices;
};

// Geometry can be any class whose constructor takes the two raw buffers, a bool and an int. The
// normal flag goes to both the layout and that constructor, so the two agree; only positions are
// written here, not normals.
template <class Geometry = oxGeometry>
oxPointer<Geometry> makeGeometry(const MeshData& data, bool withNormals = true)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    if (withNormals)
        layout.SetNormalChannels(3);
    auto* vertices = new oxVertexBuffer(layout, int(data.positions.size()));
    for (size_t i = 0; i < data.positions.size(); ++i)
        vertices->Position3(int(i)) = data.positions[i];
    auto* indices = new oxIndexBuffer(int(data.indices.size()), oxIndexBuffer::IBT_32);
    for (size_t i = 0; i < data.indices.size(); ++i)
        (*indices)[int(i)] = int(data.indices[i]);
    return oxPointer<Geometry>(new Geometry(vertices, indices, withNormals, -2));
}

// Positions and colour set 0 (no normals) over a plain triangle mesh.
inline oxPointer<oxTriMesh> makeColouredMesh(const MeshData& data)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    // The layout makes room for three colour channels, but only positions are written below.
    layout.SetColorChannels(0, 3);
    auto* vertices = new oxVertexBuffer(layout, int(data.positions.size()));
    for (size_t i = 0; i < data.positions.size(); ++i)
        vertices->Position3(int(i)) = data.positions[i];
    auto* indices = new oxIndexBuffer(int(data.indices.size()), oxIndexBuffer::IBT_32);
    for (size_t i = 0; i < data.indices.size(); ++i)
        (*indices)[int(i)] = int(data.indices[i]);
    return oxPointer<oxTriMesh>(new oxTriMesh(vertices, indices, false, -2));
}

// A flat n x n grid of quads in the z = 0 plane, two triangles each.
inline MeshData grid(int n, float size = 1.0f)
{
    // Rows run along x, so vertex (x, y) has index y * (n + 1) + x. n must be at least 1, because
    // the positions are divided by it.
    MeshData m;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            m.positions.emplace_back(size * x / n, size * y / n, 0.0f);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // For n = 2 the first quad has a = 0, b = 1, c = 3, d = 4 and gives the triangles 0 1
            // 4 and 0 4 3, both counter-clockwise seen from +z.
            const uint32_t a = uint32_t(y * (n + 1) + x), b = a + 1, c = a + uint32_t(n + 1), d = c + 1;
            m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
        }
    return m;
}

// An icosahedron subdivided `levels` times onto the sphere of radius r.
inline MeshData icosphere(int levels, float r = 1.0f)
{
    // The golden ratio, which makes all edges of the twelve-cornered solid equally long.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    MeshData m;
    for (const Vec3& p : {Vec3(-1, t, 0), Vec3(1, t, 0), Vec3(-1, -t, 0), Vec3(1, -t, 0), Vec3(0, -1, t),
                          Vec3(0, 1, t), Vec3(0, -1, -t), Vec3(0, 1, -t), Vec3(t, 0, -1), Vec3(t, 0, 1),
                          Vec3(-t, 0, -1), Vec3(-t, 0, 1)}) {
        Vec3 q = p;
        q.Normalize();
        m.positions.push_back(q * r);
    }
    m.indices = {0, 11, 5, 0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11, 4,  11, 10, 2,  10, 7, 6, 7, 1, 8,
                 3, 9,  4, 3, 4,  2, 3, 2, 6, 3, 6,  8,  3, 8,  9,  4, 9, 5, 2, 4,  11, 6,  2,  10, 8,  6, 7, 9, 8, 1};
    // A level splits each triangle into four and adds one vertex per edge: 12 vertices and 20
    // triangles become 42 and 80, then 162 and 320. Older vertices keep their indices.
    for (int level = 0; level < levels; ++level) {
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> middle;
        auto mid = [&](uint32_t a, uint32_t b) {
            // The two triangles at an edge walk it in opposite directions. Sorting the pair lets
            // the second find the vertex made by the first, which keeps the mesh closed.
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto it = middle.find(key);
            if (it != middle.end())
                return it->second;
            Vec3 p = m.positions[a] + m.positions[b];
            p.Normalize();
            m.positions.push_back(p * r);
            return middle[key] = uint32_t(m.positions.size() - 1);
        };
        std::vector<uint32_t> next;
        for (size_t i = 0; i < m.indices.size(); i += 3) {
            const uint32_t a = m.indices[i], b = m.indices[i + 1], c = m.indices[i + 2];
            const uint32_t ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
            // Three corner triangles and the middle one, all turning the way their parent did, so
            // outward stays outward.
            next.insert(next.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
        }
        m.indices = std::move(next);
    }
    return m;
}

// A ring of radius R around z with a tube of radius r. Both counts should be at least 3 to enclose
// a volume, and r below R keeps the tube from crossing itself.
inline MeshData torus(int major, int minor, float R = 1.0f, float r = 0.3f)
{
    MeshData m;
    const float pi = 3.14159265f;
    for (int i = 0; i < major; ++i)
        for (int j = 0; j < minor; ++j) {
            const float u = 2 * pi * i / major, v = 2 * pi * j / minor;
            m.positions.emplace_back((R + r * std::cos(v)) * std::cos(u), (R + r * std::cos(v)) * std::sin(u),
                                     r * std::sin(v));
        }
    for (int i = 0; i < major; ++i)
        for (int j = 0; j < minor; ++j) {
            // The modulo joins the last steps to the first without duplicate seam vertices. With
            // major 4 and minor 3, the quad at i = 3, j = 2 has a = 11, b = 2, c = 9, d = 0.
            const uint32_t a = uint32_t(i * minor + j), b = uint32_t(((i + 1) % major) * minor + j),
                           c = uint32_t(i * minor + (j + 1) % minor), d = uint32_t(((i + 1) % major) * minor + (j + 1) % minor);
            m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
        }
    return m;
}

// An open cylinder of radius r around z.
inline MeshData cylinder(int around, int along, float r, float height)
{
    MeshData m;
    const float pi = 3.14159265f;
    // The bottom ring comes first, so the rims start at index 0 and at along * around, which
    // cappedCylinder relies on. along must be at least 1, as the height is divided by it.
    for (int k = 0; k <= along; ++k)
        for (int i = 0; i < around; ++i) {
            const float a = 2 * pi * i / around;
            m.positions.emplace_back(r * std::cos(a), r * std::sin(a), height * k / along);
        }
    for (int k = 0; k < along; ++k)
        for (int i = 0; i < around; ++i) {
            const uint32_t a = uint32_t(k * around + i), b = uint32_t(k * around + (i + 1) % around),
                           c = a + uint32_t(around), d = b + uint32_t(around);
            m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
        }
    return m;
}

// An axis-aligned box of its own eight corners, twelve outward triangles.
inline void appendBox(MeshData& m, const Vec3& low, const Vec3& high)
{
    // Read before the corners are added, so the face table can be offset past existing vertices
    // and several boxes can share one MeshData.
    const uint32_t base = uint32_t(m.positions.size());
    // Bits 0, 1 and 2 of i choose the high side in x, y and z: corner 5 (binary 101) is high x,
    // low y, high z. The faces point outward only if low is below high on each axis.
    for (int i = 0; i < 8; ++i)
        m.positions.emplace_back((i & 1) ? high.X() : low.X(), (i & 2) ? high.Y() : low.Y(),
                                 (i & 4) ? high.Z() : low.Z());
    const uint32_t faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                   {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    for (const auto& f : faces)
        m.indices.insert(m.indices.end(), {base + f[0], base + f[1], base + f[2]});
}

// Works on its own copy of the mesh and leaves the indices alone, so triangles sharing a vertex
// move together and no gaps open. The amplitude bounds the shift per coordinate and must not be
// negative.
inline MeshData noisy(MeshData m, float amplitude, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-amplitude, amplitude);
    for (Vec3& p : m.positions)
        p += Vec3(noise(random), noise(random), noise(random));
    return m;
}

} // namespace ox::test
