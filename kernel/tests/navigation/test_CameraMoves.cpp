/*
 * Checks the timed camera moves of the navigation manager: where they end, how long they take, and
 * which calls start, keep or restart one. A test asks for a move through moveToFrame,
 * moveToCenterOfInterest or centerCamera, then advances it with frame, whose argument is the
 * elapsed time in milliseconds, and reads the pose back. A move takes effect only as frames pass,
 * so a pose read straight after the request is still the old one. The centre of interest, the
 * marker and orthographic bounds change at the request itself.
 */
#include "kernel/tests/navigation/kydNavigationFixture.h"

#include "platform/wm4/Wm4Box3.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace kyd::test {
namespace {

class CameraMoves : public NavigationFixture {
protected:
    // Runs frames until the move ends. The 200 frames of 16 ms cover 3200 ms, more than the
    // longest move here, and bound the loop if a move does not end. A failed ASSERT leaves only
    // this helper, so the calling test goes on after it.
    void finish()
    {
        for (int i = 0; i < 200 && navigation->isMoving(); ++i)
            frame(16);
        ASSERT_FALSE(navigation->isMoving());
    }
};

TEST_F(CameraMoves, AMoveOf500MsIn16MsFramesLandsExactlyAtFrame32)
{
    const Vec3 target(0.0f, 0.0f, 0.0f);
    const Vec3 end(10.0f, 0.0f, 0.0f);
    navigation->moveToFrame(end, target, 500);
    EXPECT_FALSE(navigation->getCameraController()->isControllerEnabled()) << "input waits for the move";
    // After 31 frames 496 ms have passed, still short of 500; the 32nd reaches 512 and ends the
    // move.
    for (int i = 1; i < 32; ++i) {
        frame(16);
        ASSERT_TRUE(navigation->isMoving()) << "frame " << i;
    }
    EXPECT_NE(location(), end);
    frame(16);
    EXPECT_FALSE(navigation->isMoving());
    // Compared exactly: the last frame must set the requested location itself, not an interpolated
    // value with a rounding error.
    EXPECT_EQ(location(), end);
    expectNear(direction(), Vec3(-1.0f, 0.0f, 0.0f), 1e-6f, "looking at the target");
    EXPECT_TRUE(navigation->getCameraController()->isControllerEnabled());
    EXPECT_EQ(mode().getTargetCOI(), target);
}

TEST_F(CameraMoves, AFrameAdvancesAMoveBy100MsAtMostAndDurationZeroEndsAtOnce)
{
    const Vec3 start = location();
    const Vec3 end(0.0f, -20.0f, 0.0f);
    navigation->moveToFrame(end, Vec3::ZERO, 500);
    // A long frame counts as 100 ms, so the move does not jump to its end after a stall: 100 / 500
    // is 0.2, which puts the camera at (0, -12, 0).
    frame(1000);
    expectNear(location(), start + (end - start) * 0.2f, 1e-5f, "a fifth of the way");
    ASSERT_TRUE(navigation->isMoving());

    // Replaces the move still under way. Neither the duration nor the frame has any length here,
    // so the end must be reached without relying on elapsed time divided by duration.
    navigation->moveToFrame(start, Vec3::ZERO, 0);
    frame(0);
    EXPECT_FALSE(navigation->isMoving());
    EXPECT_EQ(location(), start);
}

TEST_F(CameraMoves, TheOrientationTakesTheShorterArc)
{
    // Angles are measured from +Y, positive towards -X. The negative ones tell the arcs apart:
    // halfway through -170 degrees the shorter arc stands at -85, the longer one at +95.
    for (const float degrees : {60.0f, 120.0f, 170.0f, -170.0f, -100.0f}) {
        placeCamera(Vec3(0.0f, -10.0f, 0.0f), Vec3::UNIT_Y, Vec3::UNIT_Z);
        const float angle = degrees * Wm4::Math<float>::DEG_TO_RAD;
        const Vec3 turned(-std::sin(angle), std::cos(angle), 0.0f);
        navigation->moveToFrame(location(), location() + turned, 1000);
        // Five frames of 100 ms are half of the 1000 ms, where the turn must have covered half its
        // angle.
        for (int i = 0; i < 5; ++i)
            frame(100);
        const float half = std::atan2(-direction()[0], direction()[1]) * Wm4::Math<float>::RAD_TO_DEG;
        EXPECT_NEAR(half, degrees / 2.0f, 0.01f) << "turn of " << degrees;
        EXPECT_NEAR(direction()[2], 0.0f, 1e-5f) << "turn of " << degrees;
        // Completes the move, so that the next angle does not start with this one still running.
        finish();
    }
}

TEST_F(CameraMoves, MoveToTheCentreOfInterestKeepsTheDirection)
{
    struct Row {
        const char* name;
        bool keepDistance;
        bool orthographic;
        float distance;
    };
    // The kept distance is the one from (0, -10, 0) to the point (5, 0, 3): the square root of 25
    // + 100 + 9, about 11.58. Since the direction stays +Y, the camera ends at (5, -11.58, 3),
    // straight behind the point, instead of turning towards it from where it stood.
    const Row rows[] = {
        {"keeping the distance", true, false, std::sqrt(100.0f + 25.0f + 9.0f)},
        {"ten units", false, false, 10.0f},
        {"orthographic: twice the model radius", false, true, 20.0f},
    };
    const Vec3 point(5.0f, 0.0f, 3.0f);
    for (const Row& row : rows) {
        placeCamera(Vec3(0.0f, -10.0f, 0.0f), Vec3::UNIT_Y, Vec3::UNIT_Z);
        // Set in every row, because the projection chosen by one row would otherwise carry over to
        // the next.
        node->editCamera(true, false)->setPerspective(!row.orthographic);
        navigation->moveToCenterOfInterest(point, 350, row.keepDistance);
        finish();
        expectNear(direction(), Vec3::UNIT_Y, 1e-6f, row.name);
        EXPECT_NEAR((point - location()).Length(), row.distance, 1e-4f) << row.name;
        expectNear(mode().getTargetCOI(), point, 0.0f, row.name);
    }
}

TEST_F(CameraMoves, CenterCameraFitsRandomBoxesAndAgainStartsNoMove)
{
    // A fixed seed gives the same boxes on each run of a build, so a failing box number can be
    // reproduced.
    std::mt19937 random(46);
    std::uniform_real_distribution<float> place(-50.0f, 50.0f);
    std::uniform_real_distribution<float> size(0.1f, 20.0f);
    for (int box = 0; box < 20; ++box) {
        const ox::oxBoundingVolume volume = boundingVolume(Vec3(place(random), place(random), place(random)),
                                                           Vec3(size(random), size(random), size(random)));
        navigation->centerCamera(volume);
        finish();
        node->UpdateWorldData();
        const ox::oxCamera& view = camera();
        const Vec3 d = direction(), u = up(), r = right();
        Wm4::Box3<float> bbox;
        ASSERT_TRUE(volume.getBBox(bbox));
        // The three bits of the corner number choose the side on each axis: corner 5, binary 101,
        // lies on the positive side of axes 0 and 2 and the negative side of axis 1.
        for (int corner = 0; corner < 8; ++corner) {
            Vec3 p = bbox.Center;
            for (int axis = 0; axis < 3; ++axis)
                p += bbox.Axis[axis] * (((corner >> axis) & 1) ? bbox.Extent[axis] : -bbox.Extent[axis]);
            const Vec3 v = p - location();
            // Distance along the view, not straight to the corner. It must be positive before it
            // is used below, since a corner behind the camera would turn the limits negative.
            const float depth = v.Dot(d);
            ASSERT_GT(depth, 0.0f) << "box " << box << " corner " << corner;
            const float slack = 1e-3f * depth;
            // RMax / DMin is the slope of the right-hand frustum side, so depth times that slope
            // is half the view's width at the corner. The slack of a thousandth of the depth
            // absorbs rounding.
            EXPECT_LE(std::fabs(v.Dot(r)), depth * view.GetRMax() / view.GetDMin() + slack)
                << "box " << box << " corner " << corner;
            EXPECT_LE(std::fabs(v.Dot(u)), depth * view.GetUMax() / view.GetDMin() + slack)
                << "box " << box << " corner " << corner;
        }
        // The camera already stands where this volume puts it, so the call must recognise the pose
        // and not start a move to the same place.
        navigation->centerCamera(volume);
        EXPECT_FALSE(navigation->isMoving()) << "box " << box << ": already framed";
    }
}

// Straight-on views once put whole faces of the box on the view's edges;
// every view of every shape keeps each corner inside, with room to spare.
TEST_F(CameraMoves, CenterCameraKeepsEveryCornerInsideWithAMarginInEveryViewAndShape)
{
    struct View {
        const char* name;
        Vec3 direction;
        Vec3 up;
    };
    // The up axis minus its part along the view is perpendicular to the view. That part has length
    // 1 / sqrt(3), which leaves sqrt(1 - 1/3) = sqrt(2/3), the divisor that makes the up vector a
    // unit vector.
    const Vec3 oblique = Vec3(1.0f, 1.0f, -1.0f) / std::sqrt(3.0f);
    const View views[] = {
        {"front", Vec3::UNIT_Y, Vec3::UNIT_Z},
        {"side", -Vec3::UNIT_X, Vec3::UNIT_Z},
        {"top", -Vec3::UNIT_Z, Vec3::UNIT_Y},
        {"oblique", oblique, (Vec3::UNIT_Z - oblique * oblique.Dot(Vec3::UNIT_Z)) / std::sqrt(2.0f / 3.0f)},
    };
    struct Shape {
        const char* name;
        float aspect;
    };
    const Shape shapes[] = {{"16:9", 16.0f / 9.0f}, {"4:3", 4.0f / 3.0f}, {"9:16", 9.0f / 16.0f}};
    struct Model {
        const char* name;
        Vec3 centre;
        Vec3 extent;
    };
    // A wide plate with parts standing on it, and a single cube.
    const Model models[] = {{"plate", Vec3(0.0f, 0.0f, 16.0f), Vec3(100.0f, 60.0f, 30.0f)},
                            {"cube", Vec3(3.0f, -2.0f, 1.0f), Vec3(1.0f, 1.0f, 1.0f)}};
    // Two projections, two models, three shapes and four views give 48 cases; the name built below
    // tells which one failed.
    for (const bool perspective : {true, false})
        for (const Model& model : models)
            for (const Shape& shape : shapes)
                for (const View& view : views) {
                    const std::string name = std::string(perspective ? "perspective " : "orthographic ") + model.name +
                                             " " + shape.name + " " + view.name;
                    const ox::oxBoundingVolume volume = boundingVolume(model.centre, model.extent);
                    // The scene's bound has to match the volume being framed. The plate reaches
                    // about 120 units from its centre; with a model radius of 10, an orthographic
                    // camera standing two radii back would have some of its corners behind it.
                    app.renderer().getModelRoot()->setWorldBound(volume);
                    ox::oxCamera* lens = node->editCamera(true, false);
                    lens->setPerspective(perspective);
                    // The four-argument form takes the vertical angle in degrees and the aspect
                    // ratio, the other form the bounds themselves. The orthographic bounds start
                    // only 2 units high, far too small for the plate, so the fit has to replace
                    // them.
                    if (perspective)
                        lens->SetFrustum(27.0f, shape.aspect, 1.0f, 1000.0f);
                    else
                        lens->SetFrustum(-shape.aspect, shape.aspect, -1.0f, 1.0f, 1.0f, 1000.0f);
                    placeCamera(model.centre - view.direction * 500.0f, view.direction, view.up);
                    navigation->centerCamera(volume);
                    finish();
                    const ox::oxCamera& seen = camera();
                    // Fitting may change the size of the view but not its shape, or the picture
                    // would be stretched.
                    EXPECT_NEAR(seen.GetRMax() / seen.GetUMax(), shape.aspect, 1e-4f) << name;
                    Wm4::Box3<float> box;
                    ASSERT_TRUE(volume.getBBox(box));
                    float widest = 0.0f;
                    for (int corner = 0; corner < 8; ++corner) {
                        Vec3 p = box.Center;
                        for (int axis = 0; axis < 3; ++axis)
                            p += box.Axis[axis] * (((corner >> axis) & 1) ? box.Extent[axis] : -box.Extent[axis]);
                        const Vec3 v = p - location();
                        const float depth = v.Dot(direction());
                        ASSERT_GT(depth, 0.0f) << name << " corner " << corner;
                        // Perspective projects the corner onto the near plane, where RMax and UMax
                        // are measured; orthographic offsets do not shrink with depth. After the
                        // division 1 is the edge of the view on either axis.
                        const float scale = perspective ? seen.GetDMin() / depth : 1.0f;
                        const float x = v.Dot(right()) * scale / seen.GetRMax();
                        const float y = v.Dot(up()) * scale / seen.GetUMax();
                        widest = std::max({widest, std::fabs(x), std::fabs(y)});
                    }
                    // The corner farthest out must lie between 0.8 and about 0.909 of the way to
                    // the edge. The orthographic margin of 15 %, for instance, puts it at 1 /
                    // 1.15, about 0.87.
                    EXPECT_LE(widest, 1.0f / 1.1f) << name << ": inside the view, with a margin";
                    EXPECT_GE(widest, 0.8f) << name << ": and not lost in it";
                }
}

TEST_F(CameraMoves, CenterCameraInOrthographicSetsTheBoundsWithAMarginAndTheAspectRatio)
{
    node->editCamera(true, false)->setPerspective(false);
    node->editCamera(true, false)->SetFrustum(-4.0f, 4.0f, -3.0f, 3.0f, 1.0f, 1000.0f);
    // The bounds are read before any frame runs: centerCamera sets them at once, while the
    // location follows with the move. Half the width becomes 2.3 and the 4:3 shape makes half the
    // height 1.725, more than the 1.15 the box needs with its margin.
    navigation->centerCamera(boundingVolume(Vec3(1.0f, 2.0f, 3.0f), Vec3(2.0f, 2.0f, 1.0f)));
    // Seen along +Y the box is 4 wide and 2 high: the width rules, plus 15 %.
    EXPECT_NEAR(camera().GetRMax(), 2.0f * 1.15f, 1e-5f);
    EXPECT_NEAR(camera().GetUMax(), 2.0f * 1.15f * 3.0f / 4.0f, 1e-5f);
    EXPECT_NEAR(camera().GetDMin(), 3.0f, 1e-5f);
    finish();
    expectNear(location(), Vec3(1.0f, 2.0f - 20.0f, 3.0f), 1e-4f, "twice the model radius back");
}

TEST_F(CameraMoves, CenterCameraOnTheCentreSeenFromFartherAwayMoves)
{
    const ox::oxBoundingVolume volume = boundingVolume(Vec3::ZERO, Vec3(1.0f, 1.0f, 1.0f));
    navigation->centerCamera(volume);
    finish();
    // The volume is centred on the origin, so three times the location lies on the same line of
    // sight. Direction and up already fit; the distance alone has to start the move.
    placeCamera(location() * 3.0f, direction(), up());
    navigation->centerCamera(volume);
    EXPECT_TRUE(navigation->isMoving());
    navigation->centerCamera(ox::oxBoundingVolume());
    EXPECT_TRUE(navigation->isMoving()) << "an empty volume changes nothing";
}

// A load frames its model and the view it then activates frames it again,
// a frame or more later: the second call must not start the move over.
TEST_F(CameraMoves, CenterCameraWhileOnTheWayThereKeepsTheMoveAndAnotherVolumeRestartsIt)
{
    const ox::oxBoundingVolume volume = boundingVolume(Vec3(5.0f, 30.0f, -4.0f), Vec3(2.0f, 3.0f, 1.0f));
    navigation->centerCamera(volume);
    ASSERT_TRUE(navigation->isMoving());
    frame(100);
    frame(100);
    const Vec3 midway = location();
    navigation->centerCamera(volume);
    // Two frames have gone by, so three more complete the 500 ms. Had the second call started the
    // move over, it would still be running after them.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(navigation->isMoving()) << "frame " << i;
        frame(100);
    }
    EXPECT_FALSE(navigation->isMoving()) << "five frames of 100 ms end a move of 500 ms";
    EXPECT_NE(location(), midway);

    navigation->centerCamera(boundingVolume(Vec3(-20.0f, 10.0f, 8.0f), Vec3(1.0f, 1.0f, 1.0f)));
    frame(100);
    frame(100);
    navigation->centerCamera(volume);
    // The new move needs its own five frames. If it had inherited the 200 ms already spent on the
    // other volume, it would end at the third.
    for (int i = 0; i < 4; ++i) {
        frame(100);
        ASSERT_TRUE(navigation->isMoving()) << "another volume starts a move of its own, frame " << i;
    }
    frame(100);
    EXPECT_FALSE(navigation->isMoving());
    navigation->centerCamera(volume);
    EXPECT_FALSE(navigation->isMoving()) << "the move ended where the volume is framed";
}

TEST_F(CameraMoves, ADisabledManagerIgnoresAFrameMoveCentreIncluded)
{
    mode().setTargetCOI(Vec3(1.0f, 2.0f, 3.0f));
    navigation->setNavigationEnabled(false);
    // The arguments are location, direction, up and right, followed by the duration.
    navigation->moveToFrame(Vec3(0, 0, 10), -Vec3::UNIT_Z, Vec3::UNIT_Y, Vec3::UNIT_X, 500);
    navigation->moveToCenterOfInterest(Vec3(5, 5, 5), 350, true);
    EXPECT_FALSE(navigation->isMoving());
    EXPECT_FALSE(navigation->isTargetCOIVisible());
    EXPECT_EQ(mode().getTargetCOI(), Vec3(1.0f, 2.0f, 3.0f));

    navigation->setNavigationEnabled(true);
    navigation->moveToFrame(Vec3(0, 0, 10), -Vec3::UNIT_Z, Vec3::UNIT_Y, Vec3::UNIT_X, 500);
    EXPECT_TRUE(navigation->isMoving());
    // The old centre (1, 2, 3) lies 7 units deep as seen from (0, 0, 10) along -Z. The new centre
    // takes that depth on the new line of sight, 10 - 7 = 3, and drops the sideways offset.
    expectNear(mode().getTargetCOI(), Vec3(0.0f, 0.0f, 3.0f), 1e-6f, "the centre keeps its depth");
}

TEST_F(CameraMoves, TheMarkerShowsAfterEachMoveAndItsTimerHidesIt)
{
    EXPECT_FALSE(navigation->isTargetCOIVisible());
    navigation->moveToCenterOfInterest(Vec3(1, 1, 1), 350, true);
    EXPECT_TRUE(navigation->isTargetCOIVisible());
    // The timer is checked by its state and interval, and the marker is hidden by a direct call,
    // which spares the test a wait of 3.5 seconds.
    const QTimer& timer = navigation->getTargetMarkerTimer();
    EXPECT_TRUE(timer.isActive());
    EXPECT_TRUE(timer.isSingleShot());
    EXPECT_EQ(timer.interval(), 3500);
    navigation->hideTargetCOI();
    EXPECT_FALSE(navigation->isTargetCOIVisible());
}

TEST_F(CameraMoves, DegenerateTargetsKeepTheCurrentAxes)
{
    struct Row {
        const char* name;
        Vec3 location;
        Vec3 target;
    };
    // The first row has no direction at all, as target minus location is zero. The second gives
    // -Z, parallel to the up axis, so their cross product yields no right vector. Normalising
    // either zero vector is what could bring in NaN; the location is still to be reached.
    const Row rows[] = {
        {"target on the location", Vec3(0, -10, 0), Vec3(0, -10, 0)},
        {"looking straight down the up axis", Vec3(0, -10, 20), Vec3(0, -10, 0)},
    };
    for (const Row& row : rows) {
        placeCamera(Vec3(0.0f, -10.0f, 0.0f), Vec3::UNIT_Y, Vec3::UNIT_Z);
        navigation->moveToFrame(row.location, row.target, 100);
        finish();
        for (const Vec3& v : {location(), direction(), up(), right()})
            for (int i = 0; i < 3; ++i)
                ASSERT_FALSE(std::isnan(v[i])) << row.name;
        expectNear(direction(), Vec3::UNIT_Y, 1e-6f, row.name);
        expectNear(location(), row.location, 1e-5f, row.name);
    }
}

TEST_F(CameraMoves, AnUpAxisChangeTurnsTheCameraAboutTheCentre)
{
    mode().setTargetCOI(Vec3::ZERO);
    app.manager().setReferenceFrame(Vec3::UNIT_Z, Vec3::UNIT_X, Vec3::UNIT_Y, false);
    expectNear(up(), Vec3::UNIT_X, 1e-5f, "up follows the new axis");
    // The centre is the origin, so the length of the location is the distance to it, and a turn
    // about the centre leaves that at 10.
    EXPECT_NEAR(location().Length(), 10.0f, 1e-4f);
    Vec3 towards = -location();
    towards.Normalize();
    expectNear(direction(), towards, 1e-5f, "still looking at the centre");
}

} // namespace
} // namespace kyd::test
