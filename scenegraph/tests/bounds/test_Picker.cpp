#include "scenegraph/bounds/IntrRay3CullTriangle3f.h"
#include "scenegraph/bounds/oxPicker.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestTempDir.h"

#include "platform/wm4/Wm4Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using PkVec3 = Wm4::Vector3<float>;

struct PkHit {
    const ox::oxSpatial* geometry = nullptr;
    int triangle = -1;
    double t = std::numeric_limits<double>::infinity();
};

// Reference: every world triangle of every geometry, in double precision.
PkHit pkBruteForce(const std::vector<ox::oxGeometry*>& geometries, const PkVec3& o, const PkVec3& d, bool cull)
{
    PkHit best;
    for (const ox::oxGeometry* g : geometries) {
        for (int i = 0; i < g->GetTriangleQuantity(); ++i) {
            Wm4::Triangle3<float> tri;
            if (!g->GetWorldTriangle(i, tri))
                continue;
            const Wm4::Vector3<double> p(o.X(), o.Y(), o.Z()), dir(d.X(), d.Y(), d.Z());
            auto dv = [](const PkVec3& v) { return Wm4::Vector3<double>(v.X(), v.Y(), v.Z()); };
            const auto v0 = dv(tri.V[0]), e1 = dv(tri.V[1]) - v0, e2 = dv(tri.V[2]) - v0;
            const auto n = e1.Cross(e2);
            const double dn = dir.Dot(n);
            if ((cull && dn > 0) || std::fabs(dn) < 1e-12)
                continue;
            const auto q = p - v0;
            const double t = -q.Dot(n) / dn;
            const double b1 = dir.Dot(q.Cross(e2)) / dn, b2 = dir.Dot(e1.Cross(q)) / dn;
            if (t < 0 || b1 < 0 || b2 < 0 || b1 + b2 > 1)
                continue;
            if (t < best.t)
                best = {g, i, t};
        }
    }
    return best;
}

} // namespace

class PickerTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override
    {
        ox::oxDynamicLoadingResource::ClearLoadingPolicies();
        ox::terminateOxSceneGraph();
    }
};

TEST_F(PickerTest, NearestHitMatchesABruteForceScan)
{
    ox::test::oxTestAssembly scene = ox::test::makeAssembly(1402, 3, 4, 60, 20.0f);
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> jitter(-1.0f, 1.0f);
    std::uniform_int_distribution<size_t> which(0, scene.geometries.size() - 1);
    int hits = 0;
    for (int cull = 0; cull < 2; ++cull) {
        for (int ray = 0; ray < 150; ++ray) {
            const ox::oxGeometry* target = scene.geometries[which(rng)];
            Wm4::Triangle3<float> aimAt;
            std::uniform_int_distribution<int> triangle(0, target->GetTriangleQuantity() - 1);
            ASSERT_TRUE(target->GetWorldTriangle(triangle(rng), aimAt));
            const PkVec3 aim = (aimAt.V[0] + aimAt.V[1] + aimAt.V[2]) / 3.0f;
            const PkVec3 origin(jitter(rng) * 60.0f, jitter(rng) * 60.0f, 80.0f);
            const PkVec3 dir = aim - origin;
            ox::oxPicker picker;
            picker.ignoreBackfacingTriangles(cull == 1);
            picker.Execute(scene.root.get(), origin, dir, 0.0f, Wm4::Math<float>::MAX_REAL);
            const ox::oxPickRecord& got = picker.GetClosestNonnegative();
            const PkHit want = pkBruteForce(scene.geometries, origin, dir, cull == 1);
            if (!want.geometry) {
                EXPECT_EQ(got.Intersected.get(), nullptr) << "ray " << ray;
                continue;
            }
            ++hits;
            ASSERT_NE(got.Intersected.get(), nullptr) << "ray " << ray;
            EXPECT_NEAR(got.T, want.t, 1e-4 * (1.0 + want.t)) << "ray " << ray;
            const PkVec3 point = origin + dir * got.T;
            Wm4::Triangle3<float> tri;
            ASSERT_TRUE(static_cast<const ox::oxTriangles*>(got.Intersected.get())->GetWorldTriangle(got.Triangle, tri));
            const PkVec3 fromBary = tri.V[0] * got.Bary0 + tri.V[1] * got.Bary1 + tri.V[2] * got.Bary2;
            EXPECT_NEAR((fromBary - point).Length(), 0.0f, 1e-3f) << "ray " << ray;
        }
    }
    EXPECT_GT(hits, 200);
}

TEST_F(PickerTest, BackFacesHiddenNodesAndQueries)
{
    // One triangle in z = 0 facing +z, seen from above and from below.
    ox::oxPointer<ox::oxNode> root = new ox::oxNode();
    ox::oxPointer<ox::oxGeometry> tri = ox::test::makeTriangleGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    root->attachChild(tri.get());
    root->UpdateGS(true);
    ox::oxPicker picker;
    const float big = Wm4::Math<float>::MAX_REAL;
    picker.Execute(root.get(), PkVec3(0.25f, 0.25f, -1), PkVec3(0, 0, 1), 0.0f, big); // from behind
    EXPECT_TRUE(picker.Records.empty());
    EXPECT_EQ(picker.GetClosestToZero().Intersected.get(), nullptr);
    EXPECT_EQ(picker.GetClosestNonpositive().Intersected.get(), nullptr);
    picker.ignoreBackfacingTriangles(false);
    picker.Execute(root.get(), PkVec3(0.25f, 0.25f, -1), PkVec3(0, 0, 1), 0.0f, big);
    ASSERT_EQ(picker.Records.size(), 1u);
    EXPECT_FLOAT_EQ(picker.Records[0].T, 1.0f);
    // A vertex hit counts; a line never records hits behind its origin.
    picker.Execute(root.get(), PkVec3(0, 0, 2), PkVec3(0, 0, -1), -big, big);
    ASSERT_EQ(picker.Records.size(), 1u);
    EXPECT_FLOAT_EQ(picker.Records[0].Bary0, 1.0f);
    picker.Execute(root.get(), PkVec3(0.2f, 0.2f, -2), PkVec3(0, 0, -1), -big, big);
    EXPECT_TRUE(picker.Records.empty());
    // A segment keeps only tMin <= t <= tMax.
    picker.Execute(root.get(), PkVec3(0.2f, 0.2f, 2), PkVec3(0, 0, -1), 2.5f, 3.0f);
    EXPECT_TRUE(picker.Records.empty());
    picker.Execute(root.get(), PkVec3(0.2f, 0.2f, 2), PkVec3(0, 0, -1), 1.5f, 3.0f);
    EXPECT_EQ(picker.Records.size(), 1u);

    tri->setCullingMode(ox::oxSpatial::CULLING_HIDDEN);
    picker.Execute(root.get(), PkVec3(0.2f, 0.2f, 2), PkVec3(0, 0, -1), 0.0f, big);
    EXPECT_TRUE(picker.Records.empty());
    picker.ignoreCullAlways(false);
    picker.Execute(root.get(), PkVec3(0.2f, 0.2f, 2), PkVec3(0, 0, -1), 0.0f, big);
    EXPECT_EQ(picker.Records.size(), 1u);
    tri->forceIgnore(true, false, false);
    picker.Execute(root.get(), PkVec3(0.2f, 0.2f, 2), PkVec3(0, 0, -1), 0.0f, big);
    EXPECT_TRUE(picker.Records.empty());
    picker.Execute(tri.get(), PkVec3(0.2f, 0.2f, 2), PkVec3(0, 0, -1), 0.0f, big, true); // root unchecked
    EXPECT_EQ(picker.Records.size(), 1u);

    // Ties go to the first record found.
    picker.Records.clear();
    ox::oxPickRecord a, b;
    a.T = b.T = 0.5f;
    a.Triangle = 1;
    b.Triangle = 2;
    picker.Records = {a, b};
    EXPECT_EQ(picker.GetClosestToZero().Triangle, 1);
    EXPECT_EQ(picker.GetClosestNonnegative().Triangle, 1);
}

TEST_F(PickerTest, CopiesLoadedForAPickAreReleased)
{
    ox::test::oxTestTempDir dir;
    ox::oxPointer<ox::oxGeometry> tri = ox::test::makeTriangleGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    const std::string path = dir.file("pick.oxs");
    ASSERT_TRUE(ox::test::saveStreamFile(path, {tri.get()}, ox::test::kV630));
    ox::oxDynamicLoadingResource::SetLoadPolicy(ox::oxVertexBuffer::TYPE, false);
    ox::oxDynamicLoadingResource::SetLoadPolicy(ox::oxIndexBuffer::TYPE, false);
    bool ok = false;
    auto objects = ox::test::loadStreamFile(path, &ok);
    ASSERT_TRUE(ok);
    auto* loaded = ox::oxStaticCast<ox::oxGeometry>(objects.at(0).get());
    ASSERT_NE(loaded, nullptr);
    loaded->UpdateGS(true);
    ox::oxPicker picker;
    picker.Execute(loaded, PkVec3(0.2f, 0.2f, 2), PkVec3(0, 0, -1), 0.0f, Wm4::Math<float>::MAX_REAL);
    EXPECT_EQ(picker.Records.size(), 1u);
    EXPECT_FALSE(loaded->getVertexBuffer()->isCPUResident());
    EXPECT_FALSE(loaded->getIndexBuffer()->isCPUResident());
}
