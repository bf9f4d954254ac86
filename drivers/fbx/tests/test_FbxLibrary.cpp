/*
 * Checks the FBX mesh driver from the outside: starting and stopping its library, the extensions
 * it accepts, how failed loads report, when assimp gets mapped and what a node copy shares. The
 * tests use a driver, a temporary folder and a message list from the common base fixture, while
 * the start test looks at the separate driver that the library registers with the mesh manager.
 * The system library is started once for the whole suite, before any test, since the version
 * registry depends on it. Start and stop calls are counted, so each successful start needs its own
 * stop.
 */
#include "drivers/fbx/oxFBX.h"
#include "drivers/fbx/testsupport/oxTestFbxScenes.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/oxSystem.h"
#include "system/oxSystemUtils.h"
#include "system/testsupport/oxTestMemoryDevice.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace ox;
using namespace ox::test;

namespace {

class FbxLibrary : public oxFbxTestBase {
protected:
    // The registry of outside library versions lives with the started system library.
    static void SetUpTestSuite() { initializeOxSystem(InitType::SystemFull); }
    static void TearDownTestSuite() { terminateOxSystem(); }

    // Counts entries instead of searching for one, so a driver registered twice shows up as 2.
    static size_t registered(const oxFBXMeshDriver* driver)
    {
        const auto& drivers = oxIoManager::get().getMeshManager().getDrivers();
        return size_t(std::count(drivers.begin(), drivers.end(), driver));
    }
};

} // namespace

// Two starts must give one registration. The first stop takes the count from 2 to 1 and leaves the
// driver in place; the second takes it to 0 and removes both the driver and its version entry.
TEST_F(FbxLibrary, CountedStartRegistersOneDriverAndItsVersion)
{
    ASSERT_TRUE(initializeFBXLibrary());
    ASSERT_TRUE(initializeFBXLibrary());
    oxFBXMeshDriver* libraryDriver = fbxLibraryDriver();
    ASSERT_TRUE(libraryDriver);
    EXPECT_EQ(registered(libraryDriver), 1u);
    // The driver is expected at the end of the manager's list, behind those already registered.
    EXPECT_EQ(oxIoManager::get().getMeshManager().getDrivers().back(), libraryDriver);
    EXPECT_EQ(oxSystemUtils::GetThirdPartyLibVersionInfo().getValue("FbxSdk").toString(), "2019.5 Release (0)");
    terminateFBXLibrary();
    EXPECT_EQ(registered(libraryDriver), 1u);
    terminateFBXLibrary();
    EXPECT_FALSE(fbxLibraryDriver());
    EXPECT_FALSE(oxSystemUtils::GetThirdPartyLibVersionInfo().contains("FbxSdk"));
    EXPECT_STREQ(oxFBX::Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.0.0.9799 2020-3");
}

// Loading and saving accept different sets: "3ds" can be loaded but not saved, while "dae" can be
// both.
TEST_F(FbxLibrary, ExtensionsAndDevices)
{
    const oxVariantMapImpl options;
    for (const char* extension : {"fbx", "3ds", "dae"})
        EXPECT_EQ(driver.canLoad({nullptr, extension}, options), oxCoreMeshDriver::PREFERRED) << extension;
    EXPECT_EQ(driver.canLoad({nullptr, "obj"}, options), oxCoreMeshDriver::CANNOT_HANDLE);
    EXPECT_EQ(driver.canSave("dae", options), oxCoreMeshDriver::PREFERRED);
    EXPECT_EQ(driver.canSave("3ds", options), oxCoreMeshDriver::CANNOT_HANDLE);

    // Loading from a device in memory is turned down with a plain false and no message, unlike the
    // file failures in the next test.
    oxTestMemoryDevice device;
    std::vector<oxPointer<oxObject>> out;
    oxCatalog<oxImage> images("images");
    EXPECT_FALSE(driver.loadMeshes(out, device, nullptr, options, images));
    driver.getLastErrorsAndWarnings(messages);
    EXPECT_TRUE(messages.empty());
}

// The two failures differ in their text: an absent file leaves one message with code -1 and no
// text, a damaged one leaves a message with the importer's error.
TEST_F(FbxLibrary, MissingOrDamagedFilesFailWithTheirText)
{
    EXPECT_FALSE(load(dir.file("absent.fbx")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].code, -1);
    EXPECT_EQ(messages[0].text, "");

    EXPECT_FALSE(load(dir.write("broken.fbx", "Kaydara FBX Binary  \0\x1a\0 garbage")));
    ASSERT_EQ(messages.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the text free.
    EXPECT_EQ(messages[0].text.rfind("Fbx import error (", 0), 0u) << messages[0].text;
}

// In a process of its own: a library once mapped stays. assimp and the FBX
// layer's library over it are mapped at the first FBX file, not with the driver.
TEST_F(FbxLibrary, OnlyAnImportMapsTheAssimpLibrary)
{
    // The threadsafe style runs the test program afresh for the child, so the child does not
    // inherit libraries that earlier tests have already mapped.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Reads the memory map of the process that calls it, so it has to be called inside the child
    // to say anything about the child.
    const auto mapped = [] {
        std::ifstream maps("/proc/self/maps");
        const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
        return text.find("liboxFbxSdkAssimp.so") != std::string::npos;
    };
    // The exit code tells the stage that failed: 2 for a failed start or a library mapped too
    // early, 3 for a failed load or a library still not mapped after it. _Exit ends the child at
    // once, without running static destructors or exit handlers.
    EXPECT_EXIT(
        {
            if (!initializeFBXLibrary() || mapped())
                std::_Exit(2);
            if (!load(dir.write("scene.fbx", rewritten(fbxTestData("scene.fbx"), {}))) || !mapped())
                std::_Exit(3);
            terminateFBXLibrary();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// A copy has new geometry objects that point to the same vertex and index buffers. The source gets
// a material state on purpose, so that its absence in the copy shows it was dropped. A null source
// gives a null copy.
TEST_F(FbxLibrary, CopyNodeSharesBuffersAndDropsStates)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    oxPointer<oxVertexBuffer> vertices = new oxVertexBuffer(layout, 3);
    oxPointer<oxIndexBuffer> indices = new oxIndexBuffer(3, oxIndexBuffer::IBT_32);
    oxPointer<oxNode> group = new oxNode;
    for (int i = 0; i < 2; ++i) {
        oxPointer<oxGeometry> geometry = new oxGeometry(vertices.get(), indices.get(), false, -2);
        geometry->setMaterialState(new oxMaterialState, true);
        group->attachChild(geometry.get());
    }
    oxPointer<oxSpatial> copy = oxFBXMeshDriver::copyNode(group.get());
    ASSERT_TRUE(copy && copy->IsDerived(oxNode::TYPE));
    const auto geometries = geometriesBelow(copy.get());
    ASSERT_EQ(geometries.size(), 2u);
    for (oxGeometry* geometry : geometries) {
        EXPECT_NE(geometry, group->getChild(0));
        EXPECT_EQ(geometry->getVertexBuffer(), vertices.get());
        EXPECT_EQ(geometry->getIndexBuffer(), indices.get());
        EXPECT_FALSE(geometry->getMaterialState());
        EXPECT_FALSE(geometry->getTextureState());
    }
    EXPECT_FALSE(oxFBXMeshDriver::copyNode(nullptr));
}
