// The mesh clean-up's costs as meshes grow.
// - Welding: triangle soups of icospheres (every triangle with its own three
//   vertices, each triangle twice), welded back; it sorts with radix sorts
//   and should stay linear ("per_vertex", seconds, flat across sizes).
// - Edge flips: one pass over latitude-longitude spheres, whose poles invite
//   flips ("per_edge", seconds; the edge table is an ordered map, so
//   a slow logarithmic rise).
// - Seams: twins and seams of a mesh split along every triangle (as a fully
//   unwrapped texture layout is), with the 2048 x 2048 diagnostic drawn; no
//   image manager is set up, so nothing is written.
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/debug/oxStitchArtifactRemover.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxGeometry.h"

#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

namespace {

using Vec3 = Wm4::Vector3<float>;

// A plain indexed triangle list, three indices per triangle, from which the scene geometry is
// built later.
struct Soup {
    std::vector<Vec3> positions;
    std::vector<uint32_t> indices;
};

// Starts from an icosahedron and splits each triangle into four per level, giving 20 * 4^levels
// triangles: 5120 at level 4 and 327680 at level 7.
Soup icosphere(int levels)
{
    // The golden ratio: with it the twelve corners (±1, ±t, 0) and their rotations form a regular
    // icosahedron.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    Soup m;
    for (const Vec3& p :
         {Vec3(-1, t, 0), Vec3(1, t, 0), Vec3(-1, -t, 0), Vec3(1, -t, 0), Vec3(0, -1, t), Vec3(0, 1, t),
          Vec3(0, -1, -t), Vec3(0, 1, -t), Vec3(t, 0, -1), Vec3(t, 0, 1), Vec3(-t, 0, -1), Vec3(-t, 0, 1)}) {
        Vec3 q = p;
        // Puts the corner on the unit sphere.
        q.Normalize();
        m.positions.push_back(q);
    }
    m.indices = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4,  11, 10, 2,  10, 7, 6, 7, 1, 8,
                 3, 9,  4, 3, 4, 2, 3, 2, 6, 3, 6, 8,  3, 8,  9,  4, 9, 5, 2, 4,  11, 6,  2,  10, 8,  6, 7, 9, 8, 1};
    for (int level = 0; level < levels; ++level) {
        // Holds the midpoints made on this level by edge, so the two triangles at an edge share
        // one vertex and the mesh stays closed. It starts empty on each level because the edges
        // are new.
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> middle;
        auto mid = [&](uint32_t a, uint32_t b) {
            // Neighbouring triangles run along their common edge in opposite directions; ordering
            // the ends gives both the same key.
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto it = middle.find(key);
            if (it != middle.end())
                return it->second;
            // No halving is needed, as normalising the sum gives the same direction as normalising
            // the mean. The sum is a copy, so the push_back below may reallocate the positions.
            Vec3 p = m.positions[a] + m.positions[b];
            p.Normalize();
            m.positions.push_back(p);
            return middle[key] = uint32_t(m.positions.size() - 1);
        };
        std::vector<uint32_t> next;
        for (size_t i = 0; i < m.indices.size(); i += 3) {
            const uint32_t a = m.indices[i], b = m.indices[i + 1], c = m.indices[i + 2];
            const uint32_t ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
            // Three corner triangles and the middle one, all with the winding of the parent.
            next.insert(next.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
        }
        m.indices = std::move(next);
    }
    return m;
}

// Makes along - 1 rings of around vertices plus two poles, so along must be at least 2. The result
// has 2 * around * (along - 1) triangles: 128 and 64 give 16128.
Soup latLongSphere(int around, int along)
{
    Soup m;
    const float pi = 3.14159265f;
    m.positions.emplace_back(0.0f, 0.0f, 1.0f);
    // Rows 0 and along are left out: there the ring would shrink to a single point, which the pole
    // vertices stand for.
    for (int k = 1; k < along; ++k)
        for (int i = 0; i < around; ++i) {
            const float polar = pi * float(k) / float(along), azimuth = 2 * pi * float(i) / float(around);
            m.positions.emplace_back(std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth),
                                     std::cos(polar));
        }
    m.positions.emplace_back(0.0f, 0.0f, -1.0f);
    const uint32_t south = uint32_t(m.positions.size() - 1);
    // Index 0 is the north pole, hence the 1. The modulo closes the ring: with 128 around, ring(2,
    // 128) is 129, the same as ring(2, 0).
    auto ring = [&](int k, int i) { return uint32_t(1 + (k - 1) * around + (i % around)); };
    for (int i = 0; i < around; ++i) {
        m.indices.insert(m.indices.end(), {0, ring(1, i), ring(1, i + 1)});
        // The ring vertices are taken in the reverse order of the north cap, so these triangles
        // face outward too.
        m.indices.insert(m.indices.end(), {south, ring(along - 1, i + 1), ring(along - 1, i)});
    }
    // The two caps are done already, so along - 2 bands of quads remain, each quad cut along the
    // diagonal a to d.
    for (int k = 1; k + 1 < along; ++k)
        for (int i = 0; i < around; ++i) {
            const uint32_t a = ring(k, i), b = ring(k, i + 1), c = ring(k + 1, i), d = ring(k + 1, i + 1);
            m.indices.insert(m.indices.end(), {a, c, d, a, d, b});
        }
    return m;
}

// Every corner its own vertex, the whole list `copies` times.
Soup unwelded(const Soup& mesh, int copies)
{
    Soup soup;
    for (int copy = 0; copy < copies; ++copy)
        for (uint32_t index : mesh.indices) {
            // Copies the position bit for bit, so the corners that belonged together still
            // coincide exactly.
            soup.positions.push_back(mesh.positions[index]);
            soup.indices.push_back(uint32_t(soup.positions.size() - 1));
        }
    return soup;
}

ox::oxPointer<ox::oxGeometry> geometryOf(const Soup& soup, bool textured)
{
    // The layout must be complete before the vertex buffer is made from it, so the texture
    // channels are decided first.
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    if (textured)
        layout.SetTCoordChannels(0, 2);
    auto* vertices = new ox::oxVertexBuffer(layout, int(soup.positions.size()));
    for (size_t i = 0; i < soup.positions.size(); ++i) {
        vertices->Position3(int(i)) = soup.positions[i];
        if (textured)
            vertices->TCoord2(0, int(i)) =
                Wm4::Vector2<float>(0.5f + 0.5f * soup.positions[i].X(), 0.5f + 0.5f * soup.positions[i].Y());
    }
    // 32-bit indices are needed: the largest weld soup has 1966080 vertices, far beyond the 65536
    // that 16 bits can address.
    auto* indices = new ox::oxIndexBuffer(int(soup.indices.size()), ox::oxIndexBuffer::IBT_32);
    for (size_t i = 0; i < soup.indices.size(); ++i)
        (*indices)[int(i)] = int(soup.indices[i]);
    return ox::oxPointer<ox::oxGeometry>(new ox::oxGeometry(vertices, indices, false, -2));
}

void BM_WeldSoup(benchmark::State& state)
{
    const Soup soup = unwelded(icosphere(int(state.range(0))), 2);
    for (auto _ : state) {
        // Welding changes the geometry, so each iteration needs a fresh copy of the soup. Building
        // it is kept off the clock.
        state.PauseTiming();
        auto geometry = geometryOf(soup, false);
        state.ResumeTiming();
        ox::oxMeshProcessing::WeldSimilarVertices(*geometry, 1e-6f, true);
        benchmark::DoNotOptimize(geometry->getVertexBuffer()->GetVertexQuantity());
    }
    const double vertices = double(soup.positions.size());
    state.counters["vertices"] = vertices;
    // Inverting the rate turns vertices per second into seconds per vertex: 30720 vertices in 3 ms
    // would show as about 98 ns.
    state.counters["per_vertex"] =
        benchmark::Counter(vertices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Each level has four times the triangles of the one before, so the soups grow from 30720 to
// 1966080 vertices.
BENCHMARK(BM_WeldSoup)->Arg(4)->Arg(5)->Arg(6)->Arg(7)->Unit(benchmark::kMillisecond);

void BM_FlipEdges(benchmark::State& state)
{
    const int around = int(state.range(0));
    const Soup sphere = latLongSphere(around, around / 2);
    // In a closed mesh each triangle has three edges and each edge two triangles, so the edges
    // number half the indices: 48384 indices give 24192 edges at 128 around.
    const double edges = double(sphere.indices.size()) / 2.0;
    std::ostringstream quiet;
    // Text written to std::cout during the loop goes to a string instead of into the benchmark's
    // report.
    std::streambuf* previous = std::cout.rdbuf(quiet.rdbuf());
    for (auto _ : state) {
        state.PauseTiming();
        // Flipping works on the geometry in place, so a second pass over the same one would find
        // less to do.
        auto geometry = geometryOf(sphere, false);
        state.ResumeTiming();
        ox::oxMeshProcessing::FlipEdges(geometry.get());
        benchmark::ClobberMemory();
    }
    // Must come before quiet is destroyed, or std::cout would be left with a dead buffer.
    std::cout.rdbuf(previous);
    state.counters["edges"] = edges;
    state.counters["per_edge"] =
        benchmark::Counter(edges, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FlipEdges)->Arg(128)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_StitchSeams(benchmark::State& state)
{
    // One copy this time: neighbouring triangles share positions but no vertices, so each edge of
    // the sphere is a seam.
    const Soup soup = unwelded(icosphere(int(state.range(0))), 1);
    // Built once and used by all iterations, unlike in the other two benchmarks.
    auto geometry = geometryOf(soup, true);
    std::ostringstream quiet;
    std::streambuf* previous = std::cout.rdbuf(quiet.rdbuf());
    size_t seams = 0;
    for (auto _ : state) {
        // A new remover each time: the twins and seams are computed again.
        ox::oxStitchArtifactRemover remover(*geometry, "/nonexistent");
        remover.removeArtifacts();
        // Four list entries are counted as one seam. The value of the last iteration is the one
        // reported.
        seams = remover.getSeams().size() / 4;
    }
    std::cout.rdbuf(previous);
    state.counters["vertices"] = double(soup.positions.size());
    state.counters["seams"] = double(seams);
}
// Levels 4 and 6 give 15360 and 245760 vertices, a factor of 16 between the two runs.
BENCHMARK(BM_StitchSeams)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond);

} // namespace
