// The quad remeshing's cost as singular vertices multiply: the singular
// vertices go onto the grid first, one row at a time with a look-ahead that
// tests each rounding against every row left, which grows faster than the
// number of rows.
// - Meshes: icospheres of 2,562 and 10,242 vertices whose radius carries
//   crossed waves (the second argument: their frequency); every curved
//   vertex constrains the field (thresholds 0), so the field turns many
//   times: 74 and 232 singular vertices.
// - Goal: the look-ahead stays within its budget of dependency tests. On a
//   loaded machine the quadrangulation of 232 singular vertices took 632 s
//   without it (7,081 quads) and 23 s with it (6,940 quads); of 74, 13.5 s
//   without and 1.6 s with it, for as many quads.
// - Counters: the singular vertices ("singular"), the milliseconds of the
//   cross field ("field_ms") and of the quadrangulation ("quads_ms"), and the
//   quads made ("quads").
#include "meshlib/tests/oxMeshLibTestMeshes.h"

#include "meshlib/core/oxMeshRandom.h"
#include "meshlib/quadremesh/oxCrossField.h"
#include "meshlib/quadremesh/oxTriMeshQuadrangulizer.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxGenericGeometry.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <sstream>

namespace {

using Vec3 = Wm4::Vector3<float>;

// An icosphere of the level with a radius of 1 plus a few per cent of
// crossed waves: curved everywhere, one way more than the other.
ox::test::MeshData bumpySphere(int level, float waves)
{
    ox::test::MeshData data = ox::test::icosphere(level);
    for (Vec3& p : data.positions) {
        const float bump = 0.04f * std::sin(waves * p.X() + 1.3f) * std::sin(0.7f * waves * p.Y() + 0.4f) *
                           std::sin(0.85f * waves * p.Z() + 2.1f);
        p *= 1.0f + bump;
    }
    return data;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_QuadRemeshManySingularities(benchmark::State& state)
{
    const ox::oxPointer<ox::oxGeometry> mesh =
        ox::test::makeGeometry(bumpySphere(int(state.range(0)), float(state.range(1))));
    for (auto _ : state) {
        // The solvers print their steps: kept out of the figures.
        std::ostringstream quiet;
        std::streambuf* previous = std::cout.rdbuf(quiet.rdbuf());
        // The curvature fit draws from the library's one sequence: the same
        // draws for every run.
        ox::oxMeshRandom::reseed();
        auto start = std::chrono::steady_clock::now();
        ox::oxCrossField field(mesh.get());
        field.setCurvatureConstraintThresholds(0.0f, 0.0f);
        field.compute();
        const double fieldMs = msSince(start);
        start = std::chrono::steady_clock::now();
        ox::oxTriMeshQuadrangulizer quadrangulizer(&field);
        quadrangulizer.setQuadSizeWRTMeshExtent(0.02f);
        const ox::oxPointer<ox::oxGenericGeometry> quads(quadrangulizer.compute());
        const double quadsMs = msSince(start);
        std::cout.rdbuf(previous);
        state.counters["singular"] = double(field.getSingularVertices().size());
        state.counters["field_ms"] = fieldMs;
        state.counters["quads_ms"] = quadsMs;
        state.counters["quads"] =
            quads && quads->getQuadIndexBuffer() ? double(quads->getQuadIndexBuffer()->GetIndexQuantity()) / 4.0 : 0.0;
    }
}

} // namespace

BENCHMARK(BM_QuadRemeshManySingularities)->Args({4, 7})->Args({5, 14})->Iterations(1)->Unit(benchmark::kMillisecond);
