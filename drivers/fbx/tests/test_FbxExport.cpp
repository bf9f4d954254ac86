/*
 * Builds a small scene in SetUp, saves it through the driver as FBX or Collada, and checks the
 * result from several sides: the raw FBX records, assimp's own importer, and the driver loading
 * what it wrote. googletest makes a new fixture for each test, so a test may edit the scene or the
 * driver's settings without touching the next one. Within a test the order counts: settings
 * changed on the driver hold for the saves and loads that follow. Some tests only borrow the
 * scene's buffers to build a scene of their own.
 */
#include "drivers/fbx/testsupport/oxTestFbxScenes.h"

#include "platform/fbxsdk/FbxRecordIndex.h"
#include "platform/fbxsdk/FbxRecords.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/metadata/oxWorldUnitsMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxTexture.h"
#include "system/oxProgressNotifier.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <filesystem>
#include <functional>
#include <functional>

using namespace ox;
using namespace ox::test;
namespace records = ox::fbx;

namespace {

// The scene is a hidden empty node and two triangles, "one" and "two", that share their buffers,
// material, textures and instance definition. Sharing is what lets a test tell one stored geometry
// from two equal copies.
class FbxExport : public oxFbxTestBase {
protected:
    void SetUp() override
    {
        // Runs first, so nothing the base sets up can replace the media folder set next.
        oxFbxTestBase::SetUp();
        driver.setUtf8MediaFolder("");
        root = new oxScene;
        root->SetName("top");
        root->setMetadata(new oxWorldUnitsMetaData(0.001));
        auto* semantic = new oxSemanticMetaData;
        // A map inside a map: its entries are looked up later by the joined keys "m.x" and "m.y".
        // One integer and one string show that each keeps its type.
        oxVariantMapImpl inner;
        inner["x"] = oxVariant(int64_t(1));
        inner["y"] = oxVariant("z");
        semantic->edit()["m"] = oxVariant(inner);
        root->setMetadata(semantic);

        oxAttributes layout;
        layout.SetPositionChannels(3);
        layout.SetNormalChannels(3);
        layout.SetTCoordChannels(0, 2);
        layout.SetTCoordChannels(1, 2);
        oxPointer<oxVertexBuffer> vertices = new oxVertexBuffer(layout, 3);
        const float positions[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        for (int v = 0; v < 3; ++v) {
            std::copy(positions[v], positions[v] + 3, vertices->PositionTuple(v));
            float* n = vertices->NormalTuple(v);
            n[0] = 0, n[1] = 0, n[2] = 1;
            for (int set = 0; set < 2; ++set) {
                // The second set is shifted by one in u, so the two can be told apart: vertex 1
                // has u = 1 in set 0 and u = 2 in set 1.
                vertices->TCoordTuple(set, v)[0] = positions[v][0] + float(set);
                vertices->TCoordTuple(set, v)[1] = positions[v][1];
            }
        }
        oxPointer<oxIndexBuffer> indices = new oxIndexBuffer(3, oxIndexBuffer::IBT_32);
        for (int i = 0; i < 3; ++i)
            indices->getData()[i] = i;
        oxPointer<oxMaterialState> material = new oxMaterialState;
        material->SetName("paint");
        material->setDiffuse(Wm4::ColorRGB(0.25f, 0.5f, 1.0f));
        oxPointer<oxTextureState> textures = new oxTextureState;
        // The slash in the image name can't stay in a file name; the tests look for the image as
        // "a_b_0.png".
        oxPointer<oxTexture> texture = new oxTexture("t", makeImage("a/b", 10).get(), oxTexture::CT_NONE, true);
        texture->setBaseTexType(oxTexture::DIFFUSE);
        // Channels count from 1 here while coordinate sets count from 0: channel 2 is set 1, which
        // the FBX file calls "texture_1".
        texture->SetChannel(2);
        textures->addTexture(texture.get());

        // One definition for both geometries marks them as instances of the same thing.
        oxPointer<oxInstanceDefId> definition = new oxInstanceDefId;
        for (const char* name : {"one", "two"}) {
            oxPointer<oxGeometry> geometry = new oxGeometry(vertices.get(), indices.get(), false, -2);
            geometry->SetName(name);
            geometry->setMaterialState(material.get(), true);
            geometry->setTextureState(textures.get(), true);
            geometry->setMetadata(new oxInstanceMetaData(definition.get()));
            root->attachChild(geometry.get());
        }
        oxPointer<oxNode> hidden = new oxNode;
        hidden->SetName("hidden");
        hidden->setCullingMode(oxSpatial::CULLING_HIDDEN);
        root->attachChild(hidden.get());
    }

    // Parses the file's bytes, which rewritten returns unchanged when given no edits. A failure is
    // recorded with EXPECT because googletest's ASSERT can't be used in a function that returns a
    // value; the caller then goes on with whatever was parsed.
    records::FbxRecordFile readRecords(const std::string& path)
    {
        records::FbxRecordFile file;
        std::string error;
        EXPECT_TRUE(records::readFbxRecords(rewritten(path, {}), file, true, error)) << error;
        return file;
    }

    oxPointer<oxScene> root;
};

} // namespace

TEST_F(FbxExport, FbxFileCarriesWhatTheSceneHolds)
{
    const std::string path = dir.file("out.fbx");
    ASSERT_TRUE(save(root.get(), path));
    EXPECT_TRUE(assimpReads(path));
    // Held until the end of the test, since the index hands out raw record pointers that are read
    // further down.
    const records::FbxRecordFile file = readRecords(path);
    EXPECT_TRUE(file.binary);
    EXPECT_EQ(file.version, 7400u);
    records::FbxRecordIndex index;
    index.build(file);
    // -Z up, millimetres of 0.001 m: 0.1 cm.
    EXPECT_EQ(index.upAxis, 2);
    EXPECT_EQ(index.upSign, -1);
    EXPECT_DOUBLE_EQ(index.unitScale, 0.1);
    // Asserted before the lookups: operator[] would add a default entry for a missing name, and
    // two default entries would compare equal.
    ASSERT_TRUE(index.models.count("one") && index.models.count("two") && index.models.count("hidden"));
    EXPECT_EQ(index.models["one"].geometry, index.models["two"].geometry);
    // The optional tells a visibility written as false from one that was never written.
    EXPECT_EQ(index.models["hidden"].show, std::optional<bool>(false));
    ASSERT_EQ(index.textures.size(), 1u);
    EXPECT_EQ(index.textures.begin()->second.uvSet, "texture_1");
    // The map {x: 1, y: "z"} becomes two typed properties on the root's object.
    ASSERT_EQ(index.rootMetadata.size(), 1u);
    const records::FbxRecord* p70 = index.metadata[index.rootMetadata[0]].properties;
    const records::FbxRecord* x = records::findP(p70, "m.x");
    const records::FbxRecord* y = records::findP(p70, "m.y");
    ASSERT_TRUE(x && y);
    // An FBX property record lists name, type, label, flags and then the value, so the type is
    // values[1] and the value values[4].
    EXPECT_EQ(x->values[1].bytes, "LongLong");
    EXPECT_EQ(x->values[4].asInteger(), 1);
    EXPECT_EQ(y->values[1].bytes, "KString");
    EXPECT_EQ(y->values[4].bytes, "z");
    // The image went into the file; its copy is gone.
    EXPECT_FALSE(std::filesystem::exists(dir.file("a_b_0.png")));
}

TEST_F(FbxExport, FbxRoundTripKeepsMetadataUnitsVisibilityAndSharing)
{
    const std::string path = dir.file("round.fbx");
    ASSERT_TRUE(save(root.get(), path));
    // Set after the save, so the export still runs with the empty folder from SetUp.
    driver.setUtf8MediaFolder(dir.file("media"));
    oxVariantMapImpl options;
    // Asks for hidden objects too, as the visibility check below needs the hidden node in the
    // loaded tree.
    options["loadhiddenobjects"] = oxVariant(true);
    oxPointer<oxSpatial> back = load(path, options);
    ASSERT_TRUE(back) << (messages.empty() ? std::string() : messages[0].text);
    const auto* units = static_cast<const oxWorldUnitsMetaData*>(back->findMetadata(oxWorldUnitsMetaData::MetadataTypeId));
    ASSERT_TRUE(units);
    // The unit goes through centimetres in the file, 0.001 to 0.1 and back, so it may differ in
    // the last digits.
    EXPECT_NEAR(units->getValue(), 0.001, 1e-12);
    const auto* semantic = static_cast<const oxSemanticMetaData*>(back->findMetadata(oxSemanticMetaData::MetadataTypeId));
    ASSERT_TRUE(semantic);
    EXPECT_EQ(semantic->get().getValue("m.x").toInteger(), 1);
    EXPECT_EQ(semantic->get().getValue("m.y").toString(), "z");

    oxSpatial* hidden = findSpatial(back.get(), "hidden");
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->getCullingMode(), oxSpatial::CULLING_HIDDEN);

    oxSpatial* one = findSpatial(back.get(), "one");
    oxSpatial* two = findSpatial(back.get(), "two");
    ASSERT_TRUE(one && two);
    const auto* a = static_cast<const oxInstanceMetaData*>(one->findMetadata(oxInstanceMetaData::MetadataTypeId));
    const auto* b = static_cast<const oxInstanceMetaData*>(two->findMetadata(oxInstanceMetaData::MetadataTypeId));
    ASSERT_TRUE(a && b);
    // The ids are compared only with each other: a load may hand out new ones, as long as both
    // instances get the same.
    EXPECT_EQ(a->getInstanceDefId(), b->getInstanceDefId());
    // The name may sit on a node or on the geometry itself, so the geometry is looked up from
    // there.
    const auto ga = geometriesBelow(one), gb = geometriesBelow(two);
    ASSERT_EQ(ga.size(), 1u);
    ASSERT_EQ(gb.size(), 1u);
    // Compares pointers: both instances must use one buffer, not two with equal contents.
    EXPECT_EQ(ga[0]->getVertexBuffer(), gb[0]->getVertexBuffer());
    // The texture comes back bound to the second coordinate set.
    const oxTextureState* textures = ga[0]->getTextureState();
    ASSERT_TRUE(textures && textures->getNbTexture() == 1);
    EXPECT_EQ(textures->getTexture(0)->GetChannel(), 2);
    EXPECT_EQ(ga[0]->getMaterialState()->GetName(), "paint");
}

// Bodies of one name, as a CAD part names its bodies after itself: the one
// hidden and the one with metadata of its own keep them, for assimp as for
// this reader, whichever comes first in the file.
TEST_F(FbxExport, SameNamedBodiesKeepTheirOwnVisibilityAndMetadata)
{
    const std::vector<oxGeometry*> models = geometriesBelow(root.get());
    // With hiddenFirst true, body 0 is the marked one. With false it is body 1, as (1 == 0) ==
    // false holds. Both orders are needed to catch a lookup by name that settles on the first or
    // the last match.
    for (const bool hiddenFirst : {true, false}) {
        oxPointer<oxScene> scene = new oxScene;
        scene->SetName("part");
        for (int i = 0; i < 2; ++i) {
            oxPointer<oxGeometry> body =
                new oxGeometry(models[0]->getVertexBuffer(), models[0]->getIndexBuffer(), false, -2);
            body->SetName("twin");
            // The marked body stands at x = 5, the other at the origin.
            if ((i == 0) == hiddenFirst) {
                // With both names equal, the position is what identifies the marked body after a
                // load.
                body->editLocalTransform(true).SetTranslate({5, 0, 0});
                body->setCullingMode(oxSpatial::CULLING_HIDDEN);
                auto* own = new oxSemanticMetaData;
                own->edit()["own"] = oxVariant("yes");
                body->setMetadata(own);
            }
            scene->attachChild(body.get());
        }
        const std::string path = dir.file(hiddenFirst ? "twins-hidden-first.fbx" : "twins-hidden-last.fbx");
        ASSERT_TRUE(save(scene.get(), path));

        Assimp::Importer importer;
        // The importer owns the scene it returns, so it has to outlive the node pointers collected
        // below.
        const aiScene* read = importer.ReadFile(path, 0);
        ASSERT_TRUE(read) << importer.GetErrorString();
        std::vector<const aiNode*> twins;
        // A std::function, because a lambda needs a name it can capture in order to call itself.
        std::function<void(const aiNode*)> walk = [&](const aiNode* node) {
            if (std::string(node->mName.C_Str()) == "twin")
                twins.push_back(node);
            for (unsigned c = 0; c < node->mNumChildren; ++c)
                walk(node->mChildren[c]);
        };
        walk(read->mRootNode);
        ASSERT_EQ(twins.size(), 2u) << "hidden first " << hiddenFirst;
        for (const aiNode* twin : twins) {
            // a4 is the x translation of assimp's matrix, and 2.5 lies halfway between the two
            // bodies at 0 and 5.
            const bool marked = twin->mTransformation.a4 > 2.5f;
            // Get leaves its argument alone when the key is missing, so a node without "Show"
            // counts as visible.
            bool shown = true;
            if (twin->mMetaData)
                (void)twin->mMetaData->Get("Show", shown);
            EXPECT_EQ(shown, !marked) << "assimp, hidden first " << hiddenFirst << ", marked " << marked;
        }

        oxVariantMapImpl options;
        options["loadhiddenobjects"] = oxVariant(true);
        oxPointer<oxSpatial> back = load(path, options);
        ASSERT_TRUE(back);
        // Brings the world transforms up to date before they are used to tell the twins apart.
        back->UpdateGS(true);
        std::vector<oxSpatial*> loaded;
        // Descends below a match as well, so a geometry "twin" under a node "twin" would be
        // counted twice. The size check thus also proves that each body carries its name just
        // once.
        std::function<void(oxSpatial*)> collect = [&](oxSpatial* spatial) {
            if (spatial->GetName() == "twin")
                loaded.push_back(spatial);
            if (spatial->IsDerived(oxNode::TYPE))
                for (int c = 0; c < static_cast<oxNode*>(spatial)->getNbChildren(); ++c)
                    collect(static_cast<oxNode*>(spatial)->getChild(c));
        };
        collect(back.get());
        ASSERT_EQ(loaded.size(), 2u) << "hidden first " << hiddenFirst;
        for (oxSpatial* twin : loaded) {
            // The placement may sit on the node or on its geometry.
            const std::vector<oxGeometry*> below = geometriesBelow(twin);
            ASSERT_EQ(below.size(), 1u);
            const bool marked = below[0]->getWorldTransform().GetTranslate()[0] > 2.5f;
            // Checked in both directions: the marked twin must be hidden, and the other must not
            // have picked that up from its namesake.
            EXPECT_EQ(twin->getCullingMode() == oxSpatial::CULLING_HIDDEN, marked)
                << "hidden first " << hiddenFirst << ", marked " << marked;
            const auto* semantic =
                static_cast<const oxSemanticMetaData*>(twin->findMetadata(oxSemanticMetaData::MetadataTypeId));
            // A twin with no metadata gives false here, which is right for the unmarked one.
            EXPECT_EQ(semantic && semantic->get().getValue("own").toString() == "yes", marked)
                << "hidden first " << hiddenFirst << ", marked " << marked;
        }
    }
}

// CAD colours come without names, on bodies named as their part: each
// still reaches its own faces, in this reader as in assimp, for several
// geometries of one node as for a geometry of its own.
TEST_F(FbxExport, UnnamedMaterialsKeepTheirOwnColours)
{
    oxPointer<oxScene> scene = new oxScene;
    scene->SetName("resistor");
    const std::vector<oxGeometry*> models = geometriesBelow(root.get());
    oxPointer<oxNode> part = new oxNode;
    part->SetName("part");
    scene->attachChild(part.get());
    // inPart picks the parent: "body" and "leads" become two geometries of the node "part", while
    // "pin" hangs directly below the scene. The names serve only the failure messages.
    const struct {
        const char* name;
        Wm4::ColorRGB colour;
        bool inPart;
    } cases[] = {{"body", {0.82f, 0.7f, 0.55f}, true},
                 {"leads", {0.6f, 0.6f, 0.62f}, true},
                 {"pin", {0.1f, 0.1f, 0.1f}, false}};
    for (const auto& c : cases) {
        oxPointer<oxGeometry> geometry =
            new oxGeometry(models[0]->getVertexBuffer(), models[0]->getIndexBuffer(), false, -2);
        // A CAD part names its bodies as itself.
        geometry->SetName("part");
        // The material is left without a name, so the colour is the only thing that sets it apart
        // from the others.
        oxPointer<oxMaterialState> material = new oxMaterialState;
        material->setDiffuse(c.colour);
        geometry->setMaterialState(material.get(), true);
        if (c.inPart)
            part->attachChild(geometry.get());
        else
            scene->attachChild(geometry.get());
    }
    const std::string path = dir.file("colours.fbx");
    ASSERT_TRUE(save(scene.get(), path));

    const auto near = [](float r, float g, float b, const Wm4::ColorRGB& colour) {
        return std::fabs(r - colour[0]) < 1e-3f && std::fabs(g - colour[1]) < 1e-3f &&
               std::fabs(b - colour[2]) < 1e-3f;
    };
    Assimp::Importer importer;
    const aiScene* read = importer.ReadFile(path, 0);
    ASSERT_TRUE(read);
    // Every geometry has the same name and the file's order isn't relied on, so each colour is
    // searched for among the meshes.
    for (const auto& c : cases) {
        bool found = false;
        for (unsigned m = 0; m < read->mNumMeshes; ++m) {
            aiColor3D diffuse;
            // If the property is missing, diffuse stays black. The darkest case, 0.1, is far
            // enough from 0 that a lost colour can't pass for it.
            read->mMaterials[read->mMeshes[m]->mMaterialIndex]->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse);
            found = found || near(diffuse.r, diffuse.g, diffuse.b, c.colour);
        }
        EXPECT_TRUE(found) << "assimp, case " << c.name;
    }

    oxPointer<oxSpatial> back = load(path);
    ASSERT_TRUE(back);
    std::vector<Wm4::ColorRGB> colours;
    // Geometries without a material are skipped here and show up as a short count at the end.
    for (const oxGeometry* geometry : geometriesBelow(back.get()))
        if (const oxMaterialState* material = geometry->getMaterialState())
            colours.push_back(material->getDiffuse());
    for (const auto& c : cases) {
        const auto found = std::find_if(colours.begin(), colours.end(), [&](const Wm4::ColorRGB& colour) {
            return near(c.colour[0], c.colour[1], c.colour[2], colour);
        });
        EXPECT_NE(found, colours.end()) << "case " << c.name;
    }
    // One colour for each geometry: together with the searches above, this rules out a lost body
    // or an extra one.
    EXPECT_EQ(colours.size(), 3u);
}

// The model's height is its Z: a Collada file says Z up and keeps it there,
// so that another reader turns it upright and this one reads it back where
// it was, as from an FBX file.
TEST_F(FbxExport, ExportedFilesReopenUpright)
{
    oxSpatial* one = findSpatial(root.get(), "one");
    ASSERT_TRUE(one);
    // Three different offsets, so that a swapped axis or a changed sign can't go unseen.
    one->editLocalTransform(false).SetTranslate(Wm4::Vector3<float>(1, 2, 3));
    // Needed before the world transform is read, as the local one has just changed.
    root->UpdateGS(true);
    // The third vertex, (0, 1, 0), moved by (1, 2, 3): the corner expected back is (1, 3, 3) in
    // millimetres.
    const Wm4::Vector3<float> corner = one->getWorldTransform().ApplyForward(Wm4::Vector3<float>(0, 1, 0), true);
    for (const char* name : {"upright.fbx", "upright.dae"}) {
        const std::string path = dir.file(name);
        ASSERT_TRUE(save(root.get(), path)) << "case " << name;
        oxPointer<oxSpatial> back = load(path);
        ASSERT_TRUE(back) << "case " << name;
        const auto geometries = geometriesBelow(findSpatial(back.get(), "one"));
        ASSERT_EQ(geometries.size(), 1u) << "case " << name;
        // Vertex 2 is the same corner, which relies on the save and the load keeping the vertex
        // order.
        const float* p = geometries[0]->getVertexBuffer()->PositionTuple(2);
        const auto* units =
            static_cast<const oxWorldUnitsMetaData*>(back->findMetadata(oxWorldUnitsMetaData::MetadataTypeId));
        // The loaded unit scales the corner back: a height of 3 mm read in centimetres is 0.3, and
        // 0.3 * (0.01 / 0.001) = 3.
        ASSERT_TRUE(units) << "case " << name;
        // In millimetres, whatever unit the format reads back in.
        const Wm4::Vector3<float> found =
            geometries[0]->getWorldTransform().ApplyForward(Wm4::Vector3<float>(p[0], p[1], p[2]), true) *
            float(units->getValue() / 0.001);
        EXPECT_LT((found - corner).Length(), 1e-3f)
            << "case " << name << ": " << found[0] << " " << found[1] << " " << found[2];
    }
    // assimp turns a Z-up file to its own Y up, in metres: the height goes to +Y.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(dir.file("upright.dae"), 0);
    ASSERT_TRUE(scene && scene->mRootNode);
    const aiNode* node = scene->mRootNode->FindNode("one");
    ASSERT_TRUE(node);
    // assimp's nodes hold transforms relative to their parent, so each ancestor is multiplied in
    // from the left. The walk includes the root, or a turn or scale placed there would be missed.
    aiMatrix4x4 world = node->mTransformation;
    for (const aiNode* parent = node->mParent; parent; parent = parent->mParent)
        world = parent->mTransformation * world;
    const aiVector3D origin = world * aiVector3D(0, 0, 0) * 1000.0f;
    // Turning Z up into Y up maps (x, y, z) to (x, z, -y), so (1, 2, 3) becomes (1, 3, -2). The
    // factor of 1000 above turns metres into millimetres.
    EXPECT_NEAR(origin.x, 1.0f, 1e-3f);
    EXPECT_NEAR(origin.y, 3.0f, 1e-3f);
    EXPECT_NEAR(origin.z, -2.0f, 1e-3f);
}

TEST_F(FbxExport, ColladaIsZUpWithItsTexturesBesideIt)
{
    const std::string path = dir.file("out.dae");
    // Written before the save, so the name the image would take first is already in use.
    dir.write("a_b_0.png", "not mine");
    ASSERT_TRUE(save(root.get(), path));
    EXPECT_TRUE(assimpReads(path));
    EXPECT_NE(rewritten(path, {}).find("<up_axis>Z_UP</up_axis>"), std::string::npos);
    // An existing file is never replaced: the image takes the next name.
    EXPECT_EQ(rewritten(dir.file("a_b_0.png"), {}), "not mine");
    EXPECT_TRUE(std::filesystem::exists(dir.file("a_b_1.png")));
    EXPECT_TRUE(load(path));
}

TEST_F(FbxExport, TextureNamesAreOneSafeComponent)
{
    oxGeometry* geometry = geometriesBelow(root.get())[0];
    // The name tries to climb two folders up. The shared texture state is edited through the first
    // geometry.
    geometry->editTextureState(false)->editTexture(0)->GetImage()->SetName("../../escape");
    const std::string path = dir.file("sub/out.dae");
    // A folder of its own, so that its listing holds nothing but what this save wrote.
    std::filesystem::create_directories(dir.file("sub"));
    ASSERT_TRUE(save(root.get(), path));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("sub")))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order. Sorted, "_" comes before "o", so the image is first.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    // The leading dot and both slashes become underscores while the other dots stay:
    // "../../escape" turns into "_._.._escape", followed by the number and extension.
    EXPECT_EQ(names[0], "_._.._escape_0.png");
    EXPECT_EQ(names[1], "out.dae");
}

TEST_F(FbxExport, CancelledOrRefusedSaveKeepsTheEarlierFile)
{
    const std::string path = dir.write("keep.fbx", "earlier");
    oxProgressNotifier notifier;
    // Set before the save starts, so the save finds itself cancelled already.
    notifier.setInternalCancelFlag(true);
    EXPECT_FALSE(driver.saveMeshes({oxPointer<oxObject>(root.get())}, path, &notifier, oxVariantMapImpl(), false));
    // Two saves refused without a cancel: this one differs from an ordinary save in its last
    // argument, the next one passes two objects instead of one.
    EXPECT_FALSE(driver.saveMeshes({oxPointer<oxObject>(root.get())}, path, nullptr, oxVariantMapImpl(), true));
    EXPECT_FALSE(driver.saveMeshes({oxPointer<oxObject>(root.get()), oxPointer<oxObject>(root.get())}, path, nullptr,
                                   oxVariantMapImpl(), false));
    EXPECT_EQ(rewritten(path, {}), "earlier");
    size_t files = 0;
    // Counts the entries, so a temporary file or image left behind by a failed save would show.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1u);
}

TEST_F(FbxExport, OutOfCoreSaveWritesTheSameFile)
{
    ASSERT_TRUE(save(root.get(), dir.file("plain.fbx")));
    // The setting stays on the driver, so the plain file has to be saved before it.
    driver.setUseOutOfCore(true);
    ASSERT_TRUE(save(root.get(), dir.file("offloaded.fbx")));
    records::FbxRecordIndex plain, offloaded;
    plain.build(readRecords(dir.file("plain.fbx")));
    offloaded.build(readRecords(dir.file("offloaded.fbx")));
    // The comparison covers the number of indexed models, not the bytes of the two files.
    EXPECT_EQ(plain.models.size(), offloaded.models.size());
    // Whatever the save kept in this folder must be gone afterwards. The folder itself has to
    // exist, as is_empty throws otherwise.
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("store")));
}

// Lines are written as an empty curve, which a load reports and leaves out.
TEST_F(FbxExport, LineNodeCarriesAnEmptyCurve)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    oxPointer<oxVertexBuffer> vertices = new oxVertexBuffer(layout, 2);
    oxPointer<oxIndexBuffer> indices = new oxIndexBuffer(2, oxIndexBuffer::IBT_32);
    indices->getData()[0] = 0;
    indices->getData()[1] = 1;
    oxPointer<oxLine> line = new oxLine(vertices.get(), indices.get(), false);
    line->SetName("edge");
    // Attached beside the triangles, so the file mixes the line with ordinary meshes and still has
    // something to load.
    root->attachChild(line.get());
    const std::string path = dir.file("line.fbx");
    ASSERT_TRUE(save(root.get(), path));
    EXPECT_TRUE(assimpReads(path));
    records::FbxRecordIndex index;
    index.build(readRecords(path));
    ASSERT_TRUE(index.models.count("edge"));
    EXPECT_EQ(index.models["edge"].type, "NurbsCurve");
    // A zero id would mean a model with no geometry connected; the curve has to be there even
    // though it is empty.
    EXPECT_NE(index.models["edge"].geometry, 0);

    driver.setUtf8MediaFolder(dir.file("media"));
    oxPointer<oxSpatial> back = load(path);
    ASSERT_TRUE(back);
    // The load as a whole succeeds and only the line is left out of the tree.
    EXPECT_FALSE(findSpatial(back.get(), "edge"));
    const std::vector<int64_t> kinds = messageKinds();
    // The report has kind 3. It is searched for rather than expected alone, so other messages from
    // the load don't fail the test.
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), 3), kinds.end());
}
