/*
 * Checks an updater that wraps the basic one and corrects requested camera moves against walls.
 * Meshes whose names start with "col_" are collected from a scene and hidden; a requested target
 * is then tested in world space and the permitted position goes to the basic updater. The fixture
 * supplies a scene with one wall at x = 5 and a camera under its own parent node, so both world
 * and local requests can be tried.
 */
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxBasicCameraUpdater.h"
#include "scenegraph/engine/oxCollisionCameraUpdater.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using CcuVec3 = Wm4::Vector3<float>;

// A square wall of side 40 in the plane x = x0, named name.
ox::oxPointer<ox::oxGeometry> ccuWall(float x0, const std::string& name)
{
    // Half the side length. The four corners form two triangles that share the diagonal from
    // corner 0 to corner 2.
    const float h = 20.0f;
    ox::oxPointer<ox::oxGeometry> wall =
        ox::test::makeTriangleGeometry({{x0, -h, -h}, {x0, h, -h}, {x0, h, h}, {x0, -h, h}}, {0, 1, 2, 0, 2, 3});
    wall->SetName(name);
    return wall;
}

void ccuExpectNear(const CcuVec3& actual, const CcuVec3& expected, const std::string& what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4f) << what << " coordinate " << i;
}

} // namespace

// Owns the scene and the camera for each test. Updaters are locals of the tests, so they release
// their meshes before TearDown stops the library.
class CollisionCameraUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ox::initializeOxSceneGraph();
        mScene = new ox::oxScene;
        // The scene's reference keeps the wall alive once the temporary pointer is gone.
        mScene->attachChild(ccuWall(5.0f, "col_wall").get());
        mCameraParent = new ox::oxNode;
        mCamera = new ox::oxCameraNode(new ox::oxCamera);
        mCameraParent->attachChild(mCamera);
        mScene->attachChild(mCameraParent.get());
    }
    void TearDown() override
    {
        // The scene objects must be gone before the library that serves them is stopped. mCamera
        // dangles from here on.
        mScene = nullptr;
        mCameraParent = nullptr;
        ox::terminateOxSceneGraph();
    }

    // Puts the camera at world position eye, then asks for a world move to target.
    CcuVec3 move(ox::oxCollisionCameraUpdater& updater, const CcuVec3& eye, const CcuVec3& target)
    {
        // Sets the local translation, which equals the world position only while the parent stays
        // at the origin.
        mCamera->editLocalTransform(true).SetTranslate(eye);
        // Brings the world transforms up to date before the updater reads them; the second update
        // does the same for the value returned.
        mScene->UpdateGS(true);
        updater.setCameraLocation(mCamera, target, false);
        mScene->UpdateGS(true);
        return mCamera->getWorldTransform().GetTranslate();
    }

    ox::oxPointer<ox::oxScene> mScene;
    ox::oxPointer<ox::oxNode> mCameraParent;
    // Not owned here; mCameraParent keeps the node alive.
    ox::oxCameraNode* mCamera = nullptr;
    ox::oxBasicCameraUpdater mBasic;
};

TEST_F(CollisionCameraUpdaterTest, WallStopsOrDeflectsTheMove)
{
    ox::oxCollisionCameraUpdater updater(mBasic, 0.5f, 1.0f);
    updater.setCollisionScene(mScene);
    ASSERT_EQ(updater.getCollisionMeshCount(), 1);

    struct Row {
        const char* name;
        CcuVec3 eye, target, expected;
    };
    // The wall's normal runs along x, so a blocked move loses its x part and keeps the rest: from
    // the origin, (4.8, 3, 0) becomes (0, 3, 0). A head-on move has nothing else and stays put. In
    // the last row the camera starts 0.2 from the wall, and even a parallel move is cancelled.
    const Row rows[] = {
        {"free move short of the wall", {0, 0, 0}, {2, 1, 0}, {2, 1, 0}},
        {"straight into the wall stays put", {0, 0, 0}, {4.8f, 0, 0}, {0, 0, 0}},
        {"straight through the wall stays put", {0, 0, 0}, {8, 0, 0}, {0, 0, 0}},
        {"at an angle slides along the wall", {0, 0, 0}, {4.8f, 3, 0}, {0, 3, 0}},
        {"at an angle in z slides along the wall", {1, 0, 0}, {6, 0, -2}, {1, 0, -2}},
        {"moving away from the wall is free", {4, 0, 0}, {1, 1, 1}, {1, 1, 1}},
        {"along a wall within reach is cancelled", {4.8f, 0, 0}, {4.8f, 3, 0}, {4.8f, 0, 0}},
    };
    for (const Row& row : rows)
        ccuExpectNear(move(updater, row.eye, row.target), row.expected, row.name);
}

TEST_F(CollisionCameraUpdaterTest, LocalRequestsAreCorrectedInWorldSpace)
{
    // Parent at -10 and camera at local 10 put the camera at world 0. The local target 14.8 is
    // world 4.8, so the wall takes away the x part and the result is local (10, 3, 0).
    mCameraParent->editLocalTransform(true).SetTranslate(CcuVec3(-10, 0, 0));
    mCamera->editLocalTransform(true).SetTranslate(CcuVec3(10, 0, 0));
    mScene->UpdateGS(true);
    ox::oxCollisionCameraUpdater updater(mBasic, 0.5f, 1.0f);
    updater.setCollisionScene(mScene);
    updater.setCameraLocation(mCamera, CcuVec3(14.8f, 3, 0), true);
    ccuExpectNear(mCamera->getLocalTranslate(), CcuVec3(10, 3, 0), "local translation");
}

TEST_F(CollisionCameraUpdaterTest, OnlyColMeshesCollideAndAreHidden)
{
    ox::oxPointer<ox::oxScene> other = new ox::oxScene;
    // Stands in the same place as the fixture's wall but lacks the "col_" prefix, so the name
    // alone makes the difference.
    ox::oxPointer<ox::oxGeometry> plain = ccuWall(5.0f, "wall");
    other->attachChild(plain.get());
    other->UpdateGS(true);
    ox::oxCollisionCameraUpdater updater(mBasic, 0.5f, 1.0f);
    updater.setCollisionScene(other);
    EXPECT_EQ(updater.getCollisionMeshCount(), 0);
    EXPECT_NE(plain->getCullingMode(), ox::oxSpatial::CULLING_HIDDEN);
    // The camera's own scene does contain a "col_" wall, but that scene has not been given to this
    // updater yet, so the move goes through.
    ccuExpectNear(move(updater, {0, 0, 0}, {8, 0, 0}), {8, 0, 0}, "no collision mesh");

    updater.setCollisionScene(mScene);
    // Child 0 is the wall, which SetUp attached first. Registering a scene changes its culling
    // mode so that it is not drawn.
    EXPECT_EQ(mScene->getChild(0)->getCullingMode(), ox::oxSpatial::CULLING_HIDDEN);
    ccuExpectNear(move(updater, {0, 0, 0}, {8, 0, 0}), {0, 0, 0}, "col_ mesh");

    // Disabling turns off the correction only: the wrapped updater stays enabled and receives the
    // target unchanged.
    updater.setEnabled(false);
    EXPECT_TRUE(mBasic.isEnabled());
    ccuExpectNear(move(updater, {0, 0, 0}, {8, 0, 0}), {8, 0, 0}, "disabled updater forwards");
}

TEST_F(CollisionCameraUpdaterTest, NullSceneThrowsAndRepeatedScenesAddAgain)
{
    ox::oxCollisionCameraUpdater updater(mBasic, 0.5f, 1.0f);
    updater.setCollisionScene(mScene);
    // The rejected call must leave the meshes collected so far in place.
    EXPECT_THROW(updater.setCollisionScene(nullptr), std::invalid_argument);
    EXPECT_EQ(updater.getCollisionMeshCount(), 1);
    // Meshes are not checked for duplicates, so the same wall is now held twice.
    updater.setCollisionScene(mScene);
    EXPECT_EQ(updater.getCollisionMeshCount(), 2);
}

TEST_F(CollisionCameraUpdaterTest, CollisionMeshesOutliveTheDroppedScene)
{
    ox::oxCollisionCameraUpdater updater(mBasic, 0.5f, 1.0f);
    {
        // The scene is released at the end of this block. The updater has to hold its own
        // reference to the wall for the move below to be stopped.
        ox::oxPointer<ox::oxScene> walls = new ox::oxScene;
        walls->attachChild(ccuWall(5.0f, "col_gone").get());
        walls->UpdateGS(true);
        updater.setCollisionScene(walls);
    }
    ccuExpectNear(move(updater, {0, 0, 0}, {8, 0, 0}), {0, 0, 0}, "wall of a released scene");
}
