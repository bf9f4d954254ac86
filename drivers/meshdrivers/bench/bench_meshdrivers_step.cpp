// The STEP writer: loading the shipped schema, and writing a generated
// product structure of 100,000 nodes (10,000 definitions, each placed ten
// times, with metadata) against OpenCASCADE's STEPCAFControl_Writer writing
// the same assembly of empty shapes, alternately in the same iterations.
// Goals: the schema loads in under 50 ms; the structure is written faster
// than OpenCASCADE writes it.
#include "drivers/meshdrivers/step/ExpressSchema.h"
#include "drivers/meshdrivers/step/StepMeshDriver.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/metadata/oxInstanceDefId.h"
#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/oxDirUtils.h"

#include <BRep_Builder.hxx>
#include <Interface_CheckIterator.hxx>
#include <Interface_InterfaceModel.hxx>
#include <STEPControl_Reader.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>
#include <XSControl_WorkSession.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopoDS_Compound.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <benchmark/benchmark.h>
#include <gp_Trsf.hxx>

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Each definition yields one group node and kPlacements - 1 = 9 part nodes, so 10,000 * 10 =
// 100,000 nodes hang below the root.
constexpr int kDefinitions = 10000;
constexpr int kPlacements = 10;

const std::string kSchema = std::string(OX_MESHDRIVERS_RESOURCES) + "/step/ap242_1_36_mim_lf.exp";

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string scratchPath(const char* name)
{
    // The process id in the name keeps two runs at the same time from overwriting each other's
    // files.
    return "/dev/shm/ox_bench_" + std::to_string(getpid()) + "_" + name;
}

void BM_StepSchemaLoad(benchmark::State& state)
{
    // Sums only the loadSchema calls. The framework's own time for an iteration also holds the
    // schema's construction and destruction, so load_ms is the figure to compare with the goal.
    double total = 0.0;
    for (auto _ : state) {
        // A fresh schema each time, so that no load finds the entities of the one before it.
        ox::express::ExpressSchema schema;
        const auto start = Clock::now();
        if (!schema.loadSchema(kSchema))
            state.SkipWithError("the schema did not load");
        total += secondsSince(start);
        benchmark::DoNotOptimize(schema.entities.size());
    }
    state.counters["load_ms"] = total * 1000.0 / double(state.iterations());
}

// 10,000 groups under the root, each placing one definition ten times.
ox::oxPointer<ox::oxNode> makeStructure()
{
    ox::oxPointer<ox::oxNode> root = new ox::oxNode;
    root->SetName("root");
    for (int d = 0; d < kDefinitions; ++d) {
        // One definition id is shared by the nine parts of the group through their instance
        // metadata, which is what marks them as placements of the same thing.
        ox::oxPointer<ox::oxInstanceDefId> definition = new ox::oxInstanceDefId;
        ox::oxNode* group = new ox::oxNode;
        group->SetName("group" + std::to_string(d));
        for (int p = 0; p < kPlacements - 1; ++p) {
            ox::oxNode* part = new ox::oxNode;
            part->SetName("part" + std::to_string(d) + "_" + std::to_string(p));
            part->setMetadata(new ox::oxInstanceMetaData(definition.get()));
            ox::oxSemanticMetaData* metadata = new ox::oxSemanticMetaData;
            metadata->edit()["number"] = ox::oxVariant(int64_t(d));
            part->setMetadata(metadata);
            // Part p of definition d sits at (10p, d, 0): p = 3 and d = 7 give (30, 7, 0). The
            // OpenCASCADE assembly uses the same offsets, so change both together.
            part->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(float(p) * 10.0f, float(d), 0.0f));
            group->attachChild(part);
        }
        root->attachChild(group);
    }
    return root;
}

// Builds the same structure twice, as a scene graph and as an XCAF document, before the timed
// loop, then saves both in every iteration so that changes in the machine's load fall on both
// sides. The XCAF side carries names and placements but not the "number" metadata.
void BM_StepStructureAgainstOpenCascade(benchmark::State& state)
{
    ox::initializeOxSceneGraph();
    ox::step::StepMeshDriver driver(kSchema);
    const ox::oxPointer<ox::oxNode> root = makeStructure();

    Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
    Handle(TDocStd_Document) document;
    application->NewDocument("MDTV-XCAF", document);
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    BRep_Builder builder;
    TopoDS_Compound rootShape;
    builder.MakeCompound(rootShape);
    const TDF_Label rootLabel = shapes->NewShape();
    TDataStd_Name::Set(rootLabel, "root");
    for (int d = 0; d < kDefinitions; ++d) {
        // A compound without content: the writer has product structure to write but no geometry.
        TopoDS_Compound empty;
        builder.MakeCompound(empty);
        // The false keeps the compound a simple shape instead of having it expanded into an
        // assembly.
        const TDF_Label part = shapes->AddShape(empty, false);
        TDataStd_Name::Set(part, ("part" + std::to_string(d)).c_str());
        // An empty label that becomes an assembly once components are added to it.
        const TDF_Label group = shapes->NewShape();
        for (int p = 0; p < kPlacements - 1; ++p) {
            gp_Trsf move;
            move.SetTranslation(gp_Vec(double(p) * 10.0, double(d), 0.0));
            shapes->AddComponent(group, part, TopLoc_Location(move));
        }
        shapes->AddComponent(rootLabel, group, TopLoc_Location());
    }
    // Adding components does not refresh the compounds of the assemblies above them. This rebuilds
    // them all once, before the transfer and outside the timed loop.
    shapes->UpdateAssemblies();

    const std::string ours = scratchPath("ours.stp");
    const std::string occt = scratchPath("occt.stp");
    double oursTime = 0.0, occtTime = 0.0;
    for (auto _ : state) {
        auto start = Clock::now();
        if (!driver.saveMeshes({ox::oxPointer<ox::oxObject>(root.get())}, ours, nullptr, {}, false))
            state.SkipWithError("the STEP save failed");
        oursTime += secondsSince(start);

        start = Clock::now();
        // A new writer for each iteration, so that its model holds one transfer and not the sum of
        // all so far. Its construction is timed; its destruction comes after the time is taken.
        STEPCAFControl_Writer writer;
        // Write runs only if the transfer succeeded.
        if (!writer.Transfer(document, STEPControl_AsIs) || writer.Write(occt.c_str()) != IFSelect_RetDone)
            state.SkipWithError("OpenCASCADE's save failed");
        occtTime += secondsSince(start);
    }
    // The written file read back once by OpenCASCADE, outside the timed loop:
    // its check messages (0 expected) and its occurrences (100,000 expected).
    auto start = Clock::now();
    STEPControl_Reader reader;
    // A readback_checks of -1 in the results means that the file could not be read at all, as
    // opposed to 0 for a file read without messages.
    int checks = -1, occurrences = 0;
    if (reader.ReadFile(ours.c_str()) == IFSelect_RetDone) {
        const Interface_CheckIterator list = reader.WS()->ModelCheckList();
        checks = 0;
        for (list.Start(); list.More(); list.Next())
            ++checks;
        const Handle(Interface_InterfaceModel) model = reader.WS()->Model();
        // Model entities are numbered from 1. IsKind adds 1 for each occurrence entity, subtypes
        // included, and 0 for anything else: 10,000 groups under the root plus 90,000 parts make
        // the expected 100,000.
        for (int i = 1; i <= model->NbEntities(); ++i)
            occurrences += model->Value(i)->IsKind(STANDARD_TYPE(StepRepr_NextAssemblyUsageOccurrence));
    }
    state.counters["readback_s"] = secondsSince(start);
    state.counters["readback_checks"] = checks;
    state.counters["readback_occurrences"] = occurrences;
    std::remove(ours.c_str());
    std::remove(occt.c_str());
    application->Close(document);
    const double n = double(state.iterations());
    state.counters["step_s"] = oursTime / n;
    state.counters["occt_s"] = occtTime / n;
    // Both sums cover the same iterations, so the count cancels out. Below 1 the driver is the
    // faster: 3 s against 6 s gives 0.5.
    state.counters["ratio"] = oursTime / occtTime;
}

// Iteration counts are fixed, so the framework does not search for its own; the averages always
// come from 20 loads here and 2 saves below.
BENCHMARK(BM_StepSchemaLoad)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StepStructureAgainstOpenCascade)->Unit(benchmark::kSecond)->Iterations(2);

} // namespace
