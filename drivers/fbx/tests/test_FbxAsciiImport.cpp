/*
 * Loads an ASCII FBX scene through the driver and checks the resulting tree: axes, units, hidden
 * nodes, dropped cameras, materials, textures, shared geometry and metadata. Each test writes its
 * own copy of the scene into the fixture's folder, in some cases with text replacements that set
 * up the case, and checks what the load made of it. The expected names and numbers depend on the
 * scene's text, so a change there must be matched here. Error entries are read from messages,
 * where the code tells the kind of loss.
 */
#include "drivers/fbx/testsupport/oxTestFbxScenes.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/metadata/oxWorldUnitsMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxTexture.h"

#include <cmath>
#include <filesystem>

using namespace ox;
using namespace ox::test;

namespace {

class FbxAsciiImport : public oxFbxTestBase {
protected:
    oxPointer<oxSpatial> loadScene(const oxVariantMapImpl& options = {})
    {
        // Beside its texture folder, as the file expects.
        std::filesystem::create_directories(dir.file("tex"));
        // Overwriting is needed because a test may call loadScene twice: the second copy_file onto
        // the same name would throw otherwise.
        std::filesystem::copy_file(fbxTestData("tex/a.png"), dir.file("tex/a.png"),
                                   std::filesystem::copy_options::overwrite_existing);
        return load(dir.write("scene.fbx", rewritten(fbxTestData("scene.fbx"), {})), options);
    }
};

// Axes are 0, 1, 2 for X, Y, Z and signs are 1 or -1, written into the file's settings as they
// stand. translation is the expected world position, and name marks the failing case.
struct AxisRow {
    const char* name;
    int up, upSign, front, frontSign, coord, coordSign;
    Wm4::Vector3<float> translation;
};

} // namespace

// The model at (1, 2, 3) in each file axis system lands where the table's
// target system puts it.
TEST_F(FbxAsciiImport, AxisSystemsAreConvertedByTheirTable)
{
    // The first row repeats the file's own settings. Its (-1, 3, 2) means X negated and Y and Z
    // exchanged; the third row leaves (1, 2, 3) unchanged, and the last turns it into (3, 1, 2) by
    // a cyclic shift.
    const AxisRow rows[] = {
        {"z up", 2, 1, 1, -1, 0, 1, {-1, 3, 2}},
        {"y up, front +odd", 1, 1, 2, 1, 0, 1, {1, -3, 2}},
        {"y up, front +even", 1, 1, 0, 1, 2, -1, {1, 2, 3}},
        {"y up, left-handed", 1, 1, 2, 1, 0, -1, {-1, 2, 3}},
        {"y down", 1, -1, 2, 1, 0, -1, {3, 1, 2}},
    };
    for (const AxisRow& row : rows) {
        // Builds the whole property text, such as P: "UpAxis", "int", "Integer", "",2. With the
        // quoted name in the search text UpAxis cannot match UpAxisSign, but the scene must hold
        // exactly these starting values.
        auto p = [](const char* name, int value) {
            return std::string("P: \"") + name + "\", \"int\", \"Integer\", \"\"," + std::to_string(value);
        };
        const std::string text = rewritten(fbxTestData("scene.fbx"), {{p("UpAxis", 2), p("UpAxis", row.up)},
                                                                       {p("UpAxisSign", 1), p("UpAxisSign", row.upSign)},
                                                                       {p("FrontAxis", 1), p("FrontAxis", row.front)},
                                                                       {p("FrontAxisSign", -1), p("FrontAxisSign", row.frontSign)},
                                                                       {p("CoordAxis", 0), p("CoordAxis", row.coord)},
                                                                       {p("CoordAxisSign", 1), p("CoordAxisSign", row.coordSign)}});
        oxPointer<oxSpatial> root = load(dir.write("axes.fbx", text));
        ASSERT_TRUE(root) << "case " << row.name;
        oxSpatial* model = findSpatial(root.get(), "twoMaterials");
        ASSERT_TRUE(model) << "case " << row.name;
        // The world transform includes all parents, so it does not matter at which node the
        // conversion is applied.
        const Wm4::Vector3<float> t = model->getWorldTransform().GetTranslate();
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(t[c], row.translation[c], 1e-5f) << "case " << row.name << " axis " << c;
    }
}

TEST_F(FbxAsciiImport, UnitScaleGivesWorldUnitsInMetres)
{
    oxPointer<oxSpatial> root = loadScene();
    ASSERT_TRUE(root);
    const auto* units = static_cast<const oxWorldUnitsMetaData*>(root->findMetadata(oxWorldUnitsMetaData::MetadataTypeId));
    ASSERT_TRUE(units);
    // FBX gives the unit scale in centimetres: an inch is 2.54, and 2.54 / 100 = 0.0254 m. The
    // tolerance is too tight for a value that passed through float, which would be off by about
    // 3e-10.
    EXPECT_NEAR(units->getValue(), 0.0254, 1e-12);
}

TEST_F(FbxAsciiImport, HiddenNodesAreDroppedUnlessAskedFor)
{
    oxPointer<oxSpatial> root = loadScene();
    ASSERT_TRUE(root);
    EXPECT_FALSE(findSpatial(root.get(), "notShown"));
    EXPECT_FALSE(findSpatial(root.get(), "faint"));

    oxVariantMapImpl options;
    // The option is given as text. Hidden nodes then arrive in the tree with the hidden culling
    // mode, so the fact that they were hidden is not lost.
    options["loadhiddenobjects"] = oxVariant("true");
    root = loadScene(options);
    ASSERT_TRUE(root);
    for (const char* name : {"notShown", "faint"}) {
        oxSpatial* hidden = findSpatial(root.get(), name);
        ASSERT_TRUE(hidden) << name;
        EXPECT_EQ(hidden->getCullingMode(), oxSpatial::CULLING_HIDDEN) << name;
    }
    // A node that is shown in the file must not pick up the hidden mode from the option.
    EXPECT_EQ(findSpatial(root.get(), "matte")->getCullingMode(), oxSpatial::CULLING_BY_BOUND);
}

TEST_F(FbxAsciiImport, CameraIsDroppedWithAWarning)
{
    oxPointer<oxSpatial> root = loadScene();
    ASSERT_TRUE(root);
    EXPECT_FALSE(findSpatial(root.get(), "viewer"));
    // This has to be an ASSERT, since messages[0] is read next. The exact count also shows that
    // nothing else in the scene is reported.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].code, 3);
    EXPECT_EQ(messages[0].text, "Camera attribute");
}

// A camera alone is left out on purpose; a mesh placed below it goes with it,
// and that loss is told apart.
TEST_F(FbxAsciiImport, AMeshLostWithADroppedCameraIsReportedAsALostMesh)
{
    std::filesystem::create_directories(dir.file("tex"));
    std::filesystem::copy_file(fbxTestData("tex/a.png"), dir.file("tex/a.png"),
                               std::filesystem::copy_options::overwrite_existing);
    // A connection line names the child, then the parent: object 202 moves from 200 to 205, which
    // puts the mesh below the camera's node.
    const std::string text = rewritten(fbxTestData("scene.fbx"), {{"C: \"OO\",202,200", "C: \"OO\",202,205"}});
    oxPointer<oxSpatial> root = load(dir.write("below.fbx", text));
    ASSERT_TRUE(root);
    EXPECT_FALSE(findSpatial(root.get(), "matte"));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].code, 3);
    EXPECT_EQ(messages[0].text, "Camera attribute");
    EXPECT_EQ(messages[1].code, 1) << "the mesh below is geometry lost";
}

TEST_F(FbxAsciiImport, PhongMaterialsByPolygonAndTheirTexture)
{
    oxPointer<oxSpatial> root = loadScene();
    ASSERT_TRUE(root);
    oxSpatial* model = findSpatial(root.get(), "twoMaterials");
    ASSERT_TRUE(model && model->IsDerived(oxNode::TYPE));
    const auto geometries = geometriesBelow(model);
    // One model with two materials becomes two geometries, one for each material, in a fixed
    // order: red first, green second.
    ASSERT_EQ(geometries.size(), 2u);
    const oxMaterialState* red = geometries[0]->getMaterialState();
    const oxMaterialState* green = geometries[1]->getMaterialState();
    ASSERT_TRUE(red && green);
    EXPECT_EQ(red->GetName(), "red");
    EXPECT_FLOAT_EQ(red->getAlpha(), 0.75f);
    EXPECT_FLOAT_EQ(red->getEmissive()[2], 0.3f);
    EXPECT_EQ(green->GetName(), "green");
    EXPECT_FALSE(geometries[0]->getTextureState());

    // tex\a.png relative to the file's folder, clamped on U only, bound to
    // the mesh's first UV set by its name.
    const oxTextureState* textures = geometries[1]->getTextureState();
    ASSERT_TRUE(textures && textures->getNbTexture() == 1);
    const oxTexture* texture = textures->getTexture(0);
    ASSERT_TRUE(texture && texture->GetImage());
    // The image is named after its file, without folder and extension.
    EXPECT_EQ(texture->GetImage()->GetName(), "a");
    EXPECT_EQ(texture->GetWrapType(0), oxTexture::CLAMP);
    EXPECT_EQ(texture->GetWrapType(1), oxTexture::REPEAT);
    EXPECT_EQ(texture->GetChannel(), 1);
    EXPECT_EQ(texture->getBaseTexType(), oxTexture::DIFFUSE);
    EXPECT_TRUE(geometries[1]->getVertexBuffer()->GetAttributes().Has(oxAttributes::CH_TCOORD, 0));
}

// A Lambert material keeps its name and its colour scaled by its factor; a
// transparency factor of 1 beside an opacity of 1 (as Maya writes opaque
// materials) leaves it opaque.
TEST_F(FbxAsciiImport, LambertKeepsItsColourAndOpacity)
{
    oxPointer<oxSpatial> root = loadScene();
    ASSERT_TRUE(root);
    const auto geometries = geometriesBelow(findSpatial(root.get(), "matte"));
    ASSERT_EQ(geometries.size(), 1u);
    oxMaterialState* material = geometries[0]->editMaterialState(false);
    ASSERT_TRUE(material);
    // The material must be the file's own: getting the driver's default here would mean that the
    // Lambert one was not converted.
    EXPECT_NE(material, driver.getDefaultMaterial());
    EXPECT_EQ(material->GetName(), "matte");
    EXPECT_TRUE(material->getDiffuse().Equals(Wm4::ColorRGB(0.0f, 0.0f, 0.5f)))
        << material->getDiffuse()[0] << " " << material->getDiffuse()[1] << " " << material->getDiffuse()[2];
    EXPECT_FLOAT_EQ(material->getAlpha(), 1.0f);
}

TEST_F(FbxAsciiImport, SharedGeometryIsConvertedOnceWithEachModelsMaterials)
{
    oxPointer<oxSpatial> root = loadScene();
    ASSERT_TRUE(root);
    std::vector<oxGeometry*> copies;
    for (const char* name : {"first", "second", "third"}) {
        const auto below = geometriesBelow(findSpatial(root.get(), name));
        ASSERT_EQ(below.size(), 1u) << name;
        copies.push_back(below[0]);
    }
    // Separate geometry objects stand over the same buffers. Comparing pointers proves the
    // sharing, where equal content would not. The material follows the model, and first and third
    // even get the very same material object.
    EXPECT_NE(copies[0], copies[1]);
    EXPECT_EQ(copies[0]->getVertexBuffer(), copies[1]->getVertexBuffer());
    EXPECT_EQ(copies[0]->getIndexBuffer(), copies[2]->getIndexBuffer());
    EXPECT_EQ(copies[0]->getMaterialState()->GetName(), "red");
    EXPECT_EQ(copies[1]->getMaterialState()->GetName(), "green");
    EXPECT_EQ(copies[2]->getMaterialState(), copies[0]->getMaterialState());
}

TEST_F(FbxAsciiImport, MetadataObjectsBecomeComponentAndInstanceMetadata)
{
    oxPointer<oxSpatial> root = loadScene();
    ASSERT_TRUE(root);
    const auto* semantic = static_cast<const oxSemanticMetaData*>(
        findSpatial(root.get(), "twoMaterials")->findMetadata(oxSemanticMetaData::MetadataTypeId));
    ASSERT_TRUE(semantic);
    const oxVariantMapImpl& values = semantic->get();
    EXPECT_EQ(values.getValue("part").toString(), "bolt");
    EXPECT_EQ(values.getValue("count").toInteger(), 7);
    // 4294967295 is 2^32 - 1 and would turn into -1 in a signed 32-bit integer; the next line
    // checks that a real -1 survives as well.
    EXPECT_EQ(values.getValue("big").toInteger(), 4294967295);
    EXPECT_EQ(values.getValue("negative").toInteger(), -1);
    EXPECT_DOUBLE_EQ(values.getValue("ratio").toReal(), 0.5);
    EXPECT_EQ(values.getValue("where").getType(), oxVariant::VEC3D);
    EXPECT_TRUE(values.getValue("flag").toBool());
    // Matrices and enumerations have no variant form.
    EXPECT_FALSE(values.contains("kind"));
    EXPECT_FALSE(values.contains("frame"));

    const auto* first = static_cast<const oxInstanceMetaData*>(
        findSpatial(root.get(), "first")->findMetadata(oxInstanceMetaData::MetadataTypeId));
    const auto* second = static_cast<const oxInstanceMetaData*>(
        findSpatial(root.get(), "second")->findMetadata(oxInstanceMetaData::MetadataTypeId));
    ASSERT_TRUE(first && second);
    // The first two models share one definition ID, while the values belong to the single
    // instance. The third has no instance metadata, although it uses the same geometry buffers.
    EXPECT_EQ(first->getInstanceDefId(), second->getInstanceDefId());
    EXPECT_EQ(first->getMd().getValue("serial").toString(), "A1");
    EXPECT_FALSE(findSpatial(root.get(), "third")->findMetadata(oxInstanceMetaData::MetadataTypeId));
}

TEST_F(FbxAsciiImport, MediaFolderExistsAndIsLeftEmpty)
{
    ASSERT_TRUE(loadScene());
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("media")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("media")));
}

// A texture path that names a folder, or anything but a regular file, is
// not opened: the texture is left out with a message naming the path.
TEST_F(FbxAsciiImport, TexturePathsOpenRegularFilesOnly)
{
    // Makes a folder with the image's name. loadScene is not used here, since it would copy the
    // real image to that path.
    std::filesystem::create_directories(dir.file("tex/a.png"));
    oxPointer<oxSpatial> root = load(dir.write("scene.fbx", rewritten(fbxTestData("scene.fbx"), {})));
    ASSERT_TRUE(root);
    const auto geometries = geometriesBelow(findSpatial(root.get(), "twoMaterials"));
    ASSERT_EQ(geometries.size(), 2u);
    EXPECT_FALSE(geometries[1]->getTextureState());
    // All entries are searched, because the camera warning is in the list as well.
    bool reported = false;
    for (const oxErrorMessage& message : messages)
        reported = reported || (message.code == 2 && message.text == dir.file("tex/a.png"));
    EXPECT_TRUE(reported);
}

// A texture named by a path of the machine the file was made on is read from
// the file of that name beside the model.
TEST_F(FbxAsciiImport, TexturePathOfAnotherMachineFallsBackBesideTheModel)
{
    // No tex folder is made, so the image can be found beside the model only. Of the path put into
    // the file, just the last part, a.png, exists here.
    std::filesystem::copy_file(fbxTestData("tex/a.png"), dir.file("a.png"));
    oxPointer<oxSpatial> root = load(dir.write(
        "scene.fbx", rewritten(fbxTestData("scene.fbx"), {{"\"tex\\a.png\"", "\"D:\\projects\\house\\maps\\a.png\""}})));
    ASSERT_TRUE(root);
    const auto geometries = geometriesBelow(findSpatial(root.get(), "twoMaterials"));
    ASSERT_EQ(geometries.size(), 2u);
    const oxTextureState* textures = geometries[1]->getTextureState();
    ASSERT_TRUE(textures && textures->getNbTexture() == 1);
    ASSERT_TRUE(textures->getTexture(0) && textures->getTexture(0)->GetImage());
    EXPECT_EQ(textures->getTexture(0)->GetImage()->GetName(), "a");
}
