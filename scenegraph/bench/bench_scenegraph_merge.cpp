// Welding a 1M-vertex triangle soup: the tolerance clustering of geometry
// merging against meshoptimizer's exact vertex remap on the same vertices
// (the comparison is built only when meshoptimizer is available).
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "platform/wm4/Wm4Vector3.h"

#include <benchmark/benchmark.h>

#if OX_BENCH_WITH_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif

#include <vector>

namespace {

using Vec3 = Wm4::Vector3<float>;

// An unindexed grid surface: every interior grid point appears in six triangles.
const std::vector<Vec3>& soup()
{
    static const std::vector<Vec3> points = [] {
        constexpr int kSide = 409; // 2 * 408 * 408 * 3 = 998784 corners
        std::vector<Vec3> out;
        out.reserve(size_t(2 * (kSide - 1) * (kSide - 1) * 3));
        auto at = [](int i, int j) { return Vec3(float(i) * 0.01f, float(j) * 0.01f, float((i * j) % 7) * 0.001f); };
        for (int j = 0; j + 1 < kSide; ++j)
            for (int i = 0; i + 1 < kSide; ++i) {
                for (const Vec3& p : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
                    out.push_back(p);
            }
        return out;
    }();
    return points;
}

void BM_ClusterPositions(benchmark::State& state)
{
    const std::vector<Vec3>& points = soup();
    // The merge's own tolerance: the box diagonal times 1e-6.
    const float tolerance = Vec3(4.08f, 4.08f, 0.006f).Length() * 1e-6f;
    std::vector<int> clusters;
    int count = 0;
    for (auto _ : state) {
        count = ox::oxMeshUtils::ClusterPositions(points, tolerance, clusters);
        benchmark::DoNotOptimize(clusters.data());
    }
    state.counters["vertices"] = double(points.size());
    state.counters["clusters"] = count;
}
BENCHMARK(BM_ClusterPositions)->Unit(benchmark::kMillisecond)->Iterations(3);

#if OX_BENCH_WITH_MESHOPTIMIZER
void BM_MeshoptGenerateVertexRemap(benchmark::State& state)
{
    const std::vector<Vec3>& points = soup();
    std::vector<unsigned int> remap(points.size());
    size_t count = 0;
    for (auto _ : state) {
        count = meshopt_generateVertexRemap(remap.data(), nullptr, points.size(), points.data(), points.size(),
                                            sizeof(Vec3));
        benchmark::DoNotOptimize(remap.data());
    }
    state.counters["vertices"] = double(points.size());
    state.counters["clusters"] = double(count);
}
BENCHMARK(BM_MeshoptGenerateVertexRemap)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

} // namespace
