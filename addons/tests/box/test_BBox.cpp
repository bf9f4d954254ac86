/*
 * Checks the axis-aligned box against tables of named cases and, for triangles, also against a
 * separate exact computation. Many tests walk rows that hold the input and the expected answers,
 * and report through EXPECT macros with the row's name, so one failing row does not hide the
 * others. The rows dwell on the borderline, such as points on faces, flat and inverted boxes, ties
 * and touching shapes, where closed and strict predicates part. The last test feeds seeded integer
 * input to the box and to a separating-axis routine in 64-bit integers and demands equal answers.
 */
#include "addons/box/oxBBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

using ox::oxBBox;
using V3 = Wm4::Vector3<float>;

namespace {

constexpr float kBoxInf = std::numeric_limits<float>::infinity();

oxBBox unitBox()
{
    return oxBBox::Make(0, 0, 0, 1, 1, 1);
}

// Compares exactly, which works because the coordinates passed in are whole numbers, halves or
// infinities, and sums and minima of these small values are exact in float.
void expectBox(const oxBBox& box, float x0, float y0, float z0, float x1, float y1, float z1, const char* name)
{
    EXPECT_EQ(box.xMin(), x0) << name;
    EXPECT_EQ(box.yMin(), y0) << name;
    EXPECT_EQ(box.zMin(), z0) << name;
    EXPECT_EQ(box.xMax(), x1) << name;
    EXPECT_EQ(box.yMax(), y1) << name;
    EXPECT_EQ(box.zMax(), z1) << name;
}

} // namespace

// RobustMake is expected to sort each axis, turning the y corners 5 and 2 into 2 and 5, while Make
// stores them as given. The unsorted box then has yMin 5 above yMax 2 and must read as empty.
TEST(BBox, ConstructionKeepsOrReordersCornersAsAsked)
{
    expectBox(oxBBox(), kBoxInf, kBoxInf, kBoxInf, -kBoxInf, -kBoxInf, -kBoxInf, "default");
    expectBox(oxBBox(V3(1, 2, 3)), 1, 2, 3, 1, 2, 3, "point");
    expectBox(oxBBox::RobustMake(V3(1, 5, 3), V3(4, 2, 6)), 1, 2, 3, 4, 5, 6, "robust vectors");
    expectBox(oxBBox::RobustMake(1, 5, 3, 4, 2, 6), 1, 2, 3, 4, 5, 6, "robust floats");
    const oxBBox kept = oxBBox::Make(V3(1, 5, 3), V3(4, 2, 6));
    expectBox(kept, 1, 5, 3, 4, 2, 6, "make keeps corners");
    EXPECT_TRUE(kept.isEmpty());
    // The node records rely on the six-float layout.
    const oxBBox six = oxBBox::Make(1, 2, 3, 4, 5, 6);
    float words[6];
    std::memcpy(words, &six, sizeof words);
    EXPECT_EQ(words[0], 1.0f);
    EXPECT_EQ(words[5], 6.0f);
}

// Being empty and having no extent are different answers. One inverted axis makes a box empty,
// while a point or a flat box is not empty and still has no extent, which needs a positive size on
// all three axes.
TEST(BBox, EmptinessAndExtent)
{
    struct Row {
        const char* name;
        oxBBox box;
        bool empty;
        bool extent;
    } rows[] = {
        {"default", oxBBox(), true, false},
        {"point", oxBBox(V3(1, 2, 3)), false, false},
        {"flat", oxBBox::Make(0, 0, 0, 1, 1, 0), false, false},
        {"unit", unitBox(), false, true},
        {"inverted on y", oxBBox::Make(0, 1, 0, 1, 0, 1), true, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.box.isEmpty(), row.empty) << row.name;
        EXPECT_EQ(row.box.hasExtent(), row.extent) << row.name;
    }
}

// The two predicates differ only on the boundary: contains takes faces and corners in,
// strictlyContains leaves them out. A point box therefore contains its own point, but not
// strictly.
TEST(BBox, PointContainment)
{
    struct Row {
        const char* name;
        oxBBox box;
        V3 p;
        bool contains;
        bool strictly;
    } rows[] = {
        {"inside", unitBox(), V3(0.5f, 0.5f, 0.5f), true, true},
        {"on a face", unitBox(), V3(1, 0.5f, 0.5f), true, false},
        {"corner", unitBox(), V3(0, 0, 0), true, false},
        {"outside", unitBox(), V3(0.5f, 1.5f, 0.5f), false, false},
        {"point box, its point", oxBBox(V3(1, 2, 3)), V3(1, 2, 3), true, false},
        {"empty box", oxBBox(), V3(0, 0, 0), false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.box.contains(row.p), row.contains) << row.name;
        EXPECT_EQ(row.box.strictlyContains(row.p), row.strictly) << row.name;
    }
}

// Shared faces and edges count only for the non-strict form. The empty box is tried on either side
// of the call, since the answer must not depend on the order.
TEST(BBox, BoxOverlap)
{
    struct Row {
        const char* name;
        oxBBox a, b;
        bool overlaps;
        bool strictly;
    } rows[] = {
        {"nested", unitBox(), oxBBox::Make(0.2f, 0.2f, 0.2f, 0.3f, 0.3f, 0.3f), true, true},
        {"shared face", unitBox(), oxBBox::Make(1, 0, 0, 2, 1, 1), true, false},
        {"shared edge", unitBox(), oxBBox::Make(1, 1, 0, 2, 2, 1), true, false},
        {"disjoint", unitBox(), oxBBox::Make(1.5f, 0, 0, 2, 1, 1), false, false},
        {"empty with unit", oxBBox(), unitBox(), false, false},
        {"unit with empty", unitBox(), oxBBox(), false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.a.overlaps(row.b), row.overlaps) << row.name;
        EXPECT_EQ(row.a.strictlyOverlaps(row.b), row.strictly) << row.name;
    }
}

// The plane is n . p + d = 0. Over the unit box the normal (1, 1, 1) gives sums from 0 to 3, so a
// d from -3 to 0 meets the box; at d = -3.5 the greatest value is -0.5 and the plane passes beyond
// it.
TEST(BBox, PlaneOverlap)
{
    struct Row {
        const char* name;
        V3 n;
        float d;
        bool overlaps;
    } rows[] = {
        {"through the middle", V3(1, 1, 1), -1.5f, true},
        {"through a corner", V3(1, 1, 1), 0.0f, true},
        {"through the far corner", V3(1, 1, 1), -3.0f, true},
        {"along a face", V3(0, 0, 1), -1.0f, true},
        {"beyond the far corner", V3(1, 1, 1), -3.5f, false},
        {"negative normal, before the box", V3(-1, 0, 0), -0.5f, false},
        {"negative normal, through", V3(-1, 0, 0), 0.5f, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(unitBox().overlapsPlane(row.n, row.d), row.overlaps) << row.name;
}

// The radius is given squared. The centre (3, 0.5, 0.5) is 2 away from the face x = 1, so 4.0 is
// the exact limit and is expected to miss, while a centre on or in the box overlaps even with
// radius 0. From (2, 2, 2) the squared distance to the corner is 3, with a row just below and one
// just above.
TEST(BBox, SphereOverlap)
{
    struct Row {
        const char* name;
        V3 c;
        float r2;
        bool overlaps;
    } rows[] = {
        {"centre inside, zero radius", V3(0.5f, 0.5f, 0.5f), 0.0f, true},
        {"centre on a face, zero radius", V3(1, 0.5f, 0.5f), 0.0f, true},
        {"outside at exactly the radius", V3(3, 0.5f, 0.5f), 4.0f, false},
        {"outside, within the radius", V3(3, 0.5f, 0.5f), 4.01f, true},
        {"beyond a corner", V3(2, 2, 2), 2.99f, false},
        {"reaching a corner", V3(2, 2, 2), 3.01f, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(unitBox().overlapsSphere(row.c, row.r2), row.overlaps) << row.name;
}

// The query narrows tmin and tmax in place, on a miss as well. From x = -1 along +x the box spans
// 1 to 2: an open ray returns those, and a limit of 0.5 leaves 1 and 0.5, crossed over and so a
// miss. Rays lying in a face are expected to hit, also with a negative zero in the direction.
TEST(BBox, RaySlabs)
{
    struct Row {
        const char* name;
        V3 origin, direction;
        float tmin, tmax;
        bool hit;
        float outMin, outMax;
    } rows[] = {
        {"from inside", V3(0.5f, 0.5f, 0.5f), V3(1, 0, 0), 0.0f, kBoxInf, true, 0.0f, 0.5f},
        {"from before", V3(-1, 0.5f, 0.5f), V3(1, 0, 0), 0.0f, kBoxInf, true, 1.0f, 2.0f},
        {"limited before the box", V3(-1, 0.5f, 0.5f), V3(1, 0, 0), 0.0f, 0.5f, false, 1.0f, 0.5f},
        {"pointing away", V3(-1, 0.5f, 0.5f), V3(-1, 0, 0), 0.0f, kBoxInf, false, 0.0f, -1.0f},
        {"diagonal", V3(-1, -1, -1), V3(1, 1, 1), 0.0f, kBoxInf, true, 1.0f, 2.0f},
        {"parallel, outside", V3(-1, 2, 0.5f), V3(1, 0, 0), 0.0f, kBoxInf, false, kBoxInf, kBoxInf},
        {"parallel along a face", V3(-1, 1, 0.5f), V3(1, 0, 0), 0.0f, kBoxInf, true, 1.0f, 2.0f},
        {"negative zero along a face", V3(-1, 0, 0.5f), V3(1, -0.0f, 0), 0.0f, kBoxInf, true, 1.0f, 2.0f},
    };
    for (const Row& row : rows) {
        float tmin = row.tmin, tmax = row.tmax;
        EXPECT_EQ(unitBox().intersectRay(row.origin, row.direction, tmin, tmax), row.hit) << row.name;
        // A row with both expected limits infinite makes no demand on them, only on the answer.
        if (std::isfinite(row.outMin) || std::isfinite(row.outMax)) {
            EXPECT_FLOAT_EQ(tmin, row.outMin) << row.name;
            EXPECT_FLOAT_EQ(tmax, row.outMax) << row.name;
        }
    }
    float tmin = 0.0f, tmax = kBoxInf;
    EXPECT_FALSE(unitBox().intersectRay(V3(std::nanf(""), 0, 0), V3(1, 0, 0), tmin, tmax)) << "NaN origin";
}

// The box measures 2 by 4 by 1. Half its surface is (1 + 4) * 2 + 1 * 4 = 14, projection clamps
// each coordinate into the box, taking (0, 5, 10) to (1, 5, 4), and the oriented box holds half
// extents, hence 1, 2 and 0.5.
TEST(BBox, MeasuresAndProjections)
{
    const oxBBox box = oxBBox::Make(1, 2, 3, 3, 6, 4);
    EXPECT_EQ(box.extentX(), 2.0f);
    EXPECT_EQ(box.extentY(), 4.0f);
    EXPECT_EQ(box.extentZ(), 1.0f);
    EXPECT_EQ(box.getExtent(oxBBox::eAxisY), 4.0f);
    EXPECT_EQ(box.getExtent(0xC0000000u), 1.0f) << "any other code reads as Z";
    EXPECT_EQ(box.halfArea(), (1.0f + 4.0f) * 2.0f + 1.0f * 4.0f);
    EXPECT_EQ(box.getCenter(), V3(2, 4, 3.5f));
    EXPECT_EQ(box.projectOntoBBox(V3(0, 5, 10)), V3(1, 5, 4));
    const Wm4::Vector4<float> projected = box.projectOntoBBox(Wm4::Vector4<float>(10, 0, 3.5f, 7));
    EXPECT_EQ(projected, Wm4::Vector4<float>(3, 2, 3.5f, 7));
    const Wm4::Box3<float> oriented = box.convert();
    EXPECT_EQ(oriented.Center, V3(2, 4, 3.5f));
    EXPECT_EQ(oriented.Axis[1], V3::UNIT_Y);
    EXPECT_EQ(oriented.Extent[0], 1.0f);
    EXPECT_EQ(oriented.Extent[1], 2.0f);
    EXPECT_EQ(oriented.Extent[2], 0.5f);
}

// Fixes the axis chosen when extents are equal. X is chosen only when strictly the largest or
// smallest, and Y goes before Z on a tie: 2 2 1 gives Y as the largest, 1 2 1 gives Z as the
// smallest, and a cube gives Y for both.
TEST(BBox, ExtentTieBreaks)
{
    struct Row {
        const char* name;
        V3 extents;
        oxBBox::tAxis maxAxis;
        oxBBox::tAxis minAxis;
    } rows[] = {
        {"2 2 1", V3(2, 2, 1), oxBBox::eAxisY, oxBBox::eAxisZ},
        {"2 1 2", V3(2, 1, 2), oxBBox::eAxisZ, oxBBox::eAxisY},
        {"3 2 2", V3(3, 2, 2), oxBBox::eAxisX, oxBBox::eAxisY},
        {"1 2 1", V3(1, 2, 1), oxBBox::eAxisY, oxBBox::eAxisZ},
        {"1 1 2", V3(1, 1, 2), oxBBox::eAxisZ, oxBBox::eAxisY},
        {"cube", V3(1, 1, 1), oxBBox::eAxisY, oxBBox::eAxisY},
        {"1 3 2", V3(1, 3, 2), oxBBox::eAxisY, oxBBox::eAxisX},
    };
    for (const Row& row : rows) {
        const oxBBox box = oxBBox::Make(V3(0, 0, 0), row.extents);
        oxBBox::tAxis axis = 7;
        box.getMaxExtent(axis);
        EXPECT_EQ(axis, row.maxAxis) << row.name;
        box.getMinExtent(axis);
        EXPECT_EQ(axis, row.minAxis) << row.name;
    }
    oxBBox::tAxis axis;
    EXPECT_EQ(oxBBox::Make(V3(0, 0, 0), V3(2, 1, 3)).getMaxExtent(axis), 3.0f);
    EXPECT_EQ(oxBBox::Make(V3(0, 0, 0), V3(2, 1, 3)).getMinExtent(axis), 1.0f);
}

// Union takes the lower minimum and the higher maximum per axis, intersection the reverse. On x, 0
// to 2 and 1 to 3 combine to 0 to 3 and to 1 to 2. The infinities of the default box make it
// neutral in a union, so accumulating a box can start from it.
TEST(BBox, CombinationsInBothForms)
{
    const oxBBox a = oxBBox::Make(0, 0, 0, 2, 2, 2);
    const oxBBox b = oxBBox::Make(1, -1, 1, 3, 1, 4);
    expectBox(a.bboxUnion(b), 0, -1, 0, 3, 2, 4, "union");
    expectBox(a.bboxIntersection(b), 1, 0, 1, 2, 1, 2, "intersection");
    expectBox(oxBBox().bboxUnion(b), 1, -1, 1, 3, 1, 4, "union with the empty box");
    expectBox(oxBBox().expand(V3(1, 2, 3)), 1, 2, 3, 1, 2, 3, "empty expanded by a point");
    expectBox(a.expand(V3(-1, 1, 5)), -1, 0, 0, 2, 2, 5, "expand");
    expectBox(a.grow(0.5f), -0.5f, -0.5f, -0.5f, 2.5f, 2.5f, 2.5f, "grow");
    // Growing by -1.5 moves 0 to 1.5 and 2 to 0.5: the corners pass each other and the box turns
    // empty.
    const oxBBox shrunk = a.grow(-1.5f);
    expectBox(shrunk, 1.5f, 1.5f, 1.5f, 0.5f, 0.5f, 0.5f, "shrink past half an extent");
    EXPECT_TRUE(shrunk.isEmpty());

    // Boxes that only touch meet in a flat box, here x from 2 to 2, which is not empty; disjoint
    // ones give crossed corners and are empty.
    const oxBBox face = a.bboxIntersection(oxBBox::Make(2, 0, 0, 3, 2, 2));
    EXPECT_FALSE(face.isEmpty());
    EXPECT_FALSE(face.hasExtent());
    EXPECT_TRUE(a.bboxIntersection(oxBBox::Make(5, 5, 5, 6, 6, 6)).isEmpty());

    // The self forms change the box and return it; the others leave it alone.
    oxBBox c = a;
    // Comparing addresses shows that the call returns the box itself and not a copy. As the call
    // also changes c, it is reset from a before the next form.
    EXPECT_EQ(&c.selfUnion(b), &c);
    expectBox(c, 0, -1, 0, 3, 2, 4, "selfUnion");
    c = a;
    EXPECT_EQ(&c.selfIntersection(b), &c);
    expectBox(c, 1, 0, 1, 2, 1, 2, "selfIntersection");
    c = a;
    EXPECT_EQ(&c.selfExpand(V3(3, 3, 3)), &c);
    expectBox(c, 0, 0, 0, 3, 3, 3, "selfExpand");
    c = a;
    EXPECT_EQ(&c.selfGrow(1), &c);
    expectBox(c, -1, -1, -1, 3, 3, 3, "selfGrow");
    expectBox(a, 0, 0, 0, 2, 2, 2, "source unchanged");
}

TEST(BBox, Splits)
{
    const oxBBox a = oxBBox::Make(0, 0, 0, 2, 2, 2);
    expectBox(a.splitLeft(oxBBox::eAxisY, 0.5f), 0, 0, 0, 2, 0.5f, 2, "left");
    expectBox(a.splitRight(oxBBox::eAxisX, 0.5f), 0.5f, 0, 0, 2, 2, 2, "right");
    oxBBox lower = a;
    const oxBBox upper = lower.split(oxBBox::eAxisZ, 1.5f);
    expectBox(lower, 0, 0, 0, 2, 2, 1.5f, "split keeps the lower part");
    expectBox(upper, 0, 0, 1.5f, 2, 2, 2, "split returns the upper part");

    oxBBox below = a;
    // The position is not clamped to the box: the upper part runs from z = 5 to 2 and is empty,
    // while the lower part is not.
    const oxBBox above = below.split(oxBBox::eAxisZ, 5.0f);
    EXPECT_FALSE(below.isEmpty());
    EXPECT_TRUE(above.isEmpty()) << "split outside the range inverts one side along z";
    EXPECT_EQ(above.zMin(), 5.0f);
}

namespace {

// Exact separating-axis reference on integer coordinates: every corner of the
// box and every vertex of the triangle projected onto the thirteen candidate
// axes in 64-bit integers. For convex sets the axes are complete, so the sets
// meet exactly when no axis separates them (touching is no separation).
bool exactTriangleBoxOverlap(const int64_t lo[3], const int64_t hi[3], const int64_t t[3][3])
{
    int64_t axes[13][3];
    int count = 0;
    for (int a = 0; a < 3; ++a) {
        axes[count][0] = axes[count][1] = axes[count][2] = 0;
        axes[count++][a] = 1;
    }
    int64_t e[3][3];
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i)
            e[k][i] = t[(k + 1) % 3][i] - t[k][i];
    // An edge parallel to a box axis gives a zero axis here, as a degenerate triangle does for the
    // normal below. All projections onto it are 0, so it separates nothing and needs no special
    // case.
    for (int k = 0; k < 3; ++k) {
        for (int a = 0; a < 3; ++a) {
            const int64_t unit[3] = {a == 0, a == 1, a == 2};
            axes[count][0] = unit[1] * e[k][2] - unit[2] * e[k][1];
            axes[count][1] = unit[2] * e[k][0] - unit[0] * e[k][2];
            axes[count][2] = unit[0] * e[k][1] - unit[1] * e[k][0];
            ++count;
        }
    }
    axes[count][0] = e[0][1] * e[1][2] - e[0][2] * e[1][1];
    axes[count][1] = e[0][2] * e[1][0] - e[0][0] * e[1][2];
    axes[count][2] = e[0][0] * e[1][1] - e[0][1] * e[1][0];
    ++count;
    for (int n = 0; n < count; ++n) {
        const int64_t* axis = axes[n];
        int64_t boxLo = INT64_MAX, boxHi = INT64_MIN, triLo = INT64_MAX, triHi = INT64_MIN;
        // Bit i of corner picks the high side on axis i: corner 5, binary 101, is high x, low y,
        // high z.
        for (int corner = 0; corner < 8; ++corner) {
            int64_t v = 0;
            for (int i = 0; i < 3; ++i)
                v += axis[i] * ((corner >> i) & 1 ? hi[i] : lo[i]);
            boxLo = std::min(boxLo, v);
            boxHi = std::max(boxHi, v);
        }
        for (int k = 0; k < 3; ++k) {
            const int64_t v = axis[0] * t[k][0] + axis[1] * t[k][1] + axis[2] * t[k][2];
            triLo = std::min(triLo, v);
            triHi = std::max(triHi, v);
        }
        if (triLo > boxHi || triHi < boxLo)
            return false;
    }
    return true;
}

} // namespace

// Several rows turn on one plane. The upright triangle in x + y = 2 meets the box only at its edge
// x = y = 1, while the one in x + y = 2.5 passes clear. The plane x + y + z = 3.5 lies past the
// farthest corner, whose sum is 3.
TEST(BBox, TriangleOverlapNamedCases)
{
    struct Row {
        const char* name;
        V3 t0, t1, t2;
        bool overlaps;
    } rows[] = {
        {"inside", V3(0.2f, 0.2f, 0.5f), V3(0.8f, 0.2f, 0.5f), V3(0.5f, 0.8f, 0.5f), true},
        {"touching at one vertex", V3(1, 1, 1), V3(2, 1, 1), V3(1, 2, 2), true},
        {"plane through the box, vertices beyond a face", V3(1.5f, -5, -5), V3(1.5f, 5, -5), V3(1.5f, 0, 5), false},
        {"large triangle cutting the box", V3(-5, -5, 0.5f), V3(5, -5, 0.5f), V3(0, 5, 0.5f), true},
        {"touching an edge of the box", V3(1.5f, 0.5f, -1), V3(0.5f, 1.5f, -1), V3(1.0f, 1.0f, 3), true},
        {"upright, just clear of that edge", V3(2, 0.5f, -1), V3(0.5f, 2, -1), V3(1.25f, 1.25f, 3), false},
        {"plane separates", V3(3.5f, 0, 0), V3(0, 3.5f, 0), V3(0, 0, 3.5f), false},
        {"degenerate point inside", V3(0.5f, 0.5f, 0.5f), V3(0.5f, 0.5f, 0.5f), V3(0.5f, 0.5f, 0.5f), true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(unitBox().overlapsTriangle(row.t0, row.t1, row.t2), row.overlaps) << row.name;
}

TEST(BBox, TriangleOverlapMatchesExactReference)
{
    // Small integer coordinates keep every float product of the test exact, so
    // the two must agree everywhere, touching configurations included.
    std::mt19937 random(1234);
    // Triangle coordinates stay within 6 and box coordinates within 9, so an edge component is at
    // most 12, a normal component at most 288 and a projection at most 3 * 288 * 9 = 7776, far
    // below 2^24, up to which float holds every integer.
    std::uniform_int_distribution<int> coordinate(-6, 6);
    int overlaps = 0, separate = 0;
    for (int n = 0; n < 20000; ++n) {
        int64_t lo[3], hi[3], t[3][3];
        for (int i = 0; i < 3; ++i) {
            // Ordering a and a + b keeps the box from being inverted: a = 2 and b = -5 give -3 to
            // 2. A b of 0 gives a flat box, so those can occur too.
            const int a = coordinate(random) / 2, b = coordinate(random);
            lo[i] = std::min(a, a + b);
            hi[i] = std::max(a, a + b);
        }
        for (auto& vertex : t)
            for (int64_t& c : vertex)
                c = coordinate(random);
        const oxBBox box = oxBBox::Make(float(lo[0]), float(lo[1]), float(lo[2]), float(hi[0]), float(hi[1]),
                                        float(hi[2]));
        const V3 p{float(t[0][0]), float(t[0][1]), float(t[0][2])};
        const V3 q{float(t[1][0]), float(t[1][1]), float(t[1][2])};
        const V3 r{float(t[2][0]), float(t[2][1]), float(t[2][2])};
        const bool expected = exactTriangleBoxOverlap(lo, hi, t);
        // Stops at the first mismatch. The fixed seed lets the run be repeated, and the case
        // number then leads to the triangle, which the message does not print.
        ASSERT_EQ(box.overlapsTriangle(p, q, r), expected)
            << "case " << n << " box (" << lo[0] << "," << lo[1] << "," << lo[2] << ")-(" << hi[0] << "," << hi[1]
            << "," << hi[2] << ")";
        (expected ? overlaps : separate)++;
    }
    // Both answers must be well represented for the comparison to mean anything.
    EXPECT_GT(overlaps, 2000);
    EXPECT_GT(separate, 2000);
}
