/*
 * Checks how the engine sets up its camera: near and far distances, framing of a node or a whole
 * scene, named cameras, the reach of lights and the viewport's aspect. The fixture starts with a
 * perspective camera of 60 degrees, aspect 1, near 1 and far 100, and the expected values follow
 * from those numbers or from bounds that the tests write directly. The tests drive the engine and
 * then read the result from the camera or its node, so the dirty flags on the node matter as much
 * as the frustum values.
 */
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include <gtest/gtest.h>

using namespace ox;
using namespace ox::test;
using Wm4::Vector3;

namespace {

class EngineCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureSceneTestFactories();
        // The engine's frustum calls act on the camera of its current node, so the node is set
        // before the frustum.
        mNode = new oxCameraNode(new oxCamera);
        mEngine.setCameraNode(mNode.get());
        mEngine.setCameraFrustum(60.0f, 1.0f, 1.0f, 100.0f, false);
    }

    const oxCamera& camera() const { return *mNode->getCamera(); }

    // An extent along one axis only makes the box's half diagonal equal to radius, which keeps the
    // framing distances easy to compute.
    oxPointer<oxTestLeaf> leaf(float radius, const Vector3<float>& centre)
    {
        oxPointer<oxTestLeaf> node = new oxTestLeaf;
        node->editWorldBound().setCenter(centre);
        node->editWorldBound().setBoxExtent(Vector3<float>(radius, 0, 0));
        return node;
    }

    oxPointer<oxCameraNode> mNode;
    oxTestEngine mEngine;
};

} // namespace

// In perspective the side bounds are measured on the near plane, so they must grow with the near
// distance to keep the same angle. Going from near 1 to near 2 doubles both r and u.
TEST_F(EngineCamera, NearFarKeepsTheFieldOfViewOfAPerspectiveCamera)
{
    const float r = camera().GetRMax(), u = camera().GetUMax();
    // Cleared first, because SetUp has already changed the camera and the flags must show the next
    // call alone.
    mNode->Clean_Flags();
    mEngine.setCameraNearFar(1.0f, 100.0f, true);
    EXPECT_EQ(mNode->getDirtinessFlags(), 0u) << "unchanged distances mark nothing";
    // A near distance of 0 is refused as a whole: the far distance stays at 100 instead of
    // becoming 50.
    mEngine.setCameraNearFar(0.0f, 50.0f, true);
    EXPECT_FLOAT_EQ(camera().GetDMax(), 100.0f);
    mEngine.setCameraNearFar(2.0f, 50.0f, true);
    EXPECT_FLOAT_EQ(camera().GetRMax(), 2 * r);
    EXPECT_FLOAT_EQ(camera().GetUMax(), 2 * u);
    EXPECT_FLOAT_EQ(camera().GetDMin(), 2.0f);
    EXPECT_NE(mNode->getDirtinessFlags() & SF_CAMERA, 0u);

    mEngine.setCameraPerspective(false, false);
    // Near goes from 2 to 4, but orthographic bounds do not depend on depth, so they stay at the 2
    // * r reached above.
    mEngine.setCameraNearFar(4.0f, 60.0f, false);
    EXPECT_FLOAT_EQ(camera().GetRMax(), 2 * r) << "an orthographic camera keeps its bounds";
    // An angle has no meaning without perspective, so the call changes nothing and near stays at 4
    // rather than 1.
    mEngine.setCameraFrustum(90.0f, 2.0f, 1.0f, 10.0f, false);
    EXPECT_FLOAT_EQ(camera().GetDMin(), 4.0f) << "field of view form ignored";
}

// The camera looks along -z, so it is placed on the +z side of the centre. For a radius of 10 the
// expected distance is 13 (1.3 radii), far is 50 (5 radii) and near is 0.1.
TEST_F(EngineCamera, FramingANodeInPerspective)
{
    oxPointer<oxTestLeaf> node = leaf(10.0f, Vector3<float>(0, 0, 0));
    mEngine.centerCamera(node.get(), true, Vector3<float>(0, 0, -1), Vector3<float>(0, 1, 0), -1, -1,
                         Vector3<float>::ZERO, true);
    const Vector3<float> t = mNode->getLocalTranslate();
    EXPECT_NEAR(t[0], 0.0f, 1e-5f);
    EXPECT_NEAR(t[1], 0.0f, 1e-5f);
    EXPECT_NEAR(t[2], 13.0f, 1e-5f);
    EXPECT_FLOAT_EQ(camera().GetDMax(), 50.0f);
    EXPECT_FLOAT_EQ(camera().GetDMin(), 0.1f);
    const Vector3<float> d = mNode->getLocalDVector();
    EXPECT_NEAR(d[2], -1.0f, 1e-5f);
}

// The radius 3 becomes the half height, and the viewport's aspect widens it: 3 * 800 / 600 = 4.
// Far is 5 * 3 = 15.
TEST_F(EngineCamera, FramingANodeOrthographicUsesTheViewport)
{
    mEngine.setCameraPerspective(false, false);
    // Set before framing, since the horizontal bounds are derived from this aspect.
    mEngine.setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(800, 600));
    oxPointer<oxTestLeaf> node = leaf(3.0f, Vector3<float>(1, 2, 3));
    mEngine.centerCamera(node.get(), false, Vector3<float>(0, 0, -1), Vector3<float>(0, 1, 0), -1, -1,
                         Vector3<float>::ZERO, false);
    EXPECT_FLOAT_EQ(camera().GetRMin(), -4.0f);
    EXPECT_FLOAT_EQ(camera().GetRMax(), 4.0f);
    EXPECT_FLOAT_EQ(camera().GetUMin(), -3.0f);
    EXPECT_FLOAT_EQ(camera().GetUMax(), 3.0f);
    EXPECT_FLOAT_EQ(camera().GetDMin(), 0.001f);
    EXPECT_FLOAT_EQ(camera().GetDMax(), 15.0f);
}

// A radius of 0 would scale near and far down to 0 and leave a frustum without depth. Near must
// stay above a small minimum and far beyond near, for a single point as well as for a scene
// without children.
TEST_F(EngineCamera, PointSizedOrEmptyScenesStillGetAUsableFrustum)
{
    oxPointer<oxTestLeaf> point = leaf(0.0f, Vector3<float>(5, 5, 5));
    mEngine.centerCamera(point.get(), false, Vector3<float>(1, 0, 0), Vector3<float>(0, 1, 0), -1, -1,
                         Vector3<float>::ZERO, true);
    EXPECT_GT(camera().GetDMin(), 1e-3f);
    EXPECT_GT(camera().GetDMax(), camera().GetDMin());

    oxPointer<oxScene> empty = new oxScene;
    mEngine.setScene(empty.get());
    // Framing the scene prints a report; it is caught here and dropped, as only the frustum
    // matters in this test.
    testing::internal::CaptureStdout();
    mEngine.centerCamera(false, Vector3<float>(0, 0, -1), Vector3<float>(0, 1, 0));
    testing::internal::GetCapturedStdout();
    EXPECT_GT(camera().GetDMin(), 1e-3f) << "near of an empty scene";
    EXPECT_GT(camera().GetDMax(), camera().GetDMin());
}

TEST_F(EngineCamera, FramingTheSceneReportsOnStandardOutput)
{
    oxPointer<oxScene> scene = new oxScene;
    scene->editWorldBound().setCenter(Vector3<float>(0, 0, 0));
    scene->editWorldBound().setBoxExtent(Vector3<float>(10.0f, 0, 0));
    mEngine.setScene(scene.get());
    testing::internal::CaptureStdout();
    mEngine.centerCamera(false, Vector3<float>(0, 0, -2), Vector3<float>(0, 1, 0));
    // The old values are the near 1 and far 100 from SetUp. The new far is 5 times the radius 10.
    // The text is compared exactly, tabs and number format included.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Center the camera\n\tNew position :(0;0;20)\n\tNew near :0.02, Old near :1\n\tNew far :50, Old far :100\n");
    EXPECT_FLOAT_EQ(camera().GetDMax(), 50.0f);

    mEngine.adaptCameraToScene(false);
    EXPECT_FLOAT_EQ(camera().GetDMax(), 50.0f) << "without lights the scene radius decides";
}

// gotoCamera moves the engine's current camera to the named one, while selectCamera makes the
// named node itself the current one. Both cameras carry the same name, and the different heights 7
// and 9 tell which was taken.
TEST_F(EngineCamera, NamedCamerasTakeTheFirstVisited)
{
    oxPointer<oxScene> scene = new oxScene;
    auto* first = new oxCameraNode(new oxCamera);
    first->SetName("top");
    first->setLocalTranslate(Vector3<float>(0, 7, 0), true);
    auto* second = new oxCameraNode(new oxCamera);
    second->SetName("top");
    second->setLocalTranslate(Vector3<float>(0, 9, 0), true);
    scene->attachChild(first);
    scene->attachChild(second);
    // Brings the world transforms in line with the local translations before the cameras are
    // looked up.
    scene->UpdateGS(true);
    mEngine.setScene(scene.get());

    EXPECT_FALSE(mEngine.gotoCamera("unknown", true));
    EXPECT_TRUE(mEngine.gotoCamera("top", true));
    EXPECT_NEAR(mNode->getLocalTranslate()[1], 7.0f, 1e-5f);
    EXPECT_TRUE(mEngine.selectCamera("top"));
    EXPECT_EQ(mEngine.getCameraNode(), first);
    // The current camera now belongs to the local scene, which is released before the fixture's
    // engine, so the engine lets go of it here.
    mEngine.setCameraNode(nullptr);
}

// The lights sit at the scene's centre, so the distance a light reaches is its attenuation end.
// Only the first one may count: 5 * 40 = 200. The others reach much farther, so counting any of
// them by mistake would show at once.
TEST_F(EngineCamera, FarPlaneReachesTheFarthestSwitchedOnLight)
{
    oxPointer<oxScene> scene = new oxScene;
    scene->editWorldBound().setCenter(Vector3<float>(0, 0, 0));
    scene->editWorldBound().setBoxExtent(Vector3<float>(10.0f, 0, 0));
    // Returns the node so that a test can still change the light after it has been attached.
    auto addLight = [](oxNode* parent, float farOn, float farEnd) {
        auto* light = new oxLight(oxLight::LT_POINT);
        light->setFarOn(farOn);
        light->setFarAttenuationEnd(farEnd);
        auto* node = new oxLightNode(light);
        parent->attachChild(node);
        return node;
    };
    oxLightNode* reaching = addLight(scene.get(), 1.0f, 40.0f);
    addLight(scene.get(), 0.0f, 1000.0f); // far attenuation switched off
    // This light is ignored by its own flag; the one below ignoredGroup is left out because of its
    // parent.
    addLight(scene.get(), 1.0f, 2000.0f)->GetLight()->forceIgnore(true);
    auto* ignoredGroup = new oxNode;
    scene->attachChild(ignoredGroup);
    ignoredGroup->forceIgnore(true, false, false);
    addLight(ignoredGroup, 1.0f, 3000.0f);
    mEngine.setScene(scene.get());

    mEngine.adaptCameraToScene(false);
    EXPECT_FLOAT_EQ(camera().GetDMax(), 200.0f) << "5 times the farthest light end";
    // 4 lies within the scene radius of 10, so the far plane falls back to 5 * 10 = 50.
    reaching->GetLight()->setFarAttenuationEnd(4.0f);
    mEngine.adaptCameraToScene(false);
    EXPECT_FLOAT_EQ(camera().GetDMax(), 50.0f) << "a light inside the scene leaves the radius to decide";
}

// A frame right after a resize draws with the camera's matrices: they must
// already carry the new aspect, although no node was updated.
TEST_F(EngineCamera, ViewportChangeRefreshesTheProjection)
{
    mEngine.setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(400, 200));
    const float width = camera().GetRMax() - camera().GetRMin();
    EXPECT_FLOAT_EQ(width / (camera().GetUMax() - camera().GetUMin()), 2.0f);
    // For a symmetric frustum the horizontal scale is 2 * near / width, so this compares the
    // stored matrix with the bounds just changed.
    EXPECT_FLOAT_EQ(camera().getProjection()[0][0], 2.0f * camera().GetDMin() / width);
    mEngine.resizeContext(Wm4::Vector2<int>(100, 300));
    mEngine.setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(100, 300));
    EXPECT_FLOAT_EQ(camera().getProjection()[1][1],
                    2.0f * camera().GetDMin() / (camera().GetUMax() - camera().GetUMin()));
    // Near cancels out of the ratio, leaving height / width = 300 / 100 = 3.
    EXPECT_FLOAT_EQ(camera().getProjection()[0][0] / camera().getProjection()[1][1], 3.0f);
}
