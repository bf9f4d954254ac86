/*
 * Pins down the contract of the plane sets that the clipping code works on: how they are
 * allocated, resized and cloned, how they move from world to local space, and how they classify a
 * box. A set is a flat array of planes plus an array of group sizes, so the planes of one group
 * follow those of the group before it. The first two tests reuse one editable set across many
 * calls, so state left by one call is input to the next.
 */
#include "kernel/clip/clipData.h"
#include "kernel/clip/clipGeometry.h"
#include "kernel/testsupport/kydClipTestMeshes.h"

#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/nodes/oxNode.h"

#include "platform/wm4/Wm4Matrix3.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace clip::test {
namespace {

using Vec = Wm4::Vector3<float>;

// Builds a set from group sizes and planes in group order.
using ClipSet = kyd::test::ClipTestSet;

// Covers the rejected and empty sizes first, then takes one set through a chain of resizes, and
// last clones it while it has spare capacity.
TEST(ClipData, MakeResizeCloneAndDeleteKeepCountsAndCapacities)
{
    // The first argument counts planes and the second groups, so one plane for two groups is
    // refused with null, while 0 and 0 give a valid set without arrays.
    EXPECT_EQ(MakeClipData(1, 2), nullptr) << "fewer planes than groups";
    EditableClipDataPtr empty(MakeClipData(0, 0));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->planes, nullptr);
    ClipDataPtr emptyCopy(CloneClipData(empty.get()));
    ASSERT_NE(emptyCopy, nullptr);
    EXPECT_EQ(emptyCopy->planes, nullptr);
    EXPECT_EQ(emptyCopy->groupSizes, nullptr);
    EXPECT_EQ(CloneClipData(nullptr), nullptr);
    DeleteClipData(static_cast<PEqCNF*>(nullptr));
    DeletePolygonBuffer(nullptr);

    struct Step {
        const char* name;
        uint32_t planes, groups;
        uint32_t planeCapacity, groupCapacity;
    };
    // The rows run in order on the same set, and each array's capacity is the largest count seen
    // so far. Row three asks for 6 planes and 2 groups after a capacity of 4 and 2: the planes
    // grow to 6, the groups stay at 2. Reordering rows changes the expected capacities.
    const Step steps[] = {
        {"made", 4, 2, 4, 2},
        {"smaller keeps the arrays", 2, 1, 4, 2},
        {"more planes replaces only the planes", 6, 2, 6, 2},
        {"more groups replaces only the groups", 6, 5, 6, 5},
        {"back to small keeps the capacities", 1, 1, 6, 5},
    };
    EditableClipDataPtr data(MakeClipData(steps[0].planes, steps[0].groups));
    for (const Step& step : steps) {
        ResizeClipData(data.get(), step.planes, step.groups);
        EXPECT_EQ(data->planeCount, step.planes) << "case " << step.name;
        EXPECT_EQ(data->groupCount, step.groups) << "case " << step.name;
        EXPECT_EQ(data->planeCapacity, step.planeCapacity) << "case " << step.name;
        EXPECT_EQ(data->groupCapacity, step.groupCapacity) << "case " << step.name;
    }
    // The clone holds exactly the used part.
    ResizeClipData(data.get(), 3, 2);
    for (uint32_t k = 0; k < 3; ++k)
        data->planes[k] = Plane(float(k), 1, 2, 3);
    // The group sizes must add up to the plane count, here 1 + 2 = 3.
    data->groupSizes[0] = 1;
    data->groupSizes[1] = 2;
    ClipDataPtr copy(CloneClipData(data.get()));
    ASSERT_EQ(copy->planeCount, 3u);
    ASSERT_EQ(copy->groupCount, 2u);
    // Different addresses show that the clone has its own plane array, so either set can be
    // changed or deleted alone.
    EXPECT_NE(copy->planes, data->planes);
    EXPECT_EQ(copy->planes[2], Plane(2, 1, 2, 3));
    EXPECT_EQ(copy->groupSizes[1], 2u);
}

// Compares plane values and not just signs, so a local plane that was rescaled to unit length
// would fail. With scale 2, translation 5 and no rotation, the world plane (1, 0, 0, -0.5) gives
// 2x + 4.5, hence the local plane (2, 0, 0, 4.5).
TEST(ClipData, WorldToLocalKeepsThePlaneValueOfEveryPoint)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Scales stay away from zero, which keeps the transformation invertible, and differ per axis.
    std::uniform_real_distribution<float> scale(0.2f, 3.0f);
    ClipSet world({1, 2}, {Plane(1, 0, 0, -0.5f), Plane(0.3f, -2, 1, 4), Plane(-1, 1, 1, 0)});
    // Starts empty, so the first conversion has to size the output itself; later rounds write into
    // the same arrays.
    EditableClipDataPtr local(MakeClipData(0, 0));
    for (int round = 0; round < 50; ++round) {
        ox::oxGenericTransformation<float> transform;
        Wm4::Matrix3<float> rotation;
        Vec axis(unit(random), unit(random), unit(random));
        axis.Normalize();
        rotation.FromAxisAngle(axis, 3.0f * unit(random));
        transform.SetRotate(rotation);
        transform.SetScale(Vec(scale(random), scale(random), scale(random)));
        transform.SetTranslate(Vec(5 * unit(random), 5 * unit(random), 5 * unit(random)));
        ClipDataWorldToLocal(transform, world, *local);
        ASSERT_EQ(local->planeCount, 3u);
        ASSERT_EQ(local->groupCount, 2u);
        EXPECT_EQ(local->groupSizes[1], 2u);
        for (int sample = 0; sample < 10; ++sample) {
            const Vec x(unit(random), unit(random), unit(random));
            const Vec w = transform.ApplyForward(x, true);
            for (uint32_t k = 0; k < 3; ++k) {
                const Plane& p = world.data->planes[k];
                const Plane& q = local->planes[k];
                const float expected = p[0] * w[0] + p[1] * w[1] + p[2] * w[2] + p[3];
                const float actual = q[0] * x[0] + q[1] * x[1] + q[2] * x[2] + q[3];
                // The tolerance grows with the value, as float error does: for an expected value
                // of 9 it is 0.01.
                EXPECT_NEAR(actual, expected, 1e-3f * (1.0f + std::fabs(expected)))
                    << "round " << round << " plane " << k;
            }
        }
    }
}

TEST(ClipData, CheckSpatialClassifiesTheWorldBox)
{
    // A node whose world box is [0, 2]^3: centre 1, half-extents 1.
    ox::oxPointer<ox::oxNode> node = new ox::oxNode;
    ox::oxBoundingVolume box;
    box.setCenter(Vec(1, 1, 1));
    box.setBoxExtent(Vec(1, 1, 1));
    node->setWorldBound(box);

    struct Case {
        const char* name;
        std::vector<uint32_t> sizes;
        std::vector<Plane> planes;
        int expected;
    };
    // With s the plane's value at the centre and r the box's reach along the normal, (1, 0, 0, -1)
    // gives s = 0 and r = 1, a cut. In these cases a group takes the best result of its planes,
    // and the set takes the worst result of its groups.
    const Case cases[] = {
        {"no group keeps everything", {}, {}, 1},
        {"kept side of one plane", {1}, {Plane(1, 0, 0, 1)}, 1},
        {"touching from the kept side (s - r = 0)", {1}, {Plane(1, 0, 0, 0)}, 1},
        {"touching from the removed side (s + r = 0)", {1}, {Plane(-1, 0, 0, 0)}, -1},
        {"cut by one plane", {1}, {Plane(1, 0, 0, -1)}, 0},
        {"removed by one plane", {1}, {Plane(1, 0, 0, -3)}, -1},
        {"group: one plane keeps it whole, the other cuts it", {2}, {Plane(0, 1, 0, -1), Plane(1, 0, 0, 1)}, 1},
        {"group: both planes cut it", {2}, {Plane(1, 0, 0, -1), Plane(0, 1, 0, -1)}, 0},
        {"group: both planes remove it", {2}, {Plane(1, 0, 0, -3), Plane(0, 1, 0, -3)}, -1},
        {"two groups: one removes it", {1, 1}, {Plane(1, 0, 0, 1), Plane(0, 0, 1, -5)}, -1},
        {"two groups: kept whole by both", {1, 1}, {Plane(1, 0, 0, 1), Plane(0, 0, 1, 1)}, 1},
    };
    for (const Case& c : cases) {
        ClipSet set(c.sizes, c.planes);
        EXPECT_EQ(CheckSpatial(node.get(), set), c.expected) << "case " << c.name;
    }
    ClipSet any({1}, {Plane(1, 0, 0, 1)});
    // Without a node there is nothing to draw, so the answer is "removed" whatever the planes are.
    EXPECT_EQ(CheckSpatial(nullptr, any), -1);
}

} // namespace
} // namespace clip::test
