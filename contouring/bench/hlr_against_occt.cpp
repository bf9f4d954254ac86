// Hidden-line drawing of a generated assembly of intersecting boxes and
// cylinders at 100k, 1M and 2M triangles: every phase of the contouring
// library against OpenCASCADE's polygonal hidden-line removal
// (HLRBRep_PolyAlgo) on the same triangles, meshed once by OpenCASCADE.
// Counters: each phase in ms (lines = creases and silhouettes, hidden =
// their hidden parts and the intersection lines), ours_ms and occt_ms (the whole computation),
// ratio = ours / occt, ours_cpu_ms and occt_cpu_ms the processor time of all
// threads, cpu_ratio their ratio, ours_main_cpu_ms that of the calling thread, peak_mb = peak resident growth of each, and at 1M and
// 2M scaling = ours / ours at 100k. Goals: ratio < 1 at every size, scaling
// at 2M <= 30.
#include "contouring/features/GeometricFeatures.h"
#include "contouring/features/GeometricFeaturesGenerator.h"
#include "contouring/lines/LineSegmentSet.h"
#include "contouring/projection/DiscreteProjectionSpace.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "system/oxProgressNotifier.h"

#include <benchmark/benchmark.h>

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <HLRAlgo_Projector.hxx>
#include <HLRBRep_PolyAlgo.hxx>
#include <HLRBRep_PolyHLRToShape.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Vec3 = Wm4::Vector3<float>;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of the whole process (every thread), in ms: on a loaded
// machine the wall time of a many-threaded run says little.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Processor time of the calling thread alone, in ms: the part of the work
// that no other core shares, which a loaded machine does not stretch.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Peak resident size since the last reset, in MB (Linux: clear_refs 5 resets VmHWM).
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A line of /proc/self/status in MB: "VmHWM:" the peak, "VmRSS:" the current size.
double statusMB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    double value = 0.0;
    while (status >> key) {
        if (key == field) {
            status >> value;
            return value / 1024.0;
        }
    }
    return 0.0;
}

// One cell: a box pierced by a vertical cylinder and a horizontal one.
void addCell(BRep_Builder& builder, TopoDS_Compound& assembly, double x, double y)
{
    builder.Add(assembly, BRepPrimAPI_MakeBox(gp_Pnt(x, y, 0.0), gp_Pnt(x + 2.0, y + 2.0, 2.0)).Shape());
    builder.Add(assembly,
                BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x + 1.8, y + 1.0, -0.5), gp::DZ()), 0.7, 3.0).Shape());
    builder.Add(assembly,
                BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x - 0.5, y + 0.6, 1.2), gp::DX()), 0.4, 3.0).Shape());
}

struct Assembly {
    TopoDS_Compound shape;
    std::vector<ox::oxPointer<ox::oxTriMesh>> meshes;
    size_t triangles = 0;
    Bnd_Box bounds;
};

// Triangles of every solid, one mesh per solid; vertices per face, so that
// faces meet at normal seams, with normals averaged over the face's triangles.
ox::oxPointer<ox::oxTriMesh> meshOfSolid(const TopoDS_Shape& solid, size_t& triangles)
{
    std::vector<Vec3> positions, normals;
    std::vector<int> indices;
    for (TopExp_Explorer faces(solid, TopAbs_FACE); faces.More(); faces.Next()) {
        const TopoDS_Face& face = TopoDS::Face(faces.Current());
        TopLoc_Location location;
        const Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(face, location);
        if (tri.IsNull())
            continue;
        const gp_Trsf place = location.Transformation();
        const int base = int(positions.size());
        for (int n = 1; n <= tri->NbNodes(); ++n) {
            const gp_Pnt p = tri->Node(n).Transformed(place);
            positions.emplace_back(float(p.X()), float(p.Y()), float(p.Z()));
            normals.emplace_back(0.0f, 0.0f, 0.0f);
        }
        const bool reversed = face.Orientation() == TopAbs_REVERSED;
        for (int t = 1; t <= tri->NbTriangles(); ++t) {
            int a = 0, b = 0, c = 0;
            tri->Triangle(t).Get(a, b, c);
            if (reversed)
                std::swap(b, c);
            const int k[3] = {base + a - 1, base + b - 1, base + c - 1};
            const Vec3 n = (positions[size_t(k[1])] - positions[size_t(k[0])])
                               .Cross(positions[size_t(k[2])] - positions[size_t(k[0])]);
            for (int v : k) {
                indices.push_back(v);
                normals[size_t(v)] += n;
            }
        }
        triangles += size_t(tri->NbTriangles());
    }
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    auto* vertices = new ox::oxVertexBuffer(layout, int(positions.size()));
    for (size_t v = 0; v < positions.size(); ++v) {
        vertices->Position3(int(v)) = positions[v];
        Vec3 n = normals[v];
        n.Normalize();
        vertices->Normal3(int(v)) = n;
    }
    auto* buffer = new ox::oxIndexBuffer(int(indices.size()), ox::oxIndexBuffer::IBT_32);
    std::copy(indices.begin(), indices.end(), buffer->getData());
    return ox::oxPointer<ox::oxTriMesh>(new ox::oxTriMesh(vertices, buffer, false, -2));
}

// About target triangles: cells in a square grid, every solid meshed with the same deflection.
const Assembly& assembly(size_t target)
{
    static std::map<size_t, std::unique_ptr<Assembly>> cache;
    std::unique_ptr<Assembly>& slot = cache[target];
    if (slot)
        return *slot;
    constexpr double kAngle = 0.05;
    // One cell first, to learn its triangle count.
    BRep_Builder builder;
    TopoDS_Compound probe;
    builder.MakeCompound(probe);
    addCell(builder, probe, 0.0, 0.0);
    BRepMesh_IncrementalMesh(probe, 0.5, Standard_False, kAngle, Standard_False);
    size_t perCell = 0;
    for (TopExp_Explorer faces(probe, TopAbs_FACE); faces.More(); faces.Next()) {
        TopLoc_Location location;
        const Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location);
        perCell += tri.IsNull() ? 0 : size_t(tri->NbTriangles());
    }
    const int side = std::max(1, int(std::lround(std::sqrt(double(target) / double(perCell)))));

    slot = std::make_unique<Assembly>();
    Assembly& a = *slot;
    builder.MakeCompound(a.shape);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            addCell(builder, a.shape, 3.0 * i, 3.0 * j);
    BRepMesh_IncrementalMesh(a.shape, 0.5, Standard_False, kAngle, Standard_False);
    for (TopExp_Explorer solids(a.shape, TopAbs_SOLID); solids.More(); solids.Next())
        a.meshes.push_back(meshOfSolid(solids.Current(), a.triangles));
    const double extent = 3.0 * side;
    a.bounds.Update(-1.0, -1.0, -1.0, extent + 1.0, extent + 1.0, 3.0);
    return a;
}

// The view: orthographic along dir, fitted to the assembly's bounds.
ctr::DiscreteProjectionSpace viewOf(const Assembly& a, const gp_Dir& dir, const gp_Dir& right)
{
    const gp_Dir up = dir.Crossed(right);
    double x0, y0, z0, x1, y1, z1;
    a.bounds.Get(x0, y0, z0, x1, y1, z1);
    const gp_Pnt centre((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2);
    const double radius = 0.5 * std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0) + (z1 - z0) * (z1 - z0));
    const double s = 1.0 / (radius * 1.01);
    const gp_Dir axes[3] = {right, up, dir};
    Wm4::Matrix4<float> m(true);
    for (int c = 0; c < 3; ++c) {
        const gp_Dir& ax = axes[c];
        m[0][c] = float(ax.X() * s);
        m[1][c] = float(ax.Y() * s);
        m[2][c] = float(ax.Z() * s);
        m[3][c] = float(-(centre.X() * ax.X() + centre.Y() * ax.Y() + centre.Z() * ax.Z()) * s);
    }
    m[3][3] = 1.0f;
    ctr::DiscreteProjectionSpace space;
    space.setViewProjection(m, m.Inverse());
    (void)space.setVoxelBitSize(20, 19);
    return space;
}

// FNV-1a over every drawn segment's end points, bit for bit.
uint64_t digestOf(const std::vector<std::unique_ptr<ctr::LineSegmentSet>>& drawings)
{
    uint64_t digest = 1469598103934665603ull;
    for (const auto& set : drawings) {
        if (!set || !set->getVertexBuffer() || !set->getIndexBuffer())
            continue;
        const int* entries = set->getIndexBuffer()->getData();
        for (int i = 0; i < set->getIndexBuffer()->GetIndexQuantity(); ++i) {
            const Vec3 p = set->getWorldTransform().ApplyForward(set->getVertexBuffer()->Position3(entries[i]), true);
            unsigned char bytes[sizeof(p)];
            std::memcpy(bytes, &p, sizeof(p));
            for (unsigned char b : bytes)
                digest = (digest ^ b) * 1099511628211ull;
        }
        digest = (digest ^ 0xff) * 1099511628211ull;
    }
    return digest;
}

// Marks the end of the crease and silhouette sets: the generator sizes its
// progress budget right after making them.
class PhaseClock : public ox::oxProgressNotifier {
public:
    Clock::time_point linesDone = Clock::now();

    void setCurrentStepMaxProgress(double maxProgress) override
    {
        linesDone = Clock::now();
        ox::oxProgressNotifier::setCurrentStepMaxProgress(maxProgress);
    }
};

std::map<size_t, double> gOursAt;

void BM_HiddenLinesAgainstOcct(benchmark::State& state)
{
    const size_t target = size_t(state.range(0));
    const Assembly& a = assembly(target);
    const gp_Dir dir(-0.6, -0.8, -0.55);
    const gp_Dir right = gp_Dir(0.8, -0.6, 0.0);
    const ctr::DiscreteProjectionSpace space = viewOf(a, dir, right);
    std::vector<const ox::oxTriMesh*> meshes;
    for (const auto& mesh : a.meshes)
        meshes.push_back(mesh.get());

    for (auto _ : state) {
        std::map<std::string, double> phase;
        const double baseline = statusMB("VmRSS:");
        resetPeak();
        Clock::time_point t = Clock::now();
        const Clock::time_point start = t;
        const double cpuStart = processCpuMs();
        const double mainStart = threadCpuMs();
        ctr::GeometricFeaturesGenerator generator;
        generator.setProjectionSpace(space);
        generator.setSingleExportCluster(meshes, nullptr);
        phase["bake_ms"] = msSince(t);

        // The generator's own path: creases and silhouettes, then their
        // hidden parts and the intersection lines.
        t = Clock::now();
        PhaseClock clock;
        generator.setProgressNotifier(&clock);
        ctr::GeometricFeatures features;
        generator.computeGeometricFeatures(features, 0, true);
        phase["lines_ms"] = std::chrono::duration<double, std::milli>(clock.linesDone - t).count();
        phase["hidden_ms"] = msSince(clock.linesDone);
        ox::oxPointer<ctr::LineSegmentSet> creases = features.creaseEdges;
        ox::oxPointer<ctr::LineSegmentSet> silhouettes = features.silhouetteEdges;
        ox::oxPointer<ctr::LineSegmentSet> cuts = features.intersectionEdges;

        t = Clock::now();
        size_t drawn = 0;
        std::vector<std::unique_ptr<ctr::LineSegmentSet>> drawings;
        for (ctr::LineSegmentSet* set : {creases.get(), silhouettes.get(), cuts.get()}) {
            std::unique_ptr<ctr::LineSegmentSet> visible(ctr::LineSegmentSet::BakeVisibleSegments(set));
            drawings.emplace_back(ctr::LineSegmentSet::BuildPolylines(visible.get()));
            drawn += drawings.back() ? drawings.back()->getSegmentQuantity() : 0;
        }
        phase["pieces_ms"] = msSince(t);
        // A digest of the drawing, so that a change meant only to be faster
        // can be seen to draw exactly the same lines.
        std::fprintf(stderr, "%zu triangles: drawing digest %016llx\n", a.triangles,
                     static_cast<unsigned long long>(digestOf(drawings)));
        drawings.clear();
        const double ours = msSince(start);
        const double oursCpu = processCpuMs() - cpuStart;
        const double oursMainCpu = threadCpuMs() - mainStart;
        const double oursPeak = statusMB("VmHWM:") - baseline;
        creases = nullptr;
        silhouettes = nullptr;
        cuts = nullptr;

        const double occtBaseline = statusMB("VmRSS:");
        resetPeak();
        t = Clock::now();
        const double occtCpuStart = processCpuMs();
        Handle(HLRBRep_PolyAlgo) algo = new HLRBRep_PolyAlgo();
        algo->Load(a.shape);
        algo->Projector(HLRAlgo_Projector(gp_Ax2(gp_Pnt(0, 0, 0), dir.Reversed(), right)));
        algo->Update();
        HLRBRep_PolyHLRToShape toShape;
        toShape.Update(algo);
        size_t occtEdges = 0;
        for (const TopoDS_Shape& s : {toShape.VCompound(), toShape.Rg1LineVCompound(), toShape.OutLineVCompound()})
            for (TopExp_Explorer edges(s, TopAbs_EDGE); edges.More(); edges.Next())
                ++occtEdges;
        const double occt = msSince(t);
        const double occtCpu = processCpuMs() - occtCpuStart;
        const double occtPeak = statusMB("VmHWM:") - occtBaseline;

        state.SetIterationTime(ours / 1e3);
        for (const auto& [name, ms] : phase)
            state.counters[name] = ms;
        state.counters["triangles"] = double(a.triangles);
        state.counters["ours_ms"] = ours;
        state.counters["occt_ms"] = occt;
        state.counters["ratio"] = ours / occt;
        state.counters["ours_cpu_ms"] = oursCpu;
        state.counters["occt_cpu_ms"] = occtCpu;
        state.counters["cpu_ratio"] = oursCpu / occtCpu;
        state.counters["ours_main_cpu_ms"] = oursMainCpu;
        state.counters["ours_peak_mb"] = oursPeak;
        state.counters["occt_peak_mb"] = occtPeak;
        state.counters["drawn_segments"] = double(drawn);
        state.counters["occt_edges"] = double(occtEdges);
        gOursAt[target] = ours;
        if (target != 100000 && gOursAt.count(100000))
            state.counters["scaling"] = ours / gOursAt[100000];
    }
}

BENCHMARK(BM_HiddenLinesAgainstOcct)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(2000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
