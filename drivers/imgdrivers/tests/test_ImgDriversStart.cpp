/*
 * Starts and stops the image drivers through their counted entry points and checks what the two
 * registries of the I/O manager hold after each step. A fixture brings the system and the scene
 * graph up and down around each test. The second test sends one small picture through saving and
 * loading, then through DXT and JPEG compression, asking only the registries and never a driver
 * object. Each start is matched by a stop before its test ends.
 */
#include "drivers/imgdrivers/oxDxtDriver.h"
#include "drivers/imgdrivers/oxImageIODriver.h"
#include "drivers/imgdrivers/oxImgCompressorDriver.h"
#include "drivers/imgdrivers/oxImgDrivers.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxIoManager.h"
#include "system/LibInitCounter.h"
#include "system/oxSystem.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Type names of the registered drivers, in registry order.
template <class Registry>
std::vector<std::string> driverKinds(const Registry& registry)
{
    std::vector<std::string> kinds;
    // The casts look at the object itself, so a driver of a type not named here shows up as
    // "other" and fails the comparison instead of passing unseen.
    for (const auto* driver : registry.getDrivers()) {
        if (dynamic_cast<const ox::oxImageIODriver*>(driver))
            kinds.push_back("file");
        else if (dynamic_cast<const ox::oxDxtDriver*>(driver))
            kinds.push_back("dxt");
        else if (dynamic_cast<const ox::oxImgCompressorDriver*>(driver))
            kinds.push_back("jpeg/png");
        else
            kinds.push_back("other");
    }
    return kinds;
}

class ImgDriversStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ox::initializeOxSystem(ox::InitType::SystemLight);
        ox::initializeOxSceneGraph();
    }
    void TearDown() override
    {
        // Reverse of the start order: the scene graph goes down before the system that was started
        // ahead of it.
        ox::terminateOxSceneGraph();
        ox::terminateOxSystem();
    }
    static const ox::oxIoManager& io() { return ox::oxIoManager::get(); }
};

// Other libraries start the drivers too: only the last stop may take them away.
TEST_F(ImgDriversStart, DriversStayUntilTheLastStopAndComeBackAfterARestart)
{
    // Two starts must still leave one driver of each kind; a second registration would show as a
    // duplicate in these lists.
    ox::initializeOxImgDrivers();
    ox::initializeOxImgDrivers();
    EXPECT_EQ(driverKinds(io().getImageIOManager()), (std::vector<std::string>{"file"}));
    EXPECT_EQ(driverKinds(io().getImageCompressorManager()), (std::vector<std::string>{"dxt", "jpeg/png"}));

    // The counter goes from 2 to 1 here and the drivers stay; the next stop takes it to 0 and
    // empties both registries.
    ox::terminateOxImgDrivers();
    EXPECT_EQ(driverKinds(io().getImageIOManager()).size(), 1u);
    ox::terminateOxImgDrivers();
    EXPECT_TRUE(driverKinds(io().getImageIOManager()).empty());
    EXPECT_TRUE(driverKinds(io().getImageCompressorManager()).empty());
    EXPECT_EQ(ox::imgDriversInitCounter().getInitCounter(), 0);
    // One stop too many has to leave the counter at 0, not at -1.
    ox::terminateOxImgDrivers();
    EXPECT_EQ(ox::imgDriversInitCounter().getInitCounter(), 0);

    ox::initializeOxImgDrivers();
    EXPECT_EQ(driverKinds(io().getImageCompressorManager()).size(), 2u);
    ox::terminateOxImgDrivers();

    EXPECT_EQ(ox::oxImgDrivers::Version::GetRevision(), 9799u);
    EXPECT_STREQ(ox::oxImgDrivers::Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.0.0.9799 2020-3");
}

// Callers reach the drivers only through the registries: by extension for
// files, by format for compression.
TEST_F(ImgDriversStart, TheRegistriesReachTheDriversByExtensionAndFormat)
{
    ox::initializeOxImgDrivers();
    ox::test::oxTestTempDir dir("imgregistry");
    auto* data = new unsigned char[16 * 16 * 3 + 4];
    // Red is 210, green and blue are 40, so swapped channels would show in the first pixel read
    // back.
    for (int i = 0; i < 16 * 16 * 3; ++i)
        data[i] = uint8_t(i % 3 == 0 ? 210 : 40);
    const ox::oxPointer<ox::oxImage> image = new ox::oxImage(ox::oxImage::IT_RGB888, 16, 16, data, "reg");
    // The capitals in the extension check that the lookup ignores case.
    ASSERT_TRUE(ox::oxIoManager::get().getImageIOManager().saveImage(*image, dir.file("Reg.PNG")));
    ox::oxPointer<ox::oxImage> loaded;
    ASSERT_TRUE(
        ox::oxIoManager::get().getImageIOManager().loadImage(loaded, dir.file("Reg.PNG"), "r", ox::IT_QUANTITY));
    // The picture was saved without alpha, so the loaded one must come back with an opaque 255
    // added.
    EXPECT_EQ(loaded->GetFormat(), ox::oxImage::IT_RGBA8888);
    EXPECT_EQ(std::vector<uint8_t>(loaded->GetData(), loaded->GetData() + 4), (std::vector<uint8_t>{210, 40, 40, 255}));

    const ox::oxImageCompressorManager& compressors = ox::oxIoManager::get().getImageCompressorManager();
    // The same image is converted in place, so each decompression gives the next compression plain
    // pixels to start from.
    ASSERT_TRUE(compressors.compressImage(*loaded, ox::IT_DXT5));
    ASSERT_TRUE(compressors.decompressImage(*loaded));
    ASSERT_TRUE(compressors.compressImage(*loaded, ox::IT_JPG));
    EXPECT_EQ(loaded->GetFormat(), ox::oxImage::IT_JPG);
    ASSERT_TRUE(compressors.decompressImage(*loaded));
    EXPECT_EQ(loaded->GetFormat(), ox::oxImage::IT_RGB888);
    // JPEG is lossy: anything from 198 to 222 passes for the 210 written.
    EXPECT_NEAR(loaded->GetData()[0], 210, 12);
    EXPECT_FALSE(compressors.compressImage(*loaded, ox::IT_RGB5_A1));
    ox::terminateOxImgDrivers();
}

} // namespace
