/*
 * Checks how environment maps go from a folder of JPEG files, one per face and level, to a cube
 * texture on the GPU. The first tests stay in main memory: they write a small map into a temporary
 * folder, alter or delete files in it, and look at the faces and level chains the loader returns.
 * The later ones upload cubes, read texels back with GL and compare them with the colours written
 * or with an expected brightness. A face's slot in the cube is not always its number in the file
 * name, since two faces are exchanged.
 */
#include "rendering/device/oxGLResourceIdentifier.h"
#include "rendering/lighting/oxEnvironmentMapLoader.h"
#include "rendering/streaming/oxGPURequestBuilders.h"
#include "rendering/testsupport/oxTestEnvironmentMap.h"
#include "rendering/testsupport/oxTestGLRenderer.h"
#include "rendering/testsupport/oxTestJpegImageDriver.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/images/oxMipMapImage.h"
#include "scenegraph/textures/oxCubeTexture.h"
#include "system/oxDirUtils.h"
#include "system/oxSystem.h"
#include "system/testsupport/oxTestTempDir.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Starts the system before the scene graph and creates the JPEG driver scope last; TearDown undoes
// this in reverse. The temporary folder is a member, so it exists before SetUp writes the map into
// it and outlives TearDown.
class EnvironmentMapLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        ox::initializeOxSystem(ox::InitType::SystemFull);
        ox::initializeOxSceneGraph();
        mJpeg = std::make_unique<ox::test::oxTestJpegDriverScope>();
        ASSERT_TRUE(ox::test::writeEnvironmentMap(mDir.path(), mColours));
    }
    void TearDown() override
    {
        mJpeg.reset();
        ox::terminateOxSceneGraph();
        ox::terminateOxSystem();
    }

    std::string face(int level, int face) const
    {
        // face(1, 4) ends in shiny_m01_c04.jpg. The zero is a fixed character, so the two-digit
        // form holds for levels and faces below 10.
        return mDir.path() + "/shinyglass_e/shiny_m0" + std::to_string(level) + "_c0" + std::to_string(face) + ".jpg";
    }

    ox::test::oxTestTempDir mDir{"envmap"};
    ox::test::oxTestFaceColours mColours = ox::test::defaultFaceColours();
    std::unique_ptr<ox::test::oxTestJpegDriverScope> mJpeg;
};

// Within the loss of a flat JPEG block.
void envExpectColour(const unsigned char* pixel, const std::array<uint8_t, 3>& expected, const std::string& what)
{
    // Reads three bytes, so it serves RGB and RGBA texels alike; an expected 220 accepts 218 to
    // 222.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(int(pixel[c]), int(expected[std::size_t(c)]), 2) << what << " channel " << c;
}

} // namespace

// A file's top row is an image's last row: images keep OpenGL's row order.
TEST_F(EnvironmentMapLoader, JpegDriverGivesTheBottomRowFirst)
{
    const std::array<uint8_t, 3> top = {220, 30, 30};
    const std::array<uint8_t, 3> bottom = {30, 30, 220};
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 8; ++i)
        rgb.insert(rgb.end(), top.begin(), top.end());
    for (int i = 0; i < 8; ++i)
        rgb.insert(rgb.end(), bottom.begin(), bottom.end());
    const std::string path = mDir.path() + "/rows.jpg";
    ASSERT_TRUE(ox::test::writeJpegFile(path, 8, 2, rgb));
    ox::oxPointer<ox::oxImage> image;
    ASSERT_TRUE(ox::test::oxTestJpegImageDriver().loadImage(image, path, "rows", ox::IT_RGB888));
    ASSERT_EQ(image->GetBound(1), 2);
    const unsigned char* pixels = image->GetData();
    envExpectColour(pixels, bottom, "first row");
    // Eight RGB texels take 24 bytes, with no padding between the rows.
    envExpectColour(pixels + 8 * 3, top, "second row");
}

TEST_F(EnvironmentMapLoader, FacesTwoAndThreeSwapSlotsAndEachFaceKeepsItsChain)
{
    ox::oxPointer<ox::oxCubeTexture> cube = ox::oxEnvironmentMapLoader::Load(mDir.path());
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->GetFilterType(), ox::oxTexture::LINEAR_LINEAR);
    // File faces 2 and 3 trade places: slot 2 (+Y) holds file 3 and slot 3 (-Y) holds file 2.
    const int fileOfSlot[6] = {0, 1, 3, 2, 4, 5};
    for (int slot = 0; slot < 6; ++slot) {
        const auto* chain = dynamic_cast<const ox::oxMipMapImage*>(cube->getCubeImage(slot).get());
        ASSERT_TRUE(chain) << "slot " << slot;
        const int file = fileOfSlot[slot];
        EXPECT_EQ(chain->GetName(), "Mipmap_shiny_m00_c0" + std::to_string(file));
        EXPECT_EQ(chain->GetFormat(), ox::oxImage::IT_RGB888);
        EXPECT_EQ(chain->GetBound(0), 8);
        EXPECT_EQ(chain->GetBound(1), 8);
        // The chain is itself level 0 and getMaxLevel() is the index of the last level, so 1 means
        // two levels and getMipMapImage(0) is level 1.
        ASSERT_EQ(chain->getMaxLevel(), 1) << "slot " << slot;
        const ox::oxImage* level = chain->getMipMapImage(0).get();
        EXPECT_EQ(level->GetName(), "shiny_m01_c0" + std::to_string(file));
        EXPECT_EQ(level->GetBound(0), 4);
        envExpectColour(chain->GetData(), mColours[0][std::size_t(file)], "level 0 of slot " + std::to_string(slot));
        // Byte 45 starts texel 15, the last of the 4 x 4 level, whereas level 0 is sampled at its
        // first texel.
        envExpectColour(level->GetData() + 3 * 15, mColours[1][std::size_t(file)],
                     "level 1 of slot " + std::to_string(slot));
    }
}

TEST_F(EnvironmentMapLoader, AMissingFirstLevelGivesNoCubeAndAMissingLaterLevelEndsThatChain)
{
    // File face 4 sits in slot 4, so that chain shrinks to level 0 while slot 5 keeps both of its
    // levels.
    ASSERT_TRUE(ox::oxDirUtils::RemoveFileUtf8(face(1, 4)));
    ox::oxPointer<ox::oxCubeTexture> cube = ox::oxEnvironmentMapLoader::Load(mDir.path());
    ASSERT_TRUE(cube);
    EXPECT_EQ(dynamic_cast<const ox::oxMipMapImage*>(cube->getCubeImage(4).get())->getMaxLevel(), 0);
    EXPECT_EQ(dynamic_cast<const ox::oxMipMapImage*>(cube->getCubeImage(5).get())->getMaxLevel(), 1);

    // Level 0 is required: one face without it and the whole cube is refused, as it is for a
    // folder that does not exist.
    ASSERT_TRUE(ox::oxDirUtils::RemoveFileUtf8(face(0, 3)));
    EXPECT_FALSE(ox::oxEnvironmentMapLoader::Load(mDir.path()));
    EXPECT_FALSE(ox::oxEnvironmentMapLoader::Load(mDir.path() + "/nowhere"));
}

TEST_F(EnvironmentMapLoader, FacesOrLevelsOfTheWrongSizeNeverReachTheUpload)
{
    // A level of the wrong size ends the chain before it.
    std::vector<uint8_t> grey(8 * 8 * 3, 128);
    // Level 1 of an 8 x 8 face has to be 4 x 4. File face 2 is looked up in slot 3 because of the
    // exchange.
    ASSERT_TRUE(ox::test::writeJpegFile(face(1, 2), 8, 8, grey));
    ox::oxPointer<ox::oxCubeTexture> cube = ox::oxEnvironmentMapLoader::Load(mDir.path());
    ASSERT_TRUE(cube);
    EXPECT_EQ(dynamic_cast<const ox::oxMipMapImage*>(cube->getCubeImage(3).get())->getMaxLevel(), 0);

    // A smaller face would be read with face 0's sizes.
    ASSERT_TRUE(ox::test::writeJpegFile(face(0, 5), 4, 4, grey));
    EXPECT_FALSE(ox::oxEnvironmentMapLoader::Load(mDir.path()));
}

TEST_F(EnvironmentMapLoader, RelativeFoldersAreTakenUnderTheApplicationNotTheWorkingDirectory)
{
    std::string application;
    ASSERT_TRUE(ox::oxDirUtils::GetFolderOfCurrentProcessUtf8(application));
    const std::string expected = application + "/resources/EnvMaps";
    EXPECT_EQ(ox::oxEnvironmentMapLoader::ResolveDirectory(ox::oxEnvironmentMapLoader::DefaultDirectory()), expected);
    // Results are compared as strings, so a leading "./" must vanish and "." must leave no
    // trailing separator behind.
    EXPECT_EQ(ox::oxEnvironmentMapLoader::ResolveDirectory("./resources/EnvMaps"), expected);
    EXPECT_EQ(ox::oxEnvironmentMapLoader::ResolveDirectory("/opt/maps"), "/opt/maps");
    EXPECT_EQ(ox::oxEnvironmentMapLoader::ResolveDirectory("."), application);
}

TEST_F(EnvironmentMapLoader, TheBlackCubeHasSixBlackTexels)
{
    ox::oxPointer<ox::oxCubeTexture> cube = ox::oxEnvironmentMapLoader::MakeBlackCube();
    ASSERT_TRUE(cube);
    for (int slot = 0; slot < 6; ++slot) {
        const ox::oxImage* face = cube->getCubeImage(slot).get();
        ASSERT_TRUE(face);
        EXPECT_EQ(face->GetBound(0), 1);
        // The OR is 0 only when all three channels are 0.
        EXPECT_EQ(face->GetData()[0] | face->GetData()[1] | face->GetData()[2], 0);
    }
}

namespace {

using GLEnvironmentMapUpload = ox::test::oxTestGLRequestFixture;

} // namespace

TEST_F(GLEnvironmentMapUpload, LoadedAndBlackCubesUploadWithTheirLevels)
{
    // This test runs on the GL fixture, so the driver scope and the folder that
    // EnvironmentMapLoader holds as members are made here.
    ox::test::oxTestJpegDriverScope jpeg;
    ox::test::oxTestTempDir dir("envmapgl");
    const ox::test::oxTestFaceColours colours = ox::test::defaultFaceColours();
    ASSERT_TRUE(ox::test::writeEnvironmentMap(dir.path(), colours));
    ox::oxPointer<ox::oxCubeTexture> cube = ox::oxEnvironmentMapLoader::Load(dir.path());
    ASSERT_TRUE(cube);
    mRenderer->loadGPUData(cube.get(), true);
    ASSERT_TRUE(cube->isGPUResident());
    glBindTexture(GL_TEXTURE_CUBE_MAP, ox::oxGLResourceIdentifier::NameOf(cube->getIdentifier()));
    GLint maxLevel = -1;
    glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    // This is the highest level index: 1 stands for the 8 x 8 and 4 x 4 levels. Starting at -1
    // makes a query that wrote nothing fail.
    EXPECT_EQ(maxLevel, 1);
    std::vector<uint8_t> level1(4 * 4 * 4);
    // The face targets are consecutive, so + 2 is +Y, slot 2. Level 1 has 4 x 4 texels of four
    // bytes and fills the 64 bytes exactly.
    glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1.data());
    envExpectColour(level1.data(), colours[1][3], "slot 2 holds file face 3");
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);

    ox::oxPointer<ox::oxCubeTexture> black = ox::oxEnvironmentMapLoader::MakeBlackCube();
    mRenderer->loadGPUData(black.get(), true);
    EXPECT_TRUE(black->isGPUResident());
    mRenderer->deleteGPUData(cube.get());
    mRenderer->deleteGPUData(black.get());
    // Asked last, so that errors raised by the deletions count as well.
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

namespace {

// The mean brightness of rows [first, last) of a face level read back as RGBA.
double meanOfRows(const std::vector<uint8_t>& texels, int side, int first, int last)
{
    // Alpha stays out of both the sum and the divisor. With a side of 16, rows 0 to 3 add up 192
    // values and divide by 3 * 16 * 4 = 192, which gives a mean from 0 to 255. last must be
    // greater than first, or the divisor is 0.
    double sum = 0.0;
    for (int row = first; row < last; ++row)
        for (int column = 0; column < side; ++column)
            for (int channel = 0; channel < 3; ++channel)
                sum += texels[(std::size_t(row) * std::size_t(side) + std::size_t(column)) * 4 + std::size_t(channel)];
    return sum / (3.0 * side * (last - first));
}

} // namespace

// The map the build installs beside the programs: a whole chain on every
// face, the ceiling (+Y) light, the floor (-Y) dark, and the side faces
// lighter towards +Y, which is their first row in OpenGL's cube layout. A
// face in the wrong slot or upside down breaks one of these.
TEST_F(GLEnvironmentMapUpload, TheDefaultMapHasAWholeChainAndALightCeilingOverADarkFloor)
{
    ox::test::oxTestJpegDriverScope jpeg;
    ox::test::oxTestTempDir dir("envmapdefault");
    // Both paths are quoted so that spaces in them do not split the command.
    const std::string command = std::string("\"") + OX_ENVIRONMENT_MAP_WRITER + "\" \"" + dir.path() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ox::oxPointer<ox::oxCubeTexture> cube = ox::oxEnvironmentMapLoader::Load(dir.path());
    ASSERT_TRUE(cube) << "every face and level reads back";
    mRenderer->loadGPUData(cube.get(), true);
    ASSERT_TRUE(cube->isGPUResident());
    glBindTexture(GL_TEXTURE_CUBE_MAP, ox::oxGLResourceIdentifier::NameOf(cube->getIdentifier()));
    GLint maxLevel = -1;
    glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    GLint side = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_TEXTURE_WIDTH, &side);
    // With at least 16 texels, the quarter bands compared below are at least 4 rows high.
    ASSERT_GE(side, 16);
    int levels = 0;
    // Halves the side until nothing is left: 16, 8, 4, 2, 1 makes 5 levels, so the last index is
    // 4.
    while ((side >> levels) > 0)
        ++levels;
    EXPECT_EQ(maxLevel, levels - 1) << "down to 1 x 1";
    std::array<std::vector<uint8_t>, 6> faces;
    for (int slot = 0; slot < 6; ++slot) {
        faces[std::size_t(slot)].resize(std::size_t(side) * std::size_t(side) * 4);
        glGetTexImage(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + slot), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      faces[std::size_t(slot)].data());
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    const double ceiling = meanOfRows(faces[2], side, 0, side);
    const double floor = meanOfRows(faces[3], side, 0, side);
    EXPECT_GT(ceiling, 200.0);
    EXPECT_LT(floor, 110.0);
    // Slots 2 and 3 are the ceiling and the floor, measured whole above. For a side of 16 the
    // upper band is rows 0 to 3 and the lower one rows 12 to 15.
    for (const int slot : {0, 1, 4, 5}) {
        const double upper = meanOfRows(faces[std::size_t(slot)], side, 0, side / 4);
        const double lower = meanOfRows(faces[std::size_t(slot)], side, side - side / 4, side);
        EXPECT_GT(upper, lower + 40.0) << "side slot " << slot;
        EXPECT_GT(lower, floor) << "side slot " << slot;
    }
    mRenderer->deleteGPUData(cube.get());
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}
