/*
 * Sets up a navigation manager with a camera, an engine and a view, and lets tests step it frame
 * by frame. SetUp() gives the application its view, bounds and engine before it creates the
 * manager, and TearDown() undoes the links in an order that leaves no pointer to a destroyed
 * object. Tests then call frame() with an elapsed time and read the camera back through the small
 * accessors.
 */
#pragma once

// A navigation manager on a test engine whose camera looks from (0, -10, 0)
// at the origin along +Y, Z up, in an 800 x 600 view; scene and model both
// have radius 10. Frames are driven by hand with scripted elapsed times. A
// suite that sets the view's scene before SetUp gets the overlays in it.

#include "kernel/navigation/KydArcballDevice.h"
#include "kernel/navigation/KydArcballMode.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/tests/application/kydTestApplication.h"

#include "glview/camera/oxGenericCameraController.h"
#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/testsupport/oxTestEngine.h"

#include <QtWidgets/QGraphicsView>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace kyd::test {

using Vec3 = Wm4::Vector3<float>;

inline ox::oxBoundingVolume boundingVolume(const Vec3& centre, const Vec3& extent)
{
    ox::oxBoundingVolume volume;
    volume.setCenter(centre);
    (void)volume.setBoxExtent(extent);
    return volume;
}

// Compares each component on its own, so a failure names the one that is off.
inline void expectNear(const Vec3& actual, const Vec3& expected, float tolerance, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " component " << i;
}

// App: the test application, or one of its kind that adds what a suite needs.
template <class App = TestApplication>
class NavigationFixtureOf : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.manager().setReferenceFrame(Vec3::UNIT_X, Vec3::UNIT_Z, -Vec3::UNIT_Y, false);
        app.manager().setSceneUnits(1.0);
        view.resize(800, 600);
        app.gui().view = &view;
        auto* camera = new ox::oxCamera;
        camera->SetFrustum(27.0f, 800.0f / 600.0f, 1.0f, 1000.0f);
        camera->setPerspective(true);
        node = new ox::oxCameraNode(camera);
        engine.setCameraNode(node);
        engine.setScene(app.renderer().getScene());
        // Half extents of 6, 8 and 0 give the radius: the square root of 36 + 64 is 10. The bounds
        // are set by hand because the fixture adds no geometry that could supply them.
        const ox::oxBoundingVolume radiusTen = boundingVolume(Vec3::ZERO, Vec3(6.0f, 8.0f, 0.0f));
        app.renderer().getScene()->setWorldBound(radiusTen);
        app.renderer().getModelRoot()->setWorldBound(radiusTen);
        app.renderer().setEngine(&engine, oxDMRenderer::DeferredEngine);
        placeCamera(Vec3(0.0f, -10.0f, 0.0f), Vec3::UNIT_Y, Vec3::UNIT_Z);

        navigation = std::make_unique<KydNavigationManager>(&app, view.scene(), 1.6f, 0.0025f);
        app.navigation = navigation.get();
        // A suite that clears the flag before SetUp() gets a manager that is built but not
        // initialised, and makes that call itself.
        if (initialise)
            navigation->initializeNavigationManager();
    }

    // The application's plain pointer is cleared before the manager it points to is destroyed. The
    // engine and the view are unlinked too: the view is declared after the application and so is
    // destroyed before it.
    void TearDown() override
    {
        app.navigation = nullptr;
        navigation.reset();
        app.renderer().setEngine(nullptr, oxDMRenderer::NoEngine);
        app.gui().view = nullptr;
    }

    // Expects d and u to be unit vectors at right angles. The right axis is d cross u, so looking
    // along Y with Z up gives X.
    void placeCamera(const Vec3& location, const Vec3& d, const Vec3& u)
    {
        ox::oxGenericCameraController::setCameraLocation(node, location, false, false);
        ox::oxGenericCameraController::setCameraAxes(node, d, u, d.Cross(u), false, true);
        // Brings the world transform in line with the local one just set.
        node->UpdateWorldData();
    }

    // One engine frame: the camera controller runs before the manager.
    void frame(int elapsedMs)
    {
        context.mElapsedTime = elapsedMs;
        // The manager may have no camera controller at the moment, so null is checked as well as
        // the enabled state.
        ox::oxGenericCameraController* controller = navigation->getCameraController();
        if (controller && controller->isControllerEnabled())
            controller->updateController(&context);
        if (navigation->isControllerEnabled())
            navigation->updateController(&context);
        node->UpdateWorldData();
    }

    // These four read the node's local transform, the one placeCamera() writes.
    Vec3 location() const { return node->getLocalTranslate(); }
    Vec3 direction() const { return node->getLocalDVector(); }
    Vec3 up() const { return node->getLocalUVector(); }
    Vec3 right() const { return node->getLocalRVector(); }
    const ox::oxCamera& camera() const { return *node->getCamera(); }
    // Both mode() and device() dereference what the manager returns, so call them only once it has
    // these objects.
    KydArcballMode& mode() { return *navigation->getArcballMode(); }
    KydArcballDevice& device() { return *navigation->getArcballDevice(); }

    // Must be changed before SetUp() runs, for example in a suite's constructor.
    bool initialise = true;
    // Members are destroyed from the bottom up: the manager goes before the application it was
    // given, and the engine goes last.
    ox::test::oxTestEngine engine;
    App app;
    QGraphicsView view;
    ox::oxCameraNode* node = nullptr;
    ox::oxGenericRenderingContext context;
    std::unique_ptr<KydNavigationManager> navigation;
};

using NavigationFixture = NavigationFixtureOf<>;

} // namespace kyd::test
