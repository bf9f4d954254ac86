/*
 * Checks the counted start and stop of the scene graph library: what the first start registers,
 * what a nested start leaves alone, and what the last stop takes down. The tests work on
 * process-wide state: the factory map, the I/O manager instance, the built-in drivers and the
 * object mutex. The fixture therefore clears leftovers before each test and unwinds open starts
 * after it, so a test may end with the library still running. Expected names are spelled out in
 * full and compared exactly, so a newly registered class has to be added to the class list and to
 * the factory list.
 */
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/images/oxMipMapImage.h"
#include "scenegraph/textures/oxCubeTexture.h"
#include "scenegraph/textures/oxTexture.h"
#include "scenegraph/io/oxCoreTextDriver.h"
#include "scenegraph/io/oxFileStreamMeshDriver.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/core/oxObject.h"
#include "scenegraph/io/oxObjMeshDriver.h"
#include "scenegraph/core/oxRttiInterface.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/core/oxSceneGraphRegistration.h"
#include "scenegraph/testsupport/oxTestObjects.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "system/LibInitCounter.h"

#include <gtest/gtest.h>

#include <set>

using namespace ox;

namespace {

// Full factory keys of the 21 array types, used in two ways. The factory test inserts them as they
// are, while the table test cuts off the "oxCore." prefix to get class names. Their order matters
// to the table test, which compares vectors.
const std::vector<std::string> kArrayTypeNames{
    "oxCore.oxVector4fArray",  "oxCore.oxVector4dArray", "oxCore.oxVector3fArray",    "oxCore.oxVector3dArray",
    "oxCore.oxVector2fArray",  "oxCore.oxVector2dArray", "oxCore.oxQuaternionfArray", "oxCore.oxQuaterniondArray",
    "oxCore.oxPlane3fArray",   "oxCore.oxPlane3dArray",  "oxCore.oxMatrix2fArray",    "oxCore.oxMatrix2dArray",
    "oxCore.oxMatrix3fArray",  "oxCore.oxMatrix3dArray", "oxCore.oxMatrix4fArray",    "oxCore.oxMatrix4dArray",
    "oxCore.oxIntArray",       "oxCore.oxFloatArray",    "oxCore.oxDoubleArray",      "oxCore.oxColorRGBArray",
    "oxCore.oxColorRGBAArray",
};

// Takes a snapshot of the registered factory keys. The copy stays usable after the map is
// destroyed, which the restart test depends on, and the sorted set makes comparisons independent
// of the map's own order.
std::set<std::string> factoryNames()
{
    std::set<std::string> names;
    // The pointer is null once the last stop has destroyed the map; the result is then an empty
    // set.
    if (oxRttiInterface::ms_pkFactory)
        for (const auto& entry : *oxRttiInterface::ms_pkFactory)
            names.insert(entry.first);
    return names;
}

// Each test starts with the library down and may leave it at any depth of nested starts.
class SceneGraphStartupTest : public ::testing::Test {
protected:
    // Suites that ran before in the same program may have left the test
    // factories registered outside a start of the library.
    void SetUp() override
    {
        // Leftover factories would appear as extra keys in the exact comparison of the first-start
        // test. The map is dropped only while the library is down, because a running start still
        // needs it.
        if (!sceneGraphInitCounter().isInitialized())
            oxRttiInterface::DestroyFactoryMap();
    }
    void TearDown() override
    {
        // One call undoes one start, so the loop also covers tests that started twice or left
        // early through a failed ASSERT. It ends when the counter reports no open start.
        while (sceneGraphInitCounter().isInitialized())
            terminateOxSceneGraph();
    }
    // The application starts the system library fully before the scene graph.
    ox::test::oxTestLogCapture log{InitType::SystemFull};
};

} // namespace

// Reads the static table without starting the library. Comparing vectors makes position and
// duplicates count, so a class inserted in the wrong place fails just like a missing one.
TEST_F(SceneGraphStartupTest, RegistrationTableKeepsTheFixedOrder)
{
    // Collected in table order, without sorting, since the order itself is under test.
    std::vector<std::string> classes;
    for (const oxClassRegistration& entry : sceneGraphClassRegistrations())
        classes.push_back(entry.className);
    // The classes built so far, in their places of the full order.
    std::vector<std::string> expected{"oxController",
                                      "oxKeyframeController",
                                      "oxBillBoardController",
                                      "oxSkinControllerBase",
                                      "oxLightKeyFrameController",
                                      "oxMaterialKeyFrameController",
                                      "oxTextureKeyFrameController",
                                      "oxGlobalState",
                                      "oxAlphaState",
                                      "oxCullState",
                                      "oxPolygonOffsetState",
                                      "oxStencilState",
                                      "oxWireframeState",
                                      "oxZBufferState",
                                      "oxLegacyBoundingVolume",
                                      "oxLegacyBoxBV",
                                      "oxLegacySphereBV",
                                      "oxPhysicsSceneParameters",
                                      "oxRttiInterface",
                                      "oxObject",
                                      "oxSpatial",
                                      "oxRenderableSpatial",
                                      "oxBaseGeometry",
                                      "oxTriangles",
                                      "oxTriMesh",
                                      "oxGeometry",
                                      "oxGenericGeometry",
                                      "oxNode",
                                      "oxLightNode",
                                      "oxBillboardNode",
                                      "oxCameraNode",
                                      "oxDummy",
                                      "oxCutPlane",
                                      "oxLine",
                                      "oxLODNode",
                                      "oxPoint",
                                      "oxScene",
                                      "oxSelectionCube",
                                      "oxXRefNode",
                                      "oxCamera",
                                      "oxImage",
                                      "oxMipMapImage",
                                      "oxIndexBuffer",
                                      "oxVertexBuffer",
                                      "oxLight",
                                      "oxTexture",
                                      "oxDynamicTexture",
                                      "oxFalloffTexture",
                                      "oxMixTexture",
                                      "oxCubeTexture",
                                      "oxMetadataInterface",
                                      "oxSemanticMetaData",
                                      "oxInstanceMetaData",
                                      "oxInstanceDefId",
                                      "oxWorldUnitsMetaData",
                                      "oxAnnotationMetaData",
                                      "oxAnnotationView",
                                      "oxCommonInterface",
                                      "oxDecalMetadata",
                                      "oxMultiScreenMetaData",
                                      "oxMaterialState",
                                      "oxTextureState"};
    // Table rows hold bare class names, so the seven characters of "oxCore." are removed:
    // "oxCore.oxIntArray" becomes "oxIntArray". The arrays follow oxTextureState as one block.
    for (const std::string& name : kArrayTypeNames)
        expected.push_back(name.substr(std::string("oxCore.").size()));
    // The settings class closes the table, after the arrays.
    expected.push_back("oxCoreSettings");
    EXPECT_EQ(classes, expected);
}

// Follows one first start through everything it fills: factories, resource ids, mesh and text
// drivers, and the mutex. It must also log nothing.
TEST_F(SceneGraphStartupTest, FirstStartFillsFactoriesAndDriverRegistries)
{
    EXPECT_EQ(sceneGraphInitCounter().getName(), "scenegraph");
    // An ASSERT, because with the library already up the next call would merely nest and the
    // checks below would say nothing about a first start.
    ASSERT_FALSE(sceneGraphInitCounter().isInitialized());
    initializeOxSceneGraph();

    // Keys of the factory map, in no particular order since they go into a set. They are the 84
    // classes of the registration table plus two aliases, oxBoxBV and oxSphereBV, which makes 86
    // keys.
    std::set<std::string> expected{"oxCore.oxController",   "oxCore.oxRttiInterface", "oxCore.oxObject",
                                   "oxCore.oxCoreSettings", "oxCore.oxIndexBuffer",   "oxCore.oxVertexBuffer"};
    // Legacy bounds are read under their older type names too.
    for (const char* name : {"oxGlobalState",
                             "oxAlphaState",
                             "oxCullState",
                             "oxPolygonOffsetState",
                             "oxStencilState",
                             "oxWireframeState",
                             "oxZBufferState",
                             "oxLegacyBoundingVolume",
                             "oxLegacyBoxBV",
                             "oxBoxBV",
                             "oxLegacySphereBV",
                             "oxSphereBV",
                             "oxPhysicsSceneParameters",
                             "oxSpatial",
                             "oxRenderableSpatial",
                             "oxNode",
                             "oxCameraNode",
                             "oxScene",
                             "oxCamera",
                             "oxMetadataInterface",
                             "oxImage",
                             "oxMipMapImage",
                             "oxTexture",
                             "oxDynamicTexture",
                             "oxFalloffTexture",
                             "oxMixTexture",
                             "oxCubeTexture",
                             "oxBillboardNode",
                             "oxDummy",
                             "oxXRefNode",
                             "oxLODNode",
                             "oxCutPlane",
                             "oxLine",
                             "oxPoint",
                             "oxSelectionCube",
                             "oxMaterialState",
                             "oxTextureState",
                             "oxBaseGeometry",
                             "oxTriangles",
                             "oxTriMesh",
                             "oxGeometry",
                             "oxGenericGeometry",
                             "oxLight",
                             "oxLightNode",
                             "oxKeyframeController",
                             "oxBillBoardController",
                             "oxSkinControllerBase",
                             "oxTextureKeyFrameController",
                             "oxSemanticMetaData",
                             "oxInstanceMetaData",
                             "oxInstanceDefId",
                             "oxWorldUnitsMetaData",
                             "oxCommonInterface",
                             "oxDecalMetadata",
                             "oxMultiScreenMetaData",
                             "oxAnnotationMetaData",
                             "oxAnnotationView"})
        expected.insert(std::string("oxCore.") + name);
    // These two keep the older prefix of their stream type names.
    expected.insert("ox.oxLightKeyFrameController");
    expected.insert("ox.oxMaterialKeyFrameController");
    // These names already carry their prefix, so they go in unchanged.
    expected.insert(kArrayTypeNames.begin(), kArrayTypeNames.end());
    // Equality works both ways: a missing factory fails, and so does an unexpected one.
    EXPECT_EQ(factoryNames(), expected);
    // Resource type bits and handler ids come from the registration order.
    EXPECT_EQ(oxIndexBuffer::GetResourceType(), 1u);
    // Type values are single bits (1, 2, 4, 8), while handler ids simply count up from 1 to 6. The
    // numbers do not follow the class table, where the images stand ahead of the buffers.
    EXPECT_EQ(oxIndexBuffer::GetResourceHandlerType(), 1u);
    EXPECT_EQ(oxVertexBuffer::GetResourceType(), 2u);
    EXPECT_EQ(oxVertexBuffer::GetResourceHandlerType(), 2u);
    EXPECT_EQ(oxImage::GetResourceType(), 4u);
    EXPECT_EQ(oxImage::GetResourceHandlerType(), 3u);
    // A mipmap image shares the type bit 4 of oxImage but has a handler id of its own, 4 instead
    // of 3.
    EXPECT_EQ(oxMipMapImage::GetResourceType(), 4u);
    EXPECT_EQ(oxMipMapImage::GetResourceHandlerType(), 4u);
    EXPECT_EQ(oxTexture::GetResourceType(), 8u);
    EXPECT_EQ(oxTexture::GetResourceHandlerType(), 5u);
    // The same pairing holds for textures: both report type bit 8, with handler ids 5 and 6.
    EXPECT_EQ(oxCubeTexture::GetResourceType(), 8u);
    EXPECT_EQ(oxCubeTexture::GetResourceHandlerType(), 6u);

    // The manager and driver checks are ASSERTs because the lines below go through the instance,
    // and a null driver would make the list comparison meaningless.
    ASSERT_NE(oxIoManager::msInstance, nullptr);
    ASSERT_NE(sceneGraphFileStreamMeshDriver(), nullptr);
    // The OBJ driver is registered first, so it stands before the scene-stream driver.
    ASSERT_NE(sceneGraphObjMeshDriver(), nullptr);
    // Compares addresses in order, so the list must hold exactly these two driver objects and no
    // duplicates.
    EXPECT_EQ(oxIoManager::get().getMeshManager().getDrivers(),
              (std::vector<oxCoreMeshDriver*>{sceneGraphObjMeshDriver(), sceneGraphFileStreamMeshDriver()}));
    // The size has to be settled before element 0 is read.
    ASSERT_EQ(oxIoManager::get().getTextFileManager().getDrivers().size(), 1u);
    EXPECT_EQ(oxIoManager::get().getTextFileManager().getDrivers()[0], sceneGraphTextDriver());
    EXPECT_TRUE(oxObject::HasObjectMutex());
    // The log capture is a fixture member, so it exists before SetUp and sees the whole start.
    // Each captured record is reported as its own failure with category and text.
    for (const auto& record : log.records())
        ADD_FAILURE() << record.category << ": " << record.text;
}

// Walks the start count through 1, 2, 1 and 0 and checks that objects are created only on the
// first step up and destroyed only on the last step down.
TEST_F(SceneGraphStartupTest, OnlyTheOutermostPairDoesTheWork)
{
    initializeOxSceneGraph();
    // Plain addresses kept for comparison; they hold no reference and must not be used after the
    // last stop.
    oxIoManager* manager = oxIoManager::msInstance.get();
    oxFileStreamMeshDriver* driver = sceneGraphFileStreamMeshDriver();
    // Raises the count to 2. Unchanged addresses show that nothing was rebuilt, and a driver count
    // of 2 instead of 4 shows that nothing was registered twice.
    initializeOxSceneGraph();
    EXPECT_EQ(oxIoManager::msInstance.get(), manager);
    EXPECT_EQ(sceneGraphFileStreamMeshDriver(), driver);
    EXPECT_EQ(oxIoManager::get().getMeshManager().getDrivers().size(), 2u);

    // Drops the count from 2 to 1. The outer start is still open, so the manager and the factories
    // have to survive.
    terminateOxSceneGraph();
    EXPECT_EQ(oxIoManager::msInstance.get(), manager);
    EXPECT_NE(oxRttiInterface::ms_pkFactory, nullptr);

    // Drops the count to 0, which ends the library. The accessors must return null afterwards, not
    // addresses of deleted drivers.
    terminateOxSceneGraph();
    EXPECT_EQ(oxIoManager::msInstance, nullptr);
    EXPECT_EQ(oxRttiInterface::ms_pkFactory, nullptr);
    EXPECT_EQ(sceneGraphFileStreamMeshDriver(), nullptr);
    EXPECT_EQ(sceneGraphObjMeshDriver(), nullptr);
    EXPECT_EQ(sceneGraphTextDriver(), nullptr);
    EXPECT_FALSE(oxObject::HasObjectMutex());
    // Shutting down unregistered every built-in driver cleanly.
    EXPECT_EQ(log.count("Weird error"), 0);
}

// A full stop must leave nothing behind that blocks or doubles the next start.
TEST_F(SceneGraphStartupTest, RestartsAfterAFullStop)
{
    initializeOxSceneGraph();
    // Copied now because the stop below destroys the map these names come from.
    const std::set<std::string> firstNames = factoryNames();
    terminateOxSceneGraph();
    initializeOxSceneGraph();
    EXPECT_EQ(factoryNames(), firstNames);
    ASSERT_NE(oxIoManager::msInstance, nullptr);
    // Drivers left over from the first run would raise these counts to 4 and 2.
    EXPECT_EQ(oxIoManager::get().getMeshManager().getDrivers().size(), 2u);
    EXPECT_EQ(oxIoManager::get().getTextFileManager().getDrivers().size(), 1u);
}

// Covers code that needs the object mutex before the library starts.
TEST_F(SceneGraphStartupTest, ObjectMutexMadeEarlierIsKept)
{
    // Made ahead of the start, which has to accept an existing mutex.
    oxObject::CreateObjectMutex();
    initializeOxSceneGraph();
    EXPECT_TRUE(oxObject::HasObjectMutex());
    // The stop removes the mutex even though the start did not create it, so an early creator
    // cannot count on it afterwards.
    terminateOxSceneGraph();
    EXPECT_FALSE(oxObject::HasObjectMutex());
}

// Checks that driver choice by extension reaches the right built-in driver.
TEST_F(SceneGraphStartupTest, StreamRegistryLoadsThroughTheBuiltInDriver)
{
    initializeOxSceneGraph();
    oxVariantMapImpl options;
    // The first member is null, so the extension is what tells the drivers apart. The OBJ driver
    // stands first in the list and has to decline "veb" for the search to reach the second driver.
    oxCoreMeshDriver* chosen = oxIoManager::get().getMeshManager().getFirstLoadDriver({nullptr, "veb"}, options);
    EXPECT_EQ(chosen, sceneGraphFileStreamMeshDriver());
    EXPECT_EQ(oxIoManager::get().getMeshManager().getFirstLoadDriver({nullptr, "obj"}, options),
              sceneGraphObjMeshDriver());
}
