/*
 * Starts and stops the mesh driver library and checks, against the process-wide mesh manager,
 * which drivers appear, in what order and for which extensions. Everything runs in one test
 * because the order matters: the starts are counted in shared state, so the stops must match them
 * before a fresh start can be checked. The log capture follows the same path and shows when a
 * start warns about missing STEP support.
 */
#include "drivers/meshdrivers/DxfDriver.h"
#include "drivers/meshdrivers/StlMeshDriver.h"
#include "drivers/meshdrivers/SvgDriver.h"
#include "drivers/meshdrivers/oxCompressedFileStreamMeshDriver.h"
#include "drivers/meshdrivers/oxMeshDrivers.h"
#include "drivers/meshdrivers/tests/MeshDriversTestFixture.h"

#include "scenegraph/io/oxIoManager.h"
#include "system/testsupport/oxTestLogCapture.h"

namespace ox::test {
namespace {

// Filters the manager's list by dynamic_cast and keeps its order, so that drivers registered by
// other code do not shift the indices used below. The pointers are borrowed; the test stops using
// them before the library is stopped.
std::vector<oxCoreMeshDriver*> libraryDrivers()
{
    std::vector<oxCoreMeshDriver*> out;
    for (oxCoreMeshDriver* driver : oxIoManager::get().getMeshManager().getDrivers())
        if (dynamic_cast<oxCompressedFileStreamMeshDriver*>(driver) || dynamic_cast<StlMeshDriver*>(driver) ||
            dynamic_cast<SvgDriver*>(driver) || dynamic_cast<DxfDriver*>(driver))
            out.push_back(driver);
    return out;
}

TEST_F(MeshDriversTest, LibraryRegistersItsDriversOnceInOrder)
{
    oxTestLogCapture log;
    // Neither folder exists, so no STEP schema is found; the start warns and still registers the
    // other four drivers.
    initializeOxMeshDrivers(std::vector<std::string>{"/nonexistent/a", "/nonexistent/b/"});
    initializeOxMeshDrivers("/nonexistent/c");
    const std::vector<oxCoreMeshDriver*> drivers = libraryDrivers();
    ASSERT_EQ(drivers.size(), 4u);
    EXPECT_TRUE(dynamic_cast<oxCompressedFileStreamMeshDriver*>(drivers[0]));
    EXPECT_TRUE(dynamic_cast<StlMeshDriver*>(drivers[1]));
    EXPECT_TRUE(dynamic_cast<SvgDriver*>(drivers[2]));
    EXPECT_TRUE(dynamic_cast<DxfDriver*>(drivers[3]));
    EXPECT_EQ(log.count("Fail to init step support from \"/nonexistent/a\",\"/nonexistent/b/\""), 1)
        << "one warning, from the first start, naming every folder";

    // Drivers are found by their exact extension.
    const oxMeshManager& meshes = oxIoManager::get().getMeshManager();
    EXPECT_EQ(meshes.getFirstSaveDriver("vez", {}), drivers[0]);
    EXPECT_EQ(meshes.getFirstLoadDriver({nullptr, "vez"}, {}), drivers[0]);
    EXPECT_EQ(meshes.getFirstSaveDriver("stl", {}), drivers[1]);
    EXPECT_EQ(meshes.getFirstSaveDriver("svg", {}), drivers[2]);
    EXPECT_EQ(meshes.getFirstSaveDriver("dxf", {}), drivers[3]);
    EXPECT_EQ(meshes.getFirstSaveDriver("STL", {}), nullptr);
    EXPECT_EQ(meshes.getFirstLoadDriver({nullptr, "stl"}, {}), nullptr) << "the writers do not load";

    terminateOxMeshDrivers();
    EXPECT_EQ(libraryDrivers().size(), 4u) << "two starts need two stops";
    terminateOxMeshDrivers();
    EXPECT_TRUE(libraryDrivers().empty());

    // A start after a full stop starts afresh.
    log.clear();
    initializeOxMeshDrivers(std::vector<std::string>{});
    EXPECT_EQ(libraryDrivers().size(), 4u);
    // With no folder to name, the quoted list in the warning shrinks to "".
    EXPECT_EQ(log.count("Fail to init step support from \"\""), 1);
    terminateOxMeshDrivers();
    EXPECT_TRUE(libraryDrivers().empty());

    EXPECT_STREQ(oxMeshDrivers::Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.0.0.9799 2020-3");
    EXPECT_STREQ(oxMeshDrivers::Version::GetDescStringMajorMinor(true), "3.0");
}

} // namespace
} // namespace ox::test
