/*
 * Checks the overlay that draws the camera axes and the centre-of-interest marker against pixel
 * positions worked out by hand. The fixture swaps in an application that projects with real camera
 * matrices, puts the view on its own scene and takes the overlay from the navigation manager. A
 * case places the camera or changes the target, calls update() for one controller step, then reads
 * lines, labels and visibility back from the graphics items. Hiding the marker takes effect at the
 * next update, not at once.
 */
#include "kernel/overlays/ReferenceGraphicFrame.h"
#include "kernel/tests/navigation/kydNavigationFixture.h"

#include "platform/wm4/Wm4Vector4.h"

#include <QtWidgets/QGraphicsEllipseItem>
#include <QtWidgets/QGraphicsLineItem>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsTextItem>

namespace kyd::test {
namespace {

// Projects to the pixels of the 3D view as the GUI does: y down, the whole
// view spanning the frustum.
class ProjectingApplication : public TestApplication {
public:
    bool projectToScreen(const ox::oxCamera* camera, const Wm4::Vector3<float>& point, QPointF& out) const override
    {
        const QWidget* view = getGUI() ? getGUI()->get3DView() : nullptr;
        if (!camera || !view)
            return false;
        const Wm4::Vector4<float> clip =
            Wm4::Vector4<float>(point.X(), point.Y(), point.Z(), 1.0f) * camera->getViewProjection();
        // A W of zero or less puts the point level with the camera or behind it. Dividing by it
        // would mirror the point or divide by zero, so out is left untouched.
        if (clip.W() <= 0.0f)
            return false;
        // Both quotients run from -1 to 1: in an 800 x 600 view, x 0.5 and y 0.5 land on pixel
        // (600, 150).
        out = QPointF((clip.X() / clip.W() + 1.0f) / 2.0f * view->width(),
                      (1.0f - clip.Y() / clip.W()) / 2.0f * view->height());
        return true;
    }
    bool projectToScreen(const Wm4::Vector3<float>& point, QPointF& out) const override
    {
        const ox::oxEngineInterface* engine = getDMRenderer() ? getDMRenderer()->getEngine() : nullptr;
        if (!engine || !engine->getCameraNode() || !engine->getCameraNode()->getCamera())
            return false;
        // Works on a copy, so refreshing the matrices leaves the engine's own camera as it is.
        ox::oxCamera camera = *engine->getCameraNode()->getCamera();
        camera.updateMatrices();
        return projectToScreen(&camera, point, out);
    }
};

class ReferenceAxes : public NavigationFixtureOf<ProjectingApplication> {
protected:
    void SetUp() override
    {
        // The scene is attached before the base set-up runs; the marker case expects the overlay's
        // item to be in this scene.
        view.setScene(&scene);
        NavigationFixtureOf::SetUp();
        axes = navigation->getReferenceGraphicFrame();
        ASSERT_NE(axes, nullptr);
    }

    void update() { axes->updateController(&context); }

    QGraphicsScene scene;
    ReferenceGraphicFrame* axes = nullptr;
};

TEST_F(ReferenceAxes, InstalledAsAnEngineControllerUntilTheManagerGoes)
{
    EXPECT_EQ(axes->getPriority(), 42);
    const auto& controllers = engine.getControllers();
    EXPECT_NE(std::find(controllers.begin(), controllers.end(), axes), controllers.end());
    // From here on axes is only an address to search for and must not be dereferenced.
    navigation.reset();
    app.navigation = nullptr;
    EXPECT_EQ(std::find(engine.getControllers().begin(), engine.getControllers().end(), axes),
              engine.getControllers().end());
}

TEST_F(ReferenceAxes, TheTrihedronTurnsWithTheCameraAtAFixedCorner)
{
    placeCamera(Vec3(0.0f, 0.0f, 10.0f), -Vec3::UNIT_Z, Vec3::UNIT_Y);
    for (const QSize size : {QSize(800, 600), QSize(400, 300)}) {
        view.resize(size);
        update();
        // 64 px in from the left and up from the last row: (64, 535) at height 600, (64, 235) at
        // height 300.
        const QPointF origin(64.0, size.height() - 1 - 64.0);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_LT(QLineF(axes->getAxisLine(axis)->line().p1(), origin).length(), 1e-3)
                << size.width() << " x " << size.height() << " axis " << axis;
        const QLineF x = axes->getAxisLine(0)->line();
        const QLineF y = axes->getAxisLine(1)->line();
        const QLineF z = axes->getAxisLine(2)->line();
        EXPECT_NEAR(x.dx(), 32.0, 1e-2) << "X right, 32 px";
        EXPECT_NEAR(x.dy(), 0.0, 1e-3);
        EXPECT_NEAR(y.dy(), -32.0, 1e-2) << "Y up";
        EXPECT_NEAR(y.dx(), 0.0, 1e-3);
        EXPECT_LT(z.length(), 1e-3) << "Z along the line of sight";
        const QPointF label = axes->getAxisLabel(0)->sceneBoundingRect().center();
        // The label's centre lies 0.55 axis lengths past the tip: 64 + 32 + 17.6 = 113.6 px.
        EXPECT_NEAR(label.x(), x.p2().x() + 0.55 * x.dx(), 1e-3) << "label beyond the tip";
        EXPECT_NEAR(label.y(), x.p2().y(), 1e-3);
    }

    // Only the turn counts: moving the camera leaves the trihedron alone.
    placeCamera(Vec3(50.0f, -20.0f, 3.0f), -Vec3::UNIT_Z, Vec3::UNIT_Y);
    // Read before update(), so it is still the line drawn for the former camera position, in the
    // 400 x 300 view.
    const QLineF before = axes->getAxisLine(0)->line();
    update();
    EXPECT_LT(QLineF(axes->getAxisLine(0)->line().p2(), before.p2()).length(), 1e-3);

    placeCamera(Vec3(0.0f, -10.0f, 0.0f), Vec3::UNIT_Y, Vec3::UNIT_Z);
    update();
    EXPECT_LT(axes->getAxisLine(1)->line().length(), 1e-3) << "now Y runs along the line of sight";
    EXPECT_NEAR(axes->getAxisLine(2)->line().dy(), -32.0, 1e-2) << "and Z points up";
}

TEST_F(ReferenceAxes, TheMarkerFollowsTheCentreOfInterestWhileShown)
{
    const QGraphicsEllipseItem& marker = *axes->getMarker();
    EXPECT_EQ(marker.scene(), &scene);
    update();
    EXPECT_FALSE(marker.isVisible()) << "nothing shown on a new manager";

    mode().setTargetCOI(Vec3::ZERO);
    navigation->showTargetCOI();
    update();
    ASSERT_TRUE(marker.isVisible());
    // The middle of an 800 x 600 view: the origin lies straight ahead of the fixture's camera.
    EXPECT_LT(QLineF(marker.sceneBoundingRect().center(), QPointF(400, 300)).length(), 1e-2);

    navigation->hideTargetCOI();
    EXPECT_TRUE(marker.isVisible()) << "until the next frame";
    update();
    EXPECT_FALSE(marker.isVisible());

    navigation->showTargetCOI();
    mode().setTargetCOI(Vec3(0.0f, -20.0f, 0.0f));
    update();
    EXPECT_FALSE(marker.isVisible()) << "behind the camera nothing projects";
}

} // namespace
} // namespace kyd::test
