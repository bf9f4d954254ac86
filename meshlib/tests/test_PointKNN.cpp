/*
 * Checks neighbour lists against a reference: the nearest points from nanoflann, pruned here by
 * the half-space rule in double. Building the hierarchy sorts the cloud in place, ComputeKNN then
 * searches it, and the indices it returns refer to the sorted order, so points are looked up after
 * the build and not by the order they were added. The searches use a mark in x as scratch;
 * ComputeKNN is expected to leave none behind, while after a direct Morton walk the test removes
 * the marks itself.
 */
#include "meshlib/pointset/oxPointSetProcessing.h"
#include "meshlib/pointset/detail/oxPointMark.h"
#include "meshlib/testsupport/oxPointSetSamples.h"

#include "system/oxProgressNotifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ox {
namespace {

using Processing = oxPointSetProcessing;

std::vector<std::uint32_t> knnList(const Processing::KNN& knn, std::uint32_t i)
{
    return std::vector<std::uint32_t>(knn.begin(i), knn.begin(i) + knn.count(i));
}

// The half-space rule written out on its own, in double.
std::vector<std::uint32_t> knnReferencePrune(const test::PointCloud& cloud, std::uint32_t q,
                                             std::vector<std::uint32_t> candidates)
{
    // x is read raw, so the cloud must carry no marks by this time.
    auto at = [&](std::uint32_t i, int a) { return double(cloud.point(i)[a]); };
    // Candidates must come nearest first, because a near point removes farther ones and not the
    // reverse. The size is read again on each round as the list shrinks, so a removed point
    // removes nothing itself.
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const std::uint32_t w1 = candidates[k];
        std::vector<std::uint32_t> kept(candidates.begin(), candidates.begin() + std::ptrdiff_t(k) + 1);
        for (std::size_t j = k + 1; j < candidates.size(); ++j) {
            double side = 0.0;
            for (int a = 0; a < 3; ++a)
                side += (at(q, a) - at(w1, a)) * (at(candidates[j], a) - at(w1, a));
            // The product is positive on q's side of the plane through w1 at right angles to the
            // line from q. With q = (0, 0, 0) and w1 = (1, 0, 0), (0, 1.5, 0) gives 1 and stays,
            // (2, 0.5, 0) gives -1 and goes. Exactly 0 also goes.
            if (side > 0.0)
                kept.push_back(candidates[j]);
        }
        candidates = kept;
    }
    return candidates;
}

std::uint32_t knnCountMarked(const test::PointCloud& cloud)
{
    std::uint32_t marked = 0;
    for (std::uint32_t i = 0; i < cloud.size(); ++i)
        marked += detail::isMarked(cloud.point(i)) ? 1u : 0u;
    return marked;
}

// Every size and k on one kind of cloud: the lists against nanoflann's
// nearest points, checked on a sample sized to keep the run short.
void knnCheckCloud(const std::string& cloudName, bool large)
{
    struct Row {
        std::string cloudName;
        std::uint32_t count;
        std::uint32_t k;
    };
    std::vector<Row> rows;
    if (large) {
        rows.push_back({cloudName, 200000u, 16u});
    } else {
        for (std::uint32_t count : {10u, 1000u, 20000u})
            for (std::uint32_t k : {4u, 16u, 20u})
                rows.push_back({cloudName, count, k});
        for (std::uint32_t count : {10u, 1000u, 4000u})
            rows.push_back({cloudName, count, 256u});
    }
    for (const Row& row : rows) {
        const std::string label =
            row.cloudName + ", " + std::to_string(row.count) + " points, k " + std::to_string(row.k);
        // A name other than the first two selects the clustered cloud. The seed is count + k, so
        // each row has its own points.
        test::PointCloud cloud = row.cloudName == "uniform cube"     ? test::uniformCube(row.count, row.count + row.k)
                                 : row.cloudName == "sphere surface" ? test::sphereSurface(row.count, row.count + row.k)
                                                                     : test::clustered(row.count, row.count + row.k);
        Processing::oxMiniBVH bvh;
        bvh.build(cloud.data.data(), cloud.size(), 3, 21, 16);
        Processing::KNN knn;
        Processing::ComputeKNN(cloud.data.data(), cloud.size(), 3, bvh, row.k, knn, nullptr);
        EXPECT_EQ(knnCountMarked(cloud), 0u) << label;
        ASSERT_EQ(knn.lists.size(), 2 * std::size_t(cloud.size())) << label;

        // k = 20 is cut to 16, and a cloud of under 16 points caps the size at 8, so 10 points
        // with k = 4 still give 4. One slot is not a result and one result is the query itself,
        // which leaves n - 2 candidates.
        const std::uint32_t n = Processing::knnHeapSize(row.count, row.k);
        EXPECT_EQ(n, std::min<std::uint32_t>(row.k == 20 ? 16 : row.k, row.count < 16 ? 8 : 256)) << label;
        // The sorted, cleared points against nanoflann; large sets on a sample.
        const test::ReferenceTree reference(cloud.data.data(), cloud.size(), 3);
        // Pruning costs up to about n * n per point, so n sets the stride: 4000 points at n = 256
        // give every 65th point, 200000 at n = 16 every 12th, 20000 at 16 all of them.
        const std::uint32_t step =
            std::max<std::uint32_t>(1, std::uint32_t(std::uint64_t(cloud.size()) * n * n / 4000000));
        std::uint32_t mismatches = 0;
        std::uint64_t total = 0;
        for (std::uint32_t i = 0; i < cloud.size(); ++i)
            total += knn.count(i);
        EXPECT_EQ(knn.total, total) << label;
        EXPECT_EQ(knn.neighbours.size(), total) << label;
        for (std::uint32_t i = 0; i < cloud.size(); i += step) {
            std::vector<std::uint32_t> nearest = reference.nearest(cloud.point(i), n - 1);
            // The query is its own nearest point. It must be removed before pruning, as a
            // candidate at distance 0 makes each product 0 and would drop all the rest.
            ASSERT_EQ(nearest.front(), i) << label;
            nearest.erase(nearest.begin());
            // Up to four bad points are named; the others are still counted, since the increment
            // runs on a mismatch even when no message follows.
            if (knnList(knn, i) != knnReferencePrune(cloud, i, nearest) && ++mismatches < 5)
                ADD_FAILURE() << label << ": point " << i;
        }
        EXPECT_EQ(mismatches, 0u) << label;

        // The walk along the Morton order alone finds the same nearest set.
        if (cloud.size() <= 20000) {
            Processing::KNNHeap heap;
            heap.size = n;
            std::uint32_t walkMismatches = 0;
            for (std::uint32_t i = 0; i < cloud.size(); i += step * 3) {
                Processing::computeKNNMorton63(cloud.data.data(), cloud.size(), 3, bvh, i, heap);
                // Slot 0 is no result; the n - 1 others include the query. The walk leaves them
                // marked in x, so the marks go before cloud.point(i) is handed to the reference
                // and before the next walk. Heap order is not distance order, hence the sorting.
                std::vector<std::uint32_t> found(heap.indices + 1, heap.indices + n);
                for (std::uint32_t j : found)
                    detail::clearMark(cloud.point(j));
                std::vector<std::uint32_t> expected = reference.nearest(cloud.point(i), n - 1);
                std::sort(found.begin(), found.end());
                std::sort(expected.begin(), expected.end());
                walkMismatches += found != expected;
            }
            EXPECT_EQ(walkMismatches, 0u) << label;
            EXPECT_EQ(knnCountMarked(cloud), 0u) << label;
        }
    }
}

TEST(PointKNN, UniformCubeListsAreTheReferenceNearestPrunedByHalfSpaces)
{
    knnCheckCloud("uniform cube", false);
}

TEST(PointKNN, SphereSurfaceListsAreTheReferenceNearestPrunedByHalfSpaces)
{
    knnCheckCloud("sphere surface", false);
}

TEST(PointKNN, ClusteredListsAreTheReferenceNearestPrunedByHalfSpaces)
{
    knnCheckCloud("clustered", false);
}

TEST(PointKNN, UniformCubeOf200kPointsListsAreTheReferenceNearest)
{
    knnCheckCloud("uniform cube", true);
}

TEST(PointKNN, SphereSurfaceOf200kPointsListsAreTheReferenceNearest)
{
    knnCheckCloud("sphere surface", true);
}

TEST(PointKNN, ClusteredOf200kPointsListsAreTheReferenceNearest)
{
    knnCheckCloud("clustered", true);
}

TEST(PointKNN, ThirtyBitGridsGiveTheSameLists)
{
    // Depth 10 searches with 30-bit codes; the lists only depend on distances.
    test::PointCloud coarse = test::sphereSurface(5000, 12), fine = coarse;
    // Each tree sorts its own copy and the two orders can differ, so index i need not name the
    // same point in both. The depth 10 lists are therefore checked against the reference, and the
    // two results compared by their totals alone.
    Processing::oxMiniBVH bvh10, bvh21;
    bvh10.build(coarse.data.data(), coarse.size(), 3, 10, 16);
    bvh21.build(fine.data.data(), fine.size(), 3, 21, 16);
    Processing::KNN knn10, knn21;
    Processing::ComputeKNN(coarse.data.data(), coarse.size(), 3, bvh10, 16, knn10, nullptr);
    Processing::ComputeKNN(fine.data.data(), fine.size(), 3, bvh21, 16, knn21, nullptr);
    const test::ReferenceTree reference(coarse.data.data(), coarse.size(), 3);
    std::uint32_t mismatches = 0;
    Processing::KNNHeap heap;
    heap.size = 16;
    for (std::uint32_t i = 0; i < coarse.size(); ++i) {
        std::vector<std::uint32_t> nearest = reference.nearest(coarse.point(i), 15);
        nearest.erase(nearest.begin());
        mismatches += knnList(knn10, i) != knnReferencePrune(coarse, i, nearest);
        if (i % 5 == 0) {
            Processing::computeKNNMorton30(coarse.data.data(), coarse.size(), 3, bvh10, i, heap);
            for (std::uint32_t e = 1; e < 16; ++e)
                detail::clearMark(coarse.point(heap.indices[e]));
            std::vector<std::uint32_t> found(heap.indices + 1, heap.indices + 16);
            std::sort(found.begin(), found.end());
            // The walk's result holds the query, which was erased above for the pruning.
            nearest.push_back(i);
            std::sort(nearest.begin(), nearest.end());
            mismatches += found != nearest;
        }
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(knn10.total, knn21.total);
}

TEST(PointKNN, SmallSetsLinesAndCoincidentPoints)
{
    // Takes the cloud by reference because the build reorders it; the caller then looks points up
    // in the new order with find.
    auto compute = [](test::PointCloud& cloud, std::uint32_t k) {
        Processing::oxMiniBVH bvh;
        bvh.build(cloud.data.data(), cloud.size(), 3, 21, 16);
        Processing::KNN knn;
        Processing::ComputeKNN(cloud.data.data(), cloud.size(), 3, bvh, k, knn, nullptr);
        EXPECT_EQ(knnCountMarked(cloud), 0u);
        return knn;
    };
    // Compares floats exactly, so it suits coordinates such as 1.5 that float holds without
    // rounding. A miss gives the largest index value.
    auto find = [](const test::PointCloud& cloud, float x, float y, float z) {
        for (std::uint32_t i = 0; i < cloud.size(); ++i)
            if (cloud.point(i)[0] == x && cloud.point(i)[1] == y && cloud.point(i)[2] == z)
                return i;
        return 0xFFFFFFFFu;
    };

    // Below four points the lists are expected to be empty, with both entries of each point at 0.
    for (std::uint32_t count : {0u, 1u, 2u, 3u}) {
        test::PointCloud cloud = test::uniformCube(count, 3);
        const Processing::KNN knn = compute(cloud, 16);
        EXPECT_EQ(knn.total, 0u) << count << " points";
        EXPECT_EQ(knn.lists, std::vector<std::uint32_t>(2 * count, 0)) << count << " points";
    }
    {
        // Four points, two candidates each: the farther one survives only on
        // the query's side of the plane through the nearer one.
        test::PointCloud cloud;
        cloud.add(0, 0, 0);
        cloud.add(1, 0, 0);
        cloud.add(0, 1.5, 0);
        cloud.add(8, 8, 8);
        Processing::KNN knn = compute(cloud, 16);
        const std::uint32_t o = find(cloud, 0, 0, 0), a = find(cloud, 1, 0, 0), b = find(cloud, 0, 1.5f, 0);
        // From o, a is at distance 1 and b at 1.5, so a comes first; (8, 8, 8) is third nearest
        // and no candidate.
        EXPECT_EQ(knnList(knn, o), (std::vector<std::uint32_t>{a, b}));

        test::PointCloud hidden;
        hidden.add(0, 0, 0);
        hidden.add(1, 0, 0);
        hidden.add(2, 0.5, 0);
        hidden.add(8, 8, 8);
        knn = compute(hidden, 16);
        EXPECT_EQ(knnList(knn, find(hidden, 0, 0, 0)), (std::vector<std::uint32_t>{find(hidden, 1, 0, 0)}));
    }
    {
        // On a line an inner point keeps its two adjacent points.
        test::PointCloud line;
        for (int i = 0; i < 12; ++i)
            line.add(i, 0, 0);
        const Processing::KNN knn = compute(line, 16);
        for (int i = 1; i < 11; ++i) {
            // For x = 5, point 4 removes 3 and those beyond it, and point 6 removes 7 and up. The
            // two are equally far, so either can come first and the list is sorted before
            // comparing.
            std::vector<std::uint32_t> list = knnList(knn, find(line, float(i), 0, 0));
            std::sort(list.begin(), list.end());
            std::vector<std::uint32_t> expected = {find(line, float(i - 1), 0, 0), find(line, float(i + 1), 0, 0)};
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(list, expected) << "x = " << i;
        }
        EXPECT_EQ(knn.count(find(line, 0, 0, 0)), 1u);
    }
    {
        // k = 16, 17 and 20 all keep at most 14 candidates.
        test::PointCloud a = test::uniformCube(1000, 8), b = a, c = a;
        const Processing::KNN k16 = compute(a, 16), k17 = compute(b, 17), k20 = compute(c, 20);
        EXPECT_EQ(k16.lists, k17.lists);
        EXPECT_EQ(k16.neighbours, k17.neighbours);
        EXPECT_EQ(k16.neighbours, k20.neighbours);
        for (std::uint32_t i = 0; i < 1000; ++i)
            ASSERT_LE(k16.count(i), 14u);
    }
    {
        // Coincident points: valid lists, no crash, marks cleared.
        test::PointCloud cloud = test::uniformCube(200, 4);
        // 61 points now share one position, more than the 14 candidates, so which of them a list
        // holds is not determined and the test checks just the range of the indices.
        for (std::uint32_t i = 0; i < 60; ++i)
            std::copy(cloud.point(0), cloud.point(0) + 3, cloud.point(i + 1));
        const Processing::KNN knn = compute(cloud, 16);
        for (std::uint32_t i = 0; i < cloud.size(); ++i)
            for (std::uint32_t j : knnList(knn, i))
                ASSERT_LT(j, cloud.size());
    }
}

// Records every value the operation reports.
class KnnProgressRecorder : public oxProgressNotifier {
public:
    std::vector<double> values;
    // ComputeKNN is expected to leave this at 0, ComputeNormals to bring it to 1.
    int resets = 0;
    void setCurrentStepProgress(double progress) override { values.push_back(progress); }
    void resetNotifier() override { ++resets; }
};

TEST(PointKNN, ProgressRisesThroughBothPassesAndTheNormalPhases)
{
    test::PointCloud cloud = test::sphereSurface(300, 5);
    Processing::oxMiniBVH bvh;
    bvh.build(cloud.data.data(), cloud.size(), 3, 21, 16);
    Processing::KNN knn;
    KnnProgressRecorder knnProgress;
    Processing::ComputeKNN(cloud.data.data(), cloud.size(), 3, bvh, 16, knn, &knnProgress);
    // 300 points in two passes; a value may repeat but not fall, and the last stays below 1.
    ASSERT_EQ(knnProgress.values.size(), 600u) << "once per point and pass";
    EXPECT_EQ(knnProgress.values.front(), 0.0);
    EXPECT_TRUE(std::is_sorted(knnProgress.values.begin(), knnProgress.values.end()));
    EXPECT_LT(knnProgress.values.back(), 1.0);
    EXPECT_EQ(knnProgress.resets, 0);

    const std::vector<float> zero(cloud.size(), 0.0f);
    bvh.computeBBoxes(zero.data(), 1);
    std::vector<float> normals(3 * cloud.size()), radii(cloud.size());
    KnnProgressRecorder normalProgress;
    // GoogleTest holds one stdout capture at a time, so this must be closed by GetCapturedStdout
    // before another capture starts.
    testing::internal::CaptureStdout();
    Processing::ComputeNormals(cloud.size(), cloud.data.data(), 3, normals.data(), 3, radii.data(), 1, bvh, knn, false,
                               &normalProgress);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(normalProgress.resets, 1);
    ASSERT_FALSE(normalProgress.values.empty());
    for (double v : normalProgress.values) {
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 1.0);
    }
    EXPECT_EQ(normalProgress.values.back(), 1.0) << "the last point of the last phase";
}

} // namespace
} // namespace ox
