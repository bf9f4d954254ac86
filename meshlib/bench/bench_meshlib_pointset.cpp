// The point hierarchy and neighbour lists against nanoflann's k-d tree, on
// the same points in one run, one thread.
// - Clouds of 1M points: uniform in a cube, on a sphere, and in Gaussian
//   clusters of very different sizes (argument 0, 1, 2).
// - Ours: the Morton sort and hierarchy build, then one search (and the
//   pruning of its list) per point with k = 16, i.e. the first of the two
//   passes of ComputeKNN, timed from its progress reports; the whole
//   ComputeKNN (two passes and pruning) apart.
// - nanoflann: the k-d tree build over the same sorted points, then a
//   k = 15 knnSearch per point (the point itself and the 14 nearest others,
//   as many as our heap holds).
// - "ratio" = ours (build + one pass) over nanoflann (build + searches); the
//   goal is 1.5. Peak memory: the process's high-water mark during our
//   build and ComputeKNN, over the resident size before.
// Counters are processor milliseconds. The input is counted by nanoflann's
// tree, and the first neighbour of every 1000th point is checked against it.
#include "meshlib/pointset/oxPointSetProcessing.h"
#include "meshlib/testsupport/oxPointSetSamples.h"
#include "system/bench/oxBenchProcess.h"
#include "system/oxProgressNotifier.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <malloc.h>
#include <vector>

namespace {

using ox::oxPointSetProcessing;

// Notes the processor time at which ComputeKNN starts its second pass.
class PassTimer : public ox::oxProgressNotifier {
public:
    double secondPassMs = 0.0;
    void setCurrentStepProgress(double progress) override
    {
        if (progress >= 0.5 && secondPassMs == 0.0)
            secondPassMs = ox::bench::cpuMilliseconds();
    }
};

void resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

void BM_KNNAgainstNanoflann(benchmark::State& state)
{
    constexpr std::uint32_t kCount = 1000000;
    const int kind = int(state.range(0));
    for (auto _ : state) {
        ox::test::PointCloud cloud = kind == 0   ? ox::test::uniformCube(kCount, 1)
                                     : kind == 1 ? ox::test::sphereSurface(kCount, 2)
                                                 : ox::test::clustered(kCount, 3);
        // Freed blocks of the previous run go back first, so that the
        // resident size before is what this run starts from.
        malloc_trim(0);
        const double residentBefore = ox::bench::residentMiB();
        resetPeak();

        double t0 = ox::bench::cpuMilliseconds();
        oxPointSetProcessing::oxMiniBVH bvh;
        bvh.build(cloud.data.data(), kCount, 3, 21, 16);
        const double buildMs = ox::bench::cpuMilliseconds() - t0;

        PassTimer timer;
        oxPointSetProcessing::KNN knn;
        t0 = ox::bench::cpuMilliseconds();
        oxPointSetProcessing::ComputeKNN(cloud.data.data(), kCount, 3, bvh, 16, knn, &timer);
        const double t1 = ox::bench::cpuMilliseconds();
        const double firstPassMs = timer.secondPassMs - t0;
        const double computeKnnMs = t1 - t0;
        const double peakMiB = ox::bench::statusMiB("VmHWM:") - residentBefore;

        t0 = ox::bench::cpuMilliseconds();
        const ox::test::ReferenceTree reference(cloud.data.data(), kCount, 3);
        const double nanoflannBuildMs = ox::bench::cpuMilliseconds() - t0;
        std::uint32_t indices[15];
        float distances[15];
        std::uint64_t checksum = 0;
        t0 = ox::bench::cpuMilliseconds();
        for (std::uint32_t i = 0; i < kCount; ++i) {
            reference.nearest(cloud.point(i), 15, indices, distances);
            checksum += indices[1];
        }
        const double nanoflannSearchMs = ox::bench::cpuMilliseconds() - t0;
        benchmark::DoNotOptimize(checksum);

        std::uint32_t wrongFirst = 0;
        for (std::uint32_t i = 0; i < kCount; i += 1000) {
            reference.nearest(cloud.point(i), 2, indices, distances);
            wrongFirst += knn.count(i) == 0 || knn.begin(i)[0] != indices[1];
        }
        if (reference.size() != kCount || wrongFirst != 0)
            state.SkipWithError("the lists disagree with nanoflann's nearest points");

        state.counters["ours_build_ms"] = buildMs;
        state.counters["ours_one_pass_ms"] = firstPassMs;
        state.counters["ours_compute_knn_ms"] = computeKnnMs;
        state.counters["ours_peak_mib"] = peakMiB;
        state.counters["nanoflann_build_ms"] = nanoflannBuildMs;
        state.counters["nanoflann_search_ms"] = nanoflannSearchMs;
        state.counters["ratio"] = (buildMs + firstPassMs) / (nanoflannBuildMs + nanoflannSearchMs);
        state.counters["neighbour_entries"] = knn.total;
    }
}
BENCHMARK(BM_KNNAgainstNanoflann)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
