/*
 * Saves small scenes through the driver and checks the files, either as exact text or by loading
 * them again. A written file has three parts in order: a library of materials, a library of
 * meshes, and the node structure that refers to both by name. The expected text of the libraries
 * is kept in one constant, because two scenes share it and differ only in the structure. The other
 * tests cover compression, naming, texture files, round trips, failed saves and escaping. Helpers
 * build a one-triangle mesh, a material and the Assembly tree that most of this rests on.
 */
#include "drivers/vrml/tests/VrmlTestFixture.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxXRefNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxTexture.h"
#include "system/oxProgressNotifier.h"

#include <filesystem>
#include <functional>

using namespace ox;
using ox::test::oxVrmlLoad;

namespace {

// One triangle in the xy plane with normals, under 32-bit or 16-bit indices.
oxPointer<oxGeometry> makeTriangle(const std::string& name, bool shortIndices = false)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    oxPointer<oxVertexBuffer> vertices = new oxVertexBuffer(layout, 3);
    const float positions[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int v = 0; v < 3; ++v) {
        vertices->Position3(v) = Wm4::Vector3<float>(positions[v]);
        vertices->Normal3(v) = Wm4::Vector3<float>(0, 0, 1);
    }
    oxPointer<oxIndexBuffer> indices =
        new oxIndexBuffer(3, shortIndices ? oxIndexBuffer::IBT_16 : oxIndexBuffer::IBT_32);
    for (int i = 0; i < 3; ++i) {
        // The buffer has to be filled through the accessor of its own index width: three 16-bit
        // indices take 6 bytes, three ints take 12.
        if (shortIndices)
            indices->GetShortData()[i] = uint16_t(i);
        else
            indices->getData()[i] = i;
    }
    oxPointer<oxGeometry> geometry = new oxGeometry(vertices.get(), indices.get(), false, -2);
    geometry->SetName(name);
    return geometry;
}

oxPointer<oxMaterialState> makeMaterial(const std::string& name)
{
    oxPointer<oxMaterialState> material = new oxMaterialState;
    material->SetName(name);
    // These values are exact in binary and come out as short decimals. The default colour 0.8
    // isn't, so the expected text spells out the full value of the float.
    material->setDiffuse(Wm4::ColorRGB(0.5f, 0.25f, 1.0f));
    return material;
}

// What the writer puts before the node structure of the Assembly scene. The Switch nodes name no
// choice to show, so their shapes are not drawn and serve only to define names for later USE
// lines. The default material comes first because the shape in the mesh library uses it. Two
// expected files begin with this text, so a change in the writer's layout has to be repeated here.
const char* const kLibraries =
    "#VRML V2.0 utf8\n"
    "#Exported using oxVRML97 exporter v2.0\n"
    "\n"
    "# Write material library\n"
    "Switch {\n"
    "\tchoice [\n"
    "\t\tShape {\n"
    "\t\t\tappearance DEF default_transparent_material Appearance{\n"
    "\t\t\t\tmaterial Material {\n"
    "\t\t\t\t\tdiffuseColor 0.800000011920928955078125 0.800000011920928955078125 0.800000011920928955078125\n"
    "\t\t\t\t\tspecularColor 0 0 0\n"
    "\t\t\t\t\temissiveColor 0 0 0\n"
    "\t\t\t\t\tshininess 0\n"
    "\t\t\t\t\ttransparency 0\n"
    "\t\t\t\t}\n"
    "\t\t\t}\n"
    "\t\t\tgeometry DEF sampleGeometryTemplateVRML IndexedFaceSet {\n"
    "\t\t\t\tcoord Coordinate {\n"
    "\t\t\t\t\tpoint[\n"
    "\t\t\t\t\t\t0 0 0\n"
    "\t\t\t\t\t]\n"
    "\t\t\t\t}\n"
    "\t\t\t\tcoordIndex [\n"
    "\t\t\t\t\t0 0 0 -1\n"
    "\t\t\t\t]\n"
    "\t\t\t}\n"
    "\t\t}\n"
    "\t\tShape {\n"
    "\t\t\tappearance DEF Steel Appearance{\n"
    "\t\t\t\tmaterial Material {\n"
    "\t\t\t\t\tdiffuseColor 0.5 0.25 1\n"
    "\t\t\t\t\tspecularColor 0 0 0\n"
    "\t\t\t\t\temissiveColor 0 0 0\n"
    "\t\t\t\t\tshininess 0\n"
    "\t\t\t\t\ttransparency 0\n"
    "\t\t\t\t}\n"
    "\t\t\t}\n"
    "\t\t\tgeometry USE sampleGeometryTemplateVRML\n"
    "\t\t}\n"
    "\t]\n"
    "}\n"
    "#Write mesh library\n"
    "Switch {\n"
    "\tchoice [\n"
    "\t\tShape {\n"
    "\t\t\tappearance USE default_transparent_material\n"
    "\t\t\tgeometry DEF Plate IndexedFaceSet {\n"
    "\t\t\t\tcoord Coordinate {\n"
    "\t\t\t\t\tpoint [\n"
    "\t\t\t\t\t\t0 0 0,\n"
    "\t\t\t\t\t\t1 0 0,\n"
    "\t\t\t\t\t\t0 1 0\n"
    "\t\t\t\t\t]\n"
    "\t\t\t\t}\n"
    "\t\t\t\tcoordIndex [\n"
    "\t\t\t\t\t0 1 2 -1\n"
    "\t\t\t\t]\n"
    "\t\t\t\tnormal Normal{\n"
    "\t\t\t\t\tvector [\n"
    "\t\t\t\t\t\t0 0 1,\n"
    "\t\t\t\t\t\t0 0 1,\n"
    "\t\t\t\t\t\t0 0 1\n"
    "\t\t\t\t\t]\n"
    "\t\t\t\t}\n"
    "\t\t\t\t# use coordIndex for normal indices\n"
    "\t\t\t}\n"
    "\t\t}\n"
    "\t]\n"
    "}\n"
    "#Write node structure\n";

class VrmlWriterTest : public ox::test::oxVrmlDriverTest {
protected:
    // Wraps the single root in the list that the driver expects. The final false turns appending
    // off.
    bool save(oxSpatial* root, const std::string& name, oxProgressNotifierInterface* notifier = nullptr)
    {
        return driver.saveMeshes({oxPointer<oxObject>(root)}, dir.file(name), notifier, oxVariantMapImpl(), false);
    }
    std::string read(const std::string& name) const { return ox::test::oxTestTempDir::read(dir.file(name)); }
    bool isGzip(const std::string& name) const
    {
        const std::string bytes = read(name);
        // A gzip stream starts with these two bytes. The size is tested first so that a missing or
        // tiny file is not indexed, and the casts keep 0x8B from comparing as a negative char.
        return bytes.size() > 2 && uint8_t(bytes[0]) == 0x1F && uint8_t(bytes[1]) == 0x8B;
    }
    // The Assembly of the example: Plate under it, made of Steel.
    oxPointer<oxNode> assembly(bool movePlate)
    {
        oxPointer<oxNode> root = new oxNode;
        root->SetName("Assembly");
        oxPointer<oxGeometry> plate = makeTriangle("Plate");
        plate->setMaterialState(makeMaterial("Steel").get(), false);
        // Moving the plate gives it a transform that the file can't leave out. Unmoved, its
        // transform is the identity, which the option to remove mesh transforms needs.
        if (movePlate)
            plate->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(10, 0, 0));
        (void)root->attachChild(plate.get());
        return root;
    }
};

// Asks to stop once the writer reports progress past the header.
class StopAfterHeader : public oxProgressNotifier {
public:
    // The first question is answered with no, later ones with yes, so the save has begun before it
    // is stopped. The counter is mutable because the method is const.
    bool shouldCancel() const override { return ++mCalls > 1; }

private:
    mutable int mCalls = 0;
};

} // namespace

TEST_F(VrmlWriterTest, TheExampleFileByteForByte)
{
    // The pointer returned by assembly lives until the end of this statement, so the raw pointer
    // taken from it stays valid through the save.
    ASSERT_TRUE(save(assembly(true).get(), "a.wrl"));
    // The moved mesh gets a Transform of its own. That node has no DEF, which leaves a blank
    // before the word, because the name Plate already belongs to the geometry in the library.
    EXPECT_EQ(read("a.wrl"), std::string(kLibraries) +
                                 "DEF Assembly Transform {\n"
                                 "\ttranslation 0 0 0\n"
                                 "\tscale 1 1 1\n"
                                 "\trotation 1 0 0 0\n"
                                 "\tchildren [\n"
                                 "\t\t Transform {\n"
                                 "\t\t\ttranslation 10 0 0\n"
                                 "\t\t\tscale 1 1 1\n"
                                 "\t\t\trotation 1 0 0 0\n"
                                 "\t\t\tchildren [\n"
                                 "\t\t\t\tShape {\n"
                                 "\t\t\t\t\tappearance USE Steel\n"
                                 "\t\t\t\t\tgeometry USE Plate\n"
                                 "\t\t\t\t}\n"
                                 "\t\t\t]\n"
                                 "\t\t}\n"
                                 "\t]\n"
                                 "}\n");

    // With the option on and an unmoved plate, the inner Transform goes away and the Shape hangs
    // directly under Assembly. It keeps the four tabs it had inside the Transform.
    driver.setRemoveMeshTransformIfPossible(true);
    ASSERT_TRUE(save(assembly(false).get(), "b.wrl"));
    EXPECT_EQ(read("b.wrl"), std::string(kLibraries) +
                                 "DEF Assembly Transform {\n"
                                 "\ttranslation 0 0 0\n"
                                 "\tscale 1 1 1\n"
                                 "\trotation 1 0 0 0\n"
                                 "\tchildren [\n"
                                 "\t\t\t\tShape {\n"
                                 "\t\t\t\t\tappearance USE Steel\n"
                                 "\t\t\t\t\tgeometry USE Plate\n"
                                 "\t\t\t\t}\n"
                                 "\t]\n"
                                 "}\n");
}

TEST_F(VrmlWriterTest, CompressionByExtensionOrOption)
{
    // The upper-case ending shows that the extension is compared without regard to case.
    ASSERT_TRUE(save(assembly(true).get(), "a.WRZ"));
    EXPECT_TRUE(isGzip("a.WRZ"));
    ASSERT_TRUE(save(assembly(true).get(), "plain.wrl"));
    EXPECT_FALSE(isGzip("plain.wrl"));
    // The option wins over the extension: the file is compressed though its name ends in .wrl.
    driver.setForceCompression(true);
    ASSERT_TRUE(save(assembly(true).get(), "forced.wrl"));
    EXPECT_TRUE(isGzip("forced.wrl"));
    // Both read back.
    EXPECT_TRUE(loadFile(dir.file("forced.wrl")).ok);
}

TEST_F(VrmlWriterTest, DefNamesAreLegalAndUnique)
{
    // The names are chosen to collide. Root and unnamed both fall back to VrmlNode. The sample
    // node takes the name of the writer's own template geometry. "2 parts" turns into _2_parts
    // when made legal, which is what the mesh is already called.
    oxPointer<oxNode> root = new oxNode;
    oxPointer<oxNode> unnamed = new oxNode;
    oxPointer<oxNode> sample = new oxNode;
    sample->SetName("sampleGeometryTemplateVRML");
    oxPointer<oxNode> body = new oxNode;
    body->SetName("2 parts");
    (void)root->attachChild(unnamed.get());
    (void)root->attachChild(sample.get());
    (void)root->attachChild(body.get());
    (void)body->attachChild(makeTriangle("_2_parts").get());
    ASSERT_TRUE(save(root.get(), "n.wrl"));
    const std::string text = read("n.wrl");
    // Nodes keep the contested names and geometries get the suffix, even the writer's template.
    // The mesh was given no material here, yet an appearance named VrmlMaterial has to be written.
    for (const char* line : {"DEF VrmlNode Transform {", "DEF VrmlNode_|0 Transform {",
                             "DEF sampleGeometryTemplateVRML Transform {", "DEF _2_parts Transform {",
                             "geometry DEF _2_parts_|0 IndexedFaceSet {",
                             "geometry DEF sampleGeometryTemplateVRML_|0 IndexedFaceSet {",
                             "appearance DEF VrmlMaterial Appearance{"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(VrmlWriterTest, TexturesArePngFilesWrittenOnceUnderSafeNames)
{
    auto* pixels = new unsigned char[12]{};
    // The image name tries to climb out of the folder. The two dots and both slashes become
    // underscores, and the illegal start adds one in front, which gives ____up_wood before the
    // number.
    oxPointer<oxImage> image = new oxImage(oxImage::IT_RGB888, 2, 2, pixels, "../up/wood");
    oxPointer<oxTextureState> textures = new oxTextureState;
    textures->addTexture(oxPointer<oxTexture>(new oxTexture("t", image.get(), oxTexture::CT_NONE, true)).get());
    // A file that already has the first candidate name must survive, so the image has to move on
    // to number 1.
    dir.write("____up_wood_0.png", "not mine");
    oxPointer<oxNode> root = new oxNode;
    // The meshes have different materials but one texture state, so two appearances are written
    // and the texture should be defined in one and reused in the other.
    for (const char* name : {"A", "B"}) {
        oxPointer<oxGeometry> mesh = makeTriangle(name);
        mesh->setMaterialState(makeMaterial(name).get(), false);
        mesh->setTextureState(textures.get(), false);
        (void)root->attachChild(mesh.get());
    }
    ASSERT_TRUE(save(root.get(), "t.wrl"));
    const std::string text = read("t.wrl");
    EXPECT_EQ(read("____up_wood_0.png"), "not mine");
    EXPECT_TRUE(std::filesystem::exists(dir.file("____up_wood_1.png")));
    // Nothing may appear beside the test folder, where the unchanged name would have led.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/../up"));
    EXPECT_NE(text.find("\t\t\t\ttexture DEF ____up_wood_1 ImageTexture  {\n\t\t\t\t\turl \"____up_wood_1.png\"\n"),
              std::string::npos);
    EXPECT_NE(text.find("\t\t\t\ttexture USE ____up_wood_1\n"), std::string::npos);

    // With textures switched off, even the word texture must be absent from the text.
    driver.setWriteTexturesEnabled(false);
    ASSERT_TRUE(save(root.get(), "none.wrl"));
    EXPECT_EQ(read("none.wrl").find("texture"), std::string::npos);
}

TEST_F(VrmlWriterTest, AWrittenFileReadsBackWithTheSameNames)
{
    // The tree as text: nodes with their children, geometries, and optionally names.
    std::function<std::string(const oxSpatial*, bool)> shape = [&](const oxSpatial* spatial, bool names) {
        // The cast gives null for another type, so it serves as a type test here and below. The
        // lambda is held in a std::function because it has to call itself for the children.
        std::string out = oxStaticCast<oxGeometry>(spatial) ? "G" : "N";
        if (names)
            out += ":" + spatial->GetName();
        if (const auto* node = oxStaticCast<oxNode>(spatial)) {
            out += "(";
            for (int i = 0; i < node->getNbChildren(); ++i)
                out += shape(node->getChild(i), names) + " ";
            out += ")";
        }
        return out;
    };
    driver.setRemoveMeshTransformIfPossible(true);
    // The moved plate needs its own Transform despite the option. The second Plate is not moved
    // and goes straight under its node, so the tree has both forms.
    oxPointer<oxNode> root = assembly(true);
    oxPointer<oxNode> second = new oxNode;
    (void)root->attachChild(second.get());
    (void)second->attachChild(makeTriangle("Plate").get());
    ASSERT_TRUE(save(root.get(), "first.wrl"));
    const oxVrmlLoad first = loadFile(dir.file("first.wrl"));
    ASSERT_TRUE(first.root<oxNode>());
    // The Transform around the moved mesh was written without a name and comes back as an unnamed
    // node. The unnamed second node was saved as VrmlNode, and the repeated Plate has become
    // Plate_|0.
    EXPECT_EQ(shape(first.root<oxNode>(), true), "N:Assembly(N:(G:Plate ) N:VrmlNode(G:Plate_|0 ) )");
    ASSERT_TRUE(save(first.root<oxNode>(), "second.wrl"));
    const oxVrmlLoad again = loadFile(dir.file("second.wrl"));
    ASSERT_TRUE(again.root<oxNode>());
    // Names are left out because the second save gives the unnamed node one, so they may differ
    // from the first load. The shape of the tree must not.
    EXPECT_EQ(shape(again.root<oxNode>(), false), shape(first.root<oxNode>(), false));
    ASSERT_TRUE(save(again.root<oxNode>(), "third.wrl"));
    // The libraries follow the order of the objects in memory; the structure names them all.
    auto structure = [&](const std::string& name) {
        const std::string text = read(name);
        return text.substr(text.find("#Write node structure"));
    };
    // From the second file on, the nodes have names, so saving again must give the same structure
    // text.
    EXPECT_EQ(structure("third.wrl"), structure("second.wrl"));
    const oxVrmlLoad third = loadFile(dir.file("third.wrl"));
    EXPECT_EQ(shape(third.root<oxNode>(), true), shape(again.root<oxNode>(), true));
}

TEST_F(VrmlWriterTest, AFailedSaveLeavesTheEarlierFile)
{
    dir.write("keep.wrl", "earlier");
    // The save is stopped after output has begun, which is when writing straight into keep.wrl
    // would already have destroyed its content.
    StopAfterHeader stop;
    EXPECT_FALSE(save(assembly(true).get(), "keep.wrl", &stop));
    EXPECT_EQ(read("keep.wrl"), "earlier");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    // The earlier file has to be the only one in the folder, so a cancelled save leaves no partial
    // file under another name either.
    EXPECT_EQ(files, 1u);
    // An empty list of objects is refused as a failed save, not written as an empty scene.
    EXPECT_FALSE(driver.saveMeshes({}, dir.file("x.wrl"), nullptr, oxVariantMapImpl(), false));
    testing::internal::CaptureStdout();
    // The last argument asks for appending. It is refused with a message on standard output, and
    // the check below shows that neither this call nor the one before it created x.wrl.
    EXPECT_FALSE(driver.saveMeshes({oxPointer<oxObject>(assembly(true).get())}, dir.file("x.wrl"), nullptr,
                                   oxVariantMapImpl(), true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "oxMiniVrmlMeshDriver::saveMeshes : appending is not supported\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.wrl")));
}

TEST_F(VrmlWriterTest, InlinePathsAreEscapedAndShortIndicesWidened)
{
    oxPointer<oxNode> root = new oxNode;
    oxPointer<oxXRefNode> reference = new oxXRefNode;
    // The path holds a quote and a backslash, the two characters that would end or change a quoted
    // string. In the file each gets a backslash in front, so a"b\c.wrl is written as a\"b\\c.wrl.
    reference->setUtf8FilePath("a\"b\\c.wrl");
    (void)root->attachChild(reference.get());
    (void)root->attachChild(makeTriangle("Short", true).get());
    ASSERT_TRUE(save(root.get(), "i.wrl"));
    const std::string text = read("i.wrl");
    EXPECT_NE(text.find("\t\t\t\t\turl \"a\\\"b\\\\c.wrl\"\n\t\t\t\t\tbboxCenter 0 0 0\n\t\t\t\t\tbboxSize   -1 -1 -1\n"),
              std::string::npos);
    // The 16-bit indices must come out as the same numbers that 32-bit ones give. Reading two of
    // them as one int would show up here as other values.
    EXPECT_NE(text.find("\t\t\t\t\t0 1 2 -1\n"), std::string::npos);
    // The loader has to get past the escaped quote; if the string ended there, the rest of the
    // path would be stray input.
    const oxVrmlLoad back = loadFile(dir.file("i.wrl"));
    ASSERT_TRUE(back.ok);
}
