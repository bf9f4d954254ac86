/*
 * Checks the exact fraction predicates, the triangle occlusion test, the rounded interpolation and
 * the interval list operations against hand-worked tables and a 128-bit integer reference. Rows
 * feed operands to RationalTools or IntervalTools and put their name into the failure message.
 * Fractions are compared in two ways: the helpers go by value, so 1/2 matches 2/4, while a plain
 * EXPECT_EQ on a Rational also tells such terms apart. The helpers themselves rely on GreaterThan,
 * so look at failures in the predicate table first.
 */
#include "contouring/exact/IntervalTools.h"
#include "contouring/exact/RationalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using ctr::BakedVertex;
using ctr::IntervalTools;
using ctr::Rational;
using ctr::RationalInterval;
using ctr::RationalTools;
using ctr::Vector3i64;

namespace {

// A product of two values near this size takes about 124 bits, so rows built from it expose
// comparisons carried out in 64 bits or in double.
constexpr int64_t k62 = int64_t(1) << 62;

RationalInterval interval(int64_t sn, int64_t sd, int64_t en, int64_t ed)
{
    return IntervalTools::MakeInterval(Rational(sn, sd), Rational(en, ed));
}

// Intervals written in hundredths, for readable tables.
std::vector<RationalInterval> hundredths(std::initializer_list<std::pair<int, int>> bounds)
{
    std::vector<RationalInterval> out;
    for (const auto& [s, e] : bounds)
        out.push_back(interval(s, 100, e, 100));
    return out;
}

std::string describe(const std::vector<RationalInterval>& list)
{
    std::string text;
    for (const RationalInterval& i : list) {
        text += "[" + std::to_string(double(i.start[0]) / double(i.start[1])) + "," +
                std::to_string(double(i.end[0]) / double(i.end[1])) + "]";
    }
    return text;
}

bool sameValue(const Rational& a, const Rational& b)
{
    return RationalTools::GreaterThan(a, b) == 0;
}

void expectSameList(const std::vector<RationalInterval>& actual, const std::vector<RationalInterval>& expected,
                    const std::string& name)
{
    // A size mismatch ends this function before the loop can index past the shorter list. It does
    // not end the calling test, which goes on with its next row.
    ASSERT_EQ(actual.size(), expected.size()) << name << ": " << describe(actual);
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_TRUE(sameValue(actual[i].start, expected[i].start)) << name << " #" << i << ": " << describe(actual);
        EXPECT_TRUE(sameValue(actual[i].end, expected[i].end)) << name << " #" << i << ": " << describe(actual);
    }
}

} // namespace

TEST(RationalTools, PredicatesMatchTheirTable)
{
    struct Row {
        const char* name;
        Rational a, b;
        int expected;
    };
    // The expected sign is that of a - b except in the first row, where -1/2 is the larger value.
    // For the largest operands, with M = INT64_MAX, M(M - 2) is one less than (M - 1)(M - 1),
    // hence -1.
    const Row rows[] = {
        {"negative first numerator is always smaller", {-1, 2}, {-5, 1}, -1},
        {"equal values in other terms", {1, 2}, {2, 4}, 0},
        {"two thirds above one half", {2, 3}, {1, 2}, 1},
        {"one half below two thirds", {1, 2}, {2, 3}, -1},
        {"zero against zero", {0, 7}, {0, 1}, 0},
        {"near 2^62: one unit apart in the numerator", {k62 - 1, k62}, {k62 - 2, k62}, 1},
        {"near 2^62: denominators one unit apart", {k62 - 3, k62 - 1}, {k62 - 3, k62 - 2}, -1},
        // (2^62 - 1)(2^62 + 1) = 2^124 - 1 against 2^62 * 2^62 = 2^124: only the low half differs.
        {"near 2^62: products differ in the last bit", {k62 - 1, k62}, {k62, k62 + 1}, -1},
        {"near 2^63: largest operands", {INT64_MAX, INT64_MAX - 1}, {INT64_MAX - 1, INT64_MAX - 2}, -1},
        {"equal huge values", {k62 + 5, k62 + 5}, {1, 1}, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RationalTools::GreaterThan(row.a, row.b), row.expected) << row.name;

    struct ColinearRow {
        const char* name;
        Vector3i64 a, b;
        bool expected;
    };
    // Signs count as well as ratios, as the rows with opposite directions show. In the last row
    // 2^61 + 1 does not fit a double and would round back to an exact proportion, while the exact
    // cross products differ by 3.
    const ColinearRow colinear[] = {
        {"same direction", {2, -4, 6}, {1, -2, 3}, true},
        {"all signs opposite", {2, -4, 6}, {-1, 2, -3}, true},
        {"zero components keep the masks from being complements", {1, 0, 0}, {-1, 0, 0}, false},
        {"different ratios", {2, 4, 6}, {1, 2, 4}, false},
        {"zero vector with a positive one", {0, 0, 0}, {3, 5, 7}, true},
        {"huge components, exactly proportional", {k62 / 4 * 2, k62 / 4 * 3, k62 / 4}, {2, 3, 1}, true},
        {"huge components, off by one", {k62 / 4 * 2 + 1, k62 / 4 * 3, k62 / 4}, {2, 3, 1}, false},
    };
    for (const ColinearRow& row : colinear)
        EXPECT_EQ(RationalTools::VectorsAreColinear(row.a, row.b), row.expected) << row.name;

    // Orientation uses x and y alone: 4 * 3 - 0 * 0 = 12, and swapping two corners flips the sign.
    // The third case is a line on screen, so it gives 0 although the depths differ. The normal is
    // (4, 0, 1) x (0, 3, 2).
    const BakedVertex v0{0, 0, 0}, v1{4, 0, 1}, v2{0, 3, 2};
    EXPECT_EQ(RationalTools::TriangleIsCCW(v0, v1, v2), 12);
    EXPECT_EQ(RationalTools::TriangleIsCCW(v0, v2, v1), -12);
    EXPECT_EQ(RationalTools::TriangleIsCCW(v0, v1, BakedVertex{8, 0, 5}), 0);
    const Vector3i64 n = RationalTools::ComputeTriangleNormal(v0, v1, v2);
    EXPECT_EQ(n, Vector3i64(-3, -8, 12));
    EXPECT_EQ(RationalTools::SafeDot64(n, Vector3i64(1, 1, 1)), 1);
}

TEST(RationalTools, OcclusionIntervalsFollowScreenAndDepth)
{
    // A triangle facing the viewer at depth 100 (z grows away from the viewer);
    // its stored normal points towards the viewer.
    const BakedVertex t0{0, 0, 100}, t1{100, 0, 100}, t2{0, 100, 100};
    // This gives (0, 0, 10000), which points away from the viewer, so it is negated while the
    // corners keep their order.
    const Vector3i64 n0 = RationalTools::ComputeTriangleNormal(t0, t1, t2);
    const Vector3i64 n(-n0[0], -n0[1], -n0[2]);
    struct Row {
        const char* name;
        BakedVertex p0, p1;
        bool hidden;
        Rational start, end;
    };
    // At y = 20 the triangle spans x from 0 to 80. In the first row x = -50 + 200t, which enters
    // at 50/200 and leaves at 130/200. In the piercing row x = 150t, so the screen edge at 80/150
    // = 8/15 comes before the plane at 2/3 and sets the end. The last row is that segment
    // reversed: 1 - 8/15 = 7/15.
    const Row rows[] = {
        {"behind, crossing the whole triangle", {-50, 20, 200}, {150, 20, 200}, true, {50, 200}, {130, 200}},
        {"in front", {-50, 20, 50}, {150, 20, 50}, false, {}, {}},
        {"in the plane along an edge", {0, 0, 100}, {100, 0, 100}, false, {}, {}},
        {"touching the projection in one point", {100, 0, 200}, {150, -50, 200}, false, {}, {}},
        {"outside on screen", {200, 200, 300}, {300, 300, 300}, false, {}, {}},
        // Depth along x: 300 - 2x, behind (z > 100) for x < 100, inside for 0 < x < 80.
        {"piercing the plane inside: only the far side", {0, 20, 300}, {150, 20, 0}, true, {0, 1}, {8, 15}},
        {"piercing, far side at the end", {150, 20, 0}, {0, 20, 300}, true, {7, 15}, {1, 1}},
    };
    for (const Row& row : rows) {
        // 9/1 is no valid segment parameter, so finding it afterwards shows that a negative answer
        // did not write the start.
        RationalInterval out = interval(9, 1, 9, 1);
        const bool hidden = RationalTools::ComputeTriangleOcclusionInterval(row.p0, row.p1, t0, t1, t2, n, out);
        EXPECT_EQ(hidden, row.hidden) << row.name;
        if (!row.hidden) {
            EXPECT_EQ(out.start, Rational(9, 1)) << row.name << ": out is left untouched";
            continue;
        }
        EXPECT_TRUE(sameValue(out.start, row.start)) << row.name << " start " << out.start[0] << "/" << out.start[1];
        EXPECT_TRUE(sameValue(out.end, row.end)) << row.name << " end " << out.end[0] << "/" << out.end[1];
    }
}

TEST(RationalTools, LerpRoundsDownExactlyFromEitherEnd)
{
    // The midpoint (4.5, 3.5) must become (4, 3) from both ends. Truncating the offset from the
    // first point would give (4, 4) one way and (5, 3) the other.
    EXPECT_EQ(RationalTools::ComputePointLerpApproximation({4, 4, 0}, {5, 3, 0}, {1, 2}), (BakedVertex{4, 3, 0}));
    EXPECT_EQ(RationalTools::ComputePointLerpApproximation({5, 3, 0}, {4, 4, 0}, {1, 2}), (BakedVertex{4, 3, 0}));

    // Exact reference: floor(a + (b - a) n / d) in 128-bit integers.
    const auto reference = [](int32_t a, int32_t b, int64_t num, int64_t den) {
        // The magnitude stays near 2^30 * 2^62 = 2^92 at most. Division truncates towards zero, so
        // an inexact negative quotient is lowered by one: -7 / 2 gives -3, then -4.
        const __int128 scaled = __int128(a) * den + __int128(int64_t(b) - a) * num;
        __int128 q = scaled / den;
        if (scaled % den != 0 && scaled < 0)
            --q;
        return int32_t(q);
    };
    std::mt19937_64 random(28);
    std::uniform_int_distribution<int32_t> coordinate(0, (1 << 30) - 1);
    for (int i = 0; i < 20000; ++i) {
        const BakedVertex a{coordinate(random), coordinate(random), coordinate(random)};
        const BakedVertex b{coordinate(random), coordinate(random), coordinate(random)};
        // Denominators up to 2^62 and fractions near 0, 1/2 and 1, where the double estimate is worst.
        const int64_t den = int64_t(random() % uint64_t(k62)) + 1;
        // The remainder by den + 1 lets num reach den, so t covers 0 to 1 with both ends included.
        // The min below keeps num from going negative when den is 1.
        int64_t num = int64_t(random() % uint64_t(den + 1));
        if (i % 4 == 1)
            num = den / 2;
        else if (i % 4 == 2)
            num = den - std::min<int64_t>(den, int64_t(random() % 3));
        const Rational t(num, den);
        // This is 1 - t without rounding, so the backward call describes the same point. When t is
        // close to 1 it also supplies the fractions close to 0.
        const Rational complement(den - num, den);
        const BakedVertex forward = RationalTools::ComputePointLerpApproximation(a, b, t);
        const BakedVertex backward = RationalTools::ComputePointLerpApproximation(b, a, complement);
        const BakedVertex expected{reference(a.x, b.x, num, den), reference(a.y, b.y, num, den),
                                   reference(a.z, b.z, num, den)};
        ASSERT_EQ(forward, expected) << "case " << i << " t = " << num << "/" << den;
        ASSERT_EQ(backward, expected) << "case " << i << " from the other end";
    }
}

TEST(IntervalTools, ListOperationsMatchTheirTable)
{
    // Only Intersect reads other. Fuse joins intervals that touch, while Intersect drops a single
    // shared point. Reverse maps t to 1 - t and flips the list to keep it ascending: [0, 1/4]
    // moves from first place to last as [3/4, 1].
    struct Row {
        const char* name;
        std::vector<RationalInterval> input, other, expected;
        enum { Fuse, Opposite, Intersect, Reverse } operation;
    };
    const Row rows[] = {
        {"fuse sorts and merges touching and overlapping",
         hundredths({{50, 70}, {0, 20}, {20, 40}, {60, 90}}), {}, hundredths({{0, 40}, {50, 90}}), Row::Fuse},
        {"fuse of nested intervals", hundredths({{10, 90}, {20, 30}}), {}, hundredths({{10, 90}}), Row::Fuse},
        {"opposite of two intervals", hundredths({{0, 40}, {50, 90}}), {}, hundredths({{40, 50}, {90, 100}}),
         Row::Opposite},
        {"opposite of nothing", {}, {}, hundredths({{0, 100}}), Row::Opposite},
        {"opposite of everything", hundredths({{0, 100}}), {}, {}, Row::Opposite},
        {"intersection of touching intervals", hundredths({{0, 50}}), hundredths({{50, 100}}), {}, Row::Intersect},
        {"intersection of overlapping intervals", hundredths({{0, 60}}), hundredths({{40, 100}}),
         hundredths({{40, 60}}), Row::Intersect},
        {"intersection across several", hundredths({{0, 30}, {50, 80}}), hundredths({{20, 60}, {70, 100}}),
         hundredths({{20, 30}, {50, 60}, {70, 80}}), Row::Intersect},
        {"reverse", {interval(0, 1, 1, 4), interval(1, 2, 3, 5)}, {}, hundredths({{40, 50}, {75, 100}}),
         Row::Reverse},
        {"reverse of an odd list mirrors the middle", hundredths({{0, 10}, {40, 50}, {80, 90}}), {},
         hundredths({{10, 20}, {50, 60}, {90, 100}}), Row::Reverse},
    };
    for (const Row& row : rows) {
        std::vector<RationalInterval> list = row.input;
        // Stale content for the calls that write to out: BuildOppositeIntervals with false and the
        // intersection must replace it, or the size check fails. The flag true is tried on an
        // empty list only.
        std::vector<RationalInterval> out(3, interval(7, 1, 8, 1));
        switch (row.operation) {
        case Row::Fuse:
            IntervalTools::FuseOverlappingIntervals(list);
            out = list;
            break;
        case Row::Opposite:
            IntervalTools::BuildOppositeIntervals(list, out, false);
            {
                std::vector<RationalInterval> fresh;
                IntervalTools::BuildOppositeIntervals(list, fresh, true);
                expectSameList(fresh, row.expected, std::string(row.name) + " (fresh)");
            }
            break;
        case Row::Intersect:
            IntervalTools::ComputeIntervalsIntersection(list, row.other, out);
            break;
        case Row::Reverse:
            IntervalTools::ReverseIntervals(list);
            out = list;
            break;
        }
        expectSameList(out, row.expected, row.name);
    }
    // The gaps share their bounds with the input exactly, not just in value.
    std::vector<RationalInterval> gaps;
    // The interval has zero length, as 1/3 equals 2/6, and still splits the range into two gaps.
    // Its unequal terms show which bound was reused; sameValue could not tell them apart.
    IntervalTools::BuildOppositeIntervals({interval(1, 3, 2, 6)}, gaps, false);
    ASSERT_EQ(gaps.size(), 2u);
    EXPECT_EQ(gaps[1].start, Rational(2, 6));
}
