// Edge extraction on filleted-cylinder tessellations against VTK's
// vtkFeatureEdges (libvtk9-dev, benchmark only), 100k to 5M triangles. From
// 2M triangles up VTK 9.1 aborts this harness with a failed allocation of
// billions of ids while the mesh is handed to it, so those rows time ours
// alone.
// - The cylinder is revolved from a profile: flat caps closed by fans at the
//   poles, rounded into the side by fillets of six facets (15 degrees each).
//   Around the axis the facets turn by less than the crease angle, so the
//   crease edges are exactly the fourteen rings of the two fillets.
// - Each side gets the surface as it takes it: VTK welded, ours as a renderer
//   holds it (vertices split between bands, with normals).
// - "ours": computeEdgeFeatures as a measure worker runs it (crease edges at
//   5 degrees, chained into polylines, cut into line and arc features, their
//   hierarchy) on the mesh's buffers.
// - "vtk": vtkFeatureEdges' feature edges at the same angle (boundary,
//   non-manifold and manifold edges off, no colouring) on a vtkPolyData of
//   the same mesh, which is built apart and not timed.
// VTK's edge count must be the fourteen rings' (the input is what it claims),
// and our features must be those rings, one circle each.
// Counters: ms per operation, ours over VTK's ("ratio"; goal: within 2x),
// and what each found.
#include "measure/bench/oxMeasureBenchSupport.h"
#include "measure/edges/oxEdgeFeaturesData.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkFeatureEdges.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Vec3 = Wm4::Vector3<float>;
using ox::bench::millis;

constexpr float kCreaseAngle = 5.0f;
constexpr unsigned kFilletFacets = 6;
// Crease rings: the fillet's facet boundaries, both ends included, on both fillets.
constexpr unsigned kCreaseRings = 2 * (kFilletFacets + 1);

// Exposes the worker's extraction.
class EdgeData : public ox::oxEdgeFeaturesData {
public:
    using ox::oxEdgeFeaturesData::computeEdgeFeatures;
};

// One surface in two forms: welded (shared vertices, what vtkPolyData holds)
// and as a renderer holds it, each profile band with vertices of its own and
// the band's normals (the form our crease search reads creases from).
struct Cylinder {
    std::vector<Vec3> positions;
    std::vector<int> indices;
    std::vector<Vec3> splitPositions;
    std::vector<Vec3> splitNormals;
    std::vector<int> splitIndices;
    unsigned around = 0;
};

// Radius 1, height 2, fillet radius 0.2; about `triangles` triangles.
Cylinder filletedCylinder(unsigned triangles)
{
    constexpr float kRadius = 1.0f, kHeight = 2.0f, kFillet = 0.2f;
    // 2 * around * (profile points) triangles, the two balanced.
    const unsigned around = std::max(96u, unsigned(std::sqrt(2.0 * triangles)));
    const unsigned profilePoints = std::max(2 * kFilletFacets + 8, triangles / (2 * around));
    const unsigned capRings = (profilePoints - 2 * kFilletFacets) / 4;
    const unsigned sideRows = profilePoints - 2 * kFilletFacets - 2 * capRings;

    // The profile (r, z) from the bottom pole's first ring to the top pole's last.
    std::vector<std::pair<float, float>> profile;
    for (unsigned i = 1; i <= capRings; ++i)
        profile.emplace_back((kRadius - kFillet) * float(i) / float(capRings), 0.0f);
    for (unsigned j = 1; j <= kFilletFacets; ++j) {
        const float a = -1.5707963f + 1.5707963f * float(j) / float(kFilletFacets);
        profile.emplace_back(kRadius - kFillet + kFillet * std::cos(a), kFillet + kFillet * std::sin(a));
    }
    for (unsigned k = 1; k < sideRows; ++k)
        profile.emplace_back(kRadius, kFillet + (kHeight - 2 * kFillet) * float(k) / float(sideRows));
    for (unsigned j = 0; j < kFilletFacets; ++j) {
        const float a = 1.5707963f * float(j) / float(kFilletFacets);
        profile.emplace_back(kRadius - kFillet + kFillet * std::cos(a), kHeight - kFillet + kFillet * std::sin(a));
    }
    for (unsigned i = capRings; i >= 1; --i)
        profile.emplace_back((kRadius - kFillet) * float(i) / float(capRings), kHeight);

    Cylinder cylinder;
    cylinder.around = around;
    const int n = int(around);
    auto ringPoint = [n](std::pair<float, float> rz, int k) {
        const float phi = 6.2831853f * float(k % n) / float(n);
        return Vec3(rz.first * std::cos(phi), rz.first * std::sin(phi), rz.second);
    };

    // Welded: the poles and one ring of vertices per profile point.
    cylinder.positions.emplace_back(0.0f, 0.0f, 0.0f);
    for (const auto& rz : profile)
        for (int k = 0; k < n; ++k)
            cylinder.positions.push_back(ringPoint(rz, k));
    cylinder.positions.emplace_back(0.0f, 0.0f, kHeight);
    const int rings = int(profile.size());
    const int top = int(cylinder.positions.size()) - 1;
    auto at = [n](int ring, int k) { return 1 + ring * n + (k % n); };
    std::vector<int>& t = cylinder.indices;
    for (int k = 0; k < n; ++k)
        t.insert(t.end(), {0, at(0, k + 1), at(0, k)});
    for (int ring = 0; ring + 1 < rings; ++ring)
        for (int k = 0; k < n; ++k) {
            const int a = at(ring, k), b = at(ring, k + 1), c = at(ring + 1, k), d = at(ring + 1, k + 1);
            t.insert(t.end(), {a, b, c, c, b, d});
        }
    for (int k = 0; k < n; ++k)
        t.insert(t.end(), {top, at(rings - 1, k), at(rings - 1, k + 1)});

    // Split: the pole fans, then each band with its two rings and its normal.
    std::vector<Vec3>& sp = cylinder.splitPositions;
    std::vector<Vec3>& sn = cylinder.splitNormals;
    std::vector<int>& st = cylinder.splitIndices;
    auto fan = [&](float z, float nz, int ring, bool flip) {
        const int centre = int(sp.size());
        sp.emplace_back(0.0f, 0.0f, z);
        sn.emplace_back(0.0f, 0.0f, nz);
        for (int k = 0; k < n; ++k) {
            sp.push_back(ringPoint(profile[size_t(ring)], k));
            sn.emplace_back(0.0f, 0.0f, nz);
        }
        for (int k = 0; k < n; ++k) {
            const int a = centre + 1 + k, b = centre + 1 + (k + 1) % n;
            st.insert(st.end(), {centre, flip ? a : b, flip ? b : a});
        }
    };
    fan(0.0f, -1.0f, 0, false);
    for (int ring = 0; ring + 1 < rings; ++ring) {
        const float dr = profile[size_t(ring + 1)].first - profile[size_t(ring)].first;
        const float dz = profile[size_t(ring + 1)].second - profile[size_t(ring)].second;
        const float length = std::sqrt(dr * dr + dz * dz);
        const int first = int(sp.size());
        for (int side = 0; side < 2; ++side)
            for (int k = 0; k < n; ++k) {
                const float phi = 6.2831853f * float(k) / float(n);
                sp.push_back(ringPoint(profile[size_t(ring + side)], k));
                sn.emplace_back(dz / length * std::cos(phi), dz / length * std::sin(phi), -dr / length);
            }
        for (int k = 0; k < n; ++k) {
            const int a = first + k, b = first + (k + 1) % n, c = a + n, d = b + n;
            st.insert(st.end(), {a, b, c, c, b, d});
        }
    }
    fan(kHeight, 1.0f, rings - 1, true);
    return cylinder;
}

void BM_EdgeExtraction(benchmark::State& state)
{
    static ox::bench::SceneGraphGuard guard;
    const Cylinder cylinder = filletedCylinder(unsigned(state.range(0)));
    const int repeats = state.range(0) > 500000 ? 1 : 3;

    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    ox::oxPointer<ox::oxVertexBuffer> vertices(new ox::oxVertexBuffer(layout, int(cylinder.splitPositions.size())));
    vertices->setResourceState(ox::oxDynamicLoadingResource::DRS_UNCONTROLLED);
    for (size_t v = 0; v < cylinder.splitPositions.size(); ++v) {
        vertices->Position3(int(v)) = cylinder.splitPositions[v];
        vertices->Normal3(int(v)) = cylinder.splitNormals[v];
    }
    ox::oxPointer<ox::oxIndexBuffer> indices(
        new ox::oxIndexBuffer(int(cylinder.splitIndices.size()), ox::oxIndexBuffer::IBT_32));
    indices->setResourceState(ox::oxDynamicLoadingResource::DRS_UNCONTROLLED);
    std::copy(cylinder.splitIndices.begin(), cylinder.splitIndices.end(), indices->getData());

    const bool withVtk = state.range(0) < 2000000;
    vtkNew<vtkPoints> points;
    points->SetDataTypeToFloat();
    points->SetNumberOfPoints(withVtk ? vtkIdType(cylinder.positions.size()) : 0);
    for (size_t v = 0; withVtk && v < cylinder.positions.size(); ++v) {
        const Vec3& p = cylinder.positions[v];
        points->SetPoint(vtkIdType(v), p[0], p[1], p[2]);
    }
    vtkNew<vtkCellArray> cells;
    if (withVtk)
        cells->AllocateExact(vtkIdType(cylinder.indices.size() / 3), vtkIdType(cylinder.indices.size()));
    for (size_t i = 0; withVtk && i < cylinder.indices.size(); i += 3) {
        const vtkIdType triangle[3] = {cylinder.indices[i], cylinder.indices[i + 1], cylinder.indices[i + 2]};
        cells->InsertNextCell(3, triangle);
    }
    vtkNew<vtkPolyData> mesh;
    mesh->SetPoints(points);
    mesh->SetPolys(cells);

    unsigned ourLines = 0, ourArcs = 0;
    bool extracted = false;
    vtkIdType vtkEdges = 0;
    for (auto _ : state) {
        const double ours = millis(
            [&] {
                EdgeData data;
                bool cancel = false;
                extracted = data.computeEdgeFeatures(vertices.get(), indices.get(), ox::oxGenericTransformation<float>(),
                                                     &cancel, kCreaseAngle);
                ourLines = data.getNbLines();
                ourArcs = data.getNbArcs();
            },
            repeats);
        if (!withVtk) {
            state.counters["ours_ms"] = ours;
            continue;
        }
        const double vtk = millis(
            [&] {
                vtkNew<vtkFeatureEdges> edges;
                edges->SetInputData(mesh);
                edges->BoundaryEdgesOff();
                edges->NonManifoldEdgesOff();
                edges->ManifoldEdgesOff();
                edges->FeatureEdgesOn();
                edges->ColoringOff();
                edges->SetFeatureAngle(kCreaseAngle);
                edges->Update();
                vtkEdges = edges->GetOutput()->GetNumberOfLines();
            },
            repeats);
        state.counters["ours_ms"] = ours;
        state.counters["vtk_ms"] = vtk;
        state.counters["ratio"] = ours / vtk;
    }
    state.counters["triangles"] = double(cylinder.indices.size() / 3);
    if (withVtk)
        state.counters["vtk_edges"] = double(vtkEdges);
    state.counters["our_lines"] = ourLines;
    state.counters["our_arcs"] = ourArcs;
    if (withVtk && vtkEdges != vtkIdType(kCreaseRings) * vtkIdType(cylinder.around))
        state.SkipWithError("VTK's crease edges are not the fillets' rings");
    else if (!extracted || ourLines != 0 || ourArcs != kCreaseRings)
        state.SkipWithError("our features are not the fillets' rings, one whole circle each");
}

} // namespace

BENCHMARK(BM_EdgeExtraction)
    ->Arg(100000)
    ->Arg(500000)
    ->Arg(1000000)
    ->Arg(2000000)
    ->Arg(5000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
