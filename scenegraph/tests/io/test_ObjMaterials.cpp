/*
 * Writes small OBJ models, MTL libraries and PNG pictures into a temporary folder, loads them
 * through one oxObjMeshDriver and checks which materials, textures and images come out. Most cases
 * end in an oxTestObjLoad, which carries the success flag, the objects, the image catalog and the
 * reader's messages. A fault in a library or a picture gives a message with a numeric code, while
 * the load itself still succeeds. Message lines count from 0 within the file they speak of.
 * Messages merge repeats into one entry, so the captured log is used where a case must show how
 * often a picture was really tried.
 */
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
#include "system/oxProgressNotifier.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using namespace ox;
using ox::test::loadObjFile;
using ox::test::oxTestObjLoad;

namespace {

// Googletest builds a new fixture for each test, so the folder, the two drivers and settings such
// as addNodeInBetween do not carry over from one test to the next.
class ObjMaterialsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initializeOxSceneGraph();
        oxIoManager::edit().editImageIOManager().registerDriver(&png, true);
        // A new driver has out-of-core loading switched on. These cases are about materials and
        // not about paging, so the stores stay in memory.
        driver.setUseOutOfCore(false);
    }
    void TearDown() override
    {
        // The manager was given the address of a fixture member, which is destroyed soon after
        // this method. It has to let go of that address here, before the scene graph ends and
        // before the next test registers its own driver.
        oxIoManager::edit().editImageIOManager().unregisterDriver(&png);
        terminateOxSceneGraph();
    }

    // Saves a 2 by 2 picture whose bytes depend on shade, so that pictures with different shades
    // differ in content. ASSERT_TRUE returns from this helper alone: a failed save marks the test
    // as failed, but the test goes on running.
    void writePng(const std::string& relative, unsigned char shade)
    {
        const std::string path = dir.file(relative);
        // The name may hold a folder, as in "textures/wood.png". create_directories accepts a
        // folder that is already there, so two pictures can go into the same one.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // 2 x 2 pixels of three bytes make 12. The bytes run from shade to shade + 11, for example
        // 50 to 61, so a shade up to 244 does not wrap. The array is handed to the image below and
        // not deleted here.
        auto* pixels = new unsigned char[12];
        for (int i = 0; i < 12; ++i)
            pixels[i] = static_cast<unsigned char>(shade + i);
        oxPointer<oxImage> image = new oxImage(oxImage::IT_RGB888, 2, 2, pixels, "x");
        ASSERT_TRUE(png.saveImage(*image, path));
    }

    // Puts a mtllib line in front of the OBJ text, so line numbers in OBJ messages are one higher
    // than in the text passed in, while those of the library are unchanged. The library is written
    // first because loading starts as soon as the OBJ exists.
    oxTestObjLoad load(const std::string& mtl, const std::string& obj)
    {
        dir.write("m.mtl", mtl);
        return loadObjFile(driver, dir.write("m.obj", "mtllib m.mtl\n" + obj));
    }

    // Returns the first texture of the given usage, or null when the geometry is null, has no
    // texture state or has no such texture. A test can therefore pass the result of a failed group
    // lookup straight in. The pointer is borrowed from the geometry and is good while the load
    // result lives.
    static const oxTexture* textureOf(const oxGeometry* geometry, int usage)
    {
        const oxTextureState* state = geometry ? geometry->getTextureState() : nullptr;
        // The state is tested in the loop condition, so a null state skips the loop and falls
        // through to the null return. Empty texture slots are passed over as well.
        for (unsigned i = 0; state && i < state->getNbTexture(); ++i)
            if (state->getTexture(i) && state->getTexture(i)->getBaseTexType() == usage)
                return state->getTexture(i);
        return nullptr;
    }

    ox::test::oxTestTempDir dir;
    ox::test::oxTestPngImageDriver png;
    // Members are built before SetUp and destroyed after TearDown, so the driver outlives the
    // scene graph at both ends. Load results are locals of the tests and are gone before TearDown.
    oxObjMeshDriver driver;
};

// Three positions and no face. Each case adds its own g, usemtl and f lines, and all of them can
// use corners 1 2 3.
const std::string kObjMtlTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

} // namespace

TEST_F(ObjMaterialsTest, ColoursAndTheirErrors)
{
    const oxTestObjLoad result = load("Kd 1 0 0\n"
                                      "newmtl\nKd 0 1 0\n"
                                      "newmtl shiny part\nKs 0.5 0.5 0.5\nNs 40\nd 0.25\nKd 1\n"
                                      "Ka 0.1 0.2 0.3\nKe 0 0 1\nillum 2\nTr 0.5\nbump x.png\nmap_Ka a.png\n"
                                      "map_Bump b.png\n",
                                      kObjMtlTriangle + "g first\nf 1 2 3\ng second\nusemtl shiny part\nf 1 2 3\n");
    ASSERT_TRUE(result.ok);
    std::vector<std::pair<int64_t, int64_t>> messages;
    for (const auto& message : result.messages)
        messages.emplace_back(message.code, message.line);
    EXPECT_EQ(messages, (std::vector<std::pair<int64_t, int64_t>>{{20, 1}, {22, 2}, {19, 14}}));
    EXPECT_EQ(result.messages[1].text, "(2 times)");

    const oxMaterialState* red = result.geometry("first")->getMaterialState();
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->GetName(), "");
    EXPECT_TRUE(red->getDiffuse().Equals(Wm4::ColorRGB(1, 0, 0)));

    const oxMaterialState* shiny = result.geometry("second")->getMaterialState();
    ASSERT_NE(shiny, nullptr);
    EXPECT_EQ(shiny->GetName(), "shiny part");
    EXPECT_TRUE(shiny->getSpecular().Equals(Wm4::ColorRGB(0.5f, 0.5f, 0.5f)));
    EXPECT_EQ(shiny->getSpecularLevel(), 1.0f);
    EXPECT_EQ(shiny->getShininess(), 40.0f);
    EXPECT_EQ(shiny->getAlpha(), 0.25f);
    EXPECT_TRUE(shiny->getAmbient().Equals(Wm4::ColorRGB(0.1f, 0.2f, 0.3f)));
    EXPECT_TRUE(shiny->getEmissive().Equals(Wm4::ColorRGB(0, 0, 1)));
    // A colour with too few numbers leaves the value a new material starts with, so the comparison
    // is made against a fresh oxMaterialState instead of fixed numbers.
    EXPECT_TRUE(shiny->getDiffuse().Equals(oxMaterialState().getDiffuse())) << "Kd 1 changed nothing";
}

TEST_F(ObjMaterialsTest, TexturesAreSharedNamedAndKeptInTheModelFolder)
{
    // Two different files share the base name wood.png. That forces the reader to tell images
    // apart by path and to give the second one another name.
    writePng("textures/wood.png", 10);
    writePng("other/wood.png", 20);
    writePng("env.png", 30);
    writePng("second.png", 40);
    writePng("textures/opacity.png", 50);
    // Opening a named pipe for reading normally blocks until something writes to it. A reader that
    // skipped the file type check would hang this test instead of failing it.
    ASSERT_EQ(mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
    ox::test::oxTestLogCapture log;
    // Material a names its picture with a backslash and b names the same one with a slash; both
    // must lead to one file. The second map_Kd in a is a repeat, and map_d gets an absolute path
    // because dir.file returns one.
    const oxTestObjLoad result =
        load("newmtl a\nmap_Kd textures\\wood.png\nmap_Kd second.png\nrefl -type cube_top env.png\n"
             "map_bump pipe.png\nmap_d " + dir.file("textures/opacity.png") + "\n"
             "newmtl b\nmap_Kd textures/wood.png\nmap_Ks -s 2 2 1 other/wood.png\nmap_Ns other/wood.png\n",
             kObjMtlTriangle + "g ga\nusemtl a\nf 1 2 3\ng gb\nusemtl b\nf 1 2 3\n");
    ASSERT_TRUE(result.ok);
    // The size and order of the list are asserted before messages 0 and 2 are indexed. Code 18
    // names the repeated map and 38 the picture that gave no texture.
    ASSERT_EQ(result.codes(), (std::vector<int64_t>{18, 28, 38}));
    EXPECT_EQ(result.messages[0].text, "second.png");
    EXPECT_EQ(result.messages[2].text, "pipe.png");

    const oxGeometry* a = result.geometry("ga");
    const oxGeometry* b = result.geometry("gb");
    ASSERT_NE(textureOf(a, oxTexture::DIFFUSE), nullptr);
    ASSERT_NE(textureOf(b, oxTexture::DIFFUSE), nullptr);
    EXPECT_NE(textureOf(a, oxTexture::DIFFUSE), textureOf(b, oxTexture::DIFFUSE));
    // The textures are separate objects because each belongs to one use, but the picture behind
    // them is decoded once and shared.
    EXPECT_EQ(textureOf(a, oxTexture::DIFFUSE)->GetImage(), textureOf(b, oxTexture::DIFFUSE)->GetImage())
        << "one image per file, one texture per use";
    EXPECT_EQ(textureOf(a, oxTexture::DIFFUSE)->GetImage()->GetName(), "wood");
    EXPECT_EQ(textureOf(a, oxTexture::DIFFUSE)->GetChannel(), 1);
    ASSERT_NE(textureOf(a, oxTexture::REFLECTION), nullptr);
    EXPECT_EQ(textureOf(a, oxTexture::BUMP), nullptr) << "a named pipe is not opened";
    ASSERT_NE(textureOf(a, oxTexture::OPACITY), nullptr) << "an absolute path is opened";
    EXPECT_EQ(textureOf(a, oxTexture::OPACITY)->GetImage()->GetName(), "opacity");
    ASSERT_NE(textureOf(b, oxTexture::SPECULAR), nullptr) << "map options are skipped";
    ASSERT_NE(textureOf(b, oxTexture::SPECULAR_LEVEL), nullptr);
    // An image is named after its file without folder or extension. "wood" was taken by
    // textures/wood.png, so other/wood.png becomes "wood_0".
    EXPECT_EQ(textureOf(b, oxTexture::SPECULAR_LEVEL)->GetImage()->GetName(), "wood_0");
    EXPECT_EQ(textureOf(b, oxTexture::SPECULAR)->GetImage(), textureOf(b, oxTexture::SPECULAR_LEVEL)->GetImage());

    ASSERT_NE(a->getMaterialState(), nullptr);
    EXPECT_EQ(a->getMaterialState()->GetName(), "a") << "a material of maps alone keeps its name";
    EXPECT_TRUE(a->getMaterialState()->getDiffuse().Equals(Wm4::ColorRGB(0.8f, 0.8f, 0.8f)))
        << "and the default colours";
    // Five pictures were written and four are loaded: wood, wood_0, env and opacity. The repeated
    // map second.png is dropped before its image enters the catalog.
    EXPECT_EQ(result.images->GetQuantity(), 4);
    EXPECT_NE(result.images->Lookup("wood"), nullptr);
    EXPECT_NE(result.images->Lookup("wood_0"), nullptr);
    EXPECT_NE(result.images->Lookup("env"), nullptr);
    EXPECT_EQ(log.count("not a regular file, not opened : pipe.png"), 1);
}

TEST_F(ObjMaterialsTest, ATextureImageThatDoesNotLoadIsReported)
{
    writePng("whole.png", 10);
    writePng("broken.png", 20);
    // The whole file is read into memory before it is overwritten with its first half. It remains
    // a regular file, so the failure comes from the PNG decoder and not from the check that turns
    // pipes and missing files away.
    const std::string broken = ox::test::oxTestTempDir::read(dir.file("broken.png"));
    (void)dir.write("broken.png", broken.substr(0, broken.size() / 2));
    ox::test::oxTestLogCapture log;
    const oxTestObjLoad result = load("newmtl a\nmap_Kd broken.png\nnewmtl b\nmap_Kd whole.png\n",
                                      kObjMtlTriangle + "g ga\nusemtl a\nf 1 2 3\ng gb\nusemtl b\nf 1 2 3\n");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.codes(), (std::vector<int64_t>{38}));
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].text, "broken.png (libpng cannot read it)") << "with the driver's reason";
    // The damaged picture costs material a its texture and nothing more; the next material still
    // gets its own.
    EXPECT_EQ(textureOf(result.geometry("ga"), oxTexture::DIFFUSE), nullptr);
    EXPECT_NE(textureOf(result.geometry("gb"), oxTexture::DIFFUSE), nullptr);
    EXPECT_EQ(log.count("OBJ texture image could not be loaded"), 1);
}

// Read twice, a library gives each of its maps a second time, which the
// reader reports as a repeated map (18); a texture tried twice logs its
// failure twice.
TEST_F(ObjMaterialsTest, EachLibraryAndEachTextureIsReadOncePerLoad)
{
    writePng("wood.png", 10);
    writePng("broken.png", 20);
    const std::string broken = ox::test::oxTestTempDir::read(dir.file("broken.png"));
    (void)dir.write("broken.png", broken.substr(0, broken.size() / 2));
    dir.write("m.mtl", "newmtl a\nKd 1 0 0\nmap_Kd broken.png\nnewmtl b\nmap_Kd wood.png\n");
    dir.write("other.mtl", "newmtl c\nKd 0 0 1\nmap_Kd wood.png\n");
    // The folder has to exist, since the path sub/../m.mtl is resolved through it.
    std::filesystem::create_directory(dir.file("sub"));
    std::filesystem::create_symlink(dir.file("m.mtl"), dir.file("link.mtl"));
    std::string thousand;
    for (int i = 0; i < 1000; ++i)
        thousand += "mtllib m.mtl\n";
    // One way of naming the same libraries more than once, with the mtllib lines that do it. All
    // rows must give the same result.
    struct Row {
        const char* name;
        std::string libraries;
    };
    const Row rows[] = {
        {"one name on a thousand lines", thousand},
        {"other spellings of the same file", "mtllib m.mtl\nmtllib ./m.mtl\nmtllib sub/../m.mtl\n"},
        {"a link to it", "mtllib link.mtl\nmtllib m.mtl\n"},
        {"again on one line and the next", "mtllib m.mtl other.mtl m.mtl\nmtllib other.mtl m.mtl\n"},
    };
    // Group ga uses the red material with the damaged picture and gb the one with the good
    // picture, so one load shows both the single failure and the surviving texture.
    const std::string faces = kObjMtlTriangle + "g ga\nusemtl a\nf 1 2 3\ng gb\nusemtl b\nf 1 2 3\n";
    for (const Row& row : rows) {
        // A new capture for each row keeps the counts of one load apart from those of the row
        // before.
        ox::test::oxTestLogCapture log;
        const oxTestObjLoad result = loadObjFile(driver, dir.write("r.obj", row.libraries + faces));
        ASSERT_TRUE(result.ok) << "case " << row.name;
        EXPECT_EQ(result.codes(), std::vector<int64_t>{38}) << "case " << row.name;
        EXPECT_EQ(log.count("OBJ texture image could not be loaded"), 1) << "case " << row.name;
        // The damaged picture never enters the catalog. In the row that also reads other.mtl,
        // wood.png is named by a second library and still gives one image.
        EXPECT_EQ(result.images->GetQuantity(), 1) << "case " << row.name;
        ASSERT_NE(result.geometry("ga"), nullptr) << "case " << row.name;
        EXPECT_TRUE(result.geometry("ga")->getMaterialState()->getDiffuse().Equals(Wm4::ColorRGB(1.0f, 0.0f, 0.0f)))
            << "case " << row.name;
        EXPECT_NE(textureOf(result.geometry("gb"), oxTexture::DIFFUSE), nullptr) << "case " << row.name;
    }

    // Many materials naming one damaged image and one missing: each is
    // tried once, and every material without its picture is counted.
    std::string mtl, obj = "mtllib many.mtl\n" + kObjMtlTriangle;
    for (int m = 0; m < 50; ++m) {
        // Odd numbers name the damaged picture and even ones the missing one, 25 each. All 50 also
        // name wood.png, which must load in spite of the failure beside it.
        mtl += "newmtl m" + std::to_string(m) + "\nmap_Kd " + (m % 2 ? "broken.png" : "missing.png") +
               "\nmap_Ks wood.png\n";
        obj += "g g" + std::to_string(m) + "\nusemtl m" + std::to_string(m) + "\nf 1 2 3\n";
    }
    dir.write("many.mtl", mtl);
    ox::test::oxTestLogCapture log;
    const oxTestObjLoad many = loadObjFile(driver, dir.write("many.obj", obj));
    ASSERT_TRUE(many.ok);
    EXPECT_EQ(log.count("OBJ texture image could not be loaded"), 1);
    EXPECT_EQ(log.count("not a regular file, not opened : missing.png"), 1);
    // The file name is part of what makes two messages the same kind, so two pictures give two
    // entries with code 38, each with its own count.
    ASSERT_EQ(many.codes(), (std::vector<int64_t>{38, 38}));
    EXPECT_EQ(many.images->GetQuantity(), 1);
    for (const oxErrorMessage& message : many.messages)
        EXPECT_TRUE(message.text == "broken.png (libpng cannot read it) (25 times)" ||
                    message.text == "missing.png (25 times)")
            << message.text;
    // Material m7 is odd and lost its diffuse picture, yet its specular map is in place.
    EXPECT_NE(textureOf(many.geometry("g7"), oxTexture::SPECULAR), nullptr);
}

// A texture decode cannot be stopped once begun: a cancelled load starts
// none, nor reads its libraries to the end.
TEST_F(ObjMaterialsTest, ACancelledLoadDecodesNoTexture)
{
    // Asks for cancelling from the first query on, so the load has no chance to reach the
    // textures.
    class CancelAtOnce : public oxProgressNotifier {
    public:
        bool shouldCancel() const override { return true; }
    } notifier;
    // The damaged picture serves as a detector: any attempt to decode it leaves a line in the log,
    // so a count of zero shows that no decode was started.
    writePng("broken.png", 20);
    const std::string broken = ox::test::oxTestTempDir::read(dir.file("broken.png"));
    (void)dir.write("broken.png", broken.substr(0, broken.size() / 2));
    dir.write("m.mtl", "newmtl a\nmap_Kd broken.png\n");
    const std::string path = dir.write("c.obj", "mtllib m.mtl\n" + kObjMtlTriangle + "usemtl a\nf 1 2 3\n");
    ox::test::oxTestLogCapture log;
    std::vector<oxPointer<oxObject>> out;
    oxCatalog<oxImage> images("images");
    // loadMeshes is called directly because a notifier has to be passed. A cancelled load returns
    // false and leaves the output list empty.
    EXPECT_FALSE(driver.loadMeshes(out, path, &notifier, oxVariantMapImpl(), images));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(log.count("OBJ texture image could not be loaded"), 0);
}

TEST_F(ObjMaterialsTest, LibrariesAreReadFromAnyFolderButOnlyFromRegularFiles)
{
    const oxTestObjLoad missing =
        loadObjFile(driver, dir.write("a.obj", "mtllib none.mtl\n" + kObjMtlTriangle + "usemtl x\nf 1 2 3\n"));
    ASSERT_TRUE(missing.ok);
    // The assertion also guards the next line, which indexes the first message. Its text is the
    // full path that was tried, built from the folder of the model.
    ASSERT_EQ(missing.codes(), std::vector<int64_t>{17});
    EXPECT_EQ(missing.messages[0].text, dir.path() + "/none.mtl");
    // A usemtl whose material cannot be found falls back to the driver's default material; the
    // geometry is kept.
    EXPECT_EQ(missing.geometries().at(0)->getMaterialState()->GetName(), "default_obj_material");

    std::filesystem::create_directory(dir.file("inner"));
    dir.write("outer.mtl", "newmtl x\nKd 1 0 0\n");
    // The library name is resolved against the folder of the OBJ, here "inner", and not against
    // the working directory. The material name x proves that the library was really read.
    const oxTestObjLoad above = loadObjFile(
        driver, dir.write("inner/b.obj", "mtllib ../outer.mtl\n" + kObjMtlTriangle + "usemtl x\nf 1 2 3\n"));
    ASSERT_TRUE(above.ok);
    EXPECT_TRUE(above.codes().empty()) << "a library in a folder above the model is read";
    EXPECT_EQ(above.geometries().at(0)->getMaterialState()->GetName(), "x");

    ASSERT_EQ(mkfifo(dir.file("fifo.mtl").c_str(), 0600), 0);
    const oxTestObjLoad pipe =
        loadObjFile(driver, dir.write("c.obj", "mtllib fifo.mtl\n" + kObjMtlTriangle + "usemtl x\nf 1 2 3\n"));
    ASSERT_TRUE(pipe.ok);
    EXPECT_EQ(pipe.codes(), std::vector<int64_t>{17}) << "a named pipe is no library";
    EXPECT_EQ(pipe.geometries().at(0)->getMaterialState()->GetName(), "default_obj_material");
}

TEST_F(ObjMaterialsTest, OverLongMtlLineEndsThatLibraryWithAnError)
{
    const oxTestObjLoad result = load("newmtl a\nKd 1 0 0\n# " + std::string(2100, 'x') + "\nKd 0 1 0\n",
                                      kObjMtlTriangle + "usemtl a\nf 1 2 3\n");
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(result.codes(), std::vector<int64_t>{16});
    EXPECT_EQ(result.messages[0].line, 2);
    EXPECT_TRUE(result.geometries().at(0)->getMaterialState()->getDiffuse().Equals(Wm4::ColorRGB(1, 0, 0)))
        << "nothing after the cut line is taken for the material";
}

// One set of files and what its load must give. The other files have to bear the names that the
// OBJ uses in its mtllib line.
struct ObjMaterialRow {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files; // name, content; the first is the OBJ
    std::vector<int64_t> codes;
    std::vector<std::pair<std::string, std::string>> geometries; // group, material, in tree order
};

TEST_F(ObjMaterialsTest, RealFilesKeepTheirMaterials)
{
    const std::string cornell = "newmtl Hard Plastic\nKd 1 0 0\nnewmtl Hard Rubber\nKd 0 1 0\n"
                                "newmtl light\nKe 1 1 1\nnewmtl white\nKd 1 1 1\nnewmtl green\nKd 0 0 1\n";
    // The box changes material six times but returns to Hard Plastic at the end. The last face
    // joins the first geometry, so five geometries are expected and not six.
    const std::string box = kObjMtlTriangle + "g box\nusemtl Hard Plastic\nf 1 2 3\nusemtl Hard Rubber\nf 1 2 3\n"
                                              "usemtl light\nf 1 2 3\nusemtl white\nf 1 2 3\nusemtl green\nf 1 2 3\n"
                                              "usemtl Hard Plastic\nf 3 2 1\n";
    // Two rows belong together: "a.mtl none.mtl b.mtl" has to be split into three names, while "my
    // lib.mtl" has to stay one. Material names keep their blanks, and a material stays in force
    // when a new group begins. A byte-order mark must not become part of the first keyword in
    // either file.
    const std::vector<ObjMaterialRow> rows = {
        {"usemtl splits a group, names keep their blanks",
         {{"box.obj", "mtllib c.mtl\n" + box}, {"c.mtl", cornell}},
         {},
         {{"box", "Hard Plastic"}, {"box", "Hard Rubber"}, {"box", "light"}, {"box", "white"}, {"box", "green"}}},
        {"indented mtllib",
         {{"i.obj", "  mtllib m.mtl\n" + kObjMtlTriangle + "usemtl red\nf 1 2 3\n"}, {"m.mtl", "newmtl red\nKd 1 0 0\n"}},
         {},
         {{"Unnamed", "red"}}},
        {"several libraries on one line, one missing",
         {{"s.obj", "mtllib a.mtl none.mtl b.mtl\n" + kObjMtlTriangle + "g x\nusemtl a\nf 1 2 3\nusemtl b\nf 1 2 3\n"},
          {"a.mtl", "newmtl a\nKd 1 0 0\n"},
          {"b.mtl", "newmtl b\nKd 0 1 0\n"}},
         {17},
         {{"x", "a"}, {"x", "b"}}},
        {"one library whose name holds a blank",
         {{"n.obj", "mtllib my lib.mtl\n" + kObjMtlTriangle + "usemtl a\nf 1 2 3\n"}, {"my lib.mtl", "newmtl a\nKd 1 0 0\n"}},
         {},
         {{"Unnamed", "a"}}},
        {"byte-order marks",
         {{"b.obj", "\xEF\xBB\xBFmtllib m.mtl\n" + kObjMtlTriangle + "usemtl a\nf 1 2 3\n"},
          {"m.mtl", "\xEF\xBB\xBFnewmtl a\nKd 1 0 0\n"}},
         {},
         {{"Unnamed", "a"}}},
        {"a material with a map and no colour, and one with nothing, keep their names",
         {{"t.obj", "mtllib m.mtl\n" + kObjMtlTriangle + "g x\nusemtl wood\nf 1 2 3\ng y\nusemtl bare\nf 1 2 3\n"},
          {"m.mtl", "newmtl wood\nmap_Kd wood.png\nnewmtl bare\n"}},
         {38}, // wood.png is not there
         {{"x", "wood"}, {"y", "bare"}}},
        {"material kept across groups",
         {{"g.obj", "mtllib m.mtl\n" + kObjMtlTriangle + "usemtl a\ng one\nf 1 2 3\ng two\nf 1 2 3\n"},
          {"m.mtl", "newmtl a\nKd 1 0 0\n"}},
         {},
         {{"one", "a"}, {"two", "a"}}},
    };
    for (const ObjMaterialRow& row : rows) {
        // A folder for each row, because several rows use the name m.mtl with different content. A
        // shared folder could let a library of an earlier row stand in for one that is absent.
        ox::test::oxTestTempDir folder;
        for (const auto& [name, content] : row.files)
            folder.write(name, content);
        const oxTestObjLoad result = loadObjFile(driver, folder.file(row.files[0].first));
        ASSERT_TRUE(result.ok) << row.name;
        EXPECT_EQ(result.codes(), row.codes) << row.name;
        std::vector<std::pair<std::string, std::string>> geometries;
        for (const oxGeometry* geometry : result.geometries())
            geometries.emplace_back(geometry->GetName(), geometry->getMaterialState()->GetName());
        // The whole list is compared, so the number and order of the geometries count as well as
        // their names.
        EXPECT_EQ(geometries, row.geometries) << row.name;
    }
}

TEST_F(ObjMaterialsTest, GeometriesOfOneGroupShareItsNode)
{
    dir.write("m.mtl", "newmtl a\nKd 1 0 0\nnewmtl b\nKd 0 1 0\n");
    // Puts a node for each group between the root and its geometries. Without it there would be no
    // place where the two geometries of "x" meet.
    driver.addNodeInBetween(true);
    const oxTestObjLoad result = loadObjFile(
        driver, dir.write("m.obj", "mtllib m.mtl\n" + kObjMtlTriangle + "g x\nusemtl a\nf 1 2 3\nusemtl b\nf 1 2 3\n"));
    ASSERT_TRUE(result.ok);
    auto* root = static_cast<oxNode*>(result.objects.at(0).get());
    // One child for two materials: the node follows the group, and the split by usemtl happens
    // below it.
    ASSERT_EQ(root->getNbChildren(), 1);
    EXPECT_EQ(root->getChild(0)->GetName(), "x");
    EXPECT_EQ(result.geometries().size(), 2u);
}

TEST_F(ObjMaterialsTest, MapOptionsAreSkippedWithTheirArguments)
{
    writePng("t.png", 10);
    writePng("my wood.png", 20);
    // The number of arguments varies even within one option: "-s 2 2 1" has three and "-o 0.5" has
    // one. Skipping a fixed three after -o would swallow t.png. The last entry adds a file name
    // with a blank after two numbers, which must be kept whole.
    const std::vector<std::string> maps = {
        "map_Kd -s 2 2 1 t.png",
        "map_Kd -o 0.5 t.png",
        "map_bump -bm 0.3 t.png",
        "map_Kd -texres 512 -colorspace sRGB t.png",
        "map_Kd -clamp on -blendu off -blendv on t.png",
        "map_Kd -boost 1.5 -mm 0 1 t.png",
        "map_Kd -t 0.1 0.1 0 -imfchan l t.png",
        "map_Kd -type sphere -cc on t.png",
        "map_Kd -s 1 1 my wood.png",
    };
    std::string mtl, obj = kObjMtlTriangle;
    for (size_t m = 0; m < maps.size(); ++m) {
        mtl += "newmtl m" + std::to_string(m) + "\n" + maps[m] + "\n";
        obj += "g g" + std::to_string(m) + "\nusemtl m" + std::to_string(m) + "\nf 1 2 3\n";
    }
    const oxTestObjLoad result = load(mtl, obj);
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(result.codes().empty());
    for (size_t m = 0; m < maps.size(); ++m) {
        const oxGeometry* geometry = result.geometry("g" + std::to_string(m));
        // Entry 2 is the map_bump line, so its texture is looked up under another usage than the
        // rest.
        const oxTexture* texture = textureOf(geometry, m == 2 ? oxTexture::BUMP : oxTexture::DIFFUSE);
        ASSERT_NE(texture, nullptr) << maps[m];
        // The last entry is the one with the blank in its name. Its image is called "my wood",
        // which shows that neither the numbers nor half of the name got mixed up.
        EXPECT_EQ(texture->GetImage()->GetName(), m + 1 == maps.size() ? "my wood" : "t") << maps[m];
    }
}

TEST_F(ObjMaterialsTest, TexturesNamedByAnotherMachinesPathAreFoundBesideTheModel)
{
    writePng("drkwood2.png", 10);
    // Neither folder is expected to exist here. The reader falls back to the last part of the
    // path, drkwood2.png, and finds it in the folder of the model, for a Windows path as well as
    // for one starting with a slash.
    const oxTestObjLoad result =
        load("newmtl floor\nmap_Kd D:\\projects\\house\\maps\\drkwood2.png\n"
             "newmtl wall\nmap_Kd /home/someone/house/drkwood2.png\n",
             kObjMtlTriangle + "g a\nusemtl floor\nf 1 2 3\ng b\nusemtl wall\nf 1 2 3\n");
    ASSERT_TRUE(result.ok);
    for (const char* group : {"a", "b"}) {
        const oxTexture* texture = textureOf(result.geometry(group), oxTexture::DIFFUSE);
        ASSERT_NE(texture, nullptr) << "case " << group;
        EXPECT_EQ(texture->GetImage()->GetName(), "drkwood2") << "case " << group;
    }
    // Both foreign paths end at the same file, so sharing has to go by the file found and not by
    // the name written in the library.
    EXPECT_EQ(result.images->GetQuantity(), 1) << "one file, one image";
}
