/*
 * Drives the arcball mode with deltas that have one channel set and compares the camera and its
 * centre of interest with poses worked out by hand. A delta goes in through setDeltaInputs, and
 * the result is read back through location, direction and getTargetCOI. Unless a test places it
 * otherwise, the camera stands at (0, -10, 0) and looks along +Y with +Z up, so right is +X and
 * the origin is 10 units ahead.
 */
#include "kernel/tests/navigation/kydNavigationFixture.h"

namespace kyd::test {
namespace {

using Delta = ox::oxGenericCameraController::MoveDelta;

Delta channel(int index, float value)
{
    Delta delta;
    delta[index] = value;
    return delta;
}

class ArcballMode : public NavigationFixture {};

TEST_F(ArcballMode, DeltasMoveTheCameraAboutTheCentreOfInterest)
{
    struct Row {
        const char* name;
        Vec3 centre;
        Delta delta;
        Vec3 location;
        Vec3 direction;
        Vec3 centreAfter;
    };
    const Vec3 o = Vec3::ZERO;
    // The wheel scales the distance by 1.1 to the power of value / -15: 12 gives 1.1^-0.8, about
    // 0.927, so 10 becomes 9.27.
    const float zoomed = 10.0f * std::pow(1.1f, 12.0f / -15.0f);
    // A value of 1 on channel 3 is a full turn, so 0.25 takes the camera from -Y to -X. The
    // refused zooms start at distances 99 and 0.05; times 5.5 the first would be 544.5, beyond ten
    // radii of 10. In the last row the camera first backs off to (0, -11, 0), and the quarter turn
    // about the centre then gives (-1, -10, 0).
    const Row rows[] = {
        {"quarter turn about up", o, channel(3, 0.25f), Vec3(-10, 0, 0), Vec3(1, 0, 0), o},
        {"half turn to the opposite side", o, channel(3, 0.5f), Vec3(0, 10, 0), Vec3(0, -1, 0), o},
        {"wheel notch nearer", o, channel(5, 12.0f), Vec3(0, -zoomed, 0), Vec3(0, 1, 0), o},
        {"direct zoom factor 5.5", o, channel(6, 1.0f), Vec3(0, -55, 0), Vec3(0, 1, 0), o},
        {"zoom past ten radii refused", Vec3(0, 89, 0), channel(6, 1.0f), Vec3(0, -10, 0), Vec3(0, 1, 0),
         Vec3(0, 89, 0)},
        {"zoom nearer than a tenth of near refused", Vec3(0, -9.95f, 0), channel(5, 12.0f), Vec3(0, -10, 0),
         Vec3(0, 1, 0), Vec3(0, -9.95f, 0)},
        {"keys translate camera and centre", o, channel(1, 2.0f), Vec3(2, -10, 0), Vec3(0, 1, 0), Vec3(2, 0, 0)},
        {"camera on the centre backs off one", Vec3(0, -10, 0), channel(3, 0.25f), Vec3(-1, -10, 0),
         Vec3(1, 0, 0), Vec3(0, -10, 0)},
    };
    for (const Row& row : rows) {
        placeCamera(Vec3(0.0f, -10.0f, 0.0f), Vec3::UNIT_Y, Vec3::UNIT_Z);
        mode().setTargetCOI(row.centre);
        // A refused zoom returns true as well; only the unchanged pose shows the refusal.
        EXPECT_TRUE(mode().setDeltaInputs(row.delta)) << row.name;
        expectNear(location(), row.location, 1e-3f, row.name);
        expectNear(direction(), row.direction, 1e-5f, row.name);
        expectNear(mode().getTargetCOI(), row.centreAfter, 1e-5f, row.name);
        EXPECT_NEAR(right().Dot(Vec3::UNIT_Z), 0.0f, 1e-6f) << row.name << ": the camera never rolls";
    }
}

TEST_F(ArcballMode, PanMovesTheCentreWithTheCameraAndTheSceneFollowsTheMouse)
{
    const Vec3 before = location();
    ASSERT_TRUE(mode().setDeltaInputs(channel(7, 0.1f)));
    const Vec3 moved = location() - before;
    // The width of the view at the centre, 10 units away: the near-plane width times 10 / near.
    const float viewWidth = (camera().GetRMax() - camera().GetRMin()) * 10.0f / camera().GetDMin();
    expectNear(moved, Vec3(-0.1f * viewWidth, 0.0f, 0.0f), 1e-4f, "camera to the left");
    expectNear(mode().getTargetCOI(), moved, 1e-6f, "centre moved alike");
}

TEST_F(ArcballMode, OrthographicZoomOutStopsAtFiveRadii)
{
    struct Row {
        const char* name;
        float halfWidth;
        float halfHeight;
        float width;
        float height;
    };
    // The longer side stops at 50, five times the radius of 10, and the other keeps the aspect
    // ratio: 50 * 15 / 20 = 37.5.
    const Row rows[] = {
        {"landscape", 20.0f, 15.0f, 50.0f, 37.5f},
        {"portrait", 15.0f, 20.0f, 37.5f, 50.0f},
    };
    for (const Row& row : rows) {
        ox::oxCamera* edit = node->editCamera(true, false);
        edit->SetFrustum(-row.halfWidth, row.halfWidth, -row.halfHeight, row.halfHeight, 1.0f, 1000.0f);
        edit->setPerspective(false);
        const Vec3 before = location();
        EXPECT_FALSE(mode().setDeltaInputs(channel(5, -90.0f))) << row.name;
        EXPECT_NEAR(camera().GetRMax() - camera().GetRMin(), row.width, 1e-4f) << row.name;
        EXPECT_NEAR(camera().GetUMax() - camera().GetUMin(), row.height, 1e-4f) << row.name;
        EXPECT_EQ(camera().GetRMax(), -camera().GetRMin()) << row.name;
        EXPECT_EQ(location(), before) << row.name;
    }
    // Works on the portrait bounds the last row left, half width 37.5 / 2 = 18.75, so the order of
    // the rows matters.
    mode().setDeltaInputs(channel(5, 30.0f));
    EXPECT_NEAR(camera().GetRMax(), 18.75f / 1.1f, 1e-4f) << "a zoom in inside the limit scales the bounds";
}

TEST_F(ArcballMode, ATurnThatLeavesNoHorizontalRightVectorKeepsTheAxes)
{
    // Rolled a quarter turn: the right vector is the up axis, so the turn has no horizontal right vector.
    placeCamera(Vec3(0.0f, -10.0f, 0.0f), Vec3::UNIT_Y, -Vec3::UNIT_X);
    ASSERT_NEAR(right().Dot(Vec3::UNIT_Z), 1.0f, 1e-6f);
    mode().setDeltaInputs(channel(3, 0.1f));
    for (const Vec3& v : {location(), direction(), up(), right()})
        for (int i = 0; i < 3; ++i)
            ASSERT_FALSE(std::isnan(v[i]));
    expectNear(direction(), Vec3::UNIT_Y, 1e-6f, "direction kept");
    expectNear(location(), Vec3(0.0f, -10.0f, 0.0f), 1e-6f, "location kept");
}

TEST_F(ArcballMode, ADisabledModeOrOneWithoutSceneIgnoresDeltas)
{
    mode().setEnabled(false);
    EXPECT_FALSE(mode().setDeltaInputs(channel(3, 0.25f)));
    // Enabled again, so that the second refusal can come from the absent scene alone.
    mode().setEnabled(true);
    engine.setScene(nullptr);
    EXPECT_FALSE(mode().setDeltaInputs(channel(3, 0.25f)));
    expectNear(location(), Vec3(0.0f, -10.0f, 0.0f), 0.0f, "unmoved");
}

} // namespace
} // namespace kyd::test
