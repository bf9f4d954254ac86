/*
 * Checks the minimum distance between features in three ways: against answers worked out by hand,
 * against a brute-force search over random triangles, and for input that has no answer. The tests
 * go through measure, which puts the two closest points back into the order of the arguments,
 * except where the raw output itself is under test. A last test looks at the boxes of the arc's
 * chord hierarchy directly.
 */
#include "measure/distance/detail/oxArcChordHierarchy.h"
#include "measure/distance/oxMinimumDistance.h"
#include "measure/features/oxGeometryFeature.h"
#include "measure/tests/oxMeasureTestFeatures.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/testsupport/oxTestMeshes.h"

#include "platform/wm4/Wm4DistSegment3Triangle3.h"
#include "platform/wm4/Wm4DistTriangle3Triangle3.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>

using namespace ox::measuretest;
using ox::oxPointer;
using ox::oxSingleFeature;

namespace {

struct DistanceCase {
    std::string name;
    oxPointer<oxSingleFeature> a;
    oxPointer<oxSingleFeature> b;
    float expected;
    // Where the closest point on A must lie (NaN x: not checked).
    Vec3 pointA;
    // Whether the computation is expected to report the points in reverse order.
    bool swapped;
};

const float kNoCheck = std::numeric_limits<float>::quiet_NaN();

// The computation may exchange its inputs and says so in swapped. Undoing that here lets a test
// rely on pA lying on a and pB on b.
ox::oxDistanceResult measure(const oxSingleFeature* a, const oxSingleFeature* b, Vec3& pA, Vec3& pB, bool& swapped)
{
    Vec3 first, second;
    const ox::oxDistanceResult result = ox::computeMinimumDistance(a, b, {}, {}, nullptr, first, second, swapped);
    pA = swapped ? second : first;
    pB = swapped ? first : second;
    return result;
}

} // namespace

TEST(MinimumDistance, PairsWithAnalyticAnswersLieWithinTheirError)
{
    // The gap between the two boxes: the first ends at x = 1 and the second starts at 1.5.
    const float d = 0.5f;
    const float pi = 3.14159265f;
    // The expected lengths follow from simple figures. The point (13, 4, 0) is 3 and 4 away from
    // the end (10, 0, 0), hence 5; circles of radius 1 with centres 5 apart leave 5 - 1 - 1 = 3.
    // Rows with kNoCheck have no single closest point: the parallel segments are equally near for
    // each x from 1 to 3.
    std::vector<DistanceCase> cases = {
        {"point-point", pointFeature({0, 0, 0}), pointFeature({3, 4, 0}), 5.0f, {0, 0, 0}, false},
        {"point inside segment", lineFeature({0, 0, 0}, {10, 0, 0}), pointFeature({5, 3, 0}), 3.0f, {5, 0, 0}, false},
        {"point beyond the end", lineFeature({0, 0, 0}, {10, 0, 0}), pointFeature({13, 4, 0}), 5.0f, {10, 0, 0}, false},
        {"zero-length line", lineFeature({2, 2, 2}, {2, 2, 2}), pointFeature({2, 2, 5}), 3.0f, {2, 2, 2}, false},
        {"skew segments",
         lineFeature({-1, 0, 0}, {1, 0, 0}),
         lineFeature({0, -1, 2}, {0, 1, 2}),
         2.0f,
         {0, 0, 0},
         false},
        {"parallel segments",
         lineFeature({0, 0, 0}, {4, 0, 0}),
         lineFeature({1, 3, 0}, {3, 3, 0}),
         3.0f,
         {kNoCheck, 0, 0},
         false},
        {"arc against arc",
         arcFeature({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1.0f, 360.0f),
         arcFeature({5, 0, 0}, {0, 0, 1}, {-1, 0, 0}, 1.0f, 360.0f),
         3.0f,
         {1, 0, 0},
         false},
        {"boxes at a gap",
         geometryDataFeature(*box({0, 0, 0}, {1, 1, 1})),
         geometryDataFeature(*box({1 + d, 0, 0}, {2 + d, 1, 1})),
         d,
         {kNoCheck, 0, 0},
         false},
        {"overlapping boxes",
         geometryDataFeature(*box({0, 0, 0}, {1, 1, 1})),
         geometryDataFeature(*box({0.5f, 0.5f, 0.5f}, {2, 2, 2})),
         0.0f,
         {kNoCheck, 0, 0},
         false},
        {"swap: point against geometry",
         pointFeature({0.5f, 0.5f, 3}),
         geometryDataFeature(*box({0, 0, 0}, {1, 1, 1})),
         2.0f,
         {0.5f, 0.5f, 3},
         true},
    };
    for (const DistanceCase& row : cases) {
        // Stops the test on an empty pointer, which the loop would otherwise dereference.
        ASSERT_TRUE(row.a && row.b) << "case " << row.name;
        Vec3 pA, pB;
        // Starts as the opposite of the expected value, so a call that never writes the flag fails
        // the check below.
        bool swapped = !row.swapped;
        const ox::oxDistanceResult result = measure(row.a.get(), row.b.get(), pA, pB, swapped);
        EXPECT_GE(result.error, 0.0f) << "case " << row.name;
        // The reported error is the tolerance, so this tests the error bound together with the
        // length.
        EXPECT_LE(std::fabs(result.length - row.expected), result.error) << "case " << row.name;
        EXPECT_EQ(swapped, row.swapped) << "case " << row.name;
        // The points have to realise the reported length, not just lie near the answer.
        EXPECT_NEAR((pB - pA).Length(), result.length, 1e-5f) << "case " << row.name;
        if (!std::isnan(row.pointA[0])) {
            EXPECT_LE((pA - row.pointA).Length(), 1e-5f) << "case " << row.name;
        }
    }

    // A point at the centre of an arc: between the chords and the arc.
    const float span = 90.0f;
    const auto arc = arcFeature({1, 2, 3}, {0, 0, 1}, {1, 0, 0}, 2.0f, span);
    Vec3 pA, pB;
    bool swapped = false;
    const ox::oxDistanceResult centre = measure(arc.get(), pointFeature({1, 2, 3}).get(), pA, pB, swapped);
    // The arc is measured as 1024 chords, so half a chord spans 90 / 2048 degrees. A chord's
    // middle is nearer to the centre than the radius by r * (1 - cos(half angle)), here about
    // 6e-7, and the reported error must cover that.
    const float sagitta = 2.0f * (1.0f - std::cos(span * pi / 180.0f / 2048.0f));
    EXPECT_GE(centre.length, 2.0f * std::cos(span * pi / 180.0f / 2048.0f) - 1e-6f);
    EXPECT_LE(centre.length, 2.0f + 1e-6f);
    EXPECT_GE(centre.error, sagitta);
    EXPECT_LE(std::fabs(centre.length - 2.0f), centre.error + 1e-6f);
}

TEST(MinimumDistance, UnsupportedPairsAndTrianglelessGeometryGiveNoResult)
{
    oxPointer<oxSingleFeature> whole(new ox::oxGeometryFeature(ox::oxGenericTransformation<float>()));
    oxPointer<oxSingleFeature> empty(new ox::oxGeometryDataFeature(ox::oxGenericTransformation<float>()));
    for (const oxSingleFeature* other : {whole.get(), empty.get()}) {
        // Marker values that show whether a call without a result still writes to the points.
        Vec3 first(7, 7, 7), second(7, 7, 7);
        bool swapped = false;
        const ox::oxDistanceResult result =
            ox::computeMinimumDistance(other, pointFeature({0, 0, 0}).get(), {}, {}, nullptr, first, second, swapped);
        // No result is reported as error -1 with an infinite length, which no real distance can
        // produce.
        EXPECT_EQ(result.error, -1.0f);
        EXPECT_TRUE(std::isinf(result.length));
        EXPECT_EQ(first, Vec3(7, 7, 7)) << "no point is written";
    }
}

TEST(MinimumDistance, AgreesWithBruteForceOnRandomMeshes)
{
    // The fixed seed repeats the same meshes on each run, so a failing round can be reproduced.
    std::mt19937 random(20261214);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Builds loose triangles that share no vertices. Bases lie up to 2 from the offset and corners
    // up to 0.6 from their base, so a mesh reaches at most 2.6 along each axis.
    auto soup = [&](const Vec3& offset, int triangles) {
        std::vector<Vec3> positions;
        std::vector<int> indices;
        for (int t = 0; t < triangles; ++t) {
            const Vec3 base(offset[0] + unit(random) * 2, offset[1] + unit(random) * 2, offset[2] + unit(random) * 2);
            for (int k = 0; k < 3; ++k) {
                positions.push_back(base + Vec3(unit(random), unit(random), unit(random)) * 0.6f);
                indices.push_back(int(positions.size()) - 1);
            }
        }
        return ctr::test::makeMesh(positions, indices, {});
    };
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const auto meshA = soup({0, 0, 0}, 40);
        // The x offset runs from -1 to 3 while the first mesh lies between 0 and 2.6, so rounds
        // can bring overlapping as well as separate meshes.
        const auto meshB = soup({unit(random) * 4 - 1, unit(random) * 3, unit(random) * 3}, 40);
        const auto a = geometryDataFeature(*meshA);
        const auto b = geometryDataFeature(*meshB);
        ASSERT_TRUE(a && b);
        const Vec3 q(unit(random) * 4, unit(random) * 4, unit(random) * 4);
        // The segment stays between y = 3.5 and 4.5, at least 0.9 above the first mesh, so its
        // distance is never 0.
        const Vec3 s0(unit(random) * 4, 3.5f, unit(random) * 4), s1(unit(random) * 4, 4.5f, unit(random) * 4);

        float bestPair = FLT_MAX, bestPoint = FLT_MAX, bestSegment = FLT_MAX;
        auto triangle = [](const ox::oxTriMesh& mesh, int t) {
            const auto& v = *mesh.getVertexBuffer();
            const int* i = mesh.getIndexBuffer()->getData();
            return Wm4::Triangle3<float>(v.Position3(i[3 * t]), v.Position3(i[3 * t + 1]), v.Position3(i[3 * t + 2]));
        };
        for (int i = 0; i < 40; ++i) {
            const auto ta = triangle(*meshA, i);
            // Tries all 40 * 40 triangle pairs, which gives a reference that needs no hierarchy.
            for (int j = 0; j < 40; ++j)
                bestPair = std::min(bestPair, Wm4::DistTriangle3Triangle3<float>(ta, triangle(*meshB, j)).Get());
            // A segment with both ends at q stands for the point.
            bestPoint = std::min(bestPoint, Wm4::DistSegment3Triangle3<float>(Wm4::Segment3<float>(q, q), ta).Get());
            bestSegment =
                std::min(bestSegment, Wm4::DistSegment3Triangle3<float>(Wm4::Segment3<float>(s0, s1), ta).Get());
        }
        Vec3 pA, pB;
        bool swapped = false;
        // An absolute tolerance, since the two sides reach the same distance through different
        // float calculations.
        const float tolerance = 2e-5f;
        EXPECT_NEAR(measure(a.get(), b.get(), pA, pB, swapped).length, bestPair, tolerance);
        EXPECT_NEAR(measure(a.get(), pointFeature(q).get(), pA, pB, swapped).length, bestPoint, tolerance);
        EXPECT_NEAR(measure(a.get(), lineFeature(s0, s1).get(), pA, pB, swapped).length, bestSegment, tolerance);
    }
}

TEST(MinimumDistance, ArcRootBoxReachesTheExtremeCoordinate)
{
    // From -Y towards +X over 180 degrees: the arc passes its largest x halfway.
    const ox::detail::oxArcChordHierarchy arc({1, 2, 3}, {0, -1, 0}, {1, 0, 0}, 2.0f, 0.0f, 180.0f);
    // The centre's x of 1 plus the radius of 2 gives 3. The arc's ends both have x = 1, so a box
    // made from the ends alone would miss it.
    EXPECT_EQ(arc.getNodeBox(0).xMax(), 3.0f);
    // Every leaf box holds both ends of its chord.
    for (std::uint32_t leaf : {1023u, 1500u, 2046u}) {
        // The leaves follow the 1023 inner nodes, so these are the first, one in between and the
        // last of 1024.
        Vec3 c0, c1;
        arc.getChord(leaf, c0, c1);
        EXPECT_TRUE(arc.getNodeBox(leaf).contains(c0) && arc.getNodeBox(leaf).contains(c1)) << leaf;
    }
}
