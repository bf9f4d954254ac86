// The 3D export of a generated model of 100,000 placements of 1,000 parts as
// GLB, against assimp writing the same scene (one mesh per part, one node per
// placement) as GLB. Figures: gui_s, the GUI thread's share (building the copy
// in postExport); total_s, posting to the written file; bytes, the file's
// size; meshes, the meshes assimp reads back from our file (each part stored
// once gives 1,000). Goals: gui_s under 0.5, ratio (our total over assimp's)
// at most 1.5.
#include "viewer/export/kydExportThread.h"

#include "drivers/gltf/oxGltf.h"
#include "kernel/bench/kydBenchScenes.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/testsupport/kydTestApplication.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/oxProgressNotifier.h"

#include <assimp/Exporter.hpp>
#include <assimp/cimport.h>
#include <assimp/scene.h>

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using kyd::bench::Clock;
using kyd::bench::seconds;

// Both scenes take placement i's part as i % kParts, so each part is used 100 times. The modulo
// and the grid in placement() must stay the same for both sides, or the ratio compares different
// scenes.
constexpr int kParts = 1000;
constexpr int kPlacements = 100000;

// Part p: a box of 8 corners and 12 triangles, its size set by p.
void partCorners(int part, float out[8][3])
{
    // Sizes run from 0.2 for part 0 to 1.199 for part 999, so no two parts have equal vertex data
    // and a writer that merges equal meshes still has 1,000 to store.
    const float size = 0.2f + 0.001f * float(part);
    for (int c = 0; c < 8; ++c) {
        // The bits of c choose the side on each axis: corner 5 (binary 101) is +x, -y, +z.
        // kBoxFaces depends on this numbering.
        out[c][0] = (c & 1) ? size : -size;
        out[c][1] = (c & 2) ? size : -size;
        out[c][2] = (c & 4) ? size * 2.0f : -size;
    }
}
// Two triangles per side, wound counterclockwise seen from outside: {4, 5, 6} lies on the +z side
// and its normal points to +z.
const int kBoxFaces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
void placement(int index, float out[3])
{
    // A layer holds 400 x 250 = 100,000 places: index 400 gives (0, 1, 0) and the last, 99,999,
    // gives (399, 249, 0). z would leave 0 only with more placements than kPlacements.
    out[0] = float(index % 400);
    out[1] = float((index / 400) % 250);
    out[2] = float(index / 100000);
}

// Members are destroyed in reverse order, so the shapes let go of their geometries before the
// application goes.
struct Model {
    std::unique_ptr<kyd::test::TestApplication> application;
    std::vector<ox::oxPointer<ox::oxGeometry>> shapes;
};

// Builds the model twice over, as instances in the database and as nodes under the model root,
// tied together by the ids written into the node names.
Model makeModel()
{
    Model model;
    model.application = std::make_unique<kyd::test::TestApplication>();
    kyd::test::TestApplication& app = *model.application;
    kyd::oxDMDatabase& database = app.manager().editDatabase();
    ox::oxNode* root = app.renderer().getModelRoot();
    std::vector<kyd::oxDMComponentId> parts;
    std::vector<kyd::oxDMComponentId> bodies;
    ox::oxPointer<ox::oxMaterialState> material(new ox::oxMaterialState);
    for (int p = 0; p < kParts; ++p) {
        // Positions and normals, as every loaded model has them: the glTF
        // writer refuses a buffer without normals.
        ox::oxAttributes layout;
        // The channels are set before the buffer is made, because the buffer takes its layout in
        // the constructor.
        layout.SetPositionChannels(3);
        layout.SetNormalChannels(3);
        auto* vertices = new ox::oxVertexBuffer(layout, 8);
        float corners[8][3];
        partCorners(p, corners);
        for (int c = 0; c < 8; ++c)
            for (int k = 0; k < 3; ++k) {
                vertices->Position3(c)[k] = corners[c][k];
                // 0.57735 is 1/sqrt(3), so the three components make a unit vector along the
                // corner's diagonal. No coordinate is 0, so the sign test is never ambiguous.
                vertices->NormalTuple(c)[k] = corners[c][k] > 0.0f ? 0.57735f : -0.57735f;
            }
        auto* indices = new ox::oxIndexBuffer(36, ox::oxIndexBuffer::IBT_32);
        for (int f = 0; f < 12; ++f)
            for (int k = 0; k < 3; ++k)
                (*indices)[f * 3 + k] = kBoxFaces[f][k];
        // This geometry is never attached to the scene; it only holds the part's buffers for the
        // placements to share.
        model.shapes.emplace_back(new ox::oxGeometry(vertices, indices, false, -2));
        ox::oxVariantMapImpl none;
        // parts and bodies run in parallel: index p in both belongs to the same part.
        parts.push_back(database.createComponent(nullptr, false));
        bodies.push_back(database.createComponent(nullptr, true));
    }
    for (int i = 0; i < kPlacements; ++i) {
        const int p = i % kParts;
        ox::oxVariantMapImpl none;
        const kyd::oxDMInstanceId instance = database.createInstance(parts[size_t(p)], "", none);
        (void)database.addChildInstanceToParent(instance, kyd::oxDMInstanceId());
        // Each placement takes two instances, the part's and, as its child, the body's, so the
        // database ends up with 200,000.
        const kyd::oxDMInstanceId body = database.createInstance(bodies[size_t(p)], "", none);
        (void)database.addChildInstanceToParent(body, instance);
        auto* node = new ox::oxNode;
        // The node carries the part instance's id and the geometry below it the body's, matching
        // the parent and child in the database.
        node->SetName("#kyd::i#" + std::to_string(instance.id));
        float at[3];
        placement(i, at);
        node->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(at[0], at[1], at[2]));
        const ox::oxGeometry& shape = *model.shapes[size_t(p)];
        // A new geometry for each placement, but on the part's own buffers: 100,000 geometries
        // share 1,000 vertex buffers. Copying the buffers here would take away the sharing that
        // the mesh count checks.
        auto* geometry = new ox::oxGeometry(shape.getVertexBuffer(), shape.getIndexBuffer(), false, -2);
        geometry->setMaterialState(material.get(), false);
        geometry->SetName("#kyd::i#" + std::to_string(body.id));
        node->attachChild(geometry);
        root->attachChild(node);
    }
    // One update after everything is attached brings the world transforms of the whole tree up to
    // date.
    root->UpdateGS(true);
    return model;
}

// The same scene as assimp holds it.
std::unique_ptr<aiScene> makeAnchorScene()
{
    // The scene's destructor frees all that hangs from it, so arrays must come from new[] and
    // single objects from new.
    auto scene = std::make_unique<aiScene>();
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial* [1] { new aiMaterial };
    scene->mNumMeshes = kParts;
    scene->mMeshes = new aiMesh*[kParts];
    for (int p = 0; p < kParts; ++p) {
        auto* mesh = new aiMesh;
        // Set by hand to agree with the three indices per face below; no import step works it out
        // here.
        mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
        mesh->mNumVertices = 8;
        mesh->mVertices = new aiVector3D[8];
        float corners[8][3];
        partCorners(p, corners);
        mesh->mNormals = new aiVector3D[8];
        for (int c = 0; c < 8; ++c) {
            mesh->mVertices[c] = aiVector3D(corners[c][0], corners[c][1], corners[c][2]);
            mesh->mNormals[c] =
                aiVector3D(corners[c][0] > 0.0f ? 0.57735f : -0.57735f, corners[c][1] > 0.0f ? 0.57735f : -0.57735f,
                           corners[c][2] > 0.0f ? 0.57735f : -0.57735f);
        }
        mesh->mNumFaces = 12;
        mesh->mFaces = new aiFace[12];
        for (int f = 0; f < 12; ++f) {
            mesh->mFaces[f].mNumIndices = 3;
            mesh->mFaces[f].mIndices =
                new unsigned[3]{unsigned(kBoxFaces[f][0]), unsigned(kBoxFaces[f][1]), unsigned(kBoxFaces[f][2])};
        }
        scene->mMeshes[p] = mesh;
    }
    scene->mRootNode = new aiNode("Root");
    // The child array is filled directly, so the count, each slot and each node's mParent must be
    // kept consistent by hand.
    scene->mRootNode->mNumChildren = kPlacements;
    scene->mRootNode->mChildren = new aiNode*[kPlacements];
    for (int i = 0; i < kPlacements; ++i) {
        auto* node = new aiNode("Part" + std::to_string(i));
        float at[3];
        placement(i, at);
        aiMatrix4x4::Translation(aiVector3D(at[0], at[1], at[2]), node->mTransformation);
        node->mParent = scene->mRootNode;
        node->mNumMeshes = 1;
        // The same choice as in makeModel(): placement 1234 uses mesh 234.
        node->mMeshes = new unsigned[1]{unsigned(i % kParts)};
        scene->mRootNode->mChildren[i] = node;
    }
    return scene;
}

void BM_ExportGlb(benchmark::State& state)
{
    ox::initializeOxSystem(ox::InitType::SystemFull);
    ox::initializeOxSceneGraph();
    ox::initializeGltfLibrary();
    {
        // The inner block destroys the model, the thread and both scenes before the libraries are
        // shut down below.
        Model model = makeModel();
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("model.glb"));
        const std::string anchorFile = folder.filePath(QStringLiteral("anchor.glb")).toStdString();
        std::unique_ptr<aiScene> anchor = makeAnchorScene();
        ox::oxProgressNotifier notifier;
        // Declared after the model and the notifier it is given pointers to, so it is destroyed
        // before them.
        kyd::kydExportThread thread(model.application.get());
        // Started before the clock, so that starting the thread is not counted in either figure.
        thread.start();
        double gui = 0.0, total = 0.0, assimp = 0.0;
        int result = 0;
        for (auto _ : state) {
            const Clock::time_point start = Clock::now();
            thread.postExport(model.application->renderer().getModelRoot(), false, file, QString(), &notifier);
            gui = seconds(start);
            // The result is taken only once the thread is idle. total runs from the same start as
            // gui and so includes it.
            thread.waitUntilIdle();
            result = thread.takeResult();
            total = seconds(start);

            const Clock::time_point anchorStart = Clock::now();
            // Built inside the timed part, so assimp's time includes setting up its exporter.
            Assimp::Exporter exporter;
            if (exporter.Export(anchor.get(), "glb2", anchorFile) != aiReturn_SUCCESS)
                state.SkipWithError("assimp could not write its file");
            assimp = seconds(anchorStart);
        }
        // Read outside the timing and with no post-processing flags, so no step joins or splits
        // meshes before they are counted. A file that cannot be read gives null and counts as 0
        // meshes.
        const aiScene* read = aiImportFile(file.toStdString().c_str(), 0);
        state.counters["result"] = result;
        state.counters["gui_s"] = gui;
        state.counters["total_s"] = total;
        state.counters["assimp_s"] = assimp;
        state.counters["ratio"] = assimp > 0.0 ? total / assimp : 0.0;
        state.counters["bytes"] = double(QFileInfo(file).size());
        state.counters["assimp_bytes"] = double(QFileInfo(QString::fromStdString(anchorFile)).size());
        state.counters["meshes"] = read ? double(read->mNumMeshes) : 0.0;
        if (read)
            aiReleaseImport(read);
    }
    // Shut down in the reverse order of the start.
    ox::terminateGltfLibrary();
    ox::terminateOxSceneGraph();
    ox::terminateOxSystem();
}
// The loop overwrites its figures on each pass, so with more iterations the counters would show
// the last one, not a mean.
BENCHMARK(BM_ExportGlb)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
