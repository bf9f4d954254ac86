// Loading a generated 500-part STEP assembly (distinct filleted plates, each
// pierced by a hole) through the CAD driver and the OpenCASCADE adapter,
// against OpenCASCADE alone: the same reader and transfer, then one parallel
// BRepMesh_IncrementalMesh with the same sag and angle. Counters: ours_ms and
// occt_ms (the best of the iterations, which alternate the order of the
// two), ratio = ours / occt (goal <= 1.15), triangles of each.
#include "drivers/coretechno/oxCaoMeshDriver.h"
#include "drivers/coretechno/oxCoreTechno.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/nodes/oxNode.h"

#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kParts = 500;
constexpr double kSag = 0.05;
// In degrees, as the driver takes it; anchorLoad converts it to radians for OpenCASCADE, about
// 0.349.
constexpr double kAngleDegrees = 20.0;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Part i: a plate of its own size, a hole of its own radius, edges filleted.
TopoDS_Shape makePart(int i)
{
    // The sizes repeat after 7 * 5 * 3 = 105 parts, but the fillet and the hole grow with i, so no
    // two parts are equal. Part 499 measures 12 by 12 by 4.
    const double w = 10.0 + (i % 7), d = 8.0 + (i % 5), h = 3.0 + (i % 3);
    TopoDS_Shape plate = BRepPrimAPI_MakeBox(w, d, h).Shape();
    BRepFilletAPI_MakeFillet fillet(plate);
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(plate, TopAbs_EDGE, edges);
    // The map counts from 1 and holds an edge once, although two faces share it. The largest
    // fillet, 0.4 + 0.002 * 499 = 1.398, stays below half of the smallest height, 3, so opposite
    // fillets do not meet.
    for (int e = 1; e <= edges.Extent(); ++e)
        fillet.Add(0.4 + 0.002 * i, TopoDS::Edge(edges(e)));
    plate = fillet.Shape();
    const double radius = 1.0 + 0.004 * i;
    // The cylinder runs from z = -1 to h + 1, so its end faces lie outside the plate and the cut
    // goes clean through. The largest radius, 2.996, still fits the smallest depth of 8.
    const TopoDS_Shape hole =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(w / 2, d / 2, -1), gp::DZ()), radius, h + 2).Shape();
    return BRepAlgoAPI_Cut(plate, hole).Shape();
}

std::string writeAssembly()
{
    const std::string path = (std::filesystem::temp_directory_path() / "ox_ct_bench_500.stp").string();
    // An existing file is reused as it is. After a change to makePart, kParts or the layout it has
    // to be deleted, or the benchmark goes on measuring the old assembly.
    if (std::filesystem::exists(path))
        return path;
    Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
    Handle(TDocStd_Document) document;
    application->NewDocument("MDTV-XCAF", document);
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    const TDF_Label assembly = shapes->NewShape();
    TDataStd_Name::Set(assembly, "Bench");
    for (int i = 0; i < kParts; ++i) {
        const TDF_Label part = shapes->AddShape(makePart(i), false);
        TDataStd_Name::Set(part, ("Part" + std::to_string(i)).c_str());
        gp_Trsf place;
        // A grid of 25 columns with a pitch of 20, more than the widest plate of 16, so parts do
        // not overlap. Part 499 lands at x = 480, y = 380.
        place.SetTranslation(gp_Vec(20.0 * (i % 25), 20.0 * (i / 25), 0));
        shapes->AddComponent(assembly, part, TopLoc_Location(place));
    }
    shapes->UpdateAssemblies();
    STEPCAFControl_Writer writer;
    // Written under another name and renamed when complete, so an interrupted write is not taken
    // for a finished assembly by the next run. An empty return tells the caller of a failed write.
    const std::string partial = path + ".part";
    if (!writer.Perform(document, partial.c_str()))
        return std::string();
    application->Close(document);
    std::filesystem::rename(partial, path);
    return path;
}

// Walks the scene recursively and needs a non-null spatial; null children are skipped before the
// call. Three indices make a triangle, and a geometry without an index buffer counts as zero.
int countTriangles(ox::oxSpatial* spatial)
{
    int triangles = 0;
    if (spatial->IsDerived(ox::oxGeometry::TYPE)) {
        auto* geometry = static_cast<ox::oxGeometry*>(spatial);
        triangles += geometry->getIndexBuffer() ? geometry->getIndexBuffer()->GetIndexQuantity() / 3 : 0;
    }
    if (spatial->IsDerived(ox::oxNode::TYPE)) {
        auto* node = static_cast<ox::oxNode*>(spatial);
        for (int i = 0; i < node->getNbChildren(); ++i)
            if (node->getChild(i))
                triangles += countTriangles(node->getChild(i));
    }
    return triangles;
}

// OpenCASCADE alone: read, transfer, mesh every part once; the parts and the
// triangles they got.
void anchorLoad(const std::string& path, int& parts, long& triangles)
{
    Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
    Handle(TDocStd_Document) document;
    application->NewDocument("MDTV-XCAF", document);
    STEPCAFControl_Reader reader;
    reader.SetColorMode(true);
    reader.SetNameMode(true);
    // On failure the outputs keep the caller's zeros, so the comparison of parts with kParts fails
    // the run.
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone || !reader.Transfer(document))
        return;
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    TDF_LabelSequence labels;
    // This lists the assembly itself beside its parts. The filter below keeps the simple shapes,
    // so each part is meshed once and not again within the assembly.
    shapes->GetShapes(labels);
    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    parts = 0;
    for (const TDF_Label& label : labels)
        if (XCAFDoc_ShapeTool::IsSimpleShape(label) && !XCAFDoc_ShapeTool::IsAssembly(label))
            builder.Add(all, XCAFDoc_ShapeTool::GetShape(label)), ++parts;
    // The false makes the sag an absolute length and not one relative to edge size; the final true
    // meshes in parallel.
    BRepMesh_IncrementalMesh mesher(all, kSag, false, kAngleDegrees * M_PI / 180.0, true);
    triangles = 0;
    for (TopExp_Explorer faces(all, TopAbs_FACE); faces.More(); faces.Next()) {
        TopLoc_Location location;
        const Handle(Poly_Triangulation) t = BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location);
        // A face that could not be meshed has no triangulation and adds nothing.
        triangles += t.IsNull() ? 0 : t->NbTriangles();
    }
    application->Close(document);
}

void BM_StepAssemblyAgainstOcct(benchmark::State& state)
{
    ox::initializeOxSceneGraph();
    const std::string path = writeAssembly();
    if (path.empty() || !ox::reloadCoreTechnoInterface(ox::getDefaultCoreTechnoImplementationPath())) {
        state.SkipWithError("no assembly or no adapter");
        return;
    }
    ox::oxCaoMeshDriver driver;
    driver.setMaxFaceSag(kSag);
    driver.setMaxFaceAngle(kAngleDegrees);
    // Larger than any real time, so the first iteration replaces both.
    double bestOurs = 1e300, bestOcct = 1e300;
    int iteration = 0;
    for (auto _ : state) {
        int parts = 0;
        long occtTriangles = 0;
        double occt = 0, ours = 0;
        // Made anew in each iteration and released at its end, outside both timed sections, so
        // freeing the scene is not part of a measurement.
        std::vector<ox::oxPointer<ox::oxObject>> objects;
        ox::oxCatalog<ox::oxImage> images("images");
        bool loaded = false;
        auto runAnchor = [&] {
            const auto start = Clock::now();
            anchorLoad(path, parts, occtTriangles);
            occt = msSince(start);
        };
        auto runOurs = [&] {
            const auto start = Clock::now();
            loaded = driver.loadMeshes(objects, path, nullptr, ox::oxVariantMapImpl(), images);
            ours = msSince(start);
        };
        // Alternating which goes first keeps a warming cache from favouring one.
        if (iteration++ % 2 == 0)
            runAnchor(), runOurs();
        else
            runOurs(), runAnchor();
        // A wrong part count means that the anchor failed or that the reused file holds another
        // assembly; the times would then not be comparable.
        if (!loaded || objects.empty() || parts != kParts) {
            state.SkipWithError("load failed or the assembly is not what it claims");
            return;
        }
        bestOurs = std::min(bestOurs, ours);
        bestOcct = std::min(bestOcct, occt);
        // Manual time is given in seconds, hence the division. Only the driver's load is reported
        // as the benchmark's time; OpenCASCADE's appears in the counters.
        state.SetIterationTime(ours / 1e3);
        state.counters["parts"] = parts;
        state.counters["ours_triangles"] = countTriangles(static_cast<ox::oxSpatial*>(objects[0].get()));
        state.counters["occt_triangles"] = double(occtTriangles);
        std::printf("500-part STEP assembly: ours %.0f ms, OpenCASCADE %.0f ms\n", ours, occt);
    }
    state.counters["ours_ms"] = bestOurs;
    state.counters["occt_ms"] = bestOcct;
    // Each best may come from a different iteration, so this is the ratio of two minima and not
    // the best ratio of one pass.
    state.counters["ratio"] = bestOurs / bestOcct;
    std::printf("best of %d: ours %.0f ms, OpenCASCADE %.0f ms, ratio %.3f (goal <= 1.15)\n", iteration, bestOurs,
                bestOcct, bestOurs / bestOcct);
    ox::unloadCoreTechnoInterface();
}

// UseManualTime makes the benchmark take the value given to SetIterationTime, so the OpenCASCADE
// run inside the loop is left out. With three iterations, OpenCASCADE goes first in two and the
// driver in one.
BENCHMARK(BM_StepAssemblyAgainstOcct)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
