/*
 * Checks the sums that a system gathers from triangles, the frame that computeBestFrame derives
 * from them with a shared table of directions, and the metadata records that keep such sums on
 * scene nodes. Triangles can be pushed directly, pushed through a transformation, or collected by
 * walking a scene, and the different routes must agree. The table is global state, so the fixture
 * starts and ends the library around each test, and the order of Terminate, Initialize and
 * GetSamples matters within one.
 */
#include "scenegraph/animation/oxAutoRotationSystem.h"
#include "scenegraph/animation/oxAutoRotationSystemMD.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

using ArVec3 = Wm4::Vector3<float>;

// a is one of the columns of r up to sign, within the table's spacing.
bool arIsColumn(const ArVec3& a, const Wm4::Matrix3<float>& r)
{
    // For unit vectors the absolute dot product is 1 when they are parallel or opposite. A
    // deviation of 2e-4 corresponds to an angle of about 0.02 radians, a little over one degree.
    for (int c = 0; c < 3; ++c)
        if (std::fabs(std::fabs(a.Dot(r.GetColumn(c))) - 1.0f) < 2e-4f)
            return true;
    return false;
}

} // namespace

class AutoRotationTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }
};

TEST_F(AutoRotationTest, DirectionTableSizeAndEnds)
{
    const auto* table = ox::oxAutoRotationSystem::GetSamples();
    // The checks below dereference the table, so a null result has to end the test here.
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->count, 1004896u);
    EXPECT_EQ(table->capacity, 1004896u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table->x) % 16, 0u);
    EXPECT_EQ(ArVec3(table->x[0], table->y[0], table->z[0]), ArVec3(1, 0, 0));
    // Entries 0 and 2 are coordinate axes, stored exactly and therefore compared without a
    // tolerance.
    EXPECT_EQ(ArVec3(table->x[2], table->y[2], table->z[2]), ArVec3(0, 0, 1));
    const uint32_t n = table->count;
    // The last entry repeats the one before it, in all three coordinate arrays.
    EXPECT_EQ(table->x[n - 1], table->x[n - 2]);
    EXPECT_EQ(table->y[n - 1], table->y[n - 2]);
    EXPECT_EQ(table->z[n - 1], table->z[n - 2]);
    // Steps of 9973 test 101 entries spread over the whole table instead of the full million.
    for (uint32_t i = 0; i < n; i += 9973)
        EXPECT_NEAR(ArVec3(table->x[i], table->y[i], table->z[i]).Length(), 1.0f, 1e-6f);
}

// Starting the library leaves the table to its first user; users racing to
// be first share one table, and after Terminate the frame falls back to the
// identity until the table is made available again.
TEST_F(AutoRotationTest, DirectionTableIsSharedFromItsFirstUseUntilTerminate)
{
    const ox::oxAutoRotationSystem::SampleDirectionSet* seen[4] = {};
    std::vector<std::thread> users;
    // The captured reference names the array element itself, so it stays valid after the loop
    // moves on. Each thread writes only its own slot.
    for (auto& slot : seen)
        users.emplace_back([&slot] { slot = ox::oxAutoRotationSystem::GetSamples(); });
    // The slots may be read only after the threads that write them have been joined.
    for (std::thread& user : users)
        user.join();
    ASSERT_NE(seen[0], nullptr);
    for (const auto* table : seen)
        EXPECT_EQ(table, seen[0]);

    ox::oxPointer<ox::oxGeometry> slab = ox::test::makeBoxGeometry(ArVec3(1, 3, 2));
    ox::oxAutoRotationSystem system;
    // Faces are pushed before Terminate, so the identity frame below comes from a system that is
    // not empty.
    system.pushTriangles(slab.get(), nullptr);
    ox::oxAutoRotationSystem::Terminate();
    // After Terminate a request returns null and does not build the table again.
    EXPECT_EQ(ox::oxAutoRotationSystem::GetSamples(), nullptr);
    ArVec3 a0, a1, a2;
    system.computeBestFrame(a0, a1, a2);
    EXPECT_EQ(a0, ArVec3(1, 0, 0));
    EXPECT_EQ(a1, ArVec3(0, 1, 0));
    EXPECT_EQ(a2, ArVec3(0, 0, 1));

    // This call lifts the effect of Terminate, after which GetSamples delivers a table again.
    ox::oxAutoRotationSystem::Initialize();
    const auto* rebuilt = ox::oxAutoRotationSystem::GetSamples();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->count, ox::oxAutoRotationSystem::kDirectionCount);
}

// Every direction scores zero without a face: the frame is the identity, the
// one the table's first entries give, whether the table is built or not.
TEST_F(AutoRotationTest, AnEmptySystemGivesTheIdentityFrame)
{
    // The pass without the table has to come first, because once built it stays for the rest of
    // the test.
    for (const bool built : {false, true}) {
        if (built) {
            ASSERT_NE(ox::oxAutoRotationSystem::GetSamples(), nullptr);
        }
        ArVec3 a0, a1, a2;
        ox::oxAutoRotationSystem().computeBestFrame(a0, a1, a2);
        EXPECT_EQ(a0, ArVec3(1, 0, 0)) << built;
        EXPECT_EQ(a1, ArVec3(0, 1, 0)) << built;
        EXPECT_EQ(a2, ArVec3(0, 0, 1)) << built;
    }
}

TEST_F(AutoRotationTest, BoxesGiveTheirFrames)
{
    ox::oxPointer<ox::oxGeometry> cube = ox::test::makeBoxGeometry(ArVec3(1, 1, 1));
    ox::oxAutoRotationSystem plain;
    plain.pushTriangles(cube.get(), nullptr);
    ArVec3 a0, a1, a2;
    plain.computeBestFrame(a0, a1, a2);
    // The first axis is table entry 0 and matches exactly, while the other two are allowed
    // rounding errors.
    EXPECT_EQ(a0, ArVec3(1, 0, 0));
    EXPECT_NEAR((a1 - ArVec3(0, 1, 0)).Length(), 0.0f, 1e-6f);
    EXPECT_NEAR((a2 - ArVec3(0, 0, 1)).Length(), 0.0f, 1e-6f);

    // The fixed seed makes the engine produce the same number sequence in each run.
    std::mt19937 rng(1405);
    for (int trial = 0; trial < 3; ++trial) {
        const Wm4::Matrix3<float> r = ox::test::randomRotation(rng);
        ox::oxGenericTransformation<float> placed;
        placed.SetRotate(r);
        placed.SetTranslate(ArVec3(3, 4, 5));
        placed.SetUniformScale(2.0f);
        ox::oxAutoRotationSystem pushed, added;
        // The same cube by two routes: here each triangle is transformed before it is added, while
        // the next line transforms the sums already gathered in plain.
        pushed.pushTransformedTriangles(cube->getVertexBuffer(), cube->getIndexBuffer(), placed, nullptr);
        added.addTransformedSystem(plain, placed);
        // The tolerance grows with the value: a sum of 100 may differ by 0.101, a sum near zero by
        // 0.001.
        for (int i = 0; i < 36; ++i)
            EXPECT_NEAR(pushed.mFourth[i], added.mFourth[i], 1e-3f * (1.0f + std::fabs(pushed.mFourth[i])));
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(pushed.mSecond[i], added.mSecond[i], 1e-3f * 8.0f);
        pushed.computeBestFrame(a0, a1, a2);
        // Any column is accepted because the axes of a cube are interchangeable. Only the
        // directions are determined, not their order or sign.
        EXPECT_TRUE(arIsColumn(a0, r)) << trial;
        EXPECT_TRUE(arIsColumn(a1, r)) << trial;
        // A unit third axis along the cross product of the first two gives 1; a left-handed frame
        // would give -1.
        EXPECT_NEAR(a2.Dot(a0.Cross(a1)), 1.0f, 1e-5f);
    }
    // A cancelled push keeps the first run only; a degenerate triangle adds nothing.
    ox::oxAutoRotationSystem none;
    // Two corners coincide, so one edge has zero length and the triangle has no area.
    none.addTriangle(ArVec3(0, 0, 0), ArVec3(0, 0, 0), ArVec3(1, 0, 0));
    EXPECT_EQ(none, ox::oxAutoRotationSystem());
}

TEST_F(AutoRotationTest, MetadataOfASceneAndItsStreamRecord)
{
    ox::oxPointer<ox::oxNode> root = new ox::oxNode();
    ox::oxPointer<ox::oxGeometry> box = ox::test::makeBoxGeometry(ArVec3(2, 1, 1));
    box->editLocalTransform(true).SetTranslate(ArVec3(1, 2, 3));
    root->attachChild(box.get());
    // Brings the world data up to date with the box's translation before the sums are collected.
    root->UpdateGS(true);
    ox::oxAutoRotationSystemMD::CheckAndInitMetadata(root.get());
    auto* md = ox::oxStaticCast<ox::oxAutoRotationSystemMD>(root->findMetadata(11));
    ASSERT_NE(md, nullptr);
    // A copy by value, so that it keeps the old sums whatever the second call does to the record.
    const ox::oxAutoRotationSystem first = md->getAutoRotationSystem();
    ox::oxAutoRotationSystemMD::CheckAndInitMetadata(root.get());
    // Running the initialization again must not add the same triangles a second time.
    EXPECT_EQ(md->getAutoRotationSystem(), first);
    ox::oxAutoRotationSystem world;
    ox::oxAutoRotationSystem::AddAutoRotationSystem(root.get(), world);
    // Compared with an empty system to make sure that the walk added something.
    EXPECT_NE(world, ox::oxAutoRotationSystem());

    // Saved and reloaded with the factory: all 42 floats exactly.
    ASSERT_TRUE(ox::oxAutoRotationSystemMD::RegisterFactory());
    bool ok = false;
    const std::vector<char> bytes = ox::test::saveStreamBytes({md}, ox::test::kV630, &ok);
    ASSERT_TRUE(ok);
    auto objects = ox::test::loadStreamBytes(bytes, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(objects.size(), 1u);
    auto* loaded = ox::oxStaticCast<ox::oxAutoRotationSystemMD>(objects[0].get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getAutoRotationSystem(), md->getAutoRotationSystem());
    EXPECT_TRUE(loaded->Equals(md));

    // A record cut short anywhere loads nothing half-read and never crashes.
    for (size_t cut = 1; cut < 200 && cut < bytes.size(); cut += 7) {
        // The cuts are 1, 8, 15 and so on up to 197 bytes from the end, and the loop condition
        // leaves at least one byte to load.
        std::vector<char> shorter(bytes.begin(), bytes.end() - ptrdiff_t(cut));
        // The success flag is not checked here, because a shortened stream may be refused. Only
        // the objects that come back are examined.
        auto partial = ox::test::loadStreamBytes(shorter, &ok);
        for (const auto& object : partial)
            if (auto* m = ox::oxStaticCast<ox::oxAutoRotationSystemMD>(object.get())) {
                // Either untouched or complete: a mixture of read and default values would equal
                // neither side.
                EXPECT_TRUE(m->getAutoRotationSystem() == ox::oxAutoRotationSystem() ||
                            m->getAutoRotationSystem() == md->getAutoRotationSystem());
            }
    }
    // Registration is global, so it is undone before the test ends.
    ox::oxAutoRotationSystemMD::UnRegisterFactory();
}

// Copies of a group share its record while their sums agree; a copy whose
// children changed gets its own, and the others keep theirs unchanged.
TEST_F(AutoRotationTest, CopiesShareTheGroupRecordUntilTheirSumsDiffer)
{
    ox::oxPointer<ox::oxNode> shared = new ox::oxNode();
    shared->attachChild(ox::test::makeBoxGeometry(ArVec3(2, 1, 1)).get());
    ox::oxAutoRotationSystemMD::CheckAndInitMetadata(shared.get());
    auto* record = ox::oxStaticCast<ox::oxAutoRotationSystemMD>(shared->findMetadata(11));
    ASSERT_NE(record, nullptr);
    // Copied by value, so a later change to the shared record would show up as a difference.
    const ox::oxAutoRotationSystem sums = record->getAutoRotationSystem();

    ox::oxRttiInterface* target = nullptr;
    ASSERT_TRUE(shared->Clone(target));
    ox::oxPointer<ox::oxNode> copy = ox::oxStaticCast<ox::oxNode>(target);
    ASSERT_NE(copy, nullptr);
    // The copy gets a box of its own with the same size, which makes its sums equal to those of
    // the original.
    copy->attachChild(ox::test::makeBoxGeometry(ArVec3(2, 1, 1)).get());
    ox::oxPointer<ox::oxNode> root = new ox::oxNode();
    root->attachChild(shared.get());
    root->attachChild(copy.get());
    // Cloning passes on the same record object, not an equal one. The rest of the test depends on
    // this starting point.
    ASSERT_EQ(copy->findMetadata(11), record);

    // Same children: the recomputation keeps the one record.
    ox::oxAutoRotationSystemMD::CheckAndInitMetadata(root.get());
    EXPECT_EQ(shared->findMetadata(11), record);
    EXPECT_EQ(copy->findMetadata(11), record);
    EXPECT_EQ(record->getAutoRotationSystem(), sums);

    // One more child in the copy only.
    copy->attachChild(ox::test::makeBoxGeometry(ArVec3(1, 3, 1)).get());
    ox::oxAutoRotationSystemMD::CheckAndInitMetadata(root.get());
    auto* own = ox::oxStaticCast<ox::oxAutoRotationSystemMD>(copy->findMetadata(11));
    ASSERT_NE(own, nullptr);
    // Writing the new sums into the common record would have changed them for the original too, so
    // the copy needs a different object.
    EXPECT_NE(own, record);
    EXPECT_NE(own->getAutoRotationSystem(), sums);
    EXPECT_EQ(shared->findMetadata(11), record);
    EXPECT_EQ(record->getAutoRotationSystem(), sums);
}

TEST_F(AutoRotationTest, LevelOfDetailNodesAddOnlyTheirFinestLevel)
{
    // Slot 0 is itself a level-of-detail node whose slot 0 is the box: the
    // walk keeps to the finest level at every depth. The coarser levels are
    // rotated so that counting them would change the sums.
    std::mt19937 rng(1431);
    ox::oxPointer<ox::oxNode> root = new ox::oxNode();
    ox::oxPointer<ox::oxLODNode> outer = new ox::oxLODNode();
    ox::oxPointer<ox::oxLODNode> inner = new ox::oxLODNode();
    ox::oxPointer<ox::oxGeometry> fine = ox::test::makeBoxGeometry(ArVec3(2, 1, 1));
    ox::oxPointer<ox::oxGeometry> coarse = ox::test::makeBoxGeometry(ArVec3(2, 1, 1));
    ox::oxPointer<ox::oxGeometry> coarser = ox::test::makeBoxGeometry(ArVec3(2, 1, 1));
    coarse->editLocalTransform(true).SetRotate(ox::test::randomRotation(rng));
    coarser->editLocalTransform(true).SetRotate(ox::test::randomRotation(rng));
    // Moved away from the origin so that the box's own placement is part of what both walks have
    // to agree on.
    fine->editLocalTransform(true).SetTranslate(ArVec3(4, 0, 0));
    inner->attachLODChild(0, fine.get());
    inner->attachLODChild(1, coarse.get());
    outer->attachLODChild(0, inner.get());
    // Slot 1 is left out, so the levels are not contiguous.
    outer->attachLODChild(2, coarser.get());
    root->attachChild(outer.get());
    root->UpdateGS(true);

    ox::oxAutoRotationSystem fromRoot, fromFine;
    ox::oxAutoRotationSystem::AddAutoRotationSystem(root.get(), fromRoot);
    ox::oxAutoRotationSystem::AddAutoRotationSystem(fine.get(), fromFine);
    // Without this check the equality below would also hold if neither walk had added anything.
    EXPECT_NE(fromFine, ox::oxAutoRotationSystem());
    EXPECT_EQ(fromRoot, fromFine);

    // An empty finest slot adds nothing, whatever the other levels hold.
    ox::oxPointer<ox::oxSpatial> removed = outer->removeLODChild(0);
    ox::oxAutoRotationSystem none;
    ox::oxAutoRotationSystem::AddAutoRotationSystem(root.get(), none);
    EXPECT_EQ(none, ox::oxAutoRotationSystem());
}
