// The processor-side cuts against CGAL 5.5 on the same meshes.
//
// ClipGeometry: a closed ellipsoid of about 1M triangles, clipped by a plane,
// by a group of two planes keeping all but a quarter, and by a six-plane box,
// against Polygon_mesh_processing::clip by the plane, by an L-shaped clipper
// prism and by the iso-cuboid. Goal: ours at least 10 times faster.
//
// BuildClipFaces: single loops of 1k, 10k and 100k points (cylinders cut
// across) and a plate with 1,024 square holes, against Polygon_mesh_slicer
// followed by a constrained Delaunay fill of the loops with nesting. Goal:
// faster than CGAL up to 10k points per loop; the 100k loop and the plate
// are written down (the polygon checks there are quadratic). A mixed
// assembly (solid cylinders, tubes and plates with holes in one geometry)
// shows the ordinary case of many small loops.
//
// Reported: ours_ms, cgal_ms (processor time), ratio (CGAL over ours), and both areas, which
// must agree. The input size is counted through CGAL's mesh before anything
// is timed.
#include "kernel/clip/clipData.h"
#include "kernel/clip/clipGeometry.h"
#include "kernel/clip/clipSectionFaces.h"
#include "kernel/testsupport/kydClipTestMeshes.h"

#include "scenegraph/core/oxSceneGraph.h"

#include <benchmark/benchmark.h>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_slicer.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>

#include <ctime>
#include <cmath>
#include <list>
#include <vector>

namespace {

// Processor time of the process: the machine is shared, and both sides run
// on one thread.
struct Clock {
    using time_point = double;
    static double now()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
    }
};
using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<K::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;
using Vec = Wm4::Vector3<float>;
using kyd::test::ClipTestMesh;
using kyd::test::ClipTestSet;

double msSince(Clock::time_point start)
{
    return Clock::now() - start;
}

Mesh toCgal(const ClipTestMesh& source)
{
    Mesh mesh;
    std::vector<Mesh::Vertex_index> vertices;
    vertices.reserve(source.positions.size());
    for (const Vec& p : source.positions)
        vertices.push_back(mesh.add_vertex(K::Point_3(p[0], p[1], p[2])));
    for (size_t t = 0; t + 2 < source.indices.size(); t += 3)
        mesh.add_face(vertices[source.indices[t]], vertices[source.indices[t + 1]], vertices[source.indices[t + 2]]);
    return mesh;
}

// The region x > c or y > c inside a large box, as a closed prism.
Mesh lPrism(double c, double big)
{
    const double corners[6][2] = {{c, -big}, {big, -big}, {big, big}, {-big, big}, {-big, c}, {c, c}};
    Mesh mesh;
    std::vector<Mesh::Vertex_index> low, high;
    for (const auto& corner : corners) {
        low.push_back(mesh.add_vertex(K::Point_3(corner[0], corner[1], -big)));
        high.push_back(mesh.add_vertex(K::Point_3(corner[0], corner[1], big)));
    }
    // Fans from the reflex corner (place 5) see every other corner.
    for (int k = 0; k < 4; ++k) {
        mesh.add_face(high[5], high[k], high[k + 1]);
        mesh.add_face(low[5], low[k + 1], low[k]);
    }
    for (int k = 0; k < 6; ++k) {
        const int n = (k + 1) % 6;
        mesh.add_face(low[k], low[n], high[n]);
        mesh.add_face(low[k], high[n], high[k]);
    }
    return mesh;
}

void report(benchmark::State& state, double oursMs, double cgalMs, double oursArea, double cgalArea,
            const Mesh& input)
{
    state.counters["ours_ms"] = oursMs;
    state.counters["cgal_ms"] = cgalMs;
    state.counters["ratio"] = cgalMs / oursMs;
    state.counters["ours_area"] = oursArea;
    state.counters["cgal_area"] = cgalArea;
    state.counters["input_triangles"] = double(input.number_of_faces());
}

struct ClipCase {
    const char* name;
    std::vector<uint32_t> sizes;
    std::vector<clip::Plane> planes;
};

void BM_ClipGeometry(benchmark::State& state)
{
    ox::initializeOxSceneGraph();
    const ClipTestMesh source = kyd::test::makeEllipsoid(Vec(0, 0, 0), Vec(1.0f, 0.8f, 0.6f), 502, 1001);
    const ox::oxPointer<ox::oxGeometry> geometry = source.geometry();
    const Mesh cgalSource = toCgal(source);
    if (cgalSource.number_of_faces() != source.indices.size() / 3 || cgalSource.number_of_faces() < 1000000) {
        state.SkipWithError("the generated mesh does not hold the triangles announced");
        return;
    }
    const ClipCase cases[] = {
        {"plane", {1}, {clip::Plane(1, 0.2f, 0.1f, -0.1f)}},
        {"quarter", {2}, {clip::Plane(1, 0, 0, -0.1f), clip::Plane(0, 1, 0, -0.1f)}},
        {"box",
         {1, 1, 1, 1, 1, 1},
         {clip::Plane(1, 0, 0, 0.8f), clip::Plane(-1, 0, 0, 0.8f), clip::Plane(0, 1, 0, 0.6f),
          clip::Plane(0, -1, 0, 0.6f), clip::Plane(0, 0, 1, 0.45f), clip::Plane(0, 0, -1, 0.45f)}},
    };
    const ClipCase& c = cases[state.range(0)];
    const ClipTestSet set(c.sizes, c.planes);
    double oursMs = 0.0, cgalMs = 0.0, oursArea = 0.0, cgalArea = 0.0;
    for (auto _ : state) {
        const auto ours = Clock::now();
        const ox::oxPointer<ox::oxGeometry> clipped = clip::ClipGeometry(geometry.get(), set, nullptr, nullptr);
        oursMs = msSince(ours);
        oursArea = clipped ? kyd::test::geometryArea(*clipped) : 0.0;

        Mesh mesh = cgalSource;
        const auto anchor = Clock::now();
        if (state.range(0) == 0) {
            const clip::Plane& p = c.planes[0];
            // CGAL keeps the negative side.
            PMP::clip(mesh, K::Plane_3(-p[0], -p[1], -p[2], -p[3]));
        } else if (state.range(0) == 1) {
            Mesh clipper = lPrism(0.1, 10.0);
            PMP::clip(mesh, clipper);
        } else {
            PMP::clip(mesh, K::Iso_cuboid_3(K::Point_3(-0.8, -0.6, -0.45), K::Point_3(0.8, 0.6, 0.45)));
        }
        cgalMs = msSince(anchor);
        cgalArea = PMP::area(mesh);
    }
    state.SetLabel(c.name);
    report(state, oursMs, cgalMs, oursArea, cgalArea, cgalSource);
}
BENCHMARK(BM_ClipGeometry)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The anchor's section: slice, then fill the polylines with a constrained
// Delaunay triangulation whose faces are inside by nesting depth.
struct FaceInfo {
    int nesting = -1;
    bool inside() const { return nesting % 2 == 1; }
};
using Vb = CGAL::Triangulation_vertex_base_2<K>;
using Fb = CGAL::Constrained_triangulation_face_base_2<K, CGAL::Triangulation_face_base_with_info_2<FaceInfo, K>>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<K, CGAL::Triangulation_data_structure_2<Vb, Fb>,
                                                       CGAL::Exact_predicates_tag>;

void markDomains(Cdt& cdt)
{
    for (Cdt::Face_handle f : cdt.all_face_handles())
        f->info().nesting = -1;
    std::list<Cdt::Edge> border;
    auto flood = [&](Cdt::Face_handle start, int index) {
        std::list<Cdt::Face_handle> queue{start};
        while (!queue.empty()) {
            Cdt::Face_handle f = queue.front();
            queue.pop_front();
            if (f->info().nesting != -1)
                continue;
            f->info().nesting = index;
            for (int i = 0; i < 3; ++i) {
                Cdt::Face_handle n = f->neighbor(i);
                if (n->info().nesting == -1) {
                    if (cdt.is_constrained(Cdt::Edge(f, i)))
                        border.push_back(Cdt::Edge(f, i));
                    else
                        queue.push_back(n);
                }
            }
        }
    };
    flood(cdt.infinite_face(), 0);
    while (!border.empty()) {
        Cdt::Edge e = border.front();
        border.pop_front();
        Cdt::Face_handle n = e.first->neighbor(e.second);
        if (n->info().nesting == -1)
            flood(n, e.first->info().nesting + 1);
    }
}

double cgalSectionArea(const Mesh& mesh, double z)
{
    CGAL::Polygon_mesh_slicer<Mesh, K> slicer(mesh);
    std::vector<std::vector<K::Point_3>> polylines;
    slicer(K::Plane_3(0, 0, 1, -z), std::back_inserter(polylines));
    Cdt cdt;
    for (const auto& line : polylines) {
        std::vector<K::Point_2> points;
        for (const K::Point_3& p : line)
            points.emplace_back(p.x(), p.y());
        cdt.insert_constraint(points.begin(), points.end(), true);
    }
    markDomains(cdt);
    double area = 0.0;
    for (Cdt::Face_handle f : cdt.finite_face_handles())
        if (f->info().inside())
            area += std::fabs(CGAL::to_double(cdt.triangle(f).area()));
    return area;
}

// One geometry of many parts, as a merged assembly reaches the section
// code: rows of solid cylinders and of tubes standing through z = 0.1, and
// plates with square holes lying across it, each part a closed solid.
ClipTestMesh mixedAssembly()
{
    ClipTestMesh assembly;
    for (int i = 0; i < 12; ++i) {
        const float y = 2.0f * float(i);
        assembly.append(kyd::test::makeTube(0.5f, 0.0f, -1.0f, 1.0f, 96, Vec(-2.0f, y, 0.0f)));
        assembly.append(kyd::test::makeTube(0.6f, 0.4f, -1.0f, 1.0f, 96, Vec(-4.0f, y, 0.0f)));
    }
    for (int i = 0; i < 3; ++i) {
        ClipTestMesh plate = kyd::test::makePlateWithHoles(7.0f, 0.2f, 6);
        for (Vec& p : plate.positions)
            p += Vec(0.0f, 8.0f * float(i), 0.0f);
        assembly.append(plate);
    }
    return assembly;
}

void BM_BuildClipFaces(benchmark::State& state)
{
    ox::initializeOxSceneGraph();
    ClipTestMesh source;
    const char* name = "";
    float cut = 0.5f;
    switch (state.range(0)) {
    case 0:
    case 1:
    case 2: {
        // Every side of the wall gives two loop points: a corner and a diagonal.
        const int points = state.range(0) == 0 ? 1000 : state.range(0) == 1 ? 10000 : 100000;
        source = kyd::test::makeTube(1.0f, 0.0f, 0.0f, 1.0f, points / 2);
        name = state.range(0) == 0 ? "loop 1k" : state.range(0) == 1 ? "loop 10k" : "loop 100k";
        break;
    }
    case 3:
        source = kyd::test::makePlateWithHoles(32.0f, 0.2f, 32);
        cut = 0.1f;
        name = "plate, 1024 holes";
        break;
    default:
        source = mixedAssembly();
        cut = 0.1f;
        name = "assembly: cylinders, tubes, plates with holes";
        break;
    }
    const ox::oxPointer<ox::oxGeometry> geometry = source.geometry();
    const Mesh cgalSource = toCgal(source);
    if (cgalSource.number_of_faces() != source.indices.size() / 3) {
        state.SkipWithError("the generated mesh does not hold the triangles announced");
        return;
    }
    const ClipTestSet set({1}, {clip::Plane(0, 0, 1, -cut)});
    double oursMs = 0.0, cgalMs = 0.0, oursArea = 0.0, cgalArea = 0.0;
    for (auto _ : state) {
        const auto ours = Clock::now();
        const ox::oxPointer<ox::oxGeometry> faces = clip::BuildClipFaces(geometry.get(), set, nullptr, nullptr);
        oursMs = msSince(ours);
        oursArea = faces ? kyd::test::geometryArea(*faces) : 0.0;
        const auto anchor = Clock::now();
        cgalArea = cgalSectionArea(cgalSource, cut);
        cgalMs = msSince(anchor);
    }
    state.SetLabel(name);
    report(state, oursMs, cgalMs, oursArea, cgalArea, cgalSource);
}
BENCHMARK(BM_BuildClipFaces)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
