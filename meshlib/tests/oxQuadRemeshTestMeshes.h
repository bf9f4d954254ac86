#pragma once

// Closed and open surfaces for the cross-field and parameterization tests,
// every triangle oriented outward: boxes whose faces are subdivided grids
// (sharp, or with rounded edges), cylinders with and without caps.

#include "oxMeshLibTestMeshes.h"

#include "scenegraph/geometry/oxTriMesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>

namespace ox::test {

inline oxPointer<oxTriMesh> triMeshOf(const MeshData& data)
{
    return makeGeometry<oxTriMesh>(data, false);
}

// The box [0, size] with every face an n x n grid; vertices along the box's
// edges are shared by both faces.
inline MeshData subdividedBox(int n, const Vec3& size)
{
    MeshData m;
    std::map<std::tuple<long, long, long>, uint32_t> indexOf;
    auto vertex = [&](const Vec3& p) {
        const auto key =
            std::make_tuple(std::lround(p.X() * 4096.0f), std::lround(p.Y() * 4096.0f), std::lround(p.Z() * 4096.0f));
        auto found = indexOf.find(key);
        if (found != indexOf.end())
            return found->second;
        m.positions.push_back(p);
        return indexOf[key] = uint32_t(m.positions.size() - 1);
    };
    const Vec3 x(size.X(), 0.0f, 0.0f), y(0.0f, size.Y(), 0.0f), z(0.0f, 0.0f, size.Z()), o(0.0f, 0.0f, 0.0f);
    // Origin and the two grid directions, u x v pointing out of the box.
    const std::array<std::array<Vec3, 3>, 6> faces = {
        {{x, y, z}, {o, z, y}, {y, z, x}, {o, x, z}, {z, x, y}, {o, y, x}}};
    for (const auto& [origin, u, v] : faces) {
        std::vector<uint32_t> ids;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                ids.push_back(vertex(origin + u * (float(i) / float(n)) + v * (float(j) / float(n))));
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const uint32_t a = ids[size_t(j * (n + 1) + i)], b = ids[size_t(j * (n + 1) + i + 1)];
                const uint32_t c = ids[size_t((j + 1) * (n + 1) + i)], d = ids[size_t((j + 1) * (n + 1) + i + 1)];
                m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
            }
    }
    return m;
}

// The same box with its edges and corners rounded to the given radius.
inline MeshData roundedBox(int n, const Vec3& size, float radius)
{
    MeshData m = subdividedBox(n, size);
    for (Vec3& p : m.positions) {
        Vec3 inner;
        for (int axis = 0; axis < 3; ++axis)
            inner[axis] = std::clamp(p[axis], radius, size[axis] - radius);
        Vec3 out = p - inner;
        out.Normalize();
        p = inner + out * radius;
    }
    return m;
}

// The open cylinder of oxMeshLibTestMeshes.h closed by two discs of
// concentric rings.
inline MeshData cappedCylinder(int around, int along, int rings, float r, float height)
{
    MeshData m = cylinder(around, along, r, height);
    const float pi = 3.14159265f;
    auto cap = [&](uint32_t rim, float z, bool top) {
        std::vector<uint32_t> outer(static_cast<size_t>(around));
        for (int i = 0; i < around; ++i)
            outer[size_t(i)] = rim + uint32_t(i);
        auto triangle = [&](uint32_t a, uint32_t b, uint32_t c) {
            if (top)
                m.indices.insert(m.indices.end(), {a, b, c});
            else
                m.indices.insert(m.indices.end(), {a, c, b});
        };
        for (int k = rings - 1; k >= 1; --k) {
            std::vector<uint32_t> inner(static_cast<size_t>(around));
            for (int i = 0; i < around; ++i) {
                const float angle = 2 * pi * float(i) / float(around);
                const float radius = r * float(k) / float(rings);
                m.positions.emplace_back(radius * std::cos(angle), radius * std::sin(angle), z);
                inner[size_t(i)] = uint32_t(m.positions.size() - 1);
            }
            for (int i = 0; i < around; ++i) {
                const size_t next = size_t((i + 1) % around);
                triangle(outer[size_t(i)], outer[next], inner[next]);
                triangle(outer[size_t(i)], inner[next], inner[size_t(i)]);
            }
            outer = inner;
        }
        m.positions.emplace_back(0.0f, 0.0f, z);
        const uint32_t centre = uint32_t(m.positions.size() - 1);
        for (int i = 0; i < around; ++i)
            triangle(outer[size_t(i)], outer[size_t((i + 1) % around)], centre);
    };
    cap(uint32_t(along * around), height, true);
    cap(0, 0.0f, false);
    return m;
}

} // namespace ox::test
