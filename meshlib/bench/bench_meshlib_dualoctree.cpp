// The dual octree against VTK's flying edges on the same analytic fields,
// both on one thread.
// - Ours: init plus mesh at max level 9 (512 cells per axis) over [-1, 1]^3.
// - VTK: the field sampled on a 512^3 image, then vtkFlyingEdges3D; the
//   sampling and the contouring are timed apart.
// - Fields: a sphere, a torus and a box (exact signed distances), whose flat
//   faces let the octree stay coarse.
// Counters: milliseconds, triangles, field evaluations, the process's peak
// resident memory after the run (MiB), and the largest distance of a vertex
// to the true surface (|distance| at the vertex). Goals: on the smooth fields
// within 3x of VTK's sampling plus contouring; on the box faster than VTK,
// with a largest error ten times below flying edges'. Each run prints one
// line, so the two sides are read off beside each other.
#include "meshlib/dualoctree/oxDualOctree.h"
#include "meshlib/tests/oxDualOctreeTestFields.h"

#include "scenegraph/core/oxPointer.h"

#include <benchmark/benchmark.h>

#include <vtkFlyingEdges3D.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using namespace ox::dualoctreetest;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

AnalyticField::Eval fieldOf(int which)
{
    switch (which) {
    case 0: return sphereField(Vec3(0.05f, 0.021f, -0.03f), 0.6f);
    case 1: return torusField(0.55f, 0.2f);
    default: return boxField(Vec3(0.03f, -0.02f, 0.01f), Vec3(0.5f, 0.4f, 0.3f));
    }
}

const char* kNames[] = {"sphere", "torus", "box"};

void BM_DualOctree(benchmark::State& state)
{
    const int which = int(state.range(0));
    AnalyticField field(fieldOf(which));
    double ms = 0.0, worst = 0.0;
    std::size_t triangles = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ox::oxDualOctree octree(9);
        octree.init(field, ox::oxBBox::Make(Vec3(-1, -1, -1), Vec3(1, 1, 1)), 4);
        ox::oxPointer<ox::oxGeometry> mesh(octree.mesh(field, false));
        ms = msSince(t0);
        const Soup soup = soupOf(*mesh);
        triangles = soup.triangles.size();
        for (const Vec3& p : soup.points)
            worst = std::max(worst, double(std::abs(field.value(p))));
    }
    state.counters["ms"] = ms;
    state.counters["triangles"] = double(triangles);
    state.counters["evaluations"] = double(field.evaluations.load());
    state.counters["peak_MiB"] = peakMiB();
    state.counters["max_error"] = worst;
    std::printf("dual octree %s: %.0f ms, %zu triangles, %llu evaluations, peak %.0f MiB, largest error %.3g\n",
                kNames[which], ms, triangles, (unsigned long long)field.evaluations.load(), peakMiB(), worst);
}

void BM_FlyingEdges(benchmark::State& state)
{
    const int which = int(state.range(0));
    AnalyticField field(fieldOf(which));
    constexpr int n = 512;
    double sampleMs = 0.0, contourMs = 0.0, worst = 0.0;
    vtkIdType triangles = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        vtkNew<vtkImageData> image;
        image->SetDimensions(n, n, n);
        const double spacing = 2.0 / (n - 1);
        image->SetOrigin(-1, -1, -1);
        image->SetSpacing(spacing, spacing, spacing);
        vtkNew<vtkFloatArray> values;
        values->SetNumberOfTuples(vtkIdType(n) * n * n);
        float* v = values->GetPointer(0);
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    *v++ = field.value(Vec3(float(-1 + i * spacing), float(-1 + j * spacing), float(-1 + k * spacing)));
        image->GetPointData()->SetScalars(values);
        sampleMs = msSince(t0);
        t0 = Clock::now();
        vtkNew<vtkFlyingEdges3D> contour;
        contour->SetInputData(image);
        contour->SetValue(0, 0.0);
        contour->ComputeNormalsOff();
        contour->Update();
        contourMs = msSince(t0);
        vtkPolyData* out = contour->GetOutput();
        triangles = out->GetNumberOfPolys();
        for (vtkIdType i = 0; i < out->GetNumberOfPoints(); ++i) {
            double p[3];
            out->GetPoint(i, p);
            worst = std::max(worst, double(std::abs(field.value(Vec3(float(p[0]), float(p[1]), float(p[2]))))));
        }
    }
    state.counters["sample_ms"] = sampleMs;
    state.counters["contour_ms"] = contourMs;
    state.counters["triangles"] = double(triangles);
    state.counters["evaluations"] = double(std::int64_t(n) * n * n);
    state.counters["peak_MiB"] = peakMiB();
    state.counters["max_error"] = worst;
    std::printf("flying edges %s: sampling %.0f ms, contouring %.0f ms, %lld triangles, peak %.0f MiB, largest error "
                "%.3g\n",
                kNames[which], sampleMs, contourMs, (long long)triangles, peakMiB(), worst);
}

} // namespace

// One iteration each: a run takes seconds, and the figures are printed.
BENCHMARK(BM_DualOctree)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlyingEdges)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
