// Single-mesh simplification against meshoptimizer's simplifier and
// OpenMesh's quadric decimater on generated 1M-triangle meshes (torus, noisy
// terrain, seamed cylinders), at 50 %, 10 % and 1 % of the triangles. Each
// run reports its wall and processor time and the symmetric sampled
// Hausdorff and RMS distance to the input over the box diagonal; the ratios
// against both anchors are printed as counters. The comparisons are built only when the libraries are
// available. Ours and meshoptimizer run kRepeats times each, one after the
// other in turn, and the medians are compared: on a shared machine a single
// run of either swings by up to twice its time. OpenMesh, ten times slower,
// runs once.
#include "simplification/singlemesh/oxSingleMeshSimplification.h"
#include "simplification/testsupport/oxTestSimplificationMeshes.h"

#include "scenegraph/core/oxSceneGraph.h"

#include <benchmark/benchmark.h>

#if OX_BENCH_WITH_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif
#if OX_BENCH_WITH_OPENMESH
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

using ox::test::SimpleMesh;
using Clock = std::chrono::steady_clock;

// The clock behind start is steady, so adjusting the system time during a run cannot distort the
// interval.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The calling thread's processor time: on a shared machine the wall time
// also counts the waits for a processor.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Seconds and nanoseconds are both brought to milliseconds: 2 s and 500,000,000 ns give 2000 +
    // 500 = 2500. Only differences between two readings on the same thread mean anything, and work
    // done by other threads is not in them.
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// Several seamed cylinders side by side, as one mesh.
SimpleMesh seamedCylinders(int count, int around, int along)
{
    SimpleMesh all;
    for (int c = 0; c < count; ++c) {
        SimpleMesh one = ox::test::makeSeamedCylinder(around, along, 0.5f, 2.0f);
        // Taken before this copy's vertices are appended, so it is the number of vertices already
        // in the merged mesh. With 1000 vertices per copy, index 5 of the third copy becomes 2005.
        const uint32_t base = uint32_t(all.positions.size() / 3);
        for (size_t v = 0; v < one.positions.size() / 3; ++v) {
            // Only x is shifted, by 1.2 per copy, so copy 3 starts 3.6 further along.
            all.positions.push_back(one.positions[3 * v] + 1.2f * float(c));
            all.positions.push_back(one.positions[3 * v + 1]);
            all.positions.push_back(one.positions[3 * v + 2]);
        }
        for (uint32_t i : one.indices)
            all.indices.push_back(base + i);
    }
    return all;
}

// Builds each mesh on first use and keeps it for the whole process, so the rows that share a mesh
// do not generate it again. The returned reference stays valid while other meshes are added,
// because a std::map does not move its entries.
const SimpleMesh& input(int which)
{
    static std::map<int, SimpleMesh> meshes;
    auto it = meshes.find(which);
    if (it != meshes.end())
        return it->second;
    SimpleMesh mesh;
    if (which == 0)
        mesh = ox::test::makeTorus(1000, 500);
    else if (which == 1)
        mesh = ox::test::makeTerrain(707, 0.01f, 3);
    else
        mesh = seamedCylinders(4, 500, 250);
    return meshes[which] = std::move(mesh);
}

// The names follow the order of the branches in input(), and which must be 0, 1 or 2. A mesh added
// there needs its name here at the same index.
const char* inputName(int which)
{
    static const char* const names[] = {"torus", "terrain", "cylinders"};
    return names[which];
}

// Distances from points to a triangle mesh through a uniform grid of the
// triangles' boxes, searched ring by ring.
class MeshDistance {
public:
    // Keeps references to both arrays, so they must outlive this object and stay unchanged while
    // it is in use. The grid is filled in two passes, first counting the entries per cell and then
    // placing them.
    MeshDistance(const std::vector<float>& positions, const std::vector<uint32_t>& indices)
        : mP(positions), mI(indices)
    {
        for (int k = 0; k < 3; ++k) {
            mLo[k] = 1e30f;
            mHi[k] = -1e30f;
        }
        for (size_t v = 0; v < mP.size() / 3; ++v)
            for (int k = 0; k < 3; ++k) {
                mLo[k] = std::min(mLo[k], mP[3 * v + k]);
                mHi[k] = std::max(mHi[k], mP[3 * v + k]);
            }
        const size_t triangles = std::max<size_t>(1, mI.size() / 3);
        const float diagonal = std::sqrt(sq(mHi[0] - mLo[0]) + sq(mHi[1] - mLo[1]) + sq(mHi[2] - mLo[2]));
        // The cell edge shrinks with the square root of the triangle count, as triangles spread
        // over a surface rather than a volume. A million triangles give diagonal / 500, ten
        // thousand give diagonal / 50. The lower bound keeps the divisions by mCell defined when
        // all the vertices coincide.
        mCell = std::max(1e-6f, 2.0f * diagonal / std::sqrt(float(triangles)));
        for (int k = 0; k < 3; ++k)
            mDims[k] = std::min(1024, int((mHi[k] - mLo[k]) / mCell) + 1);
        // The extra element lets each count be stored one place up, so that the running sum turns
        // it into start offsets. Cells with 2, 0 and 3 entries give {0, 2, 0, 3} and then {0, 2,
        // 2, 5}: cell 2 owns items 2 to 4.
        std::vector<uint32_t> counts(size_t(mDims[0]) * mDims[1] * mDims[2] + 1, 0);
        forEachCell([&](size_t cell, uint32_t) { ++counts[cell + 1]; });
        for (size_t c = 1; c < counts.size(); ++c)
            counts[c] += counts[c - 1];
        // The offsets are copied before the second pass, which advances counts as its write
        // positions. mStart keeps the untouched starts that distance() reads.
        mStart = counts;
        mItems.resize(counts.back());
        forEachCell([&](size_t cell, uint32_t t) { mItems[counts[cell]++] = t; });
    }

    // Returns the distance itself, not its square, from p to the nearest triangle. The point may
    // lie outside the grid: its cell is then clamped to the nearest border cell and the search
    // starts there.
    float distance(const float p[3]) const
    {
        int c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = std::clamp(int((p[k] - mLo[k]) / mCell), 0, mDims[k] - 1);
        float best = 1e30f;
        for (int r = 0;; ++r) {
            bool any = false;
            for (int z = c[2] - r; z <= c[2] + r; ++z)
                for (int y = c[1] - r; y <= c[1] + r; ++y)
                    for (int x = c[0] - r; x <= c[0] + r; ++x) {
                        // Keeps only the shell of the cube, since the inner cells were searched in
                        // earlier rounds. At r = 2 that is 98 of the 125 cells.
                        if (std::max({std::abs(x - c[0]), std::abs(y - c[1]), std::abs(z - c[2])}) != r)
                            continue;
                        if (x < 0 || y < 0 || z < 0 || x >= mDims[0] || y >= mDims[1] || z >= mDims[2])
                            continue;
                        // Records that the ring still touches the grid. Once a whole ring lies
                        // outside, every larger one does too, and the search ends with what it has
                        // found.
                        any = true;
                        const size_t cell = (size_t(z) * mDims[1] + y) * mDims[0] + x;
                        for (uint32_t i = mStart[cell]; i < mStart[cell + 1]; ++i)
                            best = std::min(best, triangleDistance2(p, mItems[i]));
                    }
            // Triangles not yet seen lie wholly beyond the searched cube, at least r cells away,
            // so a hit within that distance is final. With cells of 0.01, a best of 0.015 after
            // ring 1 still needs ring 2, where 0.02 covers it. Stopping at the first hit would be
            // wrong, because a neighbouring cell can hold a closer triangle.
            if (!any || std::sqrt(best) <= float(r) * mCell)
                return std::sqrt(best);
        }
    }

private:
    static float sq(float v) { return v * v; }

    // Calls f for every cell that a triangle's bounding box overlaps, so one triangle can be
    // listed in several cells. The constructor depends on both of its passes visiting exactly the
    // same pairs.
    template <class F>
    void forEachCell(F f) const
    {
        for (uint32_t t = 0; t < mI.size() / 3; ++t) {
            int lo[3], hi[3];
            for (int k = 0; k < 3; ++k) {
                float a = 1e30f, b = -1e30f;
                for (int j = 0; j < 3; ++j) {
                    a = std::min(a, mP[3 * mI[3 * t + j] + k]);
                    b = std::max(b, mP[3 * mI[3 * t + j] + k]);
                }
                // A coordinate on the upper face of the box can divide to exactly mDims[k]; the
                // clamp puts it in the last cell.
                lo[k] = std::clamp(int((a - mLo[k]) / mCell), 0, mDims[k] - 1);
                hi[k] = std::clamp(int((b - mLo[k]) / mCell), 0, mDims[k] - 1);
            }
            for (int z = lo[2]; z <= hi[2]; ++z)
                for (int y = lo[1]; y <= hi[1]; ++y)
                    for (int x = lo[0]; x <= hi[0]; ++x)
                        f((size_t(z) * mDims[1] + y) * mDims[0] + x, t);
        }
    }

    // Squared distance to triangle t (closest point by Voronoi regions).
    float triangleDistance2(const float p[3], uint32_t t) const
    {
        const float* a = &mP[3 * mI[3 * t]];
        const float* b = &mP[3 * mI[3 * t + 1]];
        const float* c = &mP[3 * mI[3 * t + 2]];
        float ab[3], ac[3], ap[3];
        for (int k = 0; k < 3; ++k) {
            ab[k] = b[k] - a[k];
            ac[k] = c[k] - a[k];
            ap[k] = p[k] - a[k];
        }
        auto dot = [](const float* u, const float* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
        // Squared distance from p to the point a + v * ab + w * ac. Corner a is (0, 0), b is (1,
        // 0) and c is (0, 1), so each region below only has to supply its two weights.
        auto at = [&](float v, float w) {
            float q[3];
            for (int k = 0; k < 3; ++k)
                q[k] = a[k] + v * ab[k] + w * ac[k] - p[k];
            return dot(q, q);
        };
        const float d1 = dot(ab, ap), d2 = dot(ac, ap);
        if (d1 <= 0 && d2 <= 0)
            return at(0, 0);
        float bp[3], cp[3];
        for (int k = 0; k < 3; ++k) {
            bp[k] = p[k] - b[k];
            cp[k] = p[k] - c[k];
        }
        const float d3 = dot(ab, bp), d4 = dot(ac, bp);
        if (d3 >= 0 && d4 <= d3)
            return at(1, 0);
        const float vc = d1 * d4 - d3 * d2;
        // The closest point is on edge ab. Since d1 - d3 equals the squared length of ab, the
        // quotient is the fraction of the way from a to b: d1 = 1 and d3 = -3 give 0.25.
        if (vc <= 0 && d1 >= 0 && d3 <= 0)
            return at(d1 / (d1 - d3), 0);
        const float d5 = dot(ab, cp), d6 = dot(ac, cp);
        if (d6 >= 0 && d5 <= d6)
            return at(0, 1);
        const float vb = d5 * d2 - d1 * d6;
        if (vb <= 0 && d2 >= 0 && d6 <= 0)
            return at(0, d2 / (d2 - d6));
        const float va = d3 * d6 - d5 * d4;
        // The closest point is on edge bc, where the weights of b and c add up to 1 and that of a
        // is 0.
        if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
            const float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
            return at(1 - w, w);
        }
        // The projection falls inside the triangle. va, vb and vc are proportional to the weights
        // of a, b and c, and dividing by their sum normalises them.
        const float denom = 1.0f / (va + vb + vc);
        return at(vb * denom, vc * denom);
    }

    const std::vector<float>& mP;
    const std::vector<uint32_t>& mI;
    float mLo[3], mHi[3], mCell = 1;
    int mDims[3] = {1, 1, 1};
    std::vector<uint32_t> mStart, mItems;
};

// Both figures are relative to the input's size, so they can be compared across the three meshes.
struct Errors {
    double hausdorff = 0; // over the box diagonal
    double rms = 0;
};

// Samples of one mesh (its vertices and face centroids, at most `limit` of
// each) measured against the other, both ways.
Errors measureErrors(const SimpleMesh& in, const std::vector<float>& outP, const std::vector<uint32_t>& outI)
{
    Errors errors;
    // With no triangles left there is nothing to measure against, so a huge value stands out in
    // the counters instead of a perfect zero.
    if (outI.empty())
        return {1e9, 1e9};
    const MeshDistance toInput(in.positions, in.indices), toOutput(outP, outI);
    double sum = 0;
    size_t count = 0;
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (size_t v = 0; v < in.positions.size() / 3; ++v)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], in.positions[3 * v + k]);
            hi[k] = std::max(hi[k], in.positions[3 * v + k]);
        }
    const double diagonal = std::sqrt(double(hi[0] - lo[0]) * (hi[0] - lo[0]) + double(hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                      double(hi[2] - lo[2]) * (hi[2] - lo[2]));
    auto sample = [&](const std::vector<float>& P, const std::vector<uint32_t>& I, const MeshDistance& other) {
        constexpr size_t kLimit = 100000;
        const size_t faces = I.size() / 3;
        // Samples faces at an even stride: a million faces give a step of 10 and 100,000 sampled
        // faces, each adding its centroid and its first corner.
        const size_t step = std::max<size_t>(1, faces / kLimit);
        for (size_t t = 0; t < faces; t += step) {
            float c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = (P[3 * I[3 * t] + k] + P[3 * I[3 * t + 1] + k] + P[3 * I[3 * t + 2] + k]) / 3.0f;
            for (const float* p : {static_cast<const float*>(c), &P[3 * I[3 * t]]}) {
                const double d = other.distance(p);
                errors.hausdorff = std::max(errors.hausdorff, d);
                sum += d * d;
                ++count;
            }
        }
    };
    // Both directions feed the same maximum and the same sum. Measuring only from the output would
    // miss input features that the simplified mesh has lost.
    sample(outP, outI, toInput);
    sample(in.positions, in.indices, toOutput);
    errors.hausdorff /= diagonal;
    errors.rms = std::sqrt(sum / double(std::max<size_t>(1, count))) / diagonal;
    return errors;
}

// Alternating runs of ours and meshoptimizer per row.
constexpr int kRepeats = 3;

// Takes a copy because it sorts. The list must not be empty; with an even count the upper of the
// two middle values is returned.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The errors stay zero when a run was made without measuring.
struct Run {
    double ms = 0;
    double cpuMs = 0;
    size_t triangles = 0;
    Errors errors;
};

// Times only the SimplifyMesh call; converting the input, copying the result and measuring the
// errors fall outside both clocks.
Run runOurs(const SimpleMesh& in, uint32_t target, bool measure)
{
    ox::oxPointer<ox::oxTriMesh> mesh = ox::test::toTriMesh(in);
    const std::vector<uint32_t> targets{target};
    ox::MultiPassSimplification::oxSimplificationOutput output;
    const auto start = Clock::now();
    const double cpu = threadCpuMs();
    ox::SingleMeshSimplification::SimplifyMesh(mesh.get(), &targets, &output, nullptr, nullptr, nullptr);
    Run run;
    run.cpuMs = threadCpuMs() - cpu;
    run.ms = msSince(start);
    auto& data = output.mMeshData[0];
    const int stride = output.mAttributes.GetChannelQuantityByte();
    std::vector<float> P(3 * data.vertexCount);
    // The vertices are interleaved, so each position is picked out by stride and offset; 12 bytes
    // are its three floats.
    for (uint64_t v = 0; v < data.vertexCount; ++v)
        std::memcpy(&P[3 * v], data.vertices + v * stride + output.mAttributes.GetPositionOffsetByte(), 12);
    std::vector<uint32_t> I(data.indices, data.indices + data.indexCount);
    ox::MultiPassSimplification::oxSimplificationOutput::FreeMeshData(data);
    run.triangles = I.size() / 3;
    if (measure)
        run.errors = measureErrors(in, P, I);
    return run;
}

#if OX_BENCH_WITH_MESHOPTIMIZER
// The result indexes the input's own vertices, so the errors are measured with in.positions.
// Vertices no longer used do no harm there, because only triangles enter the grid.
Run runMeshopt(const SimpleMesh& in, uint32_t target, bool measure)
{
    // meshopt_simplify needs room for the full input index count, whatever the target; the surplus
    // is cut off once the clocks have been read.
    std::vector<uint32_t> out(in.indices.size());
    const auto start = Clock::now();
    const double cpu = threadCpuMs();
    const size_t count = meshopt_simplify(out.data(), in.indices.data(), in.indices.size(), in.positions.data(),
                                          in.positions.size() / 3, 12, size_t(target) * 3, 1.0f, 0, nullptr);
    Run run;
    run.cpuMs = threadCpuMs() - cpu;
    run.ms = msSince(start);
    out.resize(count);
    run.triangles = count / 3;
    if (measure)
        run.errors = measureErrors(in, in.positions, out);
    return run;
}
#endif

#if OX_BENCH_WITH_OPENMESH
using OMesh = OpenMesh::TriMesh_ArrayKernelT<>;

// The clocks also cover building the OpenMesh mesh and the final garbage collection, not the
// decimation alone.
Run runOpenMesh(const SimpleMesh& in, uint32_t target)
{
    const auto start = Clock::now();
    const double cpu = threadCpuMs();
    OMesh mesh;
    std::vector<OMesh::VertexHandle> handles;
    handles.reserve(in.positions.size() / 3);
    for (size_t v = 0; v < in.positions.size() / 3; ++v)
        handles.push_back(mesh.add_vertex(OMesh::Point(in.positions[3 * v], in.positions[3 * v + 1], in.positions[3 * v + 2])));
    for (size_t t = 0; t < in.indices.size() / 3; ++t)
        mesh.add_face(handles[in.indices[3 * t]], handles[in.indices[3 * t + 1]], handles[in.indices[3 * t + 2]]);
    OpenMesh::Decimater::DecimaterT<OMesh> decimater(mesh);
    OpenMesh::Decimater::ModQuadricT<OMesh>::Handle quadric;
    decimater.add(quadric);
    // Without an error bound the quadrics only rank the collapses, and the face target ends the
    // run.
    decimater.module(quadric).unset_max_err();
    decimater.initialize();
    decimater.decimate_to_faces(0, target);
    // Decimation only marks elements as deleted. Compacting them makes the vertex indices
    // consecutive, so that idx() below matches the order in which P is filled.
    mesh.garbage_collection();
    Run run;
    run.cpuMs = threadCpuMs() - cpu;
    run.ms = msSince(start);
    std::vector<float> P;
    std::vector<uint32_t> I;
    for (const auto& v : mesh.vertices()) {
        const auto p = mesh.point(v);
        P.insert(P.end(), {p[0], p[1], p[2]});
    }
    for (const auto& f : mesh.faces())
        for (const auto& v : mesh.fv_range(f))
            I.push_back(uint32_t(v.idx()));
    run.triangles = I.size() / 3;
    run.errors = measureErrors(in, P, I);
    return run;
}
#endif

// The median wall and processor times of the runs, the errors of the first
// (every run of one routine gives the same mesh).
Run medianRun(const std::vector<Run>& runs)
{
    std::vector<double> ms, cpu;
    for (const Run& run : runs) {
        ms.push_back(run.ms);
        cpu.push_back(run.cpuMs);
    }
    // Starts from the first run because it is the one measured; the callers pass r == 0 as the
    // measure flag for this reason.
    Run result = runs.front();
    result.ms = median(ms);
    result.cpuMs = median(cpu);
    return result;
}

void BM_SimplifyMesh(benchmark::State& state)
{
    ox::initializeOxSceneGraph();
    const SimpleMesh& in = input(int(state.range(0)));
    const double share = double(state.range(1)) / 100.0;
    // Counted in triangles and rounded down: a million at 10 % gives 100,000.
    const uint32_t target = uint32_t(double(in.indices.size() / 3) * share);
    std::vector<Run> oursRuns;
#if OX_BENCH_WITH_MESHOPTIMIZER
    std::vector<Run> moRuns;
#endif
    for (auto _ : state) {
        for (int r = 0; r < kRepeats; ++r) {
            oursRuns.push_back(runOurs(in, target, r == 0));
#if OX_BENCH_WITH_MESHOPTIMIZER
            moRuns.push_back(runMeshopt(in, target, r == 0));
#endif
        }
        // Manual time is given in seconds. It leaves out the error measurement, which would
        // otherwise be part of the reported iteration.
        state.SetIterationTime(medianRun(oursRuns).ms * 1e-3);
    }
    const Run ours = medianRun(oursRuns);
    state.SetLabel(std::string(inputName(int(state.range(0)))) + " " + std::to_string(state.range(1)) + "%");
    state.counters["input"] = double(in.indices.size() / 3);
    state.counters["ours_ms"] = ours.ms;
    state.counters["ours_cpu"] = ours.cpuMs;
    state.counters["ours_tris"] = double(ours.triangles);
    state.counters["ours_hd"] = ours.errors.hausdorff;
    state.counters["ours_rms"] = ours.errors.rms;
#if OX_BENCH_WITH_MESHOPTIMIZER
    const Run mo = medianRun(moRuns);
    state.counters["mopt_ms"] = mo.ms;
    state.counters["mopt_tris"] = double(mo.triangles);
    state.counters["mopt_hd"] = mo.errors.hausdorff;
    state.counters["mopt_rms"] = mo.errors.rms;
    // Ours over the other routine, so a value below 1 means ours took less time; the OpenMesh
    // ratios read the same way, for errors too.
    state.counters["time/mopt"] = ours.ms / mo.ms;
    state.counters["cpu/mopt"] = ours.cpuMs / mo.cpuMs;
#endif
#if OX_BENCH_WITH_OPENMESH
    const Run om = runOpenMesh(in, target);
    state.counters["om_ms"] = om.ms;
    state.counters["om_tris"] = double(om.triangles);
    state.counters["om_hd"] = om.errors.hausdorff;
    state.counters["om_rms"] = om.errors.rms;
    state.counters["time/om"] = ours.ms / om.ms;
    state.counters["cpu/om"] = ours.cpuMs / om.cpuMs;
    state.counters["hd/om"] = ours.errors.hausdorff / om.errors.hausdorff;
    state.counters["rms/om"] = ours.errors.rms / om.errors.rms;
#endif
    ox::terminateOxSceneGraph();
}
// Three meshes at three percentages give nine rows. One iteration is enough, since the loop body
// already repeats each routine kRepeats times.
BENCHMARK(BM_SimplifyMesh)
    ->ArgsProduct({{0, 1, 2}, {50, 10, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace
