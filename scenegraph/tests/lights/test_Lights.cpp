/*
 * Checks oxLight and oxLightNode: the light's direction frame, its shadow map notices, the planes
 * around its lit region, its depth range and its stream records. The scene graph is started before
 * and shut down after each test, and the objects a test creates are released in between. A light
 * node takes its transform from the light when it is built and writes it back to the light on
 * update, so that test spoils the light's values in the middle to see them restored.
 */
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/lights/oxAbstractShadowMap.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ox::oxLight;
using ox::oxLightNode;
using ox::oxPointer;
using V3 = Wm4::Vector3<float>;

// Compares by the length of the difference, so the one tolerance of 1e-5 covers the three
// components together.
void expectCloseVector(const V3& actual, const V3& expected, const char* what)
{
    EXPECT_NEAR((actual - expected).Length(), 0.0f, 1e-5f) << what;
}

class CountingShadowMap : public ox::oxAbstractShadowMap {
public:
    // Counts the calls that set the flag and ignores those that clear it.
    void markDirty(bool dirty) override { marks += dirty ? 1 : 0; }
    int marks = 0;
};

// gtest calls TearDown after the test body has returned, so the smart pointers local to a body let
// go of their objects before the scene graph is terminated. The log capture is a member and
// therefore spans both start and shutdown.
class LightTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }

    ox::test::oxTestLogCapture log;
};

TEST_F(LightTest, FrameAngleAndShadowMapNotice)
{
    oxPointer<oxLight> light = new oxLight(oxLight::LT_SPOT);
    EXPECT_TRUE(light->isValidFrame());
    // The given length of 5 must not survive: D becomes (0, 0, 1). The frame is right-handed with
    // R = D x U, here (0, 0, 1) x (-1, 0, 0) = (0, -1, 0).
    light->setDirection(V3(0, 0, 5));
    expectCloseVector(light->getDVector(), V3(0, 0, 1), "D");
    expectCloseVector(light->getUVector(), V3(-1, 0, 0), "U");
    expectCloseVector(light->getRVector(), V3(0, -1, 0), "R");
    light->setAngle(float(M_PI) / 2);
    EXPECT_NEAR(light->getCosAngle(), 0.0f, 1e-6f);
    EXPECT_NEAR(light->getSinAngle(), 1.0f, 1e-6f);

    CountingShadowMap map;
    light->onLoad(nullptr, &map);
    light->setDirty(false);
    EXPECT_FALSE(light->isDirty());
    // Attaching the map and clearing the light's own flag add up to exactly one dirty mark on the
    // map.
    EXPECT_EQ(map.marks, 1);
    // map is declared after light and is destroyed before it, so it is released here while both
    // still exist.
    light->onRelease(&map);

    std::vector<oxLight*> lights;
    oxPointer<oxLight> plain[4] = {new oxLight(oxLight::LT_POINT), new oxLight(oxLight::LT_POINT),
                                   new oxLight(oxLight::LT_POINT), new oxLight(oxLight::LT_POINT)};
    plain[1]->setCastShadow(true);
    plain[3]->setCastShadow(true);
    for (auto& l : plain)
        lights.push_back(l.get());
    // The casters start at places 1 and 3 and must end at 0 and 1. The vector holds bare pointers;
    // the array plain keeps the lights alive.
    oxLight::sortLightVector(lights);
    EXPECT_TRUE(lights[0]->getCastShadow());
    EXPECT_TRUE(lights[1]->getCastShadow());
    EXPECT_FALSE(lights[2]->getCastShadow());
}

TEST_F(LightTest, BoundingPlanesEncloseTheLitRegion)
{
    oxPointer<oxLight> point = new oxLight(oxLight::LT_POINT);
    point->setPosition(V3(1, 2, 3));
    point->setFarAttenuationEnd(10.0f);
    std::vector<Wm4::Vector4<double>> planes;
    point->computeBoundingVolume(1, planes);
    EXPECT_EQ(planes.size(), 2u);
    planes.clear();
    point->computeBoundingVolume(8, planes);
    ASSERT_EQ(planes.size(), 34u);
    // A point is inside when no plane gives it a negative value, with 1e-9 of slack for rounding.
    // planes is captured by reference, so the same test serves the spot light after the list has
    // been refilled.
    auto inside = [&planes](double x, double y, double z) {
        for (const auto& p : planes)
            if (p[0] * x + p[1] * y + p[2] * z + p[3] < -1e-9)
                return false;
        return true;
    };
    EXPECT_TRUE(inside(1, 2, 3));
    // The centre is at z = 3 and the radius is 10, so the sphere ends at z = 13: 12.5 lies inside
    // and 13.5 outside.
    EXPECT_TRUE(inside(1, 2, 12.5));
    EXPECT_FALSE(inside(1, 2, 13.5));
    // The planes circumscribe the sphere: corners reach a little beyond it.
    EXPECT_FALSE(inside(16, 2, 3));

    oxPointer<oxLight> spot = new oxLight(oxLight::LT_SPOT);
    spot->setFarAttenuationEnd(10.0f);
    spot->setAngle(0.5f);
    planes.clear();
    spot->computeBoundingVolume(8, planes);
    // Two planes more than the 8 asked for. The spot shines along -z from the origin. Even with
    // 0.5 read as the half angle, the cone is only 5 tan 0.5, about 2.73, wide at depth 5, so x =
    // 4 is outside; z = -11 lies past the end at 10.
    ASSERT_EQ(planes.size(), 10u);
    EXPECT_TRUE(inside(0, 0, -5));
    EXPECT_FALSE(inside(0, 0, 5));
    EXPECT_FALSE(inside(0, 0, -11));
    EXPECT_FALSE(inside(4, 0, -5));
}

TEST_F(LightTest, MaxVisibleDepthIsTheFarthestVertexAhead)
{
    class DepthGeometry : public ox::oxGeometry {
    public:
        DepthGeometry(ox::oxVertexBuffer* v, ox::oxIndexBuffer* i) : oxGeometry(v, i, false, -2) {}
    };
    oxPointer<oxLight> light = new oxLight(oxLight::LT_DIRECTIONAL);
    // Depth is measured along the light's direction, -z here, so the vertices lie at 2, 7 and -4
    // and the farthest one ahead is at 7.
    auto ahead = ox::test::makeTestVertices({V3(0, 0, -2), V3(0, 0, -7), V3(1, 0, 4)}, ox::test::oxTestMeshLayout{});
    oxPointer<DepthGeometry> geometry = new DepthGeometry(ahead, ox::test::makeTestIndices({0, 1, 2}));
    light->setBoundingVolume(geometry, true);
    EXPECT_FLOAT_EQ(light->getMaxVisibleDepth(), 7.0f);
    auto behind = ox::test::makeTestVertices({V3(0, 0, 2), V3(0, 0, 7), V3(1, 0, 4)}, ox::test::oxTestMeshLayout{});
    // The depths are now -2, -7 and -4. With nothing ahead the result is 0, the same as with no
    // volume, and not a negative number.
    light->setBoundingVolume(new DepthGeometry(behind, ox::test::makeTestIndices({0, 1, 2})), true);
    EXPECT_EQ(light->getMaxVisibleDepth(), 0.0f);
    light->setBoundingVolume(nullptr, true);
    EXPECT_EQ(light->getMaxVisibleDepth(), 0.0f);
}

TEST_F(LightTest, RoundTripAndOlderRecords)
{
    oxPointer<oxLight> light = new oxLight(oxLight::LT_SPOT);
    light->SetName("key");
    light->setDiffuse(Wm4::ColorRGB(1, 0.5f, 0.25f));
    light->setAngle(0.3f);
    light->setFarAttenuationStart(100.0f);
    light->setFarAttenuationEnd(50.0f);
    light->setCastShadow(true);
    bool ok = false;
    auto loaded = ox::test::loadStreamBytes(ox::test::saveStreamBytes({light.get()}, ox::test::kV630, &ok), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(loaded.size(), 1u);
    auto* back = dynamic_cast<oxLight*>(loaded[0].get());
    ASSERT_NE(back, nullptr);
    // An end before the start is raised to 1.001 times the start.
    EXPECT_FLOAT_EQ(back->getFarAttenuationEnd(), 100.1f);
    // Setting the end back to 50 removes the one difference that the round trip made, so Equals
    // can then vouch for the remaining fields.
    back->setFarAttenuationEnd(50.0f);
    EXPECT_TRUE(back->Equals(light));

    // A 4.06 record: no type, none of the 4.08 fields.
    ox::test::oxTestRecordWriter w(0x40006);
    w.header28("VEB 4.06");
    w.topLevel();
    // After the object part come 12 + 9 + 8 = 29 floats, all 0.5. The intensity of 0.5 below is
    // therefore read from the record, while the shadow map size of 16 and the switches must be
    // defaults.
    w.record("oxCore.oxLight", 0x10, [](ox::test::oxTestRecordWriter& r) {
        r.objectPart("old", {});
        for (int i = 0; i < 12 + 9 + 8; ++i)
            r.f32(0.5f);
    });
    loaded = ox::test::loadStreamBytes(w.bytes(), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(loaded.size(), 1u);
    // Assigning to loaded has released the earlier objects, so back has to be fetched again before
    // it is used.
    back = dynamic_cast<oxLight*>(loaded[0].get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getType(), oxLight::LT_AMBIENT);
    EXPECT_EQ(back->getSizeShadowMap(), 16);
    EXPECT_TRUE(back->getOn());
    EXPECT_TRUE(back->getDiffuseUsed());
    EXPECT_FALSE(back->getCastShadow());
    EXPECT_EQ(back->getIntensity(), 0.5f);
}

TEST_F(LightTest, LightNodeDrivesTheLightFrame)
{
    oxPointer<oxLight> light = new oxLight(oxLight::LT_POINT);
    light->setPosition(V3(1, 2, 3));
    light->setDirection(V3(1, 0, 0));
    oxPointer<oxLightNode> node = new oxLightNode(light);
    expectCloseVector(node->getLocalTransform().GetTranslate(), V3(1, 2, 3), "local translation");
    // Copies, since the light's own vectors are overwritten in the next lines.
    const V3 d = light->getDVector(), u = light->getUVector(), r = light->getRVector();
    light->setPosition(V3(0, 0, 0));
    light->setDVector(V3(0, 0, 0));
    node->UpdateGS(true);
    expectCloseVector(light->getPosition(), V3(1, 2, 3), "position back");
    expectCloseVector(light->getDVector(), d, "D back");
    expectCloseVector(light->getUVector(), u, "U back");
    expectCloseVector(light->getRVector(), r, "R back");

    light->setDirty(false);
    node->Clean_Flags();
    // Both bits of 0x801 must be set in the result; other bits are ignored. The flags were cleared
    // just before, and the light must become dirty although the argument is false.
    EXPECT_EQ(node->setDirtyDown(false) & 0x801u, 0x801u);
    EXPECT_TRUE(light->isDirty());

    bool ok = false;
    auto loaded = ox::test::loadStreamBytes(ox::test::saveStreamBytes({node.get()}, ox::test::kV630, &ok), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(loaded.size(), 1u);
    auto* back = dynamic_cast<oxLightNode*>(loaded[0].get());
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->GetLight(), nullptr);
    EXPECT_TRUE(back->Equals(node));

    // The node holds exactly one reference to the light. Detaching gives it back and leaves the
    // node's transform as it was.
    const int references = light->GetReferences();
    node->SetLight(nullptr);
    EXPECT_EQ(light->GetReferences(), references - 1);
    expectCloseVector(node->getLocalTransform().GetTranslate(), V3(1, 2, 3), "transform kept");
}

} // namespace
