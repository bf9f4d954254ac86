/*
 * Exercises unit conversion and formatting, the packed per-instance state words, the ignored marks
 * on spatials, and turning the model root together with the cameras. Instance states hold four
 * flag bits per instance, sixteen instances to a 64-bit word, and changing them marks the model
 * root dirty. The orientation tests share a fixture that sets a Z-up reference frame, then compare
 * root transforms, camera vectors and the number of centring calls.
 */
#include "kydTestApplication.h"

#include "kernel/illustrate/CameraData.h"

#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/nodes/oxNode.h"

#include "platform/wm4/Wm4Matrix3.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kyd::test {
namespace {

TEST(ApplicationUnits, ConversionsUseTheInchOfTheTable)
{
    TestApplication application;
    EXPECT_NEAR(application.ConvertUnits(1.0f, UnitInch, UnitMillimeter), 25.40005f, 1e-4f);
    // The tolerance above would also accept 25.4, which is just 0.00005 away, so this check is
    // what tells the two inch values apart.
    EXPECT_NE(application.ConvertUnits(1.0f, UnitInch, UnitMillimeter), 25.4f);
    EXPECT_FLOAT_EQ(application.ConvertUnits(2.0f, UnitMeter, UnitCentimeter), 200.0f);
    // Values outside the table count as millimetres.
    EXPECT_FLOAT_EQ(application.ConvertUnits(3.0f, Unit(9), UnitMillimeter), 3.0f);
}

TEST(ApplicationUnits, NamesAndEnumsAreExact)
{
    struct Row {
        const char* text;
        Unit unit;
    };
    // Matching is by exact text, letter case included. Unknown text falls back to millimetres, so
    // "inch" does not give UnitInch.
    for (const Row& row : {Row{"mm", UnitMillimeter}, Row{"cm", UnitCentimeter}, Row{"m", UnitMeter},
                           Row{"in", UnitInch}, Row{"MM", UnitMillimeter}, Row{"inch", UnitMillimeter},
                           Row{"", UnitMillimeter}})
        EXPECT_EQ(oxDMIApplication::GetUnitEnumFromString(row.text), row.unit) << "case " << row.text;
    EXPECT_EQ(oxDMIApplication::GetUnitNameFromEnum(UnitInch), "in");
    // The reverse direction has no such fallback: an unknown unit gives an empty name.
    EXPECT_EQ(oxDMIApplication::GetUnitNameFromEnum(UnitUnknown), "");
}

TEST(ApplicationUnits, SceneUnitsStringFollowsSettingsAndScene)
{
    TestApplication application;
    application.manager();
    // Before scene units are set, a placeholder text is returned instead of a number.
    EXPECT_EQ(application.getSceneUnitsString(1.0f, true), "<i>null scene units</i>");

    application.getSettings().setValue("units/name", "mm");
    application.getSettings().setValue("units/nbDecimals", "2");
    application.manager().setSceneUnits(1.0);
    EXPECT_EQ(application.getSceneUnits(), UnitMeter);
    // One scene unit is a metre here, so 1234.5 becomes 1234500 millimetres, written with the two
    // decimals from the settings.
    EXPECT_EQ(application.getSceneUnitsString(1234.5f, true), "1234500.00 mm");
    EXPECT_EQ(application.getSceneUnitsString(1.0f, false), "1000.00");

    // Read once: later settings changes do not count, updateAppUnits does.
    application.getSettings().setValue("units/name", "cm");
    EXPECT_EQ(application.getAppUnits(), UnitMillimeter);
    QSignalSpy spy(&application, &oxDMIApplication::unitsChanged);
    application.updateAppUnits(UnitCentimeter, 1);
    // Repeating the same update still emits, so two identical calls give two signals.
    application.updateAppUnits(UnitCentimeter, 1);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[1][0].toInt(), int(UnitCentimeter));
    EXPECT_EQ(spy[1][1].toInt(), int(UnitCentimeter));
    // One metre is 100 centimetres, now with the single decimal passed to updateAppUnits instead
    // of the two from the settings.
    EXPECT_EQ(application.getSceneUnitsString(1.0f, true), "100.0 cm");
}

TEST(ApplicationUnits, UnsetUnitsReadTheSettingsDefaults)
{
    TestApplication application;
    EXPECT_EQ(application.getAppUnits(), UnitMillimeter);
    EXPECT_EQ(application.getAppUnitsNbDecimals(), 0u);
    // One millimetre expressed in metres.
    EXPECT_FLOAT_EQ(application.getAppUnitsFactor(), 0.001f);
}

TEST(ApplicationInstanceStates, FlagsChangeTheirNibblesOnly)
{
    // The mask keeps bits 1 and 4 of each nibble: F becomes 5, B becomes 1 and A becomes 0. Some
    // flags therefore start out set and others clear.
    const uint64_t start = 0x0123456789ABCDEFull & 0x5555555555555555ull; // no bit value 2
    for (uint32_t flag : {1u, 2u, 4u, 8u}) {
        TestApplication application;
        // A mixed, an empty and a full word, so that setting and clearing meet nibbles in
        // different starting states.
        application.editInstanceState() = {start, 0, ~0ull};
        const auto state = oxDMIApplication::InstanceState(flag);
        application.setAllInstanceState(state);
        for (uint64_t word : application.getInstanceState())
            for (int instance = 0; instance < 16; ++instance)
                EXPECT_EQ((word >> (4 * instance)) & flag, flag) << "flag " << flag;
        application.clearAllInstanceState(state);
        for (size_t i = 0; i < 3; ++i) {
            const uint64_t before = std::vector<uint64_t>{start, 0, ~0ull}[i];
            // The multiplication repeats the flag in all sixteen nibbles. Flag 4 gives
            // 0x4444444444444444, and clearing it turns the full word into one of B nibbles.
            const uint64_t mask = uint64_t(flag) * 0x1111111111111111ull;
            // Setting and then clearing does not restore the start: an instance that had the flag
            // beforehand loses it, while its other three bits stay.
            EXPECT_EQ(application.getInstanceState()[i], before & ~mask) << "flag " << flag << " word " << i;
        }
    }
}

TEST(ApplicationInstanceStates, OnlyChangesMarkTheModelDirty)
{
    TestApplication application;
    ox::oxNode* root = application.renderer().getModelRoot();
    application.setInstanceState({0x10, 0x2});
    EXPECT_NE(root->getDirtinessFlags() & 0x1000000u, 0u);
    // Resets the mark, so that the next check can only see what the following call does.
    root->Clean_Flags();
    ASSERT_EQ(root->getDirtinessFlags() & 0x1000000u, 0u);
    // The same words again: nothing changes, so the root must stay clean.
    application.setInstanceState({0x10, 0x2});
    EXPECT_EQ(root->getDirtinessFlags() & 0x1000000u, 0u);
    // Most nibbles are still zero, so setting a flag for all instances is a real change and marks
    // the root again.
    application.setAllInstanceState(oxDMIApplication::Hidden);
    EXPECT_NE(root->getDirtinessFlags() & 0x1000000u, 0u);
}

TEST(ApplicationInstanceStates, ClearingTheSelectionClearsItsBitOnly)
{
    TestApplication application;
    // Four instances with all their flags set. Clearing the selection removes bit 4 from each, and
    // F becomes B.
    application.editInstanceState() = {0xFFFFull};
    application.editSelection().clearSelection();
    EXPECT_EQ(application.getInstanceState()[0], 0xBBBBull);
}

TEST(ApplicationInstanceStates, IgnoredSpatials)
{
    ox::oxPointer<ox::oxNode> node(new ox::oxNode);
    // A null spatial is accepted and leaves no mark, as the next line checks.
    oxDMIApplication::IgnoreSpatial(nullptr, true);
    EXPECT_FALSE(oxDMIApplication::IsSpatialIgnored(nullptr));
    oxDMIApplication::IgnoreSpatial(node.get(), true);
    EXPECT_TRUE(oxDMIApplication::IsSpatialIgnored(node.get()));
    oxDMIApplication::IgnoreSpatial(node.get(), false);
    EXPECT_FALSE(oxDMIApplication::IsSpatialIgnored(node.get()));
}

Wm4::Matrix3<float> rotationAboutX(float degrees)
{
    // The constructor takes the angle in radians: 90 degrees becomes about 1.5708.
    return Wm4::Matrix3<float>(Wm4::Vector3<float>(1.0f, 0.0f, 0.0f), degrees * float(M_PI) / 180.0f);
}

// A camera frame at position looking along direction, with up as given.
ox::oxCameraFrame cameraFrame(const Wm4::Vector3<float>& position, const Wm4::Vector3<float>& direction,
                              const Wm4::Vector3<float>& up)
{
    ox::oxCameraFrame frame;
    frame.mPosition = position;
    // For direction (0,1,0) and up (0,0,1) this gives right (1,0,0). Direction and up must be
    // perpendicular unit vectors, or the three axes do not form a rotation matrix.
    const Wm4::Vector3<float> right = direction.Cross(up);
    frame.mOrientation.FromRotationMatrix(Wm4::Matrix3<float>(right, direction, up, false));
    return frame;
}

void expectNear(const Wm4::Vector3<float>& actual, const Wm4::Vector3<float>& expected, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " [" << i << "]";
}

struct OrientationFixture {
    OrientationFixture()
    {
        application.renderer();
        // Z up, as the model manager's default frame.
        application.manager().setReferenceFrame({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, false);
    }
    TestApplication application;
};

TEST(ApplicationRootOrientation, WithoutTurningOnlyTheRootsChange)
{
    OrientationFixture fixture;
    CameraData& camera = fixture.application.addActiveView(1).editCameraData();
    camera.setCameraFrame(cameraFrame({0, -10, 0}, {0, 1, 0}, {0, 0, 1}));
    const ox::oxCameraFrame before = camera.getCameraFrame();

    fixture.application.setRootOrientation(rotationAboutX(90.0f), false);
    const oxDMRenderer& renderer = fixture.application.renderer();
    // In a turn about X this element is the sine of the angle: 1 at 90 degrees, 0 when nothing was
    // turned.
    EXPECT_NEAR(renderer.getModelRoot()->getLocalTransform().GetRotate()[2][1], 1.0f, 1e-6f);
    // The cut planes must turn with the model, or they would cut it in another place.
    EXPECT_TRUE(renderer.getModelRoot()->getLocalTransform() == renderer.getCutPlaneRoot()->getLocalTransform());
    EXPECT_TRUE(camera.getCameraFrame() == before);
    EXPECT_EQ(fixture.application.centerCount, 0);
}

TEST(ApplicationRootOrientation, UnsetCameraIsOnlyCentred)
{
    OrientationFixture fixture;
    const CameraData& camera = fixture.application.addActiveView(1).getCameraData();
    // Turning is requested, but without a saved frame there is nothing to turn: the camera stays
    // unset and centring still happens once.
    fixture.application.setRootOrientation(rotationAboutX(90.0f), true);
    EXPECT_FALSE(camera.isSet());
    EXPECT_EQ(fixture.application.centerCount, 1);
}

TEST(ApplicationRootOrientation, SavedCameraTurnsWithTheModel)
{
    OrientationFixture fixture;
    CameraData& camera = fixture.application.addActiveView(1).editCameraData();
    camera.setCameraFrame(cameraFrame({0, -10, 0}, {0, 1, 0}, {0, 0, 1}));
    QSignalSpy spy(&camera, &CameraData::cameraDataChanged);

    // A quarter turn about X takes the camera from -Y to -Z, now looking up +Z,
    // along the reference axis: the first axis of the frame gives its right.
    fixture.application.setRootOrientation(rotationAboutX(90.0f), true);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(fixture.application.centerCount, 1);
    Wm4::Vector3<float> direction, up, right;
    // The vectors come back as direction, up, right, which is not the order in which cameraFrame
    // builds them.
    camera.getCameraFrame().getCamVectors(direction, up, right);
    expectNear(camera.getCameraFrame().mPosition, {0, 0, -10}, "position");
    expectNear(direction, {0, 0, 1}, "direction");
    expectNear(right, {0, 1, 0}, "right = direction x first axis");
    // The up vector is rebuilt rather than turned: a plain quarter turn would have taken (0,0,1)
    // to (0,-1,0). The cross product of the direction and the Z reference axis is zero here, so it
    // could not give a right vector.
    expectNear(up, {1, 0, 0}, "up = right x direction");

    // Turning back: the direction is horizontal, the reference axis serves.
    fixture.application.setRootOrientation(Wm4::Matrix3<float>::IDENTITY, true);
    camera.getCameraFrame().getCamVectors(direction, up, right);
    expectNear(camera.getCameraFrame().mPosition, {0, -10, 0}, "position back");
    expectNear(direction, {0, 1, 0}, "direction back");
    expectNear(right, {1, 0, 0}, "right back");
    expectNear(up, {0, 0, 1}, "up back");
}

} // namespace
} // namespace kyd::test
