// The vector drawing of a generated assembly of 200 parts (100 boxes, each
// pierced by a cylinder) of about 1M triangles, meshed once by OpenCASCADE:
// updateFeatures to featuresReady (collecting the copies, the worker's
// hidden-line computation, the preview) without and with a cut plane through
// the assembly, against OpenCASCADE's polygonal hidden-line removal
// (HLRBRep_PolyAlgo) of the same triangulations from the same orthographic
// view. OpenCASCADE draws the uncut assembly in both rows: it has no cut
// planes, so the row with the plane prices the clipping and section faces on
// top of the same drawing. Counters: ours_ms, occt_ms, ratio = ours / occt,
// copies_mb (the vertex and index data of the copies handed to the worker),
// triangles (of the model) and segments (drawn lines). Goal: ratio < 1.
#include "viewer/export/VectorGraphicsGenerator.h"

#include "contouring/features/GeometricFeatures.h"
#include "contouring/lines/LineSegmentSet.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/testsupport/kydTestApplication.h"
#include "kernel/tools/GizmoManager.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "system/oxSystem.h"

#include <benchmark/benchmark.h>

#include <BRepMesh_IncrementalMesh.hxx>
#include <IMeshTools_Parameters.hxx>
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

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Vec3 = Wm4::Vector3<float>;

// Cells lie 3 units apart, so the assembly is treated as 3 * kSide = 30 units wide. The camera
// setup and the cut plane's position both derive from that width, and the spacing in assembly()
// has to stay in step with them.
constexpr int kSide = 10; // 10 x 10 cells of two parts
constexpr size_t kTargetTriangles = 1000000;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The box spans 2 units each way from (x, y, 0). The cylinder, of radius 0.7 about x + 1.8,
// reaches from x + 1.1 to x + 2.5 and from z = -0.5 to 2.5, so it comes out of one side, the top
// and the bottom. The two solids are not fused: they overlap, and where their surfaces cross there
// is no edge in the model. The next box starts at x + 3, leaving a gap of 0.5.
void addCell(BRep_Builder& builder, TopoDS_Compound& assembly, double x, double y)
{
    builder.Add(assembly, BRepPrimAPI_MakeBox(gp_Pnt(x, y, 0.0), gp_Pnt(x + 2.0, y + 2.0, 2.0)).Shape());
    builder.Add(assembly, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x + 1.8, y + 1.0, -0.5), gp::DZ()), 0.7, 3.0).Shape());
}

size_t triangleCount(const TopoDS_Shape& shape)
{
    size_t triangles = 0;
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
        TopLoc_Location location;
        const Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location);
        // A face without a triangulation counts as zero, so the shape has to go through meshAt
        // first.
        triangles += tri.IsNull() ? 0 : size_t(tri->NbTriangles());
    }
    return triangles;
}

// One part: vertices per face, so that faces meet at normal seams, with the
// face's averaged normals.
ox::oxGeometry* geometryOfSolid(const TopoDS_Shape& solid)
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
        // Node numbers start again at 1 on each face, so base shifts them past the vertices
        // already stored. After a first face of four nodes base is 4, and node 1 of the next face
        // becomes index 4 + 1 - 1 = 4.
        const int base = int(positions.size());
        for (int n = 1; n <= tri->NbNodes(); ++n) {
            const gp_Pnt p = tri->Node(n).Transformed(place);
            positions.emplace_back(float(p.X()), float(p.Y()), float(p.Z()));
            normals.emplace_back(0.0f, 0.0f, 0.0f);
        }
        // A triangulation follows the surface beneath the face, not the face's orientation. On a
        // reversed face, swapping two corners turns the winding, and the normals computed from it,
        // to the outside of the solid.
        const bool reversed = face.Orientation() == TopAbs_REVERSED;
        for (int t = 1; t <= tri->NbTriangles(); ++t) {
            int a = 0, b = 0, c = 0;
            tri->Triangle(t).Get(a, b, c);
            if (reversed)
                std::swap(b, c);
            const int k[3] = {base + a - 1, base + b - 1, base + c - 1};
            // The cross product is left at its full length, twice the triangle's area, so larger
            // triangles weigh more in the sums at their corners. Normalizing waits until the sums
            // are complete.
            const Vec3 n = (positions[size_t(k[1])] - positions[size_t(k[0])])
                               .Cross(positions[size_t(k[2])] - positions[size_t(k[0])]);
            for (int v : k) {
                indices.push_back(v);
                normals[size_t(v)] += n;
            }
        }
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
    return new ox::oxGeometry(vertices, buffer, false, -2);
}

// Meshes at the angle alone: the mesher's default smallest edge (a tenth of
// the linear deflection) would otherwise cap the cylinders' segments.
void meshAt(const TopoDS_Shape& shape, double angle)
{
    // The linear deflection is too coarse to matter here: at 0.05 radians a chord of the 0.7
    // cylinder strays only about 0.0002 from the arc, far below 0.5. The smallest edge does
    // matter: a tenth of 0.5 is 0.05, while a segment at that angle is just 0.035 long.
    IMeshTools_Parameters parameters;
    parameters.Deflection = 0.5;
    parameters.Angle = angle;
    parameters.MinSize = 1e-6;
    parameters.InParallel = Standard_True;
    // The constructor does the meshing and stores the triangulations in the shape's faces, where
    // triangleCount, geometryOfSolid and OpenCASCADE's own algorithm all find them.
    BRepMesh_IncrementalMesh(shape, parameters);
}

// The meshed compound both sides draw, with its measured triangle count, which comes near
// kTargetTriangles but need not equal it.
struct Assembly {
    TopoDS_Compound shape;
    size_t triangles = 0;
    int parts = 0;
};

// The angular deflection that gives about kTargetTriangles: the cylinders'
// triangles grow as its inverse, so one probe cell tells it.
Assembly& assembly()
{
    // Built on the first call and kept for the program's life, so both rows work on identical
    // triangles and the meshing is paid for once.
    static std::unique_ptr<Assembly> made;
    if (made)
        return *made;
    BRep_Builder builder;
    TopoDS_Compound probe;
    builder.MakeCompound(probe);
    addCell(builder, probe, 0.0, 0.0);
    constexpr double kProbeAngle = 0.05;
    meshAt(probe, kProbeAngle);
    const double perCell = double(triangleCount(probe));
    // If the probe cell had 500 triangles, 100 cells would have 50,000, a twentieth of the target,
    // and the angle would become 0.05 / 20 = 0.0025. The result is approximate, as the boxes'
    // triangles do not grow with a finer angle.
    const double angle = kProbeAngle * perCell * kSide * kSide / double(kTargetTriangles);

    made = std::make_unique<Assembly>();
    builder.MakeCompound(made->shape);
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j)
            addCell(builder, made->shape, 3.0 * i, 3.0 * j);
    meshAt(made->shape, angle);
    made->triangles = triangleCount(made->shape);
    return *made;
}

// One complete set of application, scene, camera and generator, built anew for each iteration
// before the clock starts. Members are destroyed in reverse order of declaration, so the engine
// and the cut plane manager go before the application whose renderer points at them; the
// destructor has to detach them first.
struct Viewer {
    kyd::test::TestApplication application;
    std::unique_ptr<kyd::CutPlaneManager> planes;
    ox::oxPointer<ox::oxCamera> camera = new ox::oxCamera;
    ox::oxPointer<ox::oxCameraNode> cameraNode = new ox::oxCameraNode(camera.get());
    ox::test::oxTestEngine engine;
    std::unique_ptr<kyd::VectorGraphicsGenerator> generator;

    // An orthographic view along dir over the whole assembly.
    Viewer(const Vec3& dir, const Vec3& right)
    {
        application.addActiveView(1);
        application.setGizmoManager(new kyd::GizmoManager(&application));
        planes = std::make_unique<kyd::CutPlaneManager>(&application);
        application.renderer().setCutPlaneManager(planes.get());
        ox::oxNode* root = application.renderer().getModelRoot();
        // Each solid becomes a geometry of its own, 200 in all, with vertices copied from the
        // shared triangulation.
        for (TopExp_Explorer solids(assembly().shape, TopAbs_SOLID); solids.More(); solids.Next())
            root->attachChild(geometryOfSolid(solids.Current()));
        root->UpdateGS_Flags();
        const float extent = 3.0f * kSide;
        const Vec3 centre(extent / 2.0f, extent / 2.0f, 1.0f);
        // Half the diagonal of a 32 x 32 x 4 box about the centre, plus one percent: 0.5 * sqrt(2
        // * 32 * 32 + 16) * 1.01, about 22.9. The parts stay inside that box, so the sphere of
        // this radius holds them whatever the view direction.
        const float radius = 0.5f * std::sqrt(2.0f * (extent + 2.0f) * (extent + 2.0f) + 16.0f) * 1.01f;
        // With dir and right perpendicular unit vectors this completes the frame, and dir x up
        // gives right again.
        const Vec3 up = right.Cross(dir);
        // The eye stands two radii before the centre, so the sphere fills depths from one to three
        // radii, exactly the near and far distances set below.
        camera->SetFrame(centre - dir * (2.0f * radius), dir, up, right);
        camera->setPerspective(false);
        camera->SetFrustum(-radius, radius, -radius, radius, radius, 3.0f * radius);
        camera->updateMatrices();
        engine.setCameraNode(cameraNode.get());
        engine.setScene(application.renderer().getScene());
        engine.setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(1000, 1000));
        application.renderer().setEngine(&engine, kyd::oxDMRenderer::DeferredEngine);
        generator = std::make_unique<kyd::VectorGraphicsGenerator>(&application, nullptr);
        // Copied last, once the frame, the frustum and the matrices are final, as the generator
        // has a camera of its own.
        camera->copyCameraInfoTo(generator->getCamera());
    }
    ~Viewer()
    {
        // The generator was built on the application and goes first; then the renderer lets go of
        // the engine and the manager, while both still exist.
        generator.reset();
        application.renderer().setEngine(nullptr, kyd::oxDMRenderer::NoEngine);
        application.renderer().setCutPlaneManager(nullptr);
    }
};

void BM_VectorDrawingAgainstOcct(benchmark::State& state)
{
    // The scene graph, and a Qt application for the generator's queued signal.
    static const bool started = [] {
        ox::initializeOxSystem(ox::InitType::SystemFull);
        ox::initializeOxSceneGraph();
        kyd::test::ensureQApplication();
        return true;
    }();
    (void)started;
    const bool cut = state.range(0) != 0;
    // Fetched before the loop, so that the meshing falls outside both measurements.
    Assembly& a = assembly();
    const Vec3 dir = [] {
        Vec3 d(-0.6f, -0.8f, -0.55f);
        d.Normalize();
        return d;
    }();
    // Perpendicular to dir without correction: 0.8 * -0.6 + -0.6 * -0.8 = 0. The Viewer's frame
    // and OpenCASCADE's projector both rely on it.
    Vec3 right(0.8f, -0.6f, 0.0f);
    right.Normalize();
    for (auto _ : state) {
        Viewer viewer(dir, right);
        if (cut) {
            // The position has x = 15 + 0.9 = 15.9. That is inside the boxes of the sixth column,
            // which run from 15 to 17, and just short of their cylinders, which begin at 16.1.
            const kyd::CutPlaneId id = viewer.planes->acquireNextCutPlaneId();
            viewer.planes->createCutPlaneWithGivenId(id, Vec3(3.0f * kSide / 2.0f + 0.9f, 0.0f, 0.0f),
                                                     kyd::CUTPLANE_SINGLE, Wm4::Matrix3<float>::IDENTITY,
                                                     Vec3(2, 2, 2));
            viewer.planes->setActiveCutPlane(id, true);
        }
        bool done = false;
        bool ok = false;
        // Connected before updateFeatures so that the result cannot be missed.
        QObject::connect(viewer.generator.get(), &kyd::VectorGraphicsGenerator::featuresReady, [&](bool result) {
            done = true;
            ok = result;
        });
        const Clock::time_point start = Clock::now();
        const int started = viewer.generator->updateFeatures();
        // The loop keeps delivering events on this thread until the signal's handler sets done. If
        // updateFeatures reports anything but a started computation there is no waiting, and
        // unless the handler has run, ok is still false and the row ends as an error.
        while (started == kyd::VectorGraphicsGenerator::ComputationStarted && !done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double ours = msSince(start);
        if (!ok) {
            state.SkipWithError("the drawing was not computed");
            return;
        }
        double copies = 0.0;
        // Read after the clock has stopped, so adding up sizes and segments costs ours nothing.
        for (const ox::oxTriMesh* mesh : viewer.generator->getCollectedMeshes())
            copies += double(mesh->getVertexBuffer()->getCPUSize()) + double(mesh->getIndexBuffer()->getCPUSize());
        double segments = 0.0;
        for (const ctr::GeometricFeatures& entry : viewer.generator->getFeatures())
            for (const ctr::LineSegmentSet* set :
                 {entry.creaseEdges.get(), entry.silhouetteEdges.get(), entry.intersectionEdges.get()})
                segments += set ? double(set->getSegmentQuantity()) : 0.0;

        // This span covers loading, hiding and extracting the edges. The compounds are built when
        // they are asked for, so the loop over them belongs inside it.
        const Clock::time_point occtStart = Clock::now();
        Handle(HLRBRep_PolyAlgo) algo = new HLRBRep_PolyAlgo();
        algo->Load(a.shape);
        // OpenCASCADE's axis points towards the viewer, hence the negated dir. Its vertical is
        // then -dir x right = right x dir, the same up vector as the Viewer's camera.
        algo->Projector(HLRAlgo_Projector(
            gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(-dir.X(), -dir.Y(), -dir.Z()), gp_Dir(right.X(), right.Y(), right.Z()))));
        algo->Update();
        HLRBRep_PolyHLRToShape toShape;
        toShape.Update(algo);
        size_t occtEdges = 0;
        // The visible sharp edges, smooth edges and outlines. A compound can be null when there
        // are none of a kind, and the explorer then has nothing to visit.
        for (const TopoDS_Shape& s : {toShape.VCompound(), toShape.Rg1LineVCompound(), toShape.OutLineVCompound()})
            for (TopExp_Explorer edges(s, TopAbs_EDGE); edges.More(); edges.Next())
                ++occtEdges;
        const double occt = msSince(occtStart);

        // In seconds, as the library expects. Only our time becomes the row's time; OpenCASCADE's
        // appears in the counters alone.
        state.SetIterationTime(ours / 1e3);
        state.counters["ours_ms"] = ours;
        state.counters["occt_ms"] = occt;
        state.counters["ratio"] = ours / occt;
        state.counters["copies_mb"] = copies / (1024.0 * 1024.0);
        state.counters["triangles"] = double(a.triangles);
        state.counters["meshes"] = double(viewer.generator->getCollectedMeshes().size());
        state.counters["segments"] = segments;
        state.counters["occt_edges"] = double(occtEdges);
    }
}

// A single iteration runs both algorithms once and fills the counters. Manual time is needed
// because the loop body also builds the viewer and runs OpenCASCADE.
BENCHMARK(BM_VectorDrawingAgainstOcct)
    ->ArgName("cut_plane")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
