/*
 * Checks that geometry used twice in a model file becomes one component with two instances. The
 * first test writes a file for each format, loads it through a ReadersLoadEnvironment and examines
 * the placements and the database. The second calls the FBX and VRML loaders' instanciateComponent
 * directly and examines the kydInstance nodes it returns.
 */
#include "../model/kydLoadFixture.h"
#include "kydSharedPlacements.h"

#include "kernel/database/kydInstance.h"
#include "kernel/loading/kydFBXLoader.h"
#include "kernel/loading/kydNewVrmlLoader.h"

#include "drivers/fbx/testsupport/oxTestFbxScenes.h"

#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>

#include <memory>
#include <string>

namespace kyd::test {
namespace {

// The hooks, reached as the drivers' readers reach them.
class OpenFBXLoader : public kydFBXLoader {
public:
    using kydFBXLoader::instanciateComponent;
};

// The using declaration changes only the access, so the test runs the hook as kydNewVrmlLoader has
// it.
class OpenVrmlLoader : public kydNewVrmlLoader {
public:
    using kydNewVrmlLoader::instanciateComponent;
};

// The FBX tests' scene of two quads under "left" and "right", 3 units
// apart, with both nodes placing the first quad.
aiScene* makeSharedQuadScene()
{
    // The caller owns the returned scene; the test puts it in a unique_ptr.
    aiScene* scene = ox::test::makeAssimpQuadScene();
    // The second node is moved to mesh 0 before mesh 1 goes, so no node keeps an index past the
    // shortened list.
    scene->mRootNode->mChildren[1]->mMeshes[0] = 0;
    // The scene's destructor frees only the first mNumMeshes meshes. Once the count is 1, the
    // second would leak if it were not deleted here.
    delete scene->mMeshes[1];
    scene->mMeshes[1] = nullptr;
    scene->mNumMeshes = 1;
    return scene;
}

// A DEF in one group and its USE in a later one: the node is placed already
// when it is used again.
const char* const kVrmlDefUse = R"(#VRML V2.0 utf8
Group { children [
  DEF Part Transform { children [ Shape { geometry Box { size 1 1 1 } } ] }
] }
Group { children [
  Transform { translation 3 0 0 children [ USE Part ] }
] }
)";

class SharedComponentLoaders : public KernelLibraryTest {};

TEST_F(SharedComponentLoaders, AMeshUsedTwiceLoadsAsOneComponentWithTwoInstances)
{
    struct Row {
        const char* name;
        const char* file;
        const char* assimpFormat; // null: the file is the VRML text
    };
    const Row rows[] = {
        {"fbx", "quads.fbx", "fbx"},
        {"collada", "quads.dae", "collada"},
        {"vrml DEF and USE", "parts.wrl", nullptr},
    };
    for (const Row& row : rows) {
        ReadersLoadEnvironment env;
        ASSERT_TRUE(env.ready);
        const QString file = env.source(row.file);
        // The Assimp formats need the folder to exist before the export; the VRML row has no
        // format and writes its text instead.
        if (row.assimpFormat) {
            QDir().mkpath(QFileInfo(file).absolutePath());
            std::unique_ptr<aiScene> scene(makeSharedQuadScene());
            Assimp::Exporter exporter;
            ASSERT_EQ(exporter.Export(scene.get(), row.assimpFormat, file.toStdString()), aiReturn_SUCCESS)
                << "case " << row.name << ": " << exporter.GetErrorString();
        } else {
            writeFile(file, kVrmlDefUse);
        }

        std::vector<QString> messages;
        ASSERT_EQ(env.load(file, oxDMComponentId(), &messages), oxDMManager::OX_LOAD_OK)
            << "case " << row.name << ": " << (messages.empty() ? std::string() : messages[0].toStdString());
        const std::vector<std::vector<Placement>> shared = sharedPlacements(env.modelRoot(), env.database());
        // One shared entry with two placements is expected: a single part, placed twice.
        ASSERT_EQ(shared.size(), 1u) << "case " << row.name;
        ASSERT_EQ(shared[0].size(), 2u) << "case " << row.name;
        const Placement& first = shared[0][0];
        const Placement& second = shared[0][1];
        // Each placement has its own geometry node and its own instance, while the component id is
        // common to both. The id is also compared with the default one, since two unset ids would
        // be equal too.
        EXPECT_NE(first.geometry, second.geometry) << "case " << row.name;
        EXPECT_NE(first.instance, second.instance) << "case " << row.name;
        EXPECT_NE(first.component, oxDMComponentId()) << "case " << row.name;
        EXPECT_EQ(first.component, second.component) << "case " << row.name;
        EXPECT_EQ(env.database().getComponentInstanceCount(first.component), 2u) << "case " << row.name;
    }
}

TEST_F(SharedComponentLoaders, PlaceholdersHoldTheComponentAtTheIdentity)
{
    ox::oxPointer<ox::oxSpatial> content = ox::test::makeBoxGeometry({1, 1, 1});
    // The content gets a translation and a name so that the checks below would notice if either
    // were carried over to the instance.
    content->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(1, 2, 3));
    content->SetName("box");
    OpenFBXLoader fbx;
    OpenVrmlLoader vrml;
    ox::oxPointer<ox::oxSpatial> fromFbx = fbx.instanciateComponent(content.get());
    ox::oxPointer<ox::oxSpatial> fromVrml(vrml.instanciateComponent(content.get()));
    for (const ox::oxPointer<ox::oxSpatial>& made : {fromFbx, fromVrml}) {
        auto* instance = ox::oxStaticCast<kydInstance>(made.get());
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->getInstance(), content.get());
        EXPECT_TRUE(instance->getLocalTransform().IsIdentity());
        EXPECT_TRUE(instance->GetName().empty());
    }
    // The three references are the local pointer and one from each of the two instances: the
    // content is shared, not cloned.
    EXPECT_EQ(content->GetReferences(), 3);
    // Null content still yields an instance, one that holds nothing, rather than a null result.
    ox::oxPointer<ox::oxSpatial> empty = fbx.instanciateComponent(nullptr);
    ASSERT_TRUE(ox::oxStaticCast<kydInstance>(empty.get()));
    EXPECT_EQ(ox::oxStaticCast<kydInstance>(empty.get())->getInstance(), nullptr);
    EXPECT_FALSE(vrml.isForceCompression());
}

} // namespace
} // namespace kyd::test
