// The surface distance field against CGAL, on one thread.
// - Queries: 10^6 points within twice the offset (1 % of the box) of a
//   generated 100k-triangle torus, answered one at a time by the field and
//   by the adapter's batches of 64 neighbouring points, against CGAL's
//   AABB_tree::closest_point on the same points. The tree builds are not
//   timed. Goal: the batches faster than CGAL.
// - Wrap: WrapRemesh of 50k- and 200k-triangle tori at offsets of 1 % and
//   0.2 % of the box (one projection pass, the octree level matched to the
//   offset) against alpha_wrap_3 with alpha = 2 x offset and the same offset.
//   Goal: within 2x of alpha_wrap_3's time. Output sizes are counted too.
//   The tori's noise scales with their edge length (the same surface at
//   both sizes).
// Each run prints one line per side, so the figures read off beside each
// other; the ratio is printed as well. Both sides run on one thread, so the
// wrap rows also give each side's processor time, which a loaded machine
// stretches far less than the wall clock. The wrap rows also print a hash of
// the output surface: work on speed alone must leave it as it is. With
// OX_BENCH_WRAP_ONLY set in the environment, alpha_wrap_3 is not run (for
// profiles and instruction counts of the wrap alone).
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/distancefield/oxPotentialFromDF.h"
#include "meshlib/distancefield/oxSurfacicDistanceField.h"
#include "meshlib/tests/oxMeshLibTestMeshes.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxGeometry.h"

#include <benchmark/benchmark.h>

#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/alpha_wrap_3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <time.h>

namespace {

using namespace ox;
using Vec3 = Wm4::Vector3<float>;
using Clock = std::chrono::steady_clock;
using KernelB = CGAL::Exact_predicates_inexact_constructions_kernel;
using PointB = KernelB::Point_3;
using MeshB = CGAL::Surface_mesh<PointB>;
using PrimitiveB = CGAL::AABB_face_graph_triangle_primitive<MeshB>;
using TreeB = CGAL::AABB_tree<CGAL::AABB_traits<KernelB, PrimitiveB>>;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// A torus of about `triangles` triangles, slightly noisy so that no two
// triangles are coplanar by construction.
test::MeshData benchTorus(int triangles, float noise = 0.002f)
{
    const int minor = int(std::sqrt(double(triangles) / 2.0 * 0.8));
    const int major = triangles / (2 * minor);
    return test::noisy(test::torus(major, minor, 1.0f, 0.35f), noise, 17);
}

// The wrapped tori's noise follows their edge length, as high as the 50k
// torus's 0.002 there: at one amplitude for all, the finer torus carried
// bumps as high but twice as close, a rougher surface whose offset has twice
// the detail to follow, not the same surface finer.
test::MeshData wrapTorus(int triangles)
{
    return benchTorus(triangles, 0.002f * float(std::sqrt(50000.0 / double(triangles))));
}

MeshB cgalMesh(const test::MeshData& data)
{
    MeshB mesh;
    std::vector<MeshB::Vertex_index> vertices;
    for (const Vec3& p : data.positions)
        vertices.push_back(mesh.add_vertex(PointB(p.X(), p.Y(), p.Z())));
    for (size_t i = 0; i < data.indices.size(); i += 3)
        mesh.add_face(vertices[data.indices[i]], vertices[data.indices[i + 1]], vertices[data.indices[i + 2]]);
    return mesh;
}

float boxExtent(const test::MeshData& data)
{
    oxBBox box;
    for (const Vec3& p : data.positions)
        box.selfExpand(p);
    oxBBox::tAxis axis;
    return box.getMaxExtent(axis);
}

// FNV-1a over the output's triangles as position triples, each turned to
// start at its smallest position (its orientation kept) and the triangles
// sorted: the same surface hashes the same whatever the numbering and order
// of its vertices and triangles.
std::uint64_t outputHash(const oxGeometry* geometry)
{
    std::uint64_t h = 14695981039346656037ull;
    if (!geometry)
        return h;
    using Corner = std::array<std::uint32_t, 3>;
    using Triangle = std::array<Corner, 3>;
    const oxVertexBuffer& vertices = *geometry->getVertexBuffer();
    const oxIndexBuffer& indices = *geometry->getIndexBuffer();
    std::vector<Triangle> triangles;
    for (int i = 0; i + 2 < indices.GetIndexQuantity(); i += 3) {
        Triangle t;
        for (int c = 0; c < 3; ++c) {
            const Vec3 p = vertices.Position3(indices[i + c]);
            t[size_t(c)] = {std::bit_cast<std::uint32_t>(p.X()), std::bit_cast<std::uint32_t>(p.Y()),
                            std::bit_cast<std::uint32_t>(p.Z())};
        }
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        triangles.push_back(t);
    }
    std::sort(triangles.begin(), triangles.end());
    for (const Triangle& t : triangles)
        for (const Corner& c : t)
            for (std::uint32_t word : c)
                for (int b = 0; b < 4; ++b) {
                    h ^= (word >> (8 * b)) & 0xFFu;
                    h *= 1099511628211ull;
                }
    return h;
}

constexpr unsigned kBatch = 64;
constexpr unsigned kQueries = 1000000;

// Batches of 64 points within twice the offset of a surface point.
std::vector<Vec3> queriesNear(const test::MeshData& data, float offset)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<size_t> vertex(0, data.positions.size() - 1);
    std::vector<Vec3> queries;
    queries.reserve(kQueries);
    while (queries.size() < kQueries) {
        const Vec3 centre = data.positions[vertex(random)];
        for (unsigned k = 0; k < kBatch; ++k) {
            Vec3 d;
            do
                d = Vec3(unit(random), unit(random), unit(random));
            while (d.SquaredLength() > 1.0f);
            queries.push_back(centre + d * (2.0f * offset));
        }
    }
    return queries;
}

void BM_DistanceQueries(benchmark::State& state)
{
    const test::MeshData data = benchTorus(100000);
    const float offset = 0.01f * boxExtent(data);
    const std::vector<Vec3> queries = queriesNear(data, offset);
    auto mesh = test::makeGeometry<oxTriMesh>(data, false);
    oxSurfacicDistanceField field(mesh.get());
    field.setSurfaceOffset(offset);
    const oxSurfacicDistanceField::tPotentialFromDF adapter(&field, -offset);
    MeshB cg = cgalMesh(data);
    TreeB tree(faces(cg).first, faces(cg).second, cg);
    tree.accelerate_distance_queries();
    tSOAMultipleVector3f samples(kBatch), gradients(kBatch);
    tAlignedFloats values(kBatch);
    double sink = 0.0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (const Vec3& q : queries)
            sink += field.computePotential(q);
        const double single = msSince(t0);
        t0 = Clock::now();
        for (size_t i = 0; i < queries.size(); i += kBatch) {
            oxBBox box;
            for (unsigned k = 0; k < kBatch; ++k) {
                samples.set(k, queries[i + k]);
                box.selfExpand(queries[i + k]);
            }
            adapter.multisamplePotentialAndGradient(samples, kBatch, box, values.data, gradients);
            sink += values[0];
        }
        const double batched = msSince(t0);
        t0 = Clock::now();
        for (const Vec3& q : queries) {
            const PointB c = tree.closest_point(PointB(q.X(), q.Y(), q.Z()));
            sink += c.x();
        }
        const double cgal = msSince(t0);
        state.counters["single_ms"] = single;
        state.counters["batched_ms"] = batched;
        state.counters["cgal_ms"] = cgal;
        state.counters["cgal_over_batched"] = cgal / batched;
        std::printf("queries: %zu triangles, %u points: single %.1f ms, batched %.1f ms, CGAL AABB tree %.1f ms "
                    "(CGAL / batched %.2f)\n",
                    data.indices.size() / 3, kQueries, single, batched, cgal, cgal / batched);
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_DistanceQueries)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WrapRemesh(benchmark::State& state)
{
    const int triangles = int(state.range(0));
    const float relative = float(state.range(1)) * 0.001f;
    const test::MeshData data = wrapTorus(triangles);
    const float offset = relative * boxExtent(data);
    // Cells of about the offset: 2 / 2^level of the cube.
    const unsigned level = unsigned(std::ceil(std::log2(1.0f / relative))) + 1;
    MeshB cg = cgalMesh(data);
    for (auto _ : state) {
        auto geometry = test::makeGeometry(data, false);
        auto t0 = Clock::now();
        double c0 = cpuMs();
        const oxPointer<oxSpatial> wrapped =
            oxMeshProcessing::WrapRemesh(*geometry, offset, true, false, 1, 1e-4f, level, 5, nullptr);
        const double ours = msSince(t0);
        const double oursCpu = cpuMs() - c0;
        const auto* result = oxStaticCast<oxGeometry>(wrapped.get());
        const int ourTriangles = result ? result->GetTriangleQuantity() : 0;
        const std::uint64_t hash = outputHash(result);
        MeshB wrap;
        t0 = Clock::now();
        c0 = cpuMs();
        // Profiles and instruction counts of our side alone leave the anchor out.
        if (!std::getenv("OX_BENCH_WRAP_ONLY"))
            CGAL::alpha_wrap_3(cg, 2.0 * offset, double(offset), wrap);
        const double theirs = msSince(t0);
        const double theirsCpu = cpuMs() - c0;
        state.counters["wrap_ms"] = ours;
        state.counters["alpha_wrap_ms"] = theirs;
        state.counters["wrap_cpu_ms"] = oursCpu;
        state.counters["alpha_wrap_cpu_ms"] = theirsCpu;
        state.counters["wrap_triangles"] = ourTriangles;
        state.counters["alpha_wrap_triangles"] = double(wrap.number_of_faces());
        std::printf("wrap: %zu triangles, offset %.1f %% (level %u): WrapRemesh %.0f ms (cpu %.0f ms), %d triangles "
                    "(hash %016llx); alpha_wrap_3 %.0f ms (cpu %.0f ms), %zu triangles (ours / CGAL %.2f, cpu %.2f)\n",
                    data.indices.size() / 3, relative * 100.0f, level, ours, oursCpu, ourTriangles,
                    (unsigned long long)hash, theirs, theirsCpu, size_t(wrap.number_of_faces()), ours / theirs,
                    oursCpu / theirsCpu);
    }
}
BENCHMARK(BM_WrapRemesh)
    ->Args({50000, 10})
    ->Args({50000, 2})
    ->Args({200000, 10})
    ->Args({200000, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
