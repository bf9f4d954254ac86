#pragma once

// Point clouds made by code for the point-set tests and benchmarks, and the
// independent k-d tree (nanoflann) they are checked and measured against.
// Header only: the benchmarks use it without the test support library.

#include <nanoflann.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace ox::test {

// count records of `stride` floats, x, y, z first, the rest zero.
struct PointCloud {
    std::vector<float> data;
    std::uint32_t stride = 3;

    std::uint32_t size() const { return std::uint32_t(data.size() / stride); }
    float* point(std::uint32_t i) { return data.data() + std::size_t(i) * stride; }
    const float* point(std::uint32_t i) const { return data.data() + std::size_t(i) * stride; }
    void add(double x, double y, double z)
    {
        const std::size_t at = data.size();
        data.resize(at + stride, 0.0f);
        data[at] = float(x);
        data[at + 1] = float(y);
        data[at + 2] = float(z);
    }
};

constexpr double kPi = 3.14159265358979323846;

inline PointCloud uniformCube(std::uint32_t count, std::uint32_t seed, std::uint32_t stride = 3)
{
    PointCloud cloud;
    cloud.stride = stride;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (std::uint32_t i = 0; i < count; ++i)
        cloud.add(u(random), u(random), u(random));
    return cloud;
}

// Uniform on the sphere: normalised Gaussian directions.
inline PointCloud sphereSurface(std::uint32_t count, std::uint32_t seed, double radius = 1.0, double cx = 0.0,
                                double cy = 0.0, double cz = 0.0, std::uint32_t stride = 3)
{
    PointCloud cloud;
    cloud.stride = stride;
    std::mt19937 random(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    for (std::uint32_t i = 0; i < count; ++i) {
        double d[3] = {g(random), g(random), g(random)};
        const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        cloud.add(cx + radius * d[0] / l, cy + radius * d[1] / l, cz + radius * d[2] / l);
    }
    return cloud;
}

// Gaussian blobs of very different sizes around random centres.
inline PointCloud clustered(std::uint32_t count, std::uint32_t seed, std::uint32_t stride = 3)
{
    PointCloud cloud;
    cloud.stride = stride;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::normal_distribution<double> g(0.0, 1.0);
    constexpr int kClusters = 16;
    double centres[kClusters][4];
    for (auto& c : centres) {
        c[0] = u(random);
        c[1] = u(random);
        c[2] = u(random);
        c[3] = std::pow(10.0, -1.0 - 2.0 * (u(random) * 0.5 + 0.5)); // sigma 1e-3 .. 1e-1
    }
    std::uniform_int_distribution<int> pick(0, kClusters - 1);
    for (std::uint32_t i = 0; i < count; ++i) {
        const double* c = centres[pick(random)];
        cloud.add(c[0] + c[3] * g(random), c[1] + c[3] * g(random), c[2] + c[3] * g(random));
    }
    return cloud;
}

// Torus around z: ring radius R, tube radius r, uniform in the angles.
inline PointCloud torus(std::uint32_t count, std::uint32_t seed, double R, double r)
{
    PointCloud cloud;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(0.0, 2.0 * kPi);
    for (std::uint32_t i = 0; i < count; ++i) {
        const double a = u(random), b = u(random);
        cloud.add((R + r * std::cos(b)) * std::cos(a), (R + r * std::cos(b)) * std::sin(a), r * std::sin(b));
    }
    return cloud;
}

// The surface of the cube [-1, 1]^3, uniform per face, each coordinate
// moved by Gaussian noise of the given sigma.
inline PointCloud cubeSurface(std::uint32_t count, std::uint32_t seed, double noise)
{
    PointCloud cloud;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::normal_distribution<double> g(0.0, noise > 0.0 ? noise : 1.0);
    auto jitter = [&]() { return noise > 0.0 ? g(random) : 0.0; };
    for (std::uint32_t i = 0; i < count; ++i) {
        const int face = int(i % 6);
        double p[3] = {u(random), u(random), u(random)};
        p[face / 2] = face % 2 ? 1.0 : -1.0;
        cloud.add(p[0] + jitter(), p[1] + jitter(), p[2] + jitter());
    }
    return cloud;
}

// A nanoflann k-d tree over a strided float array, distances in float.
class ReferenceTree {
public:
    ReferenceTree(const float* points, std::uint32_t count, std::uint32_t stride) : mSource{points, count, stride}
    {
        mTree = std::make_unique<Tree>(3, mSource, nanoflann::KDTreeSingleIndexAdaptorParams(10));
        mTree->buildIndex();
    }

    // The k nearest, nearest first.
    std::vector<std::uint32_t> nearest(const float* q, std::uint32_t k, std::vector<float>* distances = nullptr) const
    {
        std::vector<std::uint32_t> indices(k);
        std::vector<float> d(k);
        const std::size_t found = mTree->knnSearch(q, k, indices.data(), d.data());
        indices.resize(found);
        if (distances) {
            d.resize(found);
            *distances = d;
        }
        return indices;
    }

    // The same into caller's arrays, without allocating; the count found.
    std::size_t nearest(const float* q, std::uint32_t k, std::uint32_t* indices, float* distances) const
    {
        return mTree->knnSearch(q, k, indices, distances);
    }

    // Points with squared distance strictly below squaredRadius.
    std::size_t countWithin(const float* q, float squaredRadius) const
    {
        std::vector<std::pair<std::uint32_t, float>> found;
        nanoflann::SearchParams params;
        params.sorted = false;
        return mTree->radiusSearch(q, squaredRadius, found, params);
    }

    std::size_t size() const { return mTree->size(*mTree); }

private:
    struct Source {
        const float* points;
        std::uint32_t count;
        std::uint32_t stride;
        std::size_t kdtree_get_point_count() const { return count; }
        float kdtree_get_pt(std::uint32_t i, std::size_t axis) const { return points[std::size_t(i) * stride + axis]; }
        template <class Box>
        bool kdtree_get_bbox(Box&) const
        {
            return false;
        }
    };
    using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Source, float, std::uint32_t>,
                                                     Source, 3, std::uint32_t>;

    Source mSource;
    std::unique_ptr<Tree> mTree;
};

} // namespace ox::test
