/*
 * Compares FindCloseVertexPairs with a quadratic search over a random cloud, then tests its
 * limits: a pair exactly at the distance, tolerances of zero and below, and a mesh without extent.
 * Results are sets of index pairs, so the order in which pairs are found does not matter.
 */
#include "oxMeshLibTestMeshes.h"

#include "meshlib/core/oxMeshProcessing.h"

#include "system/oxProgressNotifier.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace ox {
namespace {

using Pairs = std::set<std::pair<uint32_t, uint32_t>>;
using test::Vec3;

// The comparison is strict, and b starts after a, so pairs carry the smaller index first and no
// vertex pairs with itself.
Pairs bruteForce(const test::MeshData& m, float epsilon)
{
    Pairs pairs;
    for (uint32_t a = 0; a < m.positions.size(); ++a)
        for (uint32_t b = a + 1; b < m.positions.size(); ++b)
            if ((m.positions[a] - m.positions[b]).SquaredLength() < epsilon * epsilon)
                pairs.emplace(a, b);
    return pairs;
}

TEST(CloseVertexPairs, EqualABruteForceSearchAtEveryTolerance)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(0.0f, 1.0f);
    test::MeshData cloud;
    for (int i = 0; i < 1500; ++i)
        cloud.positions.emplace_back(coordinate(random), coordinate(random), coordinate(random));
    // Twins, and pairs across the cell walls of the unshifted grid.
    cloud.positions.push_back(cloud.positions[3]);
    // These two become vertices 1501 and 1502, about 0.0002 apart on either side of x = 0.5, so
    // they must pair even at the smallest tolerance.
    cloud.positions.emplace_back(0.4999f, 0.5f, 0.5f);
    cloud.positions.emplace_back(0.5001f, 0.5f, 0.5f);
    cloud.indices = {0, 1, 2};
    // The two opposite corners fix the extent at exactly 1 on each axis, the 1.0f that scales the
    // tolerance in the reference below.
    cloud.positions.emplace_back(1.0f, 1.0f, 1.0f);
    cloud.positions.emplace_back(0.0f, 0.0f, 0.0f);
    auto geometry = test::makeGeometry(cloud);
    for (float tolerance : {0.001f, 0.01f, 0.03f, 0.08f}) {
        Pairs found;
        oxMeshProcessing::FindCloseVertexPairs(*geometry, found, tolerance, nullptr);
        EXPECT_EQ(found, bruteForce(cloud, tolerance * 1.0f)) << "tolerance " << tolerance;
        EXPECT_TRUE(found.count({3u, 1500u})) << "identical positions always pair";
    }
}

TEST(CloseVertexPairs, ExactlyEpsilonAndNoToleranceFindNothing)
{
    test::MeshData two;
    // 0.25 and its square are exact in binary, so rounding cannot blur the strict comparison. The
    // third vertex brings the extent to 1.
    two.positions = {Vec3(0, 0, 0), Vec3(0.25f, 0, 0), Vec3(1, 0, 0)};
    two.indices = {0, 1, 2};
    auto geometry = test::makeGeometry(two);
    Pairs found;
    oxMeshProcessing::FindCloseVertexPairs(*geometry, found, 0.25f, nullptr);
    EXPECT_TRUE(found.empty()) << "a pair exactly epsilon apart is not close";
    oxProgressNotifier progress;
    // A recognisable value is set first, so any progress reported by the calls with tolerance 0 or
    // -1 would show.
    progress.setCurrentStepProgress(0.5);
    for (float tolerance : {0.0f, -1.0f}) {
        oxMeshProcessing::FindCloseVertexPairs(*geometry, found, tolerance, &progress);
        EXPECT_TRUE(found.empty());
    }
    double value = 0.0, maximum = 0.0;
    progress.getCurrentStepProgress(value, maximum);
    EXPECT_EQ(value, 0.5) << "the progress is left alone";

    // All vertices on one point: no extent, no cell size, no pair.
    test::MeshData point;
    // Identical vertices do pair in the cloud above; here the whole mesh has no extent, and the
    // expected result is empty.
    point.positions = {Vec3(1, 1, 1), Vec3(1, 1, 1), Vec3(1, 1, 1)};
    point.indices = {0, 1, 2};
    auto collapsed = test::makeGeometry(point);
    oxMeshProcessing::FindCloseVertexPairs(*collapsed, found, 0.1f, nullptr);
    EXPECT_TRUE(found.empty());
}

} // namespace
} // namespace ox
