#pragma once

// Oriented point sets made by code for the point-set surface tests: each
// point with its exact normal, gathered into a prepared query.

#include "meshlib/pointset/oxPointSetQuery.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"

#include "platform/wm4/Wm4Vector3.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace ox::test {

struct OrientedPoint {
    Wm4::Vector3<float> position;
    Wm4::Vector3<float> normal;
};

using OrientedPoints = std::vector<OrientedPoint>;

// The points in a buffer with a point-size channel, prepared; the frame of
// the query maps a position p to (p - centre) / scale.
struct PreparedSet {
    oxPointer<oxVertexBuffer> buffer;
    std::unique_ptr<oxPointSetQuery> query;

    explicit PreparedSet(const OrientedPoints& points)
    {
        oxAttributes layout;
        layout.SetPositionChannels(3);
        layout.SetNormalChannels(3);
        layout.SetPSizeChannels(1);
        buffer = oxPointer<oxVertexBuffer>(new oxVertexBuffer(layout, int(points.size())));
        for (std::size_t i = 0; i < points.size(); ++i) {
            buffer->Position3(int(i)) = points[i].position;
            buffer->Normal3(int(i)) = points[i].normal;
        }
        query = std::make_unique<oxPointSetQuery>(buffer.get());
        query->computePointRadii();
    }

    Wm4::Vector3<float> toQuery(const Wm4::Vector3<float>& p) const
    {
        return (p - query->getCentre()) / query->getScale();
    }
    Wm4::Vector3<float> fromQuery(const Wm4::Vector3<float>& p) const
    {
        return query->getCentre() + p * query->getScale();
    }
    float lengthToQuery(float length) const { return length / query->getScale(); }
};

// Fibonacci sphere around the origin, outward normals; noise moves each
// point along its normal by up to +-noise.
inline OrientedPoints fibonacciSphere(std::uint32_t count, float radius, float noise = 0.0f, std::uint32_t seed = 5)
{
    OrientedPoints points;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> jitter(-noise, noise);
    const double golden = 3.14159265358979323846 * (3.0 - std::sqrt(5.0));
    for (std::uint32_t i = 0; i < count; ++i) {
        const double z = 1.0 - 2.0 * (double(i) + 0.5) / double(count);
        const double r = std::sqrt(1.0 - z * z);
        const double a = golden * double(i);
        const Wm4::Vector3<float> n(float(r * std::cos(a)), float(r * std::sin(a)), float(z));
        const float offset = noise > 0.0f ? jitter(random) : 0.0f;
        points.push_back({n * (radius + offset), n});
    }
    return points;
}

// A square grid of side 2 in the plane z = 0, normals +z.
inline OrientedPoints planeGrid(int perSide)
{
    OrientedPoints points;
    for (int y = 0; y < perSide; ++y)
        for (int x = 0; x < perSide; ++x)
            points.push_back({Wm4::Vector3<float>(-1.0f + 2.0f * float(x) / float(perSide - 1),
                                                  -1.0f + 2.0f * float(y) / float(perSide - 1), 0.0f),
                              Wm4::Vector3<float>(0.0f, 0.0f, 1.0f)});
    return points;
}

// A convex right-angle edge along y: the half-plane z = 0, x <= 0 (normal
// +z) and the half-plane x = 0, z <= 0 (normal +x), `perSide` rows per
// unit length over y in [-1, 1].
inline OrientedPoints rightAngleWedge(int perSide)
{
    OrientedPoints points;
    const float step = 1.0f / float(perSide);
    for (int j = 0; j <= 2 * perSide; ++j) {
        const float y = -1.0f + float(j) * step;
        for (int i = 0; i <= perSide; ++i) {
            const float s = float(i) * step;
            points.push_back({Wm4::Vector3<float>(-s, y, 0.0f), Wm4::Vector3<float>(0.0f, 0.0f, 1.0f)});
            if (i > 0)
                points.push_back({Wm4::Vector3<float>(0.0f, y, -s), Wm4::Vector3<float>(1.0f, 0.0f, 0.0f)});
        }
    }
    return points;
}

} // namespace ox::test
