/*
 * Checks how the engine applies a settings file to a scene in which each name occurs twice. A test
 * fills a settings object and hands it to the fixture's mesh driver; loadCoreSettings then gets it
 * back through the IO manager, by the file's extension, and looks up meshes, cameras and lights by
 * name. The results are read from the first and second namesake in turn, to show which one was
 * touched. The driver is registered by address, so it must be unregistered before the fixture
 * goes.
 */
#include "rendering/engine/oxOpenGLEngine.h"
#include "rendering/testsupport/oxTestGLContext.h"

#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/core/oxCoreSettings.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/metadata/oxCommonInterface.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/testsupport/oxTestMeshDriver.h"
#include "scenegraph/testsupport/oxTestMeshes.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A scene with namesakes of every kind: two geometries "twin" (each with a
// material), two camera nodes "cam" and two lights "lamp", read by the
// settings through a driver of the extension "settings".
class GLEngineSettings : public ox::test::oxTestGL {
protected:
    void SetUp() override
    {
        oxTestGL::SetUp();
        // The manager is a singleton that may exist already. Only one created here is destroyed in
        // TearDown, so that one belonging to others survives.
        if (!ox::oxIoManager::msInstance) {
            ox::oxIoManager::createInstance();
            mOwnsIoManager = true;
        }
        ox::oxIoManager::edit().editMeshManager().registerDriver(&mDriver, false);
        mEngine = std::make_unique<ox::oxOpenGLEngine>();
        mScene = new ox::oxScene;
        // The loop variable is a reference to the pointer, so each new geometry lands in mTwins.
        // The order of attaching decides which namesake counts as the first: index 0 here and in
        // the loops below.
        for (ox::oxGeometry*& twin : mTwins) {
            twin = makeGeometry("twin");
            mScene->attachChild(twin);
        }
        for (ox::oxCameraNode*& camera : mCameras) {
            camera = new ox::oxCameraNode(new ox::oxCamera);
            camera->SetName("cam");
            mScene->attachChild(camera);
        }
        for (ox::oxLight*& lamp : mLamps) {
            lamp = new ox::oxLight(ox::oxLight::LT_POINT);
            lamp->SetName("lamp");
            mScene->attachChild(new ox::oxLightNode(lamp));
        }
        mEngine->setScene(mScene);
        mEngine->setCameraNode(mCameras[0]);
    }

    void TearDown() override
    {
        // The engine goes first, while the manager and the GL context still exist; the driver is
        // then unregistered before its list is emptied and before the manager may be destroyed.
        mEngine.reset();
        ox::oxIoManager::edit().editMeshManager().unregisterDriver(&mDriver);
        mDriver.objectsToReturn.clear();
        if (mOwnsIoManager)
            ox::oxIoManager::destroyInstance();
        oxTestGL::TearDown();
    }

    static ox::oxGeometry* makeGeometry(const std::string& name)
    {
        ox::oxPointer<ox::oxVertexBuffer> vertices = ox::test::makeTestVertices(
            {Wm4::Vector3<float>(0, 0, 0), Wm4::Vector3<float>(1, 0, 0), Wm4::Vector3<float>(0, 1, 0)}, {});
        ox::oxPointer<ox::oxIndexBuffer> indices = ox::test::makeTestIndices({0, 1, 2});
        auto* geometry = new ox::oxGeometry(vertices.get(), indices.get(), false, 0);
        geometry->SetName(name);
        // Each twin gets a material of its own; with a shared one, glow set on the first would
        // show on the second too.
        geometry->setMaterialState(new ox::oxMaterialState, false);
        return geometry;
    }

    ox::oxCoreSettings* settingsFile()
    {
        auto* settings = new ox::oxCoreSettings;
        // Assigning replaces what an earlier call left, so a load yields this object alone. The
        // caller fills it through the returned pointer before loading.
        mDriver.objectsToReturn = {settings};
        return settings;
    }

    static const ox::oxCommonInterface* commonOf(const ox::oxGeometry* geometry)
    {
        // A geometry without this metadata gives null, and the cast keeps it null; the tests read
        // that as "no item reached this mesh".
        return static_cast<const ox::oxCommonInterface*>(
            geometry->findMetadata(ox::oxCommonInterface::MetadataTypeId));
    }

    ox::test::oxTestMeshDriver mDriver{{"settings"}, {}};
    bool mOwnsIoManager = false;
    std::unique_ptr<ox::oxOpenGLEngine> mEngine;
    // These plain pointers are for looking only: the fixture deletes none of them.
    ox::oxScene* mScene = nullptr;
    ox::oxGeometry* mTwins[2] = {};
    ox::oxCameraNode* mCameras[2] = {};
    ox::oxLight* mLamps[2] = {};
};

} // namespace

TEST_F(GLEngineSettings, OnlyTheFirstNamesakeTakesEachItem)
{
    ox::oxCoreSettings* settings = settingsFile();
    // The numbers are the frequency 12 and the resolution 256 x 128. All three differ, so a mix-up
    // between them would show.
    settings->addRTTItem({"twin", "cam", 12, 256, 128});
    settings->addGlowingItem("twin");
    ox::LightItem light;
    light.lightName = "lamp";
    light.shadowDegradation = 0.5f;
    light.bleedValue = 0.25f;
    light.highQualityShadow = false;
    settings->addLightItem(light);
    // Flags raised while the scene was built are cleared, so bit 0x20 found later on a twin comes
    // from the load.
    mScene->Clean_Flags();
    // The second lamp's values are taken before the load and compared exactly afterwards, so the
    // test relies on no particular defaults.
    const float degradation = mLamps[1]->getShadowDegradation();
    const float bleed = mLamps[1]->getBleedValue();

    ASSERT_TRUE(mEngine->loadCoreSettings("scene.settings"));

    const ox::oxCommonInterface* common = commonOf(mTwins[0]);
    ASSERT_NE(common, nullptr);
    EXPECT_TRUE(common->getRTT());
    EXPECT_EQ(common->getRTTFrequency(), 12);
    EXPECT_EQ(common->getResX(), 256);
    EXPECT_EQ(common->getResY(), 128);
    EXPECT_EQ(common->getRTTCamera().get(), mCameras[0]);
    EXPECT_NE(mTwins[0]->getDirtinessFlags() & 0x20u, 0u);
    EXPECT_TRUE(mTwins[0]->getMaterialState()->getGlow());
    EXPECT_FLOAT_EQ(mLamps[0]->getShadowDegradation(), 0.5f);
    EXPECT_FLOAT_EQ(mLamps[0]->getBleedValue(), 0.25f);
    EXPECT_FALSE(mLamps[0]->getHighQualityShadow());

    EXPECT_EQ(commonOf(mTwins[1]), nullptr);
    EXPECT_FALSE(mTwins[1]->getMaterialState()->getGlow());
    EXPECT_EQ(mTwins[1]->getDirtinessFlags() & 0x20u, 0u);
    EXPECT_EQ(mLamps[1]->getShadowDegradation(), degradation);
    EXPECT_EQ(mLamps[1]->getBleedValue(), bleed);
    EXPECT_TRUE(mLamps[1]->getHighQualityShadow());
}

TEST_F(GLEngineSettings, ItemsNamingNothingChangeNothing)
{
    ox::oxCoreSettings* settings = settingsFile();
    // The first item fails on its mesh, the second only on its camera. The second still leaves the
    // mesh with its interface and RTT switched on, but with a null camera.
    settings->addRTTItem({"no mesh", "cam", 1, 2, 3});
    settings->addRTTItem({"twin", "no camera", 1, 2, 3});
    settings->addGlowingItem("no mesh");
    ox::LightItem light;
    light.lightName = "no light";
    settings->addLightItem(light);

    // Names that match nothing do not make the load fail: it still returns true.
    ASSERT_TRUE(mEngine->loadCoreSettings("scene.settings"));
    const ox::oxCommonInterface* common = commonOf(mTwins[0]);
    ASSERT_NE(common, nullptr) << "the mesh exists, only its camera does not";
    EXPECT_EQ(common->getRTTCamera().get(), nullptr);
    EXPECT_TRUE(common->getRTT());
    EXPECT_EQ(commonOf(mTwins[1]), nullptr);
    EXPECT_FALSE(mTwins[0]->getMaterialState()->getGlow());
    EXPECT_TRUE(mLamps[0]->getHighQualityShadow());
}

TEST_F(GLEngineSettings, AFileWithoutSettingsIsRefusedWithARecord)
{
    struct Case {
        const char* name;
        bool driverResult;
        bool settingsObject;
    };
    // Each row breaks one condition only: first the driver reports failure although a settings
    // object is there, then it succeeds but returns a plain node.
    const Case cases[] = {
        {"driver fails", false, true},
        {"another object", true, false},
    };
    for (const Case& row : cases) {
        ox::test::oxTestLogCapture log;
        if (row.settingsObject)
            settingsFile()->addGlowingItem("twin");
        else
            mDriver.objectsToReturn = {new ox::oxNode};
        mDriver.loadResult = row.driverResult;
        EXPECT_FALSE(mEngine->loadCoreSettings("scene.settings")) << "case " << row.name;
        EXPECT_EQ(log.count("Could not load features"), 1) << "case " << row.name;
        EXPECT_FALSE(mTwins[0]->getMaterialState()->getGlow()) << "case " << row.name;
    }
    // The last row left loadResult true, so this refusal comes from the extension alone, which the
    // driver was not registered for.
    ox::test::oxTestLogCapture log;
    EXPECT_FALSE(mEngine->loadCoreSettings("scene.unknown"));
    EXPECT_EQ(log.count("Could not load features"), 1) << "no driver for the file";
}
