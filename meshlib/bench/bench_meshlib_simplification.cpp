// Edge-collapse simplification against meshoptimizer's meshopt_simplify and
// OpenMesh's decimater with its quadric module.
// - Inputs: a generated torus, a noisy terrain (an open height field) and a
//   row of seamed cylinders (open tubes whose seam column is a second copy of
//   the first, as a texture seam leaves it) of the given triangle count,
//   taken to 10 % and 1 %; 100k and 1M triangles, and 5M in BM_Simplify5M.
// - Ours: NonManifoldEdgeCollapse, GenericEdgeCollapse, one multiple-output
//   run yielding three levels (4x, 2x and 1x the target; the last is
//   compared) and the progressive simplification (the whole collapse
//   sequence, then moving to the target's level and generating it; both
//   times are given, ours_s is their sum).
// - Ours runs first (its time is the benchmark's); the references then run
//   once on the same input to the triangle count ours reached.
// - One routine measures every result: symmetric Hausdorff and RMS distances
//   between area-weighted samples of both surfaces and the other surface,
//   over the input's box diagonal.
// - Counters: *_s (seconds), *_haus and *_rms, and the ratios ours / meshopt
//   and ours / OpenMesh ("time_vs_*", "haus_vs_*", "rms_vs_*"). Goal: at most
//   2x meshoptimizer's time at no more error, and faster than OpenMesh.
// - *_cpu_s are processor times, which a loaded machine stretches far less
//   than the wall clock, and cpu_vs_* their ratios. Each row also prints a hash of our output's
//   indices and positions in their order: work on speed alone must leave
//   them as they are. With OX_BENCH_SIMPLIFY_ONLY set in the environment the
//   references and the distances are not run (for timings and profiles of
//   ours alone).
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/simplification/oxBalancedQuadricErrorMetric.h"
#include "meshlib/simplification/oxQuadricErrorMetric.h"
#include "meshlib/simplification/oxSimplificationGeometry.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxGeometry.h"

#include "platform/wm4/Wm4Vector3.h"

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Vec3 = Wm4::Vector3<float>;

struct Mesh {
    std::vector<Vec3> positions;
    std::vector<uint32_t> indices;
    size_t triangles() const { return indices.size() / 3; }
};

// About `triangles` triangles: major x minor quads of two.
Mesh torus(size_t triangles)
{
    const int minor = std::max(3, int(std::sqrt(double(triangles) / 8.0)));
    const int major = std::max(3, int(double(triangles) / (2.0 * minor)));
    const float pi = 3.14159265f, R = 1.0f, r = 0.35f;
    Mesh m;
    for (int i = 0; i < major; ++i)
        for (int j = 0; j < minor; ++j) {
            const float u = 2 * pi * float(i) / float(major), v = 2 * pi * float(j) / float(minor);
            m.positions.emplace_back((R + r * std::cos(v)) * std::cos(u), (R + r * std::cos(v)) * std::sin(u),
                                     r * std::sin(v));
        }
    for (int i = 0; i < major; ++i)
        for (int j = 0; j < minor; ++j) {
            const uint32_t a = uint32_t(i * minor + j), b = uint32_t(((i + 1) % major) * minor + j),
                           c = uint32_t(i * minor + (j + 1) % minor),
                           d = uint32_t(((i + 1) % major) * minor + (j + 1) % minor);
            m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
        }
    return m;
}

// An n x n height field of hills with a little random roughness on top.
Mesh terrain(size_t triangles)
{
    const int n = std::max(2, int(std::sqrt(double(triangles) / 2.0)));
    std::mt19937 random(17);
    std::uniform_real_distribution<float> rough(-0.002f, 0.002f);
    Mesh m;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            const float x = float(i) / float(n), y = float(j) / float(n);
            const float z = 0.08f * std::sin(7.0f * x) * std::cos(5.0f * y) + 0.03f * std::sin(23.0f * x + 11.0f * y) +
                            rough(random);
            m.positions.emplace_back(x, y, z);
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const uint32_t a = uint32_t(i * (n + 1) + j), b = a + uint32_t(n + 1);
            m.indices.insert(m.indices.end(), {a, b, b + 1, a, b + 1, a + 1});
        }
    return m;
}

// Four open tubes side by side. Each ring's last column repeats the first
// column's positions in vertices of its own, so the tube is cut open along a
// seam whose two sides coincide.
Mesh cylinders(size_t triangles)
{
    constexpr int kTubes = 4;
    const size_t perTube = std::max<size_t>(8, triangles / kTubes);
    const int segments = std::max(3, int(std::sqrt(double(perTube) / 4.0)));
    const int rings = std::max(1, int(double(perTube) / (2.0 * segments)));
    const float pi = 3.14159265f;
    Mesh m;
    for (int tube = 0; tube < kTubes; ++tube) {
        const uint32_t base = uint32_t(m.positions.size());
        for (int i = 0; i <= rings; ++i)
            for (int j = 0; j <= segments; ++j) {
                const float u = 2 * pi * float(j % segments) / float(segments);
                m.positions.emplace_back(3.0f * float(tube) + std::cos(u), std::sin(u), 4.0f * float(i) / float(rings));
            }
        const uint32_t row = uint32_t(segments + 1);
        for (int i = 0; i < rings; ++i)
            for (int j = 0; j < segments; ++j) {
                const uint32_t a = base + uint32_t(i) * row + uint32_t(j), b = a + row;
                m.indices.insert(m.indices.end(), {a, a + 1, b + 1, a, b + 1, b});
            }
    }
    return m;
}

// The mesh as a geometry of the kind asked (a plain or a progressive one).
template <class Geometry = ox::oxGeometry>
ox::oxPointer<Geometry> geometryOf(const Mesh& mesh)
{
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    auto* vertices = new ox::oxVertexBuffer(layout, int(mesh.positions.size()));
    for (size_t i = 0; i < mesh.positions.size(); ++i)
        vertices->Position3(int(i)) = mesh.positions[i];
    auto* indices = new ox::oxIndexBuffer(int(mesh.indices.size()), ox::oxIndexBuffer::IBT_32);
    for (size_t i = 0; i < mesh.indices.size(); ++i)
        (*indices)[int(i)] = int(mesh.indices[i]);
    return ox::oxPointer<Geometry>(new Geometry(vertices, indices, true, -2));
}

Mesh meshOf(const ox::oxTriMesh& geometry)
{
    Mesh m;
    const ox::oxVertexBuffer& vb = *geometry.getVertexBuffer();
    for (int v = 0; v < vb.GetVertexQuantity(); ++v)
        m.positions.push_back(vb.Position3(v));
    const ox::oxIndexBuffer& ib = *geometry.getIndexBuffer();
    for (int i = 0; i < ib.GetIndexQuantity(); ++i)
        m.indices.push_back(uint32_t(ib[i]));
    return m;
}

// ---- the distance routine --------------------------------------------------

Vec3 closestOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c)
{
    const Vec3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = ab.Dot(ap), d2 = ac.Dot(ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const Vec3 bp = p - b;
    const float d3 = ab.Dot(bp), d4 = ac.Dot(bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    const Vec3 cp = p - c;
    const float d5 = ab.Dot(cp), d6 = ac.Dot(cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denominator = va + vb + vc;
    if (!(std::fabs(denominator) > 0))
        return a;
    return a + ab * (vb / denominator) + ac * (vc / denominator);
}

// Triangles binned in a uniform grid over their boxes; nearest-point
// queries search rings of cells outwards until no closer cell can remain.
class SurfaceGrid {
public:
    SurfaceGrid(const Mesh& mesh, const Vec3& low, const Vec3& high) : mMesh(mesh), mLow(low)
    {
        const Vec3 size = high - low;
        const float volume = std::max(size.X(), 1e-6f) * std::max(size.Y(), 1e-6f) * std::max(size.Z(), 1e-6f);
        mCell = std::cbrt(volume / float(std::max<size_t>(1, mesh.triangles())));
        // Flat or thin inputs: keep the cell count near the triangle count.
        const float longest = std::max(size.X(), std::max(size.Y(), size.Z()));
        mCell = std::max(mCell, longest / 2048.0f);
        for (int k = 0; k < 3; ++k)
            mCount[k] = std::max(1, int(std::ceil(size[k] / mCell)) + 1);
        mCells.resize(size_t(mCount[0]) * size_t(mCount[1]) * size_t(mCount[2]));
        for (uint32_t t = 0; t < mesh.triangles(); ++t) {
            std::array<int, 3> lo{}, hi{};
            for (int k = 0; k < 3; ++k) {
                float mn = 1e30f, mx = -1e30f;
                for (int corner = 0; corner < 3; ++corner) {
                    const float x = mesh.positions[mesh.indices[3 * t + uint32_t(corner)]][k];
                    mn = std::min(mn, x);
                    mx = std::max(mx, x);
                }
                lo[size_t(k)] = cellOf(mn, k);
                hi[size_t(k)] = cellOf(mx, k);
            }
            for (int x = lo[0]; x <= hi[0]; ++x)
                for (int y = lo[1]; y <= hi[1]; ++y)
                    for (int z = lo[2]; z <= hi[2]; ++z)
                        mCells[index(x, y, z)].push_back(t);
        }
    }

    float squaredDistance(const Vec3& p) const
    {
        const int cx = cellOf(p.X(), 0), cy = cellOf(p.Y(), 1), cz = cellOf(p.Z(), 2);
        float best = std::numeric_limits<float>::infinity();
        const int rings = std::max(mCount[0], std::max(mCount[1], mCount[2]));
        for (int ring = 0; ring <= rings; ++ring) {
            for (int x = cx - ring; x <= cx + ring; ++x)
                for (int y = cy - ring; y <= cy + ring; ++y)
                    for (int z = cz - ring; z <= cz + ring; ++z) {
                        if (std::max(std::abs(x - cx), std::max(std::abs(y - cy), std::abs(z - cz))) != ring)
                            continue;
                        if (x < 0 || y < 0 || z < 0 || x >= mCount[0] || y >= mCount[1] || z >= mCount[2])
                            continue;
                        for (const uint32_t t : mCells[index(x, y, z)]) {
                            const Vec3 q = closestOnTriangle(p, mMesh.positions[mMesh.indices[3 * t]],
                                                             mMesh.positions[mMesh.indices[3 * t + 1]],
                                                             mMesh.positions[mMesh.indices[3 * t + 2]]);
                            best = std::min(best, (q - p).SquaredLength());
                        }
                    }
            // Cells of the next ring lie at least `ring` cells away.
            const float reach = float(ring) * mCell;
            if (best <= reach * reach)
                break;
        }
        return best;
    }

private:
    int cellOf(float x, int axis) const { return std::clamp(int((x - mLow[axis]) / mCell), 0, mCount[axis] - 1); }
    size_t index(int x, int y, int z) const
    {
        return (size_t(x) * size_t(mCount[1]) + size_t(y)) * size_t(mCount[2]) + size_t(z);
    }

    const Mesh& mMesh;
    Vec3 mLow;
    float mCell = 1.0f;
    int mCount[3] = {1, 1, 1};
    std::vector<std::vector<uint32_t>> mCells;
};

std::vector<Vec3> samplesOf(const Mesh& mesh, size_t count, uint32_t seed)
{
    std::vector<double> area(mesh.triangles());
    for (size_t t = 0; t < mesh.triangles(); ++t) {
        const Vec3& a = mesh.positions[mesh.indices[3 * t]];
        area[t] =
            0.5 *
            (mesh.positions[mesh.indices[3 * t + 1]] - a).Cross(mesh.positions[mesh.indices[3 * t + 2]] - a).Length();
    }
    std::vector<Vec3> samples;
    if (mesh.triangles() == 0)
        return samples;
    std::mt19937 random(seed);
    std::discrete_distribution<size_t> pick(area.begin(), area.end());
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (size_t i = 0; i < count; ++i) {
        const size_t t = pick(random);
        float u = unit(random), v = unit(random);
        if (u + v > 1.0f) {
            u = 1.0f - u;
            v = 1.0f - v;
        }
        const Vec3& a = mesh.positions[mesh.indices[3 * t]];
        samples.push_back(a + (mesh.positions[mesh.indices[3 * t + 1]] - a) * u +
                          (mesh.positions[mesh.indices[3 * t + 2]] - a) * v);
    }
    return samples;
}

struct Distances {
    double hausdorff = 0.0, rms = 0.0;
};

// Symmetric: samples of each surface against the other, both directions
// pooled, over the input's box diagonal.
Distances distances(const Mesh& input, const Mesh& output)
{
    constexpr size_t kSamples = 100000;
    Vec3 low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
    for (const Mesh* m : {&input, &output})
        for (const Vec3& p : m->positions)
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], p[k]);
                high[k] = std::max(high[k], p[k]);
            }
    Vec3 inputLow(1e30f, 1e30f, 1e30f), inputHigh(-1e30f, -1e30f, -1e30f);
    for (const Vec3& p : input.positions)
        for (int k = 0; k < 3; ++k) {
            inputLow[k] = std::min(inputLow[k], p[k]);
            inputHigh[k] = std::max(inputHigh[k], p[k]);
        }
    const double diagonal = double((inputHigh - inputLow).Length());
    Distances d;
    if (output.triangles() == 0)
        return d;
    double sum = 0.0;
    size_t n = 0;
    const SurfaceGrid onInput(input, low, high), onOutput(output, low, high);
    for (const auto& [from, to] : {std::make_pair(&input, &onOutput), std::make_pair(&output, &onInput)})
        for (const Vec3& p : samplesOf(*from, kSamples, 29)) {
            const double s = double(to->squaredDistance(p));
            d.hausdorff = std::max(d.hausdorff, std::sqrt(s));
            sum += s;
            ++n;
        }
    d.hausdorff /= diagonal;
    d.rms = std::sqrt(sum / double(n)) / diagonal;
    return d;
}

// ---- the references --------------------------------------------------------

static_assert(sizeof(Vec3) == 3 * sizeof(float), "positions are handed to meshoptimizer as packed floats");

Mesh meshoptSimplify(const Mesh& input, size_t targetTriangles)
{
    Mesh out;
    out.positions = input.positions;
    out.indices.resize(input.indices.size());
    float error = 0.0f;
    const size_t written = meshopt_simplify(out.indices.data(), input.indices.data(), input.indices.size(),
                                            reinterpret_cast<const float*>(input.positions.data()),
                                            input.positions.size(), sizeof(Vec3), targetTriangles * 3, 1.0f, 0, &error);
    out.indices.resize(written);
    return out;
}

using OMesh = OpenMesh::TriMesh_ArrayKernelT<>;

Mesh openMeshDecimate(const Mesh& input, size_t targetTriangles)
{
    OMesh mesh;
    std::vector<OMesh::VertexHandle> handles;
    handles.reserve(input.positions.size());
    for (const Vec3& p : input.positions)
        handles.push_back(mesh.add_vertex(OMesh::Point(p.X(), p.Y(), p.Z())));
    for (size_t t = 0; t < input.triangles(); ++t)
        mesh.add_face(handles[input.indices[3 * t]], handles[input.indices[3 * t + 1]],
                      handles[input.indices[3 * t + 2]]);
    OpenMesh::Decimater::DecimaterT<OMesh> decimater(mesh);
    OpenMesh::Decimater::ModQuadricT<OMesh>::Handle quadric;
    decimater.add(quadric);
    decimater.module(quadric).unset_max_err();
    decimater.initialize();
    decimater.decimate_to_faces(0, targetTriangles);
    mesh.garbage_collection();
    Mesh out;
    for (const auto v : mesh.vertices()) {
        const auto& p = mesh.point(v);
        out.positions.emplace_back(p[0], p[1], p[2]);
    }
    for (const auto f : mesh.faces())
        for (const auto v : mesh.fv_range(f))
            out.indices.push_back(uint32_t(v.idx()));
    return out;
}

// ---- the benchmark ---------------------------------------------------------

enum Shape { kTorus = 0, kTerrain = 1, kCylinders = 2 };
enum Ours { kNonManifold = 0, kGeneric = 1, kMultipleOutput = 2, kProgressive = 3 };

const Mesh& inputOf(Shape shape, size_t triangles)
{
    // One input at a time: a 5M-triangle mesh is large enough as it is.
    static std::pair<int, size_t> cachedKey{-1, 0};
    static Mesh cached;
    if (cachedKey != std::make_pair(int(shape), triangles)) {
        cached = Mesh();
        cached = shape == kTorus ? torus(triangles) : (shape == kTerrain ? terrain(triangles) : cylinders(triangles));
        cachedKey = {int(shape), triangles};
    }
    return cached;
}

const char* nameOf(Ours ours)
{
    switch (ours) {
    case kNonManifold: return "NonManifoldEdgeCollapse";
    case kGeneric: return "GenericEdgeCollapse";
    case kMultipleOutput: return "MultipleOutputNonManifoldEdgeCollapse(3 levels)";
    case kProgressive: return "ProgressiveSimplification";
    }
    return "";
}

const char* nameOf(Shape shape)
{
    return shape == kTorus ? "torus" : (shape == kTerrain ? "terrain" : "seamed cylinders");
}

template <class F>
double secondsOf(F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// FNV-1a over the indices and the positions' bits, in their order.
uint64_t outputHash(const Mesh& mesh)
{
    uint64_t h = 14695981039346656037ull;
    auto add = [&h](uint32_t word) {
        for (int b = 0; b < 4; ++b) {
            h ^= (word >> (8 * b)) & 0xFFu;
            h *= 1099511628211ull;
        }
    };
    for (const uint32_t i : mesh.indices)
        add(i);
    for (const Vec3& p : mesh.positions)
        for (int k = 0; k < 3; ++k)
            add(std::bit_cast<uint32_t>(p[k]));
    return h;
}

// Arguments: ours, shape, input triangles, per mille kept.
void BM_Simplify(benchmark::State& state)
{
    const Ours ours = Ours(state.range(0));
    const Mesh& input = inputOf(Shape(state.range(1)), size_t(state.range(2)));
    const unsigned target = unsigned(input.triangles() * size_t(state.range(3)) / 1000);
    std::ostringstream quiet;
    std::streambuf* previous = std::cout.rdbuf(quiet.rdbuf());
    Mesh result;
    double oursSeconds = 0.0, oursCpuSeconds = 0.0, sequenceSeconds = 0.0, levelSeconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto geometry = geometryOf(input);
        ox::oxPointer<ox::oxSimplificationGeometry> progressive;
        if (ours == kProgressive)
            progressive = geometryOf<ox::oxSimplificationGeometry>(input);
        ox::oxMeshProcessing::Levels levels;
        for (const unsigned factor : {4u, 2u, 1u})
            levels.emplace_back(std::min<unsigned>(unsigned(input.triangles()), factor * target), nullptr);
        state.ResumeTiming();
        const double cpuStart = cpuSeconds();
        oursSeconds = secondsOf([&] {
            switch (ours) {
            case kNonManifold: {
                ox::oxBalancedQuadricErrorMetric<double> metric;
                ox::oxMeshProcessing::NonManifoldEdgeCollapse(*geometry, metric, 0.0f, target, 1e18f, nullptr, nullptr);
                break;
            }
            case kGeneric: {
                ox::oxQuadricErrorMetric metric;
                ox::oxMeshProcessing::GenericEdgeCollapse(*geometry, metric, target, 1e18f, nullptr, nullptr);
                break;
            }
            case kMultipleOutput: {
                ox::oxBalancedQuadricErrorMetric<double> metric;
                ox::oxMeshProcessing::MultipleOutputNonManifoldEdgeCollapse(*geometry, metric, 0.0f, 1e18f, levels,
                                                                            nullptr);
                break;
            }
            case kProgressive:
                sequenceSeconds = secondsOf([&] { progressive->initializeSimplification(0.0f, nullptr); });
                levelSeconds = secondsOf([&] {
                    progressive->setSimplificationRatio(float(target) / float(input.triangles()));
                    geometry = progressive->generateSimplifiedGeometry();
                });
                break;
            }
        });
        oursCpuSeconds = cpuSeconds() - cpuStart;
        state.PauseTiming();
        if (ours == kMultipleOutput)
            result = levels.back().second ? meshOf(*levels.back().second) : Mesh();
        else
            result = geometry ? meshOf(*geometry) : Mesh();
        state.ResumeTiming();
    }
    std::cout.rdbuf(previous);

    const size_t reached = result.triangles();
    std::printf("%s %s %zu %s: %zu triangles, %.3f s (cpu %.3f s), hash %016llx\n", nameOf(ours),
                nameOf(Shape(state.range(1))), input.triangles(), state.range(3) == 100 ? "10%" : "1%", reached,
                oursSeconds, oursCpuSeconds, (unsigned long long)outputHash(result));
    std::fflush(stdout);
    Mesh meshopt, openMesh;
    double meshoptSeconds = 0.0, openMeshSeconds = 0.0, meshoptCpuSeconds = 0.0, openMeshCpuSeconds = 0.0;
    Distances ourError{}, meshoptError{}, openMeshError{};
    if (!std::getenv("OX_BENCH_SIMPLIFY_ONLY")) {
        double cpuStart = cpuSeconds();
        meshoptSeconds = secondsOf([&] { meshopt = meshoptSimplify(input, reached); });
        meshoptCpuSeconds = cpuSeconds() - cpuStart;
        cpuStart = cpuSeconds();
        openMeshSeconds = secondsOf([&] { openMesh = openMeshDecimate(input, reached); });
        openMeshCpuSeconds = cpuSeconds() - cpuStart;
        ourError = distances(input, result);
        meshoptError = distances(input, meshopt);
        openMeshError = distances(input, openMesh);
    }

    auto& c = state.counters;
    c["input_tris"] = double(input.triangles());
    c["target_tris"] = double(target);
    c["ours_tris"] = double(reached);
    c["meshopt_tris"] = double(meshopt.triangles());
    c["openmesh_tris"] = double(openMesh.triangles());
    c["ours_s"] = oursSeconds;
    c["ours_cpu_s"] = oursCpuSeconds;
    c["meshopt_s"] = meshoptSeconds;
    c["openmesh_s"] = openMeshSeconds;
    c["meshopt_cpu_s"] = meshoptCpuSeconds;
    c["openmesh_cpu_s"] = openMeshCpuSeconds;
    c["ours_haus"] = ourError.hausdorff;
    c["ours_rms"] = ourError.rms;
    c["meshopt_haus"] = meshoptError.hausdorff;
    c["meshopt_rms"] = meshoptError.rms;
    c["openmesh_haus"] = openMeshError.hausdorff;
    c["openmesh_rms"] = openMeshError.rms;
    auto ratio = [](double a, double b) { return b > 0.0 ? a / b : 0.0; };
    c["time_vs_meshopt"] = ratio(oursSeconds, meshoptSeconds);
    c["time_vs_openmesh"] = ratio(oursSeconds, openMeshSeconds);
    c["cpu_vs_meshopt"] = ratio(oursCpuSeconds, meshoptCpuSeconds);
    c["cpu_vs_openmesh"] = ratio(oursCpuSeconds, openMeshCpuSeconds);
    c["haus_vs_meshopt"] = ratio(ourError.hausdorff, meshoptError.hausdorff);
    c["rms_vs_meshopt"] = ratio(ourError.rms, meshoptError.rms);
    c["haus_vs_openmesh"] = ratio(ourError.hausdorff, openMeshError.hausdorff);
    c["rms_vs_openmesh"] = ratio(ourError.rms, openMeshError.rms);
    if (ours == kProgressive) {
        c["sequence_s"] = sequenceSeconds;
        c["level_s"] = levelSeconds;
    }
    state.SetLabel(std::string(nameOf(ours)) + " " + nameOf(Shape(state.range(1))) + " " +
                   (state.range(3) == 100 ? "10%" : "1%"));
}
BENCHMARK(BM_Simplify)
    ->ArgNames({"ours", "shape", "tris", "permille"})
    ->ArgsProduct({{kNonManifold, kGeneric, kMultipleOutput, kProgressive},
                   {kTorus, kTerrain, kCylinders},
                   {100000, 1000000},
                   {100, 10}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
// The largest inputs on their own, so that a filter can leave them out: each
// case takes minutes with the references and the distance routine.
void BM_Simplify5M(benchmark::State& state)
{
    BM_Simplify(state);
}
BENCHMARK(BM_Simplify5M)
    ->ArgNames({"ours", "shape", "tris", "permille"})
    ->ArgsProduct(
        {{kNonManifold, kGeneric, kMultipleOutput, kProgressive}, {kTorus, kTerrain, kCylinders}, {5000000}, {100, 10}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
