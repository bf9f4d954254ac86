/*
 * Runs oxUniversalStreamMeshDriver through saving, loading and refusing, with a delegating test
 * device placed in the save chain of its stream. The fixture registers that device before a test
 * body starts, so the saves in the tests pass through it. Round trips are checked by object count,
 * value and reference count; refused saves by the bytes left in the file and by the message given.
 */
#include "scenegraph/io/oxUniversalStreamMeshDriver.h"
#include "scenegraph/stream/oxUniversalStream.h"
#include "system/testsupport/oxTestDelegatingDevice.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "system/testsupport/oxTestMemoryDevice.h"
#include "scenegraph/testsupport/oxTestObjects.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

using namespace ox;
using ox::test::oxTestDelegatingDevice;
using ox::test::oxTestMemoryDevice;
using ox::test::oxTestNode;

namespace {

class UniversalStreamMeshDriverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ox::test::ensureTestFactories(); }

    UniversalStreamMeshDriverTest()
    {
        // A constructor cannot use the ASSERT macros, because they return from the function, so a
        // failed registration is reported here and the test body still runs.
        EXPECT_TRUE(driver.editStream().registerIoDeviceDelegable(&layer));
        driver.editStream().setSaveDelegableChain({layer.getType()});
    }

    // Declared before the driver so that it is destroyed after it: the driver's stream is given
    // the address of this object.
    oxTestDelegatingDevice layer;
    oxUniversalStreamMeshDriver driver;
    oxCatalog<oxImage> images{"images"};
    const oxVariantMapImpl noOptions;
    ox::test::oxTestTempDir dir;
};

} // namespace

TEST_F(UniversalStreamMeshDriverTest, ExtensionIsVubOnly)
{
    EXPECT_EQ(driver.getLoadExtensions(), std::vector<std::string>{"vub"});
    EXPECT_EQ(driver.getSaveExtensions(), std::vector<std::string>{"vub"});
    EXPECT_EQ(driver.canLoad({nullptr, "vub"}, noOptions), oxCoreMeshDriver::PREFERRED);
    EXPECT_EQ(driver.canLoad({nullptr, "veb"}, noOptions), oxCoreMeshDriver::CANNOT_HANDLE);
}

TEST_F(UniversalStreamMeshDriverTest, FileRoundTripWritesAnObjectListedTwiceOnce)
{
    oxPointer<oxObject> node = new oxTestNode(42);
    const std::string path = dir.file("scene.vub");
    // Three entries go in, the same node twice and a null. One object comes back, so the null is
    // skipped without failing the save.
    ASSERT_TRUE(driver.saveMeshes({node, node, nullptr}, path, nullptr, noOptions, false));
    EXPECT_GT(layer.bytesWritten(), 0u);
    // The single reference is the one held by node itself; the temporary list passed to saveMeshes
    // is already gone.
    EXPECT_EQ(node->GetReferences(), 1) << "the driver keeps no reference after the save";

    std::vector<oxPointer<oxObject>> loaded;
    ASSERT_TRUE(driver.loadMeshes(loaded, path, nullptr, noOptions, images));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(static_cast<oxTestNode*>(loaded[0].get())->value(), 42);
    EXPECT_EQ(loaded[0]->GetReferences(), 1) << "the driver keeps no reference after the load";
}

TEST_F(UniversalStreamMeshDriverTest, AppendingIsRefusedAndLeavesTheFileAlone)
{
    ox::test::oxTestLogCapture log;
    oxPointer<oxObject> node = new oxTestNode(1);
    const std::string path = dir.file("scene.vub");
    ASSERT_TRUE(driver.saveMeshes({node}, path, nullptr, noOptions, false));
    const std::string before = ox::test::oxTestTempDir::read(path);

    EXPECT_FALSE(driver.saveMeshes({node}, path, nullptr, noOptions, true));
    EXPECT_EQ(ox::test::oxTestTempDir::read(path), before);
    oxTestMemoryDevice device;
    // The device starts with the bytes of a valid stream, so the refusal is due to the append flag
    // and not to unreadable content.
    device.editBytes() = std::vector<char>(before.begin(), before.end());
    EXPECT_FALSE(driver.saveMeshes({node}, device, nullptr, noOptions, true));
    // One message from the file overload and one from the device overload.
    EXPECT_EQ(log.count("appending to a universal stream is not supported"), 2);

    std::vector<oxPointer<oxObject>> loaded;
    EXPECT_TRUE(driver.loadMeshes(loaded, path, nullptr, noOptions, images));
}

TEST_F(UniversalStreamMeshDriverTest, RefusedSavesLeaveTheFileAndSayWhy)
{
    const std::string path = dir.write("keep.vub", "precious");
    // The refusal of an empty list is printed to standard output, not checked through the log. The
    // text is compared in full, so further output during the save would fail the test.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(driver.saveMeshes({}, path, nullptr, noOptions, false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "oxUniversalStreamMeshDriver::saveMeshes : Saving empty vector is not supported\n");

    ox::test::oxTestLogCapture log;
    oxPointer<oxObject> node = new oxTestNode(1);
    oxVariantMapImpl tooNew;
    // The version is given here as two separate integer entries. The casts fix the variant's type
    // to a 64-bit integer.
    tooNew["versionMajor"] = oxVariant(int64_t(7));
    tooNew["versionMinor"] = oxVariant(int64_t(0));
    EXPECT_FALSE(driver.saveMeshes({node}, path, nullptr, tooNew, false));
    EXPECT_EQ(ox::test::oxTestTempDir::read(path), "precious");

    std::vector<oxPointer<oxObject>> loaded;
    // The file still holds the text "precious", which is no stream, so this load fails on content
    // and the next one on a missing file. Neither may leave objects in the list.
    EXPECT_FALSE(driver.loadMeshes(loaded, path, nullptr, noOptions, images));
    EXPECT_FALSE(driver.loadMeshes(loaded, dir.file("absent.vub"), nullptr, noOptions, images));
    EXPECT_TRUE(loaded.empty());
}
