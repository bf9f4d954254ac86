// A generated assembly exported through the real writers of the registry,
// read back by assimp: the triangles shown and where they are placed.

#include "kydExportFixture.h"

#include "viewer/export/kydExportThread.h"

#include "drivers/fbx/oxFBX.h"
#include "drivers/gltf/oxGltf.h"
#include "drivers/meshdrivers/oxMeshDrivers.h"
#include "drivers/vrml/oxVrmlDriver.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <limits>

namespace kyd::test {
namespace {

// Each test builds a small model in its own scene and temporary folder, sends it through
// kydExportThread and checks what came out. The libraries are shared by the whole suite, while the
// scene and folder are new for each test, so no test sees the nodes or files of another.
class ExportEndToEnd : public ::testing::Test {
public:
    // The system comes first, as the scene graph and the drivers are set up on top of it.
    // TearDownTestSuite ends them in exactly the reverse order, so a library added here needs its
    // counterpart at the mirrored place there.
    static void SetUpTestSuite()
    {
        ox::initializeOxSystem(ox::InitType::SystemFull);
        ox::initializeOxSceneGraph();
        ox::initializeOxMeshDrivers(std::string());
        ox::initializeGltfLibrary();
    }
    static void TearDownTestSuite()
    {
        ox::terminateGltfLibrary();
        ox::terminateOxMeshDrivers();
        ox::terminateOxSceneGraph();
        ox::terminateOxSystem();
    }

protected:
    // The bounds start inverted, so the first vertex sets both ends. lowest() is needed for the
    // maxima because min() of a float is the smallest positive normal value, which would hide a
    // model lying wholly below zero.
    struct ReadBack {
        unsigned triangles = 0;
        float minX = std::numeric_limits<float>::max();
        float maxX = std::numeric_limits<float>::lowest();
        float minY = std::numeric_limits<float>::max();
        float maxY = std::numeric_limits<float>::lowest();
    };
    // Reduces a file to a triangle count and its bounds in x and y, in the viewer's axes, so that
    // one set of expected numbers serves all formats.
    static ReadBack readBack(const std::string& file)
    {
        ReadBack out;
        // Pre-transforming bakes the node placements into the vertices, so the loop below can read
        // final positions without walking the node tree. Triangulation makes the face count
        // comparable with the triangles shown, and joining equal vertices changes neither faces
        // nor bounds.
        const aiScene* read = aiImportFile(file.c_str(), aiProcess_Triangulate | aiProcess_PreTransformVertices |
                                                             aiProcess_JoinIdenticalVertices);
        // An unreadable file gives zero triangles, so the caller's comparison of the count fails
        // with the file's name.
        if (!read)
            return out;
        // glTF is +Y up: the viewer's y is the file's -z there.
        const bool yUp = QString::fromStdString(file).endsWith(QLatin1String(".gltf")) ||
                         QString::fromStdString(file).endsWith(QLatin1String(".glb"));
        for (unsigned m = 0; m < read->mNumMeshes; ++m) {
            const aiMesh* mesh = read->mMeshes[m];
            out.triangles += mesh->mNumFaces;
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
                // A vertex shown at y = 9.5 stands at z = -9.5 in a glTF file, and the negation
                // gives 9.5 again.
                const float y = yUp ? -mesh->mVertices[v].z : mesh->mVertices[v].y;
                out.minX = std::min(out.minX, mesh->mVertices[v].x);
                out.maxX = std::max(out.maxX, mesh->mVertices[v].x);
                out.minY = std::min(out.minY, y);
                out.maxY = std::max(out.maxY, y);
            }
        }
        // The imported scene is assimp's and must be handed back to it; by now out holds plain
        // numbers only and nothing points into the scene.
        aiReleaseImport(read);
        return out;
    }

    ExportScene scene;
    QTemporaryDir folder;
};

TEST_F(ExportEndToEnd, WrittenFilesHoldTheDisplayedTrianglesWhereTheyStand)
{
    // One cube from -0.5 to 0.5 on each axis, shared by both placements below.
    ox::oxPointer<ox::oxGeometry> shape(ox::test::makeCube(Wm4::Vector3<float>(0, 0, 0), 0.5f));
    ox::oxPointer<ox::oxMaterialState> red = ExportScene::material(0.9f);
    const oxDMComponentId assembly = scene.addComponent({{"kind", ox::oxVariant("assembly")}});
    const oxDMComponentId part = scene.addComponent({{"kind", ox::oxVariant("part")}});
    const oxDMComponentId body = scene.addComponent({}, true);
    const oxDMInstanceId top = scene.addInstance(assembly, oxDMInstanceId(), "Assembly");
    ox::oxNode* topNode = scene.addNode(nullptr, top);
    // The placement of the assembly and those of its parts lie on different axes, so a lost one
    // shows up in its own coordinate: y for the assembly, x for the parts.
    topNode->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(0, 10, 0));
    for (int i = 0; i < 2; ++i) {
        const oxDMInstanceId placed = scene.addInstance(part, top, "Part");
        ox::oxNode* node = scene.addNode(topNode, placed);
        // The parts stand at x = 0 and x = 3 below the assembly's y = 10. Together the cubes span
        // -0.5 to 3.5 in x and 9.5 to 10.5 in y.
        node->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(float(i) * 3.0f, 0, 0));
        scene.addGeometry(node, scene.addInstance(body, placed), *shape, red.get());
    }
    // World transforms follow from the local ones, so the update runs after the last node is
    // placed and before anything is exported.
    scene.modelRoot()->UpdateGS(true);
    // The shape exists once but is displayed twice, and a file has to hold the triangles of both
    // placements.
    const unsigned shown = unsigned(shape->GetTriangleQuantity()) * 2;

    ox::oxProgressNotifier notifier;
    kydExportThread thread(&scene.application());
    thread.start();
    for (const char* name : {"plant.gltf", "plant.glb", "plant.obj", "plant.stl"}) {
        const QString file = folder.filePath(QString::fromLatin1(name));
        thread.postExport(scene.modelRoot(), false, file, QString(), &notifier);
        // The export runs on the other thread. Only after this wait does the result belong to this
        // file, and only then is the file complete enough to read back.
        thread.waitUntilIdle();
        ASSERT_EQ(thread.takeResult(), kydExportThread::Done) << "file " << name;
        const ReadBack read = readBack(file.toStdString());
        EXPECT_EQ(read.triangles, shown) << "file " << name;
        // STL moves the whole model into the positive octant: only the
        // extent between the placements is kept there.
        const bool moved = QString::fromLatin1(name).endsWith(QLatin1String(".stl"));
        // The width is the distance of 3 between the parts plus one cube edge of 1. The height is
        // a single edge, as both parts share the same y.
        EXPECT_NEAR(read.maxX - read.minX, 4.0f, 1e-4f) << "file " << name;
        EXPECT_NEAR(read.maxY - read.minY, 1.0f, 1e-4f) << "file " << name;
        if (!moved) {
            EXPECT_NEAR(read.minX, -0.5f, 1e-4f) << "file " << name;
            EXPECT_NEAR(read.minY, 9.5f, 1e-4f) << "file " << name << ": the assembly's own placement";
        }
    }
}

// A folder that takes no file fails every writer alike: the export says so,
// and the log holds no writer refusing a model that was fine.
TEST_F(ExportEndToEnd, AFolderThatTakesNoFileIsNoRefusedModel)
{
    ox::oxPointer<ox::oxGeometry> shape(ox::test::makeCube(Wm4::Vector3<float>(0, 0, 0), 0.5f));
    const oxDMComponentId body = scene.addComponent({}, true);
    // The same body component is used twice, as the instance of the node and as that of the
    // geometry, both without a parent instance.
    scene.addGeometry(scene.addNode(nullptr, scene.addInstance(body, oxDMInstanceId(), "Body")),
                      scene.addInstance(body, oxDMInstanceId()), *shape, ExportScene::material(0.5f).get());
    scene.modelRoot()->UpdateGS(true);

    // The viewer's other writers too, for this case only.
    struct MoreWriters {
        // Being a local object, this ends the extra libraries also when an ASSERT leaves the test
        // early. It is declared before the thread, so it is destroyed after it and the writers
        // outlast the thread that uses them.
        MoreWriters()
        {
            (void)ox::initializeFBXLibrary();
            ox::initializeVrmlMeshDrivers();
        }
        ~MoreWriters()
        {
            ox::terminateVrmlMeshDrivers();
            ox::terminateFBXLibrary();
        }
    } moreWriters;
    ox::oxProgressNotifier notifier;
    kydExportThread thread(&scene.application());
    thread.start();
    // Asked for after the extra writers have registered, so that their extensions are in the list
    // too.
    const std::vector<std::string> extensions = ox::oxIoManager::get().getMeshManager().getSaveExtensions();
    // With an empty list the loop would run no round and the test would pass without checking
    // anything.
    ASSERT_FALSE(extensions.empty());
    for (const std::string& extension : extensions) {
        // Not even the superuser creates files there.
        const QString file = QStringLiteral("/sys/kernel/plant.") + QString::fromStdString(extension);
        // A new capture for each extension, so a critical record is blamed on the writer that was
        // running.
        ox::test::oxTestLogCapture log;
        thread.postExport(scene.modelRoot(), false, file, QString(), &notifier);
        thread.waitUntilIdle();
        EXPECT_EQ(thread.takeResult(), kydExportThread::Failed) << "case " << extension;
        QString failed;
        // The reason names the folder, not the format, so the same text is expected for every
        // extension.
        EXPECT_EQ(thread.getFailureReason(failed), QStringLiteral("the folder /sys/kernel cannot be written to"))
            << "case " << extension;
        for (const auto& record : log.records())
            EXPECT_NE(record.type, ox::oxLogType::CRITICAL) << "case " << extension << ": " << record.text;
    }
}

} // namespace
} // namespace kyd::test
