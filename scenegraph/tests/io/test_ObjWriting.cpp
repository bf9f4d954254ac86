/*
 * Exercises saving a scene graph as Wavefront OBJ and compares the resulting text, material
 * library, PNG files and message codes with expected values. Small meshes, images and textures are
 * built in memory, hung under a node and handed to the fixture's save(), which writes into a
 * temporary directory and fetches the driver's messages for codes() to read. The fixture registers
 * a PNG driver with the global image manager, so exported images depend on that registration. The
 * last test starts from a loaded OBJ instead and checks that a save followed by a load gives back
 * the same geometry, materials and pixels.
 */
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxObjMeshDriver.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/testsupport/oxTestObjFiles.h"
#include "scenegraph/testsupport/oxTestPngImageDriver.h"
#include "scenegraph/textures/oxTexture.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace ox;
using ox::test::loadObjFile;
using ox::test::objTriangleCorners;
using ox::test::oxTestObjLoad;
using ox::test::oxTestTempDir;

namespace {

// A mesh over count vertices at (i, 0, 0), with normals (0, 0, 1) when asked,
// drawing the given triangles.
oxPointer<oxGeometry> objWriterMesh(const std::string& name, int count, const std::vector<int>& triangles, bool normals,
                                    bool tcoords = false)
{
    // The buffer takes its tuple layout from these channels, so they are set before it is created.
    // The same two flags guard the writes in the loop, which keeps NormalTuple and TCoordTuple
    // from being used on a layout without that channel.
    oxAttributes layout;
    layout.SetPositionChannels(3);
    if (normals)
        layout.SetNormalChannels(3);
    if (tcoords)
        layout.SetTCoordChannels(0, 2);
    auto* vertices = new oxVertexBuffer(layout, count);
    for (int i = 0; i < count; ++i) {
        float* p = vertices->PositionTuple(i);
        p[0] = float(i), p[1] = 0.0f, p[2] = 0.0f;
        if (normals) {
            float* n = vertices->NormalTuple(i);
            n[0] = 0.0f, n[1] = 0.0f, n[2] = 1.0f;
        }
        if (tcoords) {
            float* t = vertices->TCoordTuple(0, i);
            t[0] = float(i) / 10.0f, t[1] = 0.5f;
        }
    }
    // An empty triangle list gives an index buffer of size zero, so the mesh has vertices but uses
    // none of them.
    auto* indices = new oxIndexBuffer(int(triangles.size()), oxIndexBuffer::IBT_32);
    for (size_t i = 0; i < triangles.size(); ++i)
        (*indices)[int(i)] = triangles[i];
    oxPointer<oxGeometry> geometry = new oxGeometry(vertices, indices, false, -2);
    geometry->SetName(name);
    return geometry;
}

oxPointer<oxImage> objWriterImage(const std::string& name)
{
    // Two by two RGB pixels take 12 bytes, and the trailing parentheses set them to zero.
    auto* pixels = new unsigned char[12]();
    return new oxImage(oxImage::IT_RGB888, 2, 2, pixels, name.c_str());
}

oxPointer<oxTexture> objWriterTexture(oxImage* image, int usage, int channel)
{
    // The texture takes its image's name, which is empty for an unnamed image, and "none" stands
    // in when there is no image at all.
    oxPointer<oxTexture> texture =
        new oxTexture(image ? image->GetName().c_str() : "none", image, oxTexture::CT_NONE, true);
    texture->setBaseTexType(usage);
    texture->SetChannel(channel);
    return texture;
}

// GoogleTest builds a new fixture for each test, so the directory, both drivers and the message
// list start out new every time.
class ObjWritingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scene graph is initialized before the I/O manager is used, and TearDown undoes the
        // two steps in reverse order. The manager is given the address of a fixture member, so the
        // driver has to be unregistered before the fixture is destroyed.
        initializeOxSceneGraph();
        oxIoManager::edit().editImageIOManager().registerDriver(&png, true);
    }
    void TearDown() override
    {
        oxIoManager::edit().editImageIOManager().unregisterDriver(&png);
        terminateOxSceneGraph();
    }

    bool save(oxObject* object, const std::string& name = "out.obj")
    {
        const bool saved = driver.saveMeshes({object}, dir.file(name), nullptr, oxVariantMapImpl(), false);
        // Messages are fetched after failed saves too, so a test can inspect why a save was
        // refused. The list is expected to describe the latest save alone: the material test saves
        // twice and wants {36}, then {37, 36}.
        driver.getLastErrorsAndWarnings(messages);
        return saved;
    }
    std::string read(const std::string& name) const { return oxTestTempDir::read(dir.file(name)); }
    std::vector<int64_t> codes() const
    {
        std::vector<int64_t> out;
        for (const auto& message : messages)
            out.push_back(message.code);
        return out;
    }

    oxTestTempDir dir;
    ox::test::oxTestPngImageDriver png;
    oxObjMeshDriver driver;
    std::vector<oxErrorMessage> messages;
};

const std::string kObjHeader = "#Exported using oxOBJ exporter\n#\n";

} // namespace

TEST_F(ObjWritingTest, OneTriangleWithoutMaterialIsWrittenExactly)
{
    oxPointer<oxNode> root = new oxNode;
    root->attachChild(objWriterMesh("tri", 3, {0, 1, 2}, false).get());
    ASSERT_TRUE(save(root.get()));
    // OBJ numbering starts at one, so corners 0 1 2 become 1 2 3. With no material there is no
    // mtllib or usemtl line, and no library file either.
    EXPECT_EQ(read("out.obj"), kObjHeader + "\ng tri\n\nv 0 0 0\nv 1 0 0\nv 2 0 0\n\nf  1 2 3\n\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.mtl")));
}

TEST_F(ObjWritingTest, UsedVerticesAreRenumberedAndNumberingRunsAcrossGroups)
{
    oxPointer<oxNode> root = new oxNode;
    // Of ten vertices only 2, 5 and 7 are used, so three are written and numbered 1 to 3; the
    // second triangle 7 2 5 becomes 3 1 2.
    root->attachChild(objWriterMesh("a part", 10, {2, 5, 7, 7, 2, 5}, false).get());
    root->attachChild(objWriterMesh("a part", 4, {0, 1, 2, 0, 2, 3}, true).get());
    // Used vertices are written in ascending order, not in order of first use. Positions 1 to 7
    // are taken by the earlier groups, but only four normals are, since the first mesh has none.
    // Vertices 1, 2, 3 therefore become 8//5, 9//6, 10//7, and the triangle 3 2 1 reads 10//7 9//6
    // 8//5.
    root->attachChild(objWriterMesh("a part", 4, {3, 2, 1}, true).get());
    // A mesh without triangles still gets its group line, and an empty name becomes "Unnamed".
    // Repeated names above gain the suffixes _0 and _1, and spaces turn into underscores.
    root->attachChild(objWriterMesh("", 3, {}, false).get());
    ASSERT_TRUE(save(root.get()));
    EXPECT_EQ(read("out.obj"), kObjHeader + "\ng a_part\n\nv 2 0 0\nv 5 0 0\nv 7 0 0\n\nf  1 2 3\nf  3 1 2\n"
                                            "\ng a_part_0\n\nv 0 0 0\nvn 0 0 1\nv 1 0 0\nvn 0 0 1\nv 2 0 0\nvn 0 0 1\n"
                                            "v 3 0 0\nvn 0 0 1\n\nf  4//1 5//2 6//3\nf  4//1 6//3 7//4\n"
                                            "\ng a_part_1\n\nv 1 0 0\nvn 0 0 1\nv 2 0 0\nvn 0 0 1\nv 3 0 0\nvn 0 0 1\n"
                                            "\nf  10//7 9//6 8//5\n"
                                            "\ng Unnamed\n\n");
}

TEST_F(ObjWritingTest, CompatibilityFillsMissingNormalsAndWorldTransformsApply)
{
    oxPointer<oxNode> root = new oxNode;
    oxPointer<oxGeometry> withNormals = objWriterMesh("n", 3, {0, 1, 2}, true);
    oxPointer<oxGeometry> without = objWriterMesh("p", 3, {0, 1, 2}, false);
    root->attachChild(withNormals.get());
    root->attachChild(without.get());
    // Translated and turned a quarter about x: positions move, normals only turn.
    oxGenericTransformation<float>& local = withNormals->editLocalTransform(true);
    local.SetTranslate(Wm4::Vector3<float>(0, 0, 5));
    local.SetMatrix(Wm4::Matrix3<float>(1, 0, 0, 0, 0, -1, 0, 1, 0));
    // Brings the world transforms up to date with the edited local one; the expected text holds
    // world coordinates.
    root->UpdateGS_Flags();

    // In this mode a mesh without normals gets zero normals, so position and normal numbers stay
    // in step across groups: the second mesh's first corner is 4//4.
    driver.maximizeCompatibility(true);
    ASSERT_TRUE(save(root.get(), "compat.obj"));
    const std::string compat = read("compat.obj");
    // Vertex (1, 0, 0) lies on the turning axis and only gains the offset, giving 1 0 5. The
    // normal (0, 0, 1) is turned to (0, -1, 0) and must not pick up the 5.
    EXPECT_NE(compat.find("v 1 0 5\nvn 0 -1 0\n"), std::string::npos) << compat;
    EXPECT_NE(compat.find("\ng p\n\nv 0 0 0\nvn 0 0 0\n"), std::string::npos) << compat;
    EXPECT_NE(compat.find("f  4//4 5//5 6//6\n"), std::string::npos) << compat;

    // The setting stays with the driver between saves, so it is switched off for the second file.
    // Positions still continue at 4 there, but the faces carry no normal numbers.
    driver.maximizeCompatibility(false);
    ASSERT_TRUE(save(root.get(), "plain.obj"));
    EXPECT_NE(read("plain.obj").find("\ng p\n\nv 0 0 0\nv 1 0 0\nv 2 0 0\n\nf  4 5 6\n"), std::string::npos);
}

TEST_F(ObjWritingTest, RefusedSavesLeaveExistingFilesAlone)
{
    const std::string existing = dir.write("out.obj", "keep");
    oxPointer<oxNode> root = new oxNode;
    // These three calls each differ in one point from the form save() uses: two entries in the
    // list, a true last argument, a null entry. All aim at the existing file, whose text must
    // survive.
    EXPECT_FALSE(driver.saveMeshes({root, root}, existing, nullptr, oxVariantMapImpl(), false));
    EXPECT_FALSE(driver.saveMeshes({root}, existing, nullptr, oxVariantMapImpl(), true));
    EXPECT_FALSE(driver.saveMeshes({nullptr}, existing, nullptr, oxVariantMapImpl(), false));
    EXPECT_FALSE(save(new oxMaterialState)) << "a non-spatial object has nothing to write";
    EXPECT_EQ(read("out.obj"), "keep");

    // An MTL that cannot be written fails the save, and the OBJ is not left
    // naming it.
    std::filesystem::create_directory(dir.file("blocked.mtl"));
    oxPointer<oxGeometry> mesh = objWriterMesh("m", 3, {0, 1, 2}, false);
    // The material makes the save need a library, whose path is already occupied by a directory
    // and so cannot be opened as a file.
    mesh->setMaterialState(new oxMaterialState, true);
    root->attachChild(mesh.get());
    EXPECT_FALSE(save(root.get(), "blocked.obj"));
    EXPECT_EQ(codes(), std::vector<int64_t>{35});
    EXPECT_FALSE(std::filesystem::exists(dir.file("blocked.obj")));
    // Cleaning up after the failure must remove only the OBJ, not what already stood at the
    // library's path.
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("blocked.mtl")));
}

TEST_F(ObjWritingTest, IgnoredSubtreesAreLeftOutAndHiddenNodesWritten)
{
    oxPointer<oxNode> root = new oxNode;
    oxPointer<oxNode> ignored = new oxNode;
    ignored->attachChild(objWriterMesh("under", 3, {0, 1, 2}, false).get());
    // The flag is set on the parent only, and the mesh below it must be left out as well.
    ignored->forceIgnore(true, false, false);
    oxPointer<oxGeometry> hidden = objWriterMesh("hidden", 3, {0, 1, 2}, false);
    // Culling decides what is drawn, not what is exported, so this mesh still has to appear.
    hidden->setCullingMode(oxSpatial::CULLING_HIDDEN);
    root->attachChild(ignored.get());
    root->attachChild(hidden.get());
    ASSERT_TRUE(save(root.get()));
    const std::string text = read("out.obj");
    EXPECT_EQ(text.find("g under"), std::string::npos);
    EXPECT_NE(text.find("g hidden"), std::string::npos);
}

TEST_F(ObjWritingTest, MaterialLibraryBlocksMapsAndImages)
{
    oxPointer<oxNode> root = new oxNode;
    oxPointer<oxImage> wood = objWriterImage("tex/wood");
    oxPointer<oxImage> unnamed = objWriterImage("");
    oxPointer<oxTextureState> woodOnly = new oxTextureState;
    woodOnly->addTexture(objWriterTexture(wood.get(), oxTexture::DIFFUSE, 1).get());

    // A texture state without material: the default material names the block.
    oxPointer<oxGeometry> first = objWriterMesh("first", 3, {0, 1, 2}, false, true);
    first->setTextureState(woodOnly.get(), true);
    // A specular material whose diffuse map (channel 2) outranks the bump map
    // (channel 1); a light map is refused.
    oxPointer<oxMaterialState> shiny = new oxMaterialState;
    shiny->SetName("shiny metal");
    shiny->setSpecular(Wm4::ColorRGB(1.0f, 0.5f, 0.2f));
    shiny->setSpecularLevel(0.5f);
    oxPointer<oxTextureState> layered = new oxTextureState;
    layered->addTexture(objWriterTexture(unnamed.get(), oxTexture::BUMP, 1).get());
    layered->addTexture(objWriterTexture(wood.get(), oxTexture::DIFFUSE, 2).get());
    layered->addTexture(objWriterTexture(unnamed.get(), oxTexture::LIGHT, 0).get());
    oxPointer<oxGeometry> second = objWriterMesh("second", 3, {0, 1, 2}, false, true);
    second->setMaterialState(shiny.get(), true);
    second->setTextureState(layered.get(), true);
    // The same material again: one block; with another texture state: a block named "_0".
    oxPointer<oxGeometry> third = objWriterMesh("third", 3, {0, 1, 2}, false);
    third->setMaterialState(shiny.get(), true);
    third->setTextureState(layered.get(), true);
    // Without a texture state this mesh differs from the earlier users of the same material, so it
    // cannot share their block.
    oxPointer<oxGeometry> fourth = objWriterMesh("fourth", 3, {0, 1, 2}, false);
    fourth->setMaterialState(shiny.get(), true);
    for (auto* mesh : {first.get(), second.get(), third.get(), fourth.get()})
        root->attachChild(mesh);

    ASSERT_TRUE(save(root.get()));
    // The light map sits in a state that two meshes share, yet it is reported once.
    EXPECT_EQ(codes(), std::vector<int64_t>{36});
    EXPECT_EQ(messages[0].text, "") << "the light map's texture is named after its unnamed image";
    const std::string mtl = read("out.mtl");
    EXPECT_NE(mtl.find("newmtl default_obj_material\n"), std::string::npos) << mtl;
    EXPECT_NE(mtl.find("Kd 0.8 0.8 0.8\n"), std::string::npos) << mtl;
    // The specular color is scaled by its level: 0.5 times (1, 0.5, 0.2) gives 0.5 0.25 0.1.
    EXPECT_NE(mtl.find("Ks 0.5 0.25 0.1\n"), std::string::npos) << mtl;
    // The slash in the image name becomes an underscore, so the PNG lands beside the library
    // instead of in a subdirectory. The blank line at the end pins the map as the last entry of
    // its block.
    EXPECT_NE(mtl.find("illum 2\nmap_Kd tex_wood.png\n\n"), std::string::npos) << mtl;
    EXPECT_EQ(mtl.find("map_bump"), std::string::npos) << "the bump map is on another channel";
    EXPECT_NE(mtl.find("newmtl shiny_metal\n"), std::string::npos);
    EXPECT_NE(mtl.find("newmtl shiny_metal_0\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.file("tex_wood.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("img.png"))) << "the unnamed image is on no written map";

    const std::string obj = read("out.obj");
    EXPECT_NE(obj.find("\nmtllib out.mtl\n"), std::string::npos);
    EXPECT_NE(obj.find("\ng first\n\nusemtl default_obj_material\n\nv 0 0 0\nvt 0 0.5\n"), std::string::npos) << obj;

    // Without a PNG writer the map lines stay and each image is reported once.
    oxIoManager::edit().editImageIOManager().unregisterDriver(&png);
    ASSERT_TRUE(save(root.get(), "nopng.obj"));
    // The wood image is used by two blocks but yields a single 37, which comes ahead of the light
    // map's 36.
    EXPECT_EQ(codes(), (std::vector<int64_t>{37, 36}));
    EXPECT_NE(read("nopng.mtl").find("map_Kd tex_wood.png\n"), std::string::npos);
    // Restores the registration made in SetUp, which TearDown will remove.
    oxIoManager::edit().editImageIOManager().registerDriver(&png, true);
}

TEST_F(ObjWritingTest, TexturedSceneSurvivesSaveAndLoad)
{
    // A textured grid read from OBJ/MTL/PNG, written back, read again.
    oxTestTempDir source;
    {
        ox::test::oxTestPngImageDriver writer;
        auto* pixels = new unsigned char[12];
        for (int i = 0; i < 12; ++i)
            pixels[i] = static_cast<unsigned char>(20 * i);
        oxPointer<oxImage> image = new oxImage(oxImage::IT_RGB888, 2, 2, pixels, "checker");
        ASSERT_TRUE(writer.saveImage(*image, source.file("checker.png")));
    }
    source.write("grid.mtl",
                 "newmtl m0\nKd 1 0 0\nmap_Kd checker.png\nnewmtl m1\nKd 0 0 1\nNs 12\nmap_Kd checker.png\n");
    driver.setUseOutOfCore(false);
    const oxTestObjLoad first = loadObjFile(driver, source.write("grid.obj", ox::test::makeObjGrid(12, 2)));
    ASSERT_TRUE(first.ok);
    // The copy goes to a different directory from the source, so the second load relies on the
    // library and image that this save wrote.
    ASSERT_TRUE(save(first.objects[0].get(), "copy.obj"));
    EXPECT_TRUE(messages.empty());
    const oxTestObjLoad second = loadObjFile(driver, dir.file("copy.obj"));
    ASSERT_TRUE(second.ok);
    EXPECT_TRUE(second.messages.empty());

    const auto a = first.geometries(), b = second.geometries();
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    for (size_t g = 0; g < a.size(); ++g) {
        EXPECT_EQ(a[g]->GetName(), b[g]->GetName());
        // Six significant digits are written, and normals as unit directions.
        const auto before = objTriangleCorners(*a[g]), after = objTriangleCorners(*b[g]);
        ASSERT_EQ(before.size(), after.size());
        for (size_t c = 0; c < before.size(); ++c) {
            std::array<float, 8> expected = before[c];
            const float length =
                std::sqrt(expected[3] * expected[3] + expected[4] * expected[4] + expected[5] * expected[5]);
            for (int k = 3; k < 6; ++k)
                expected[k] /= length;
            // Six digits round a value below 10 by at most 0.000005, which fits the tolerance. The
            // assertion ends the test at the first mismatch.
            for (int k = 0; k < 8; ++k)
                ASSERT_NEAR(expected[k], after[c][k], 1e-5f) << a[g]->GetName() << " corner " << c << " value " << k;
        }
        EXPECT_TRUE(a[g]->getMaterialState()->getDiffuse().Equals(b[g]->getMaterialState()->getDiffuse()));
        EXPECT_EQ(a[g]->getMaterialState()->getShininess(), b[g]->getMaterialState()->getShininess());
    }
    ASSERT_NE(b[0]->getTextureState(), nullptr);
    const oxImage* image = b[0]->getTextureState()->getTexture(0)->GetImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetName(), "checker");
    // Copying both pixel arrays into vectors compares their contents; comparing the pointers would
    // only test for the same buffer.
    EXPECT_EQ(std::vector<unsigned char>(image->GetData(), image->GetData() + 12),
              std::vector<unsigned char>(a[0]->getTextureState()->getTexture(0)->GetImage()->GetData(),
                                         a[0]->getTextureState()->getTexture(0)->GetImage()->GetData() + 12));
}
