/*
 * Runs collision queries and compares what they report with answers worked out independently. The
 * first test puts mesh records in a group; their callbacks append to a shared log, whose length is
 * held against a brute-force triangle count. The second moves a camera pyramid towards a wall
 * taken from a scene graph and compares the hits with a distance formula. The callback is a free
 * function, so the log lives at namespace level, and the fixture empties it before each test.
 */
#include "scenegraph/bounds/oxBoxBVTree.h"
#include "scenegraph/bounds/oxCollisionGroup.h"
#include "scenegraph/bounds/oxCollisionRecord.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include "platform/wm4/Wm4IntrTriangle3Triangle3.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ColVec3 = Wm4::Vector3<float>;

// A square wall of side 2*half in the plane x = x0.
ox::oxPointer<ox::oxGeometry> colWall(float x0, float half)
{
    return ox::test::makeTriangleGeometry({{x0, -half, -half}, {x0, half, -half}, {x0, half, half}, {x0, -half, half}},
                                          {0, 1, 2, 0, 2, 3});
}

std::vector<std::string> colLog;
// Writes entries such as "A3-1": the reporting record's name, its own triangle, then the other's.
// The tests rely on the first character to tell who reported.
void colNote(ox::oxCollisionRecord& r0, int t0, ox::oxCollisionRecord&, int t1,
             Wm4::Intersector<float, ColVec3>*)
{
    colLog.push_back(std::string(static_cast<const char*>(r0.GetCallbackData())) + std::to_string(t0) + "-" +
                     std::to_string(t1));
}

// The callback data must point to a C string that outlives the record; string literals do. The
// const_cast only fits the parameter type, since colNote just reads the name.
ox::oxCollisionRecord* colRecord(ox::oxGeometry* mesh, const char* name, ColVec3* velocity = nullptr)
{
    return new ox::oxCollisionRecord(mesh, new ox::oxBoxBVTree(mesh, 1, false), velocity, &colNote,
                                     const_cast<char*>(name));
}

} // namespace

class CollisionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ox::initializeOxSceneGraph();
        colLog.clear();
    }
    void TearDown() override { ox::terminateOxSceneGraph(); }
};

TEST_F(CollisionTest, RecordsReportEachTouchingPairToBothCallbacks)
{
    ox::oxPointer<ox::oxGeometry> a = ox::test::makeBoxGeometry(ColVec3(1, 1, 1));
    ox::oxPointer<ox::oxGeometry> far = ox::test::makeBoxGeometry(ColVec3(1, 1, 1));
    far->editWorldTransform(false).SetTranslate(ColVec3(10, 0, 0));
    ox::oxPointer<ox::oxGeometry> wall = colWall(0.5f, 3.0f); // cuts the box
    ox::oxLegacyCollisionGroup group;
    ox::oxCollisionRecord* ra = colRecord(a.get(), "A");
    ox::oxCollisionRecord* rf = colRecord(far.get(), "F");
    ASSERT_TRUE(group.Add(ra));
    EXPECT_FALSE(group.Add(ra));
    ASSERT_TRUE(group.Add(rf));
    // A sits at the origin and F ten units along x, so a query over these two must log nothing.
    group.TestIntersection();
    EXPECT_TRUE(colLog.empty());

    ox::oxCollisionRecord* rw = colRecord(wall.get(), "W");
    ASSERT_TRUE(group.Add(rw));
    group.FindIntersection();
    // Brute force over every triangle pair.
    int expected = 0;
    for (int t = 0; t < a->GetTriangleQuantity(); ++t)
        for (int u = 0; u < wall->GetTriangleQuantity(); ++u) {
            Wm4::Triangle3<float> ta, tw;
            ASSERT_TRUE(a->GetWorldTriangle(t, ta));
            ASSERT_TRUE(wall->GetWorldTriangle(u, tw));
            expected += Wm4::IntrTriangle3Triangle3<float>(ta, tw).Find() ? 1 : 0;
        }
    // Without this guard, a count of zero would let an empty log satisfy the next check.
    ASSERT_GT(expected, 0);
    // A touching pair is logged twice, once through the callback of either record.
    ASSERT_EQ(colLog.size(), size_t(2 * expected));
    // Pairs are reported to this record first, then to the other.
    for (size_t i = 0; i + 1 < colLog.size(); i += 2) {
        EXPECT_EQ(colLog[i][0], 'A');
        EXPECT_EQ(colLog[i + 1][0], 'W');
    }

    // Timed queries skip pairs without velocity; a zero velocity takes part.
    colLog.clear();
    group.TestIntersection(1.0f);
    EXPECT_TRUE(colLog.empty());
    ColVec3 still = ColVec3::ZERO;
    ASSERT_TRUE(group.Remove(rw));
    EXPECT_FALSE(group.Remove(rw)); // already gone
    // One velocity in a pair is enough: A still has none, yet A against V is now tested.
    ASSERT_TRUE(group.Add(colRecord(wall.get(), "V", &still)));
    group.TestIntersection(1.0f);
    EXPECT_FALSE(colLog.empty());
}

TEST_F(CollisionTest, CameraMovesAgainstAWall)
{
    ox::oxPointer<ox::oxNode> root = new ox::oxNode();
    ox::oxPointer<ox::oxGeometry> wall = colWall(5.0f, 4.0f);
    wall->setCullingMode(ox::oxSpatial::CULLING_HIDDEN); // hidden meshes collide too
    root->attachChild(wall.get());
    root->UpdateGS(true);
    ox::oxCollisionGroup group;
    group.addCollisionRecord(root.get());
    ASSERT_EQ(group.GetRecords().size(), 1u);
    group.addCollisionRecord(root.get());
    EXPECT_EQ(group.GetRecords().size(), 1u);

    // A marker value shows that a camera that does not move returns before touching the normal,
    // which is static and so shared by all groups.
    ox::oxCollisionGroup::mCollisionNormal = ColVec3(7, 7, 7);
    EXPECT_FALSE(group.testMoveCamera(ColVec3(0, 0, 0), ColVec3(0, 0, 0), 0.2f, 0.3f));
    EXPECT_EQ(ox::oxCollisionGroup::mCollisionNormal, ColVec3(7, 7, 7));

    // A camera path towards the wall: free until the pyramid reaches x = 5.
    for (int step = 0; step < 20; ++step) {
        // The pyramid reaches 0.3 beyond the end point. Step 17 ends at 4.5 and reaches 4.8, a
        // miss; step 18 ends at 4.75 and reaches 5.05, the first hit.
        const float x = 0.25f * float(step);
        const bool hit = group.testMoveCamera(ColVec3(x, 0.1f, 0), ColVec3(x + 0.25f, 0.1f, 0), 0.2f, 0.3f);
        EXPECT_EQ(hit, x + 0.25f + 0.3f >= 5.0f) << "step " << step;
    }
    ASSERT_TRUE(group.testMoveCamera(ColVec3(4, 0, 0), ColVec3(4.9f, 0, 0), 0.2f, 0.3f));
    const ColVec3 normal = group.getCollisionNormal();
    EXPECT_NEAR(normal.Length(), 1.0f, 1e-5f);
    // Moving parallel to the wall far from it touches nothing.
    EXPECT_FALSE(group.testMoveCamera(ColVec3(0, -3, 0), ColVec3(0, 3, 0), 0.2f, 0.3f));
    group.clearCollisionRecord();
    EXPECT_TRUE(group.GetRecords().empty());
}
